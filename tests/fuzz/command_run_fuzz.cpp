// Command lists built from the input, stored as a ".common" file and as map pages store them, read
// back through the readers, preprocessed and run: first as common events (the first auto-start, the
// others called or parallel), then the first list again as the page of a map event on the general
// path. Codes come from every code the dispatcher knows, fast codes included, and from anywhere;
// argument and string counts, indents and nesting are free; arguments often take the ends of the int
// range and of the id ranges. A few frames run as the main loop runs them (input, runners, pictures,
// transition, picture drawing), each with a small step budget so that endless loops end quickly
// (smaller still for lists with whole-screen commands or save writes); the step guard's report ends
// only its frame.
// Reports go to a quiet sink with a cap per input. File commands work in a temporary game folder, so
// whatever the lists write stays there, and only until the input ends: every input starts from the
// same folder and the same (empty) save cache, so that its run never depends on the inputs before it.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "../events/event_world.h"
#include "core/input.h"
#include "data/fast_codes.h"
#include "data_fuzz_hooks.h"
#include "datawriter/data_writer.h"
#include "events/saves/save_cache.h"
#include "events/saves/save_file.h"
#include "media/pictures/game_picture_list.h"
#include "media/text_game_link.h"
#include "platform/files/kit_file.h"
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
  // An entry of `table` chosen by the byte b. The mutations write a few bytes (0xFF, 0x00) far more
  // often than others, and a run of one byte would pick one entry over and over: each pick of an
  // input therefore moves one entry on from where the byte alone points, so that a run of equal bytes
  // walks the whole table and every entry comes up about as often as any other.
  template <size_t N>
  int32_t Pick(const int32_t (&table)[N], uint8_t b) {
    return table[(static_cast<size_t>(b) + picks_++) % N];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  size_t picks_ = 0;
};

// Every code the dispatcher knows, and the fast codes, which a file must never bring in. 175 (end
// the game) is left out: it ends the run at once, which would only shorten it.
const int32_t kCodes[] = {-1,  101, 102, 103, 104, 105, 106, 107, 111, 112, 121, 122, 123, 124, 125, 126, 130,
                          140, 141, 150, 151, 160, 161, 162, 170, 171, 172, 173, 174, 176, 177, 178, 179, 180,
                          201, 202, 210, 211, 212, 213, 220, 221, 222, 230, 231, 240, 241, 242, 250, 251, 252,
                          260, 270, 280, 281, 290, 300, 401, 402, 420, 421, 498, 499, 1000, 1001, 1002, 10001};

// The ends: of the int range, of what games write for "a lot" (two billion, 9,999,999), and of
// the id ranges that the readers decode (variables, self variables, string variables, system values
// and strings, database cells, picture numbers). Arithmetic on a game's numbers goes wrong at such
// values, and a mutation of four random bytes seldom lands on one.
const int32_t kExtremes[] = {0,          -1,         1,          INT32_MIN,  INT32_MAX,  INT32_MIN + 1, INT32_MAX - 1,
                             2000000000, -2000000000, 9999999,   -9999999,   999999,     1000000,       1499999,
                             1500000,    1599999,    1600000,    1699999,    1999999,    2000000,       2999999,
                             3000000,    3999999,    8000000,    8999999,    9000000,    9099999,       9100000,
                             9179999,    9180000,    9189999,    9900000,    15000000,   15999999,      1000000000,
                             1099999999, 1100000000, 1199999999, 1300000000, 1399999999, 32767,         32768};

