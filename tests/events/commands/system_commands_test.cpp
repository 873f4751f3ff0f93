#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>

#include "catalogue/message_catalogue.h"
#include "media/pictures/game_picture_list.h"
#include "media/pictures/picture_image_cache.h"
#include "platform/files/kit_os.h"
#include "platform/graphics/kit_graphics.h"
#include "platform/graphics/kit_graphics_internal.h"
#include "events/save_world.h"

namespace {

using world::Program;
using world::V;

class SystemCommands : public saves::SaveGame {
 protected:
  void SetUp() override {
    SaveGame::SetUp();
    eventErrorSink = &world::Sink;
    dataFolder = "Data/";
  }
  void Run(std::vector<int> args, std::vector<std::string> strings = {}) {
    Program p;
    p.Op(std::move(args), std::move(strings));
    world::reports.clear();
    world::RunAsMapEvent(p);
  }
  std::string Text(const std::string& relative) { return dir.Read(relative); }
};

TEST_F(SystemCommands, CopyNeverLosesTheDestination) {
  dir.Write("a.txt", std::string("source"));
  dir.Write("b.txt", std::string("kept"));
  const std::string failed = MessageTranslate("ファイルのコピーに失敗しました。");
  struct Case {
    std::vector<int> args;
    std::vector<std::string> strings;
    std::string bAfter;
    bool reported;
  };
  const std::vector<Case> cases = {
      {{1000, 2}, {"missing.txt", "b.txt"}, "kept", true},
      {{1000, 2}, {"b.txt", "B.TXT"}, "kept", true},  // onto itself, in another spelling
      {{1000, 2}, {"a.txt", "../b.txt"}, "kept", true},
      {{10001, 18}, {"a.txt"}, "kept", true},  // no ">>"
      {{10001, 18}, {"missing.txt>>b.txt"}, "kept", true},
      {{10001, 18}, {"a.txt>>/tmp/b.txt"}, "kept", true},
      {{1000, 2}, {"a.txt", "b.txt"}, "source", false},
  };
  for (const Case& c : cases) {
    dir.Write("b.txt", std::string("kept"));
    Run(c.args, c.strings);
    EXPECT_EQ(Text("b.txt"), c.bAfter) << c.strings[0];
    EXPECT_EQ(!world::reports.empty(), c.reported) << c.strings[0];
  }
  Run({10001, 18}, {"a.txt>>c.txt"});
  EXPECT_EQ(Text("c.txt"), "source");
  EXPECT_EQ(saves::FolderNames(dir.path()), (std::vector<std::string>{"Data", "a.txt", "b.txt", "c.txt"}));
}

// Every command that writes a file in place of another (text write, CSV export, the two copies, the
// screenshots) replaces it whole: a write that fails between its temporary file and the rename
// leaves the old bytes and no temporary file, and reports as any failed write of that command does.
TEST_F(SystemCommands, EveryGameWriterReplacesItsFileWhole) {
  dir.Write("src.txt", std::string("source"));
  gameVariables.SetString(world::S + 0, nullptr, "new text");
  struct Writer {
    const char* name;
    std::vector<int> args;
    std::vector<std::string> strings;
    std::string report;  // the first line a failure reports; "" for none
  };
  const std::vector<Writer> writers = {
      {"text write", {122, world::S + 0, 0x600, 0}, {"out.dat", ""}, "【テキスト出力】 ファイルを出力できませんでした。"},
      {"CSV export", {251, 0, 0, 0, 1 << 12, 5}, {"out.dat"}, ""},
      {"copy", {1000, 2}, {"src.txt", "out.dat"}, "ファイルのコピーに失敗しました。"},
      {"copy by the extended command", {10001, 18}, {"src.txt>>out.dat"}, "ファイルのコピーに失敗しました。"},
      {"screenshot", {1000, 4}, {"out.dat"}, "スクリーンショットの保存に失敗しました."},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    dir.Write("out.dat", std::string("old bytes"));
    kitAtomicWriteFaultHook = [](KitAtomicStage stage) { return stage == KitAtomicStage::Rename; };
    Run(w.args, w.strings);
    kitAtomicWriteFaultHook = nullptr;
    EXPECT_EQ(Text("out.dat"), "old bytes");
    EXPECT_EQ(saves::FolderNames(dir.path()), (std::vector<std::string>{"Data", "out.dat", "src.txt"}));
    if (w.report.empty()) {
      EXPECT_TRUE(world::reports.empty());
    } else {
      ASSERT_EQ(world::reports.size(), 1u);
      EXPECT_EQ(world::reports[0][0], MessageTranslate(w.report.c_str()));
    }
    Run(w.args, w.strings);
    EXPECT_TRUE(world::reports.empty());
    EXPECT_NE(Text("out.dat"), "old bytes");
    EXPECT_FALSE(Text("out.dat").empty());
    EXPECT_EQ(saves::FolderNames(dir.path()), (std::vector<std::string>{"Data", "out.dat", "src.txt"}));
  }
}

TEST_F(SystemCommands, DeleteGuardsTheDataFolderAndForgetsSaves) {
  dir.Write("Data/x", std::string("data"));
  for (const char* name : {"data\\x", "DATA/x", "Data//x", "data/x"}) {
    Run({1000, 3}, {name});
    ASSERT_EQ(world::reports.size(), 1u) << name;
    EXPECT_EQ(world::reports[0][0], MessageTranslate("Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。"));
  }
  EXPECT_TRUE(Exists("Data/x"));
  Run({1000, 3}, {"../outside"});
  EXPECT_EQ(world::reports.size(), 1u);

  gameVariables.SetNumber(V + 1, 1);
  ASSERT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  SaveFileSetNumber(1, V + 2, 5, "Save/SaveData");
  Run({1000, 3}, {"Save\\SaveData01.sav"});
  EXPECT_FALSE(Exists("Save/SaveData01.sav"));
  saveCache.FlushDirty();
  EXPECT_FALSE(Exists("Save/SaveData01.sav")) << "the pending write does not bring it back";
}

// The close writer (the exit watchdog's last writes, on its own thread) is writing the pending save
// of the file that the game deletes: its write, held at the rename, lands before the delete, never
// after it, so the file the game deleted stays deleted.
std::thread::id closerThread;
std::atomic<int> closerStage{0};  // 1 while the writer's write is held, 2 once the delete returned

bool HoldCloserRename(KitAtomicStage stage) {
  if (stage != KitAtomicStage::Rename || std::this_thread::get_id() != closerThread) return false;
  closerStage = 1;
  // Held until the delete returned; with the delete waiting for the writer, the bound ends the hold.
  for (int i = 0; i < 300 && closerStage.load() != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return false;
}

TEST_F(SystemCommands, ADeleteIsNotUndoneByTheCloseWriter) {
  gameVariables.SetNumber(V + 1, 1);
  ASSERT_TRUE(SaveSlotWrite(1, "Save/SaveData"));
  SaveFileSetNumber(1, V + 2, 5, "Save/SaveData");
  closerStage = 0;
  kitAtomicWriteFaultHook = &HoldCloserRename;
  std::thread closer([] {
    closerThread = std::this_thread::get_id();
    SaveCacheWriteAtClose(std::chrono::seconds(60));
  });
  for (int i = 0; i < 60000 && closerStage.load() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(closerStage.load(), 1) << "the writer never wrote";
  Run({1000, 3}, {"Save\\SaveData01.sav"});
  closerStage = 2;
  closer.join();
  kitAtomicWriteFaultHook = nullptr;
  closerThread = std::thread::id();
  EXPECT_FALSE(Exists("Save/SaveData01.sav"));
  EXPECT_TRUE(saveCache.changedFiles.empty());
  saveCache.FlushDirty();
  EXPECT_FALSE(Exists("Save/SaveData01.sav"));
}

// The screen as the file commands save it: every pixel of the decoded file is the screen's colour.
TEST_F(SystemCommands, ScreenshotsDecodeBackAndReloadTheirPictures) {
  const std::string savedDataPath = dataPath;
  dataPath = gameFolder + "Data/";
  pictureList.Reset(true);
  auto decode = [this](const std::string& name, std::vector<uint32_t>* pixels) {
    const std::string bytes = Text(name);
    int w = 0, h = 0;
    return KitDecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pixels, &w, &h) && w > 0 && h > 0;
  };
  auto near = [](uint32_t p, int r, int g, int b) {
    return std::abs(int(p >> 16 & 0xFF) - r) <= 4 && std::abs(int(p >> 8 & 0xFF) - g) <= 4 && std::abs(int(p & 0xFF) - b) <= 4;
  };
  // A picture already shows the file the screenshot replaces (a picture name leaves the data folder
  // with "../").
  {
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const int image = KitImageCreateFromPixels(2, 2, white);
    ASSERT_EQ(DxImageSavePng(image, Path("Shot.png").c_str(), 1), 0);
    DxHandleDelete(image);
  }
  pictureList.ShowRangeFromText(1, 1, "../Shot.png", 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 0x646464, 0, false, false);
  ASSERT_EQ(pictureList.pictures.size(), 1u);
  const int before = pictureList.pictures[0].imageHandle;

  DxScreenSetDrawTarget(-2);
  DxDrawBox(0, 0, 4000, 4000, DxColorMake(10, 200, 30), 1);
  gameVariables.SetNumber(V + 1, 3);
  Run({1000, 4}, {"Shot.png"});
  Run({1000, 0}, {"Shot\\v[1].jpg"});  // names are expanded
  Run({10001, 17}, {"Big.jpg"});
  EXPECT_TRUE(world::reports.empty());
  for (const char* name : {"Shot.png", "Shot3.jpg", "Big.jpg"}) {
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(decode(name, &pixels)) << name;
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return near(p, 10, 200, 30); })) << name;
  }
  std::vector<uint32_t> png;
  ASSERT_TRUE(decode("Shot.png", &png));
  EXPECT_TRUE(std::all_of(png.begin(), png.end(), [](uint32_t p) { return p == 0xFF0AC81Eu; })) << "PNG is exact";
  // The picture of that name shows the new screen.
  const Game_Picture& shown = pictureList.pictures[0];
  EXPECT_NE(shown.imageHandle, before);
  const kit::Surface surface = KitImageSurface(shown.imageHandle);
  ASSERT_GT(surface.width, 2);
  EXPECT_EQ(surface.pixels[0], 0xFF0AC81Eu);

  // Refused names (all three forms), a folder that does not exist, and codes that do nothing.
  const std::string outside = MessageTranslate("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
  for (const auto& [args, name] : std::vector<std::pair<std::vector<int>, std::string>>{
           {{1000, 0}, "../a.jpg"}, {{1000, 4}, "/tmp/a.png"}, {{10001, 17}, "../a.jpg"}}) {
    Run(args, {name});
    ASSERT_EQ(world::reports.size(), 1u) << name;
    EXPECT_EQ(world::reports[0][0], outside);
  }
  Run({1000, 4}, {"none/x.png"});
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][0], MessageTranslate("スクリーンショットの保存に失敗しました."));
  EXPECT_EQ(world::reports[0][1], "none/x.png");
  for (int code : {15, 19}) {
    Run({10001, code}, {"Other.jpg"});
    EXPECT_TRUE(world::reports.empty());
  }
  EXPECT_EQ(saves::FolderNames(dir.path()), (std::vector<std::string>{"Big.jpg", "Data", "Shot.png", "Shot3.jpg"}));
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "a.jpg"));
  pictureList.Reset(true);
  dataPath = savedDataPath;
}

