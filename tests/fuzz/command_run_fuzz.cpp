// Command lists built from the input, stored as a ".common" file and as map pages store them, read
// back through the readers, preprocessed and run: first as common events (the first auto-start, the
// others called or parallel), then the first list again as the page of a map event on the general
// path. Codes come from every code the dispatcher knows, fast codes included, and from anywhere;
// argument and string counts, indents and nesting are free. Each frame has a small step budget so
// that endless loops end quickly (smaller still for lists with whole-screen commands); reports go to
// a quiet sink with a cap per input. File commands work in a temporary game folder, so whatever the
// lists write stays there.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "../events/event_world.h"
#include "data/fast_codes.h"
#include "data_fuzz_hooks.h"
#include "datawriter/data_writer.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_screen.h"

namespace {

using world::S;
using world::V;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Every code the dispatcher knows, and the fast codes, which a file must never bring in. 175 (end
// the game) is left out: it ends the run at once, which would only shorten it.
const int32_t kCodes[] = {-1,  101, 102, 103, 104, 105, 106, 107, 111, 112, 121, 122, 123, 124, 125, 126, 130,
                          140, 141, 150, 151, 160, 161, 162, 170, 171, 172, 173, 174, 176, 177, 178, 179, 180,
                          201, 202, 210, 211, 212, 213, 220, 221, 222, 230, 231, 240, 241, 242, 250, 251, 252,
                          260, 270, 280, 281, 290, 300, 401, 402, 420, 421, 498, 499, 1000, 1001, 1002, 10001};

// Values that reach the interesting decodings: literals, variable, self and string ids, ids of
// common-event self variables, system values and strings, database cells, the call ids.
int32_t Value(Input& in) {
  const uint8_t kind = in.Byte();
  const int small = in.Byte() % 12;
  switch (kind % 16) {
    case 0: case 1: case 2: return small;
    case 3: return -small;
    case 4: case 5: return V + small;
    case 6: return S + small;
    case 7: return 1600000 + small;          // this common event's self variables
    case 8: return 1100000 + small;          // this map event's self variables
    case 9: return 15000000 + small;         // a common event's self variables
    case 10: return 9000000 + small * 10;    // system values
    case 11: return 9900000 + small;         // system strings
    case 12: return 1100000000 + small;      // variable-database cell marker
    case 13: return 500000 + small % 5;      // a common event by index
    case 14: return (kind & 0x10) ? 600100 : 0x1000 * small;  // relative call, option bits
    default: return in.Int32();
  }
}

const char* const kStrings[] = {"",     "a",         "L",        "\\s[2]",         "MessageBox:x", "ValWatch:v",
                                "x.txt", "d/x.txt",  "x.common", "../x.common",    "<<GET_FILE_EXIST>>x.txt",
                                "Menu", "\\v[1]",    "\\self[0]", "<<GET_SOUNDTIME>>x.txt"};

std::vector<EventCommand> List(Input& in) {
  std::vector<EventCommand> list;
  const int count = in.Byte() % 40;
  for (int i = 0; i < count && !in.Empty(); ++i) {
    EventCommand c;
    const uint8_t pick = in.Byte();
    int32_t code;
    if (pick < 180) {
      code = kCodes[pick % (sizeof(kCodes) / sizeof(kCodes[0]))];
    } else if (pick < 230) {
      code = kFastCodeForms[pick % (sizeof(kFastCodeForms) / sizeof(kFastCodeForms[0]))].code;
    } else {
      code = in.Int32();
    }
    const int argCount = in.Byte() % 12;  // 0: not even a code
    c.args.clear();
    if (argCount > 0) c.args.push_back(code);
    for (int k = 1; k < argCount; ++k) c.args.push_back(Value(in));
    // Indents 0 to 7 mostly, so that loops and branches pair up now and then; sometimes anything.
    const uint8_t indent = in.Byte();
    c.indent = static_cast<int8_t>(indent < 200 ? indent % 8 : indent);
    const int stringCount = in.Byte() % 5;
    for (int k = 0; k < stringCount; ++k) c.strings.push_back(kStrings[in.Byte() % (sizeof(kStrings) / sizeof(kStrings[0]))]);
    list.push_back(std::move(c));
  }
  list.emplace_back();  // the reader makes the last command the end mark
  return list;
}

// The cost budget of one input, in steps per frame: the step guard ends every frame's loops after it.
// Commands that work on the whole screen (a grab when the map display freezes, a screenshot, a
// transition) cost milliseconds each under the sanitizers, where others cost microseconds; lists
// that hold one get far fewer steps, so that a loop of them ends within a second and the target
// keeps running about a hundred inputs a second.
constexpr int kStepsPerFrame = 150;
constexpr int kScreenStepsPerFrame = 16;
constexpr int32_t kScreenCodes[] = {160, 161, 162, 177, 1000, 10001};

int StepsPerFrame(const std::vector<Game_CommonEvent>& records) {
  for (const Game_CommonEvent& record : records)
    for (const EventCommand& c : record.commands)
      if (!c.args.empty() && std::find(std::begin(kScreenCodes), std::end(kScreenCodes), c.args[0]) != std::end(kScreenCodes))
        return kScreenStepsPerFrame;
  return kStepsPerFrame;
}

void Frames(int count, int steps) {
  for (int f = 0; f < count; ++f) {
    runtimeState.stepCounter = Game_EventRunner::kStepLimit - steps;
    gameSystem.mainRunner.Update();
    ParallelCommonEventsRun();
    if (runtimeState.gameState != 1) break;
  }
}

// The quiet sink's cap per input. In a game every report waits for the confirm key, so a list that
// reports in a loop stands at its first report; here reports cost nothing, and the step guard's report
// sets the step counter back to 0 as it should, so such a list ran millions of reports a frame, each
// with its location text (the whole call chain of a deep call). Past the cap the sink ends the run
// as a report whose window was closed ends it: the step counter at its limit, the game state -1.
// The step guard's own report ends the run at once: the guard sets the counter back to 0 after it,
// so the frame's budget is gone, and every runner after it in the frame (a parallel event looping
// over screen grabs) would get the guard's whole five million steps. The abort mark stops those
// runners at their next command, as it stops every runner on the way back to the title.
constexpr int kMaxReports = 1000;
constexpr size_t kMaxReportBytes = size_t{1} << 20;
int reportCount = 0;
size_t reportBytes = 0;

void Quiet(const std::string& line1, const std::string& line2, const std::string& line3) {
  ++reportCount;
  reportBytes += line1.size() + line2.size() + line3.size();
  const bool stepGuard = runtimeState.stepCounter > Game_EventRunner::kStepLimit;  // it reports past the limit
  if (stepGuard || reportCount > kMaxReports || reportBytes > kMaxReportBytes) {
    runtimeState.stepCounter = Game_EventRunner::kStepLimit;
    runtimeState.gameState = -1;
    runtimeState.abortFlag = true;
  }
}

// A game folder of this process's own, removed when the process ends.
struct TempGameFolder {
  std::filesystem::path path;
  TempGameFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path = std::filesystem::temp_directory_path() / ("pyrel-command-run-" + std::to_string(stamp));
    std::filesystem::create_directories(path);
    // Reading a save reads the variable database's ".project" again.
    Game_Database variable;
    variable.ResizeTypeCount(2);
    WriterSaveFile((path / "Data/BasicData/CDataBase.project").string(), DatabaseWrite(variable, {}).project);
  }
  ~TempGameFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string GameFolder() {
  static const TempGameFolder folder;
  return folder.path.string() + "/";
}

// A small screen: every whole-screen command (grabs, screenshots, transitions) costs in proportion to
// it, and nothing here depends on its size.
void SmallScreen() {
  static const bool done = [] {
    screenWidth = 160;
    screenHeight = 120;
    kit::BackScreenResize(screenWidth, screenHeight);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallDataHooks();
  SmallScreen();
  Input in(data, size);
  const int listCount = 1 + in.Byte() % 3;
  std::vector<Game_CommonEvent> records(static_cast<size_t>(listCount));
  for (int i = 0; i < listCount; ++i) {
    records[i].startByte = i == 0 ? 0x21 : (in.Byte() % 2 ? 0x03 : 0x00);  // auto-start, parallel or called
    records[i].conditionVariable = V + 99;
    records[i].name = i == 1 ? "Menu" : "";
    records[i].commands = List(in);
  }

  const int steps = StepsPerFrame(records);
  reportCount = 0;
  reportBytes = 0;
  world::Reset();
  eventErrorSink = &Quiet;
  gameFolder = GameFolder();
  dataFolder = gameFolder + "Data/";
  // Common events: through the ".common" reader, preprocessed, auto-start and parallel.
  const int first = static_cast<int>(commonEventList.size());
  if (CommonEventInsertFromBytes(CommonEventInsertFileWrite(records, true), first) == listCount) {
    gameVariables.GrowCommonEvents(static_cast<int>(commonEventList.size()));
    CommonEventBuildNameIndex();
    PreprocessCommonEvents();
    for (int i = first; i < static_cast<int>(commonEventList.size()); ++i)
      if ((commonEventList[i].startByte & 15) == 3) gameMap.parallelCommonEvents.emplace_back(i);
    gameSystem.mainRunner.Init(true);
    Frames(6, steps);
  }

  // The first list as the page of a map event: through the command-list reader, general path.
  world::Reset();
  eventErrorSink = &Quiet;
  ByteWriter w;
  CommandListWrite(w, records[0].commands);
  dataReader.LoadBytes(w.bytes);
  std::vector<EventCommand> page;
  int32_t count = 0;
  try {
    CommandListRead(count, page);
  } catch (int) {
    page.clear();
  }
  dataReader.Release();
  if (!page.empty()) {
    world::SetUpMap(1, {page});
    gameMap.events[0].startRequest = 1;
    gameSystem.mainRunner.Init(true);
    Frames(6, steps);
  }

  world::Reset();
  eventErrorSink = nullptr;
  gameFolder.clear();
  // The images this input made (grab buffers, pictures): a fresh runtime state forgets their handles.
  DxImageDeleteAll();
  return 0;
}