// Values that reach the interesting decodings: literals, variable, self and string ids, ids of
// common-event self variables, system values and strings, database cells, the call ids, and the ends
// above (one value in sixteen).
int32_t Value(Input& in) {
  const uint8_t kind = in.Byte();
  const uint8_t second = in.Byte();
  const int small = second % 12;
  const bool extreme = (kind & 0x80) != 0;
  switch (kind % 16) {
    case 0: return extreme ? in.Pick(kExtremes, second) : small;
    case 1: case 2: return small;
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
    default: return extreme ? in.Pick(kExtremes, second) : in.Int32();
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
// transition) cost milliseconds each under the sanitizers, where others cost microseconds, and so do
// the save writes (220 a whole save, 222 one value into a save file), each a durable write that waits
// for the disk; lists that hold one get far fewer steps, so that a loop of them ends within a second
// and the target keeps running about a hundred inputs a second.
constexpr int kStepsPerFrame = 150;
constexpr int kCostlyStepsPerFrame = 16;
constexpr int32_t kCostlyCodes[] = {160, 161, 162, 177, 220, 222, 1000, 10001};

int StepsPerFrame(const std::vector<Game_CommonEvent>& records) {
  for (const Game_CommonEvent& record : records)
    for (const EventCommand& c : record.commands)
      if (!c.args.empty() && std::find(std::begin(kCostlyCodes), std::end(kCostlyCodes), c.args[0]) != std::end(kCostlyCodes))
        return kCostlyStepsPerFrame;
  return kStepsPerFrame;
}

// The quiet sink's cap per input. In a game every report waits for the confirm key, so a list that
// reports in a loop stands at its first report; here reports cost nothing, and the step guard's report
// sets the step counter back to 0 as it should, so such a list ran millions of reports a frame, each
// with its location text (the whole call chain of a deep call). Past the cap the sink ends the run
// as a report whose window was closed ends it: the step counter at its limit, the game state -1.
constexpr int kMaxReports = 1000;
constexpr size_t kMaxReportBytes = size_t{1} << 20;
int reportCount = 0;
size_t reportBytes = 0;

// The step guard sets the counter back to 0 after its report, so the frame's budget is gone and every
// runner after it in the frame (a parallel event looping over screen grabs) would get the guard's
// whole five million steps. Its report ends the frame instead, as a load ends a frame: the abort mark
// stops the runners at their next command and the loaded mark before their first, and both are taken
// down when the next frame starts, so the guard's wait, the runner going on after it and the later
// frames are run. Marks that the game's own commands raised (a load) stay as they were.
bool guardEndedFrame = false;

void Quiet(const std::string& line1, const std::string& line2, const std::string& line3) {
  ++reportCount;
  reportBytes += line1.size() + line2.size() + line3.size();
  if (reportCount > kMaxReports || reportBytes > kMaxReportBytes) {
    runtimeState.stepCounter = Game_EventRunner::kStepLimit;
    runtimeState.gameState = -1;
    runtimeState.abortFlag = true;
    return;
  }
  const bool stepGuard = runtimeState.stepCounter > Game_EventRunner::kStepLimit;  // it reports past the limit
  if (stepGuard && !runtimeState.abortFlag && loadedThisFrame == 0) {
    runtimeState.abortFlag = true;
    loadedThisFrame = 1;
    guardEndedFrame = true;
  }
}

// The runtime state, and what the frames keep apart from it (the pictures, the input record), as
// a new game has them: nothing an input leaves behind reaches the next.
void FreshWorld() {
  world::Reset();
  eventErrorSink = &Quiet;
  pictureList.Reset(true);
  inputState = InputState();
}

// The lists as common events, through the ".common" reader, preprocessed, the first auto-start and
// the parallel ones registered, and the main runner started: what the title point does with a game's
// common events. False when the reader refused them.
bool StartCommonEvents(const std::vector<Game_CommonEvent>& records) {
  const int first = static_cast<int>(commonEventList.size());
  if (CommonEventInsertFromBytes(CommonEventInsertFileWrite(records, true), first) != static_cast<int>(records.size()))
    return false;
  gameVariables.GrowCommonEvents(static_cast<int>(commonEventList.size()));
  CommonEventBuildNameIndex();
  PreprocessCommonEvents();
  for (int i = first; i < static_cast<int>(commonEventList.size()); ++i)
    if ((commonEventList[i].startByte & 15) == 3) gameMap.parallelCommonEvents.emplace_back(i);
  gameSystem.mainRunner.Init(true);
  return true;
}

// One frame as the main loop runs it, less the map and the player: the input poll, the runners, then
// (unless the frame ended early) the pictures and the transition count on and the pictures are drawn
// (a string picture renders its text only then) on the back screen.
constexpr int kFrames = 8;

void Frames(int steps, const std::vector<Game_CommonEvent>& records) {
  guardEndedFrame = false;
  for (int f = 0; f < kFrames; ++f) {
    if (guardEndedFrame) {
      runtimeState.abortFlag = false;
      loadedThisFrame = 0;
      guardEndedFrame = false;
    }
    InputPoll();
    runtimeState.stepCounter = Game_EventRunner::kStepLimit - steps;
    gameSystem.mainRunner.Update();
    ParallelCommonEventsRun();
    // Return to title (174) leaves the game loop, and the main loop goes through the title point and
    // on to the next frame: the game state built anew and the common events started again. The pass
    // runs on the same way, so that the frames left still run (the parallel lists, the pictures) and
    // what the runners do once the state turned 0 in the middle of a frame stays under the fuzzer.
    // End the game (175) ends the program: it is not among the codes.
    if (runtimeState.gameState == 0) {
      FreshWorld();
      guardEndedFrame = false;
      StartCommonEvents(records);
      continue;
    }
    if (runtimeState.gameState != 1) break;
    if (loadedThisFrame || runtimeState.abortFlag) continue;
    pictureList.Update();
    runtimeState.UpdateTransition();
    DxScreenSetDrawTarget(-2);
    for (int layer = -2; layer <= 1; ++layer) pictureList.DrawLayer(layer);
  }
}

// A game folder of this process's own, removed when the process ends. It holds the variable
// database's ".project" only (reading a save reads it again). Restore brings it back to that after
// an input: the lists write saves, text files, folders and copies, and a save file or a folder left
// behind would change what the next input finds (a slot that exists, a longer folder listing on every
// path check), so an input's run and its time would depend on every input before it.
struct TempGameFolder {
  static constexpr const char* kProject = "Data/BasicData/CDataBase.project";
  std::filesystem::path path;
  std::vector<uint8_t> project;

  TempGameFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path = std::filesystem::temp_directory_path() / ("pyrel-command-run-" + std::to_string(stamp));
    Game_Database variable;
    variable.ResizeTypeCount(2);
    project = DatabaseWrite(variable, {}).project;
    Rebuild();
  }
  ~TempGameFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  void Rebuild() const {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(path);
    WriterSaveFile((path / kProject).string(), project);
  }

  // Most inputs write nothing, and most writes land beside "Data": the folder is looked at (its
  // names, and below "Data" two entries and one small file), what stands beside "Data" is removed,
  // and "Data" is built anew only when anything in it differs.
  bool DataUntouched() const {
    std::error_code ec;
    int entries = 0;
    for (std::filesystem::recursive_directory_iterator it(path / "Data", ec), end; !ec && it != end; it.increment(ec))
      ++entries;
    if (ec || entries != 2) return false;
    std::vector<unsigned char> bytes;
    return KitFileReadAll((path / kProject).string(), &bytes) && bytes == project;
  }

  void Restore() const {
    std::error_code ec;
    std::vector<std::filesystem::path> added;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename() != "Data") added.push_back(it->path());
    if (ec) {
      Rebuild();
    } else {
      for (const auto& p : added) std::filesystem::remove_all(p, ec);
      if (DataUntouched()) {
        if (added.empty()) return;
      } else {
        Rebuild();
      }
    }
    // The kit's cached listings would still show what was removed.
    KitFileCacheClear();
  }
};

