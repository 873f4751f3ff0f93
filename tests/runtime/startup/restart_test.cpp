#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "core/globals.h"
#include "core/runtime_state.h"
#include "events/interpreter/event_system.h"
#include "map/map_install.h"
#include "media/sound/game_sound.h"
#include "media/media_install.h"
#include "media/screen/screen_effects.h"
#include "media/text_game_link.h"
#include "platform/base/kit_clock.h"
#include "platform/files/kit_file.h"
#include "platform/system/kit_input.h"
#include "platform/files/kit_os.h"
#include "platform/system/kit_process.h"
#include "platform/system/kit_system.h"
#include "restart_game.h"
#include "runtime/run_game.h"
#include "support/child_process.h"
#include "support/held_transfer.h"
#include "support/temp_dir.h"

namespace {

using restart_game::Op;
using restart_game::V;

struct ExecCall {
  std::string binary, folder, ini;
  std::vector<std::string> argv;
  bool saveWritten = false;
  bool downloadLeft = false;  // the stopped download's temporary file still stood
};
std::vector<ExecCall> execCalls;
std::vector<std::string> reports;

// A restart whose exec fails: everything before it has happened (the pending save and Game.ini are
// on disk when the exec is tried, and a download whose worker is held in its name lookup is stopped
// without a wait and its temporary file gone), the failure is reported and the game goes on. In a
// new process: the run leaves the exit watchdog's thread behind, for the life of its process.
TEST(Restart, AFailedStartIsReportedAndPlayGoesOn) {
  if (pyrel_test::RanInANewProcess()) return;
  pyrel_test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  const std::string savedFolder = KitCurrentFolderGet();
  restart_game::Write(folder, {
                                  Op({260, 0, 0, 0}, 0, {"http://127.0.0.1:9/held.bin", "dl/"}),
                                  Op({121, V + 3, 7, 0, 0}),
                                  Op({222, V + 3, 1, V + 3}),  // a pending save: slot 1
                                  Op({1001}),
                                  Op({10001, 14}),
                                  Op({121, V + 99, 1, 0, 0}),
                                  Op({1000, 1}, 0, {"went_on"}),
                                  Op({-1}),
                              });
  KitProcessFolderOverride(folder);
  KitTestClearMessageBoxes();
  KitTestClockUseManual(0, 20);
  dataFolder = "Data/";
  execCalls.clear();
  reports.clear();
  pyrel_test::HeldTransfer held;
  kitProcessExecHook = [](const std::string& binary, const std::vector<std::string>& argv, const std::string& place) {
    ExecCall call{binary, place, "", argv, std::filesystem::exists(place + "/Save/SaveData01.sav"),
                  std::filesystem::exists(place + "/held.bin_tmp")};
    std::vector<unsigned char> ini;
    KitFileReadAll(place + "/Game.ini", &ini);
    call.ini.assign(ini.begin(), ini.end());
    execCalls.push_back(call);
    return false;
  };
  eventErrorSink = [](const std::string& a, const std::string&, const std::string&) { reports.push_back(a); };
  std::vector<KitInputFrame> script(90);
  script.push_back(KitInputFrame());
  script.back().closeWindow = true;
  KitTestInputStart(script);
  InstallGameSystems();  // as the program does before it runs the game
  std::vector<const char*> args = {"pyrel", "Hello"};
  EXPECT_EQ(RunGame(static_cast<int>(args.size()), const_cast<char**>(args.data())), 0);
  KitTestInputStop();
  KitTestClockUseReal();
  KitProcessFolderOverride("");
  KitCurrentFolderSet(savedFolder);
  kitProcessExecHook = nullptr;
  eventErrorSink = nullptr;
  gameFolder.clear();
  runtimeState = RuntimeState();
  frameCalls = FrameCalls();
  titlePointCalls = TitlePointCalls();

  ASSERT_EQ(execCalls.size(), 2u);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const ExecCall& call : execCalls) {
    EXPECT_EQ(call.binary, self);
    EXPECT_EQ(call.argv, (std::vector<std::string>{self, "Hello"}));
    EXPECT_TRUE(std::filesystem::equivalent(call.folder, dir.path())) << call.folder;
    EXPECT_TRUE(call.saveWritten);
    EXPECT_FALSE(call.downloadLeft);
    EXPECT_NE(call.ini.find("\r\nStart=0\r\n"), std::string::npos) << call.ini;
  }
  EXPECT_EQ(reports, std::vector<std::string>(2, MessageTranslate("ゲームを再起動できませんでした。")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "went_on"));
  EXPECT_TRUE(held.Holding()) << "the restart did not wait for the held worker";
  held.Release();
  EXPECT_TRUE(pyrel_test::HeldTransfer::WorkersEnded());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "held.bin_tmp"));
}

}  // namespace
