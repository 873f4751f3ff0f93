#include "datawriter/demo_transitions.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "datawriter/demo_events.h"
#include "datawriter/demo_png.h"

namespace {

constexpr const char* kRuleFile = "Picture/wipe_rule.png";

// The rule image: dark pixels vanish first. Rings from the centre out, with a ripple along them, so
// the new map opens from the middle of the screen.
bool WriteRule(const std::string& path, std::string* error) {
  const int w = 640, h = 480;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  const double far = std::hypot(w / 2.0, h / 2.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - w / 2.0, dy = y - h / 2.0;
      const double v = std::hypot(dx, dy) / far * 230 + 12 * std::sin(std::atan2(dy, dx) * 8);
      const uint32_t c = static_cast<uint32_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
      px[static_cast<size_t>(y) * w + x] = 0xFF000000u | c << 16 | c << 8 | c;
    }
  return DemoSavePng(path, w, h, px, error);
}

}  // namespace

bool DemoTransitionsDatabase(const std::string& dataFolder, Game_Database& sys, std::string* error) {
  if (!WriteRule(dataFolder + kRuleFile, error)) return false;
  if (sys.types.size() > 11 && !sys.types[11].rows.empty() && !sys.types[11].rows[0].strings.empty())
    sys.types[11].rows[0].strings[0] = kRuleFile;
  return true;
}

void DemoTransitionsAdd(MapFileRecord& map) {
  // The door to the second map: select the rule image (row 0, 30 frames, the walk goes on meanwhile)
  // and transfer with a transition.
  for (MapEventDef& e : map.events) {
    std::vector<EventCommand>& commands = e.pages[0].commands;
    for (size_t i = 0; i < commands.size(); ++i) {
      std::vector<int32_t>& a = commands[i].args;
      if (a.size() < 5 || a[0] != 130 || a[1] != -1 || a[4] != 1) continue;
      a.resize(6, 0);
      a[5] = 1 << 4;
      commands.insert(commands.begin() + static_cast<long>(i), DemoCommand({160, 0, 30}));
      break;
    }
  }
}