TEST_F(SystemCommands, FoldersWaitsAndTheAbortRequest) {
  Run({1000, 1}, {"Made"});
  EXPECT_TRUE(std::filesystem::is_directory(Path("Made")));
  Run({10001, 16}, {"Also"});
  EXPECT_TRUE(std::filesystem::is_directory(Path("Also")));
  Run({10001, 16}, {"../Outside"});
  EXPECT_EQ(world::reports.size(), 1u) << "the raw folder form passes the gate too";
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "Outside"));

  runtimeState.extraWaitMillis = 5;
  Run({1000, 5, 100});
  EXPECT_EQ(runtimeState.extraWaitMillis, 105);
  Run({1000, 5, -100000});
  EXPECT_EQ(runtimeState.extraWaitMillis, 0);
  runtimeState.extraWaitMillis = 2000000000;
  Run({1000, 5, 999999});
  EXPECT_EQ(runtimeState.extraWaitMillis, 2000999999);
  runtimeState.extraWaitMillis = 0;

  // 1002 drops the main runner's event at once...
  Program p;
  p.Op({1002}).Let(V + 3, 1);
  world::RunAsMapEvent(p);
  EXPECT_EQ(world::Var(3), 0);
  EXPECT_FALSE(runtimeState.mainAbortRequest);
  // ...and asks nothing while the main runner is idle.
  gameSystem.mainRunner.Init(true);
  Program parallel;
  parallel.Op({1002}).End();
  world::AddCommon(parallel, 0x23);
  PreprocessCommonEvents();
  ParallelCommonEventsBuild();
  world::Frame();
  EXPECT_FALSE(runtimeState.mainAbortRequest);
}

