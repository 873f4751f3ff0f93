#include "datawriter/demo_evening.h"

#include <cstdint>
#include <vector>

#include "datawriter/demo_events.h"
#include "datawriter/demo_png.h"
#include "datawriter/demo_sound.h"

namespace {

constexpr int kTile = 32;
constexpr int kKeep = -1000000;     // a pattern left as it is
constexpr int kGlowZoom = 170;      // percent: a pool of light about two tiles wide

// Percents of red, green and blue packed as command 151 reads them from its option word.
int32_t Percents(int r, int g, int b) { return r | g << 8 | b << 16; }

// A lamp post in every cell of a 3 x 4 sheet of 32 x 32: a dark iron post on a foot with a lantern on
// top. The lantern's glass is dim grey in the rows of the first three directions and bright yellow in
// the top row, which the lit page shows.
uint32_t LampPostPixel(int x, int y) {
  const int cx = x % 32, cy = y % 32;
  const bool lit = y / 32 == 3;
  if (cx >= 10 && cx <= 21 && cy >= 28 && cy <= 30) return 0xFF202428u;  // the foot
  if (cx >= 15 && cx <= 16 && cy >= 12 && cy <= 28) return 0xFF303840u;  // the post
  if (cy >= 1 && cy <= 12 && cx >= 10 && cx <= 21) {
    const bool frame = cy == 1 || cy == 12 || cx == 10 || cx == 21 || cx == 15 || cx == 16;
    if (frame) return 0xFF202428u;
    return lit ? 0xFFFFE070u : 0xFF707880u;
  }
  if (cy == 0 && cx >= 12 && cx <= 19) return 0xFF202428u;  // the cap
  return 0;
}

EventCommand Wait(int frames) { return DemoCommand({180, frames}); }

// The glow's place: centred on the lantern of post k.
int GlowX(int k) { return kDemoLampPosts[k][0] * kTile + kTile / 2; }
int GlowY(int k) { return kDemoLampPosts[k][1] * kTile + 7; }

// Command 150 bringing the glow of post k to an opacity over some frames, where it stands.
EventCommand GlowTo(int k, int opacity, int frames) {
  return DemoCommand({150, 1, kDemoFirstGlowPicture + k, frames, 0, 0, kKeep, opacity, GlowX(k), GlowY(k), kGlowZoom, 0,
                      0, 0x1000000, 0});
}

}  // namespace

bool DemoEveningAdd(const std::string& dataFolder, MapFileRecord& map, std::string* error) {
  if (!DemoSaveImage(dataFolder + "CharaChip/lamppost.png", 96, 128, &LampPostPixel, error)) return false;

  MapEventDef lamplighter = DemoPerson(map, "Lamplighter", 17, 6, "CharaChip/lamp.png", 2);
  std::vector<EventCommand>& list = lamplighter.pages[0].commands;
  list.push_back(DemoCommand({101}, {"Watch the evening come, and the lamps go up."}));
  list.push_back(DemoCommand({151, Percents(60, 50, 85), 60}));  // dusk over a second
  list.push_back(Wait(70));
  const int centre = 1 << 12, additive = 1 << 8;
  for (int k = 0; k < 4; ++k) {
    list.push_back(DemoCommand({121, kDemoLampsLitVariable, k + 1, 0, 0}));  // the post's lit page
    list.push_back(DemoCommand({140, 0 | 2 << 4 | 1 << 8, 0}));               // SE 1, a tick
    // A warm glow around the lantern, shown clear and brought up over a quarter of a second.
    list.push_back(DemoCommand({150, centre | additive, kDemoFirstGlowPicture + k, 0, 1, 1, 1, 0, GlowX(k), GlowY(k),
                                kGlowZoom, 0, 0, 0x646464, 0},
                               {"Picture/light.png"}));
    list.push_back(GlowTo(k, 230, 15));
    list.push_back(Wait(25));
  }
  list.push_back(Wait(180));  // three seconds of evening under the lamps
  // Morning: the lamps go out and the tone goes back to the day's, the one the music box set (its
  // blue dusk while the waltz plays, else full daylight).
  for (int k = 0; k < 4; ++k) list.push_back(GlowTo(k, 0, 40));
  list.push_back(DemoCommand({121, kDemoLampsLitVariable, 0, 0, 0}));
  list.push_back(DemoCommand({151, 0, 60, kDemoDayToneVariable, kDemoDayToneVariable + 1, kDemoDayToneVariable + 2}));
  list.push_back(Wait(60));
  list.push_back(DemoCommand({150, 2 | 1 << 24, kDemoFirstGlowPicture, 0, 0, 0, kDemoFirstGlowPicture + 3}));
  list.push_back(DemoCommand({-1}));
  map.events.push_back(lamplighter);

  for (int k = 0; k < 4; ++k) {
    MapEventDef post = DemoPerson(map, "Lamp post", kDemoLampPosts[k][0], kDemoLampPosts[k][1], "CharaChip/lamppost.png", 2);
    post.pages[0].route.optionFlags = 0x04;  // never turns
    post.pages[0].commands = {DemoCommand({-1})};
    post.pages.push_back(post.pages[0]);
    EventPage& lit = post.pages[1];
    lit.direction = 8;  // the row with the bright glass
    lit.conditions.ops[0] = 1 | 1 << 4;  // in use, ">="
    lit.conditions.left[0] = kDemoLampsLitVariable;
    lit.conditions.right[0] = k + 1;
    post.pageCount = 2;
    map.events.push_back(post);
  }
  return true;
}