// The save cache as the title point empties it. The single-value writes still waiting for the end
// of the frame are dropped, not written: the folder is restored after the input anyway, and the lists
// reach the flush themselves (a save, a load and a restart write the waiting files first). Both passes
// of an input share one cache, as two frames of a game do.
void EmptySaveCache() {
  SaveCacheReset();
  SaveDropStaged();
}

const TempGameFolder& GameFolder() {
  static const TempGameFolder folder;
  return folder;
}

// A small screen: every whole-screen command (grabs, screenshots, transitions) costs in proportion to
// it, and nothing here depends on its size. Text (string pictures, windows) reads the game's settings
// (the shadow offset, the font sizes) through the game's own link, as in the program.
void SmallScreen() {
  static const bool done = [] {
    TextSystemInstall();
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
  FreshWorld();
  EmptySaveCache();
  gameFolder = GameFolder().path.string() + "/";
  dataFolder = gameFolder + "Data/";
  // Common events: through the ".common" reader, preprocessed, auto-start and parallel.
  if (StartCommonEvents(records)) Frames(steps, records);

  // The first list as the page of a map event: through the command-list reader, general path.
  FreshWorld();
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
    Frames(steps, records);
  }

  FreshWorld();
  eventErrorSink = nullptr;
  gameFolder.clear();
  // The images this input made (grab buffers, pictures): a fresh runtime state forgets their handles.
  DxImageDeleteAll();
  EmptySaveCache();
  GameFolder().Restore();
  return 0;
}