TEST_F(SystemCommands, MapSettingTable) {
  struct Case {
    std::string text;
    size_t size;  // of the lists afterwards
    int entry, x, y, frames, wait;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"P=>3,16,8/4,10", 5, 4, 16, 8, 4, 10, false},
      {"Q=>3,1,2/0,0", 5, 4, 1, 2, 1, 1, false},    // frame count and wait at least 1
      {"R=>0,1,2/3,4", 5, -1, 0, 0, 0, 0, false},   // entry below 2: nothing
      {"U=>3,16,8,4,10", 5, 4, 16, 8, 1, 1, false}, // without "/" the y offset takes the rest
      {"S=>99999,0,0/1,1", 100001, 100000, 0, 0, 1, 1, false},
      {"T=>100000,0,0/1,1", 100001, -1, 0, 0, 0, 0, true},
      {"no arrow", 100001, -1, 0, 0, 0, 0, true},
      {"RESET", 0, -1, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    runtimeState.graphicsReloadRequest = false;
    Run({10001, 20}, {c.text});
    const Game_System& s = gameSystem;
    EXPECT_EQ(s.mapSettingNames.size(), c.size) << c.text;
    EXPECT_EQ(s.mapSettingFrameWaits.size(), c.size) << c.text;
    EXPECT_EQ(!world::reports.empty(), c.reported) << c.text;
    if (c.entry < 0) continue;
    EXPECT_EQ(s.mapSettingNames[c.entry], c.text.substr(0, 1));
    EXPECT_EQ(s.mapSettingOffsetsX[c.entry], c.x);
    EXPECT_EQ(s.mapSettingOffsetsY[c.entry], c.y);
    EXPECT_EQ(s.mapSettingFrameCounts[c.entry], c.frames);
    EXPECT_EQ(s.mapSettingFrameWaits[c.entry], c.wait);
    EXPECT_TRUE(runtimeState.graphicsReloadRequest);
  }
}

}  // namespace
