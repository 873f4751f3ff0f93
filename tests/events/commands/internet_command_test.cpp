#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "catalogue/message_catalogue.h"
#include "core/file_helpers.h"
#include "core/http_request.h"
#include "core/program_restart.h"
#include "core/start_settings.h"
#include "events/commands/internet_command.h"
#include "events/store/system_values.h"
#include "platform/base/kit_end_guard.h"
#include "platform/files/kit_archive.h"
#include "platform/files/kit_file.h"
#include "platform/files/kit_os.h"
#include "platform/files/kit_scratch.h"
#include "platform/net/kit_http.h"
#include "platform/system/kit_process.h"
#include "events/save_world.h"
#include "support/child_process.h"
#include "support/gate.h"
#include "support/held_transfer.h"
#include "support/http_test_server.h"

extern char** environ;

namespace {

using pyrel_test::HttpTestServer;
using world::Program;
using world::S;
using world::V;

// A zip archive of stored entries (name, bytes); a name ending in "/" is a folder.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto u16 = [](std::string& out, unsigned v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); };
  auto u32 = [&](std::string& out, uint32_t v) { u16(out, v & 0xFFFF), u16(out, v >> 16); };
  std::string local, central;
  for (const auto& [name, bytes] : entries) {
    const uint32_t crc = KitCrc32(bytes.data(), bytes.size());
    const uint32_t offset = static_cast<uint32_t>(local.size());
    u32(local, 0x04034b50), u16(local, 10), u16(local, 0), u16(local, 0), u32(local, 0);
    u32(local, crc), u32(local, bytes.size()), u32(local, bytes.size()), u16(local, name.size()), u16(local, 0);
    local += name + bytes;
    u32(central, 0x02014b50), u16(central, 20), u16(central, 10), u16(central, 0), u16(central, 0), u32(central, 0);
    u32(central, crc), u32(central, bytes.size()), u32(central, bytes.size()), u16(central, name.size());
    u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset);
    central += name;
  }
  std::string end;
  u32(end, 0x06054b50), u16(end, 0), u16(end, 0), u16(end, entries.size()), u16(end, entries.size());
  u32(end, central.size()), u32(end, local.size()), u16(end, 0);
  return local + central + end;
}

std::vector<std::string> opened;
bool RecordOpen(const std::string& url) {
  opened.push_back(url);
  return true;
}

class InternetCommands : public saves::SaveGame {
 protected:
  void SetUp() override {
    SaveGame::SetUp();
    InternetCommandsInstall();
    httpRequest.Stop();
    httpRequest.refusedHosts.clear();
    httpRequest.maxBytes = 100000000;
    httpRequest.caFile.clear();
    internetUrlOpener = &RecordOpen;
    opened.clear();
    charSetIndex = 0;
    gameBasicInfo.utf8 = 1;
    server.Route("/files/a.txt", [](const auto&) { return HttpTestServer::Ok("file a"); });
    server.Route("/dir/", [](const auto&) { return HttpTestServer::Ok("<html>"); });
    server.Route("/get.php", [](const auto& r) { return HttpTestServer::Ok("query " + r.target); });
  }
  void TearDown() override {
    httpRequest.Stop();
    while (httpRequest.Busy()) httpRequest.Poll();
    // An abandoned worker may still be on its way out: nothing of the test may go before it.
    EXPECT_TRUE(pyrel_test::HeldTransfer::WorkersEnded());
    SaveGame::TearDown();
  }

  // Runs the program as a map event, polling the request each frame, until both have ended.
  // Runs frames until the request begun before has ended (at most 2,000 frames).
  void FramesUntilTheRequestEnds() {
    for (int frame = 0; frame < 2000 && httpRequest.Busy(); ++frame) {
      httpRequest.Poll();
      world::Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void Run(Program p) {
    Begin(std::move(p));
    for (int frame = 0; frame < 1000; ++frame) {
      httpRequest.Poll();
      world::Frame();
      if (!httpRequest.Busy() && !gameSystem.mainRunner.HasCommandList()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the request did not end";
  }
  // Starts the program as a map event and runs one frame, leaving the request to the test.
  void Begin(Program p) {
    world::reports.clear();
    p.Let(V + 99, 1).End();
    world::SetUpMap(1, {p.list});
    gameMap.events[0].startRequest = 1;
    gameSystem.mainRunner.Init(true);
    world::Frame();
  }
  // Command 260: flags, kind, options; URL, target, POST text.
  Program Get(const std::string& url, const std::string& target, int kind = 0, int flags = 2, int options = 0,
              const std::string& post = "") {
    Program p;
    std::vector<std::string> strings{url, target};
    if (options & 0x10) strings.push_back(post);
    p.Op({260, flags, kind, options}, strings);
    return p;
  }
  int Value(int n) { return SystemValueGet(n); }
  // Polls until value 43 reaches bytes (false after ten seconds, also on a busy machine). The values
  // keep the last request's counts until the first poll of a new one, so nothing is read before a
  // poll: the counts of an earlier test's request would be taken for this one's.
  bool PollUntilReceived(int bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      httpRequest.Poll();
      if (Value(43) >= bytes) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::string StringVar(int n) { return gameVariables.GetString(S + n); }

  HttpTestServer server;
};

TEST_F(InternetCommands, DownloadsIntoFoldersUnderTheUrlsName) {
  struct Case {
    std::string url, target, file, content;
  };
  const std::vector<Case> cases = {
      {"/files/a.txt", "dl/a/", "dl/a/a.txt", "file a"},
      {"/dir/", "", "index.htm", "<html>"},
      {"/get.php?id=3", "q/", "q/get.php", "query /get.php?id=3"},
      {"/files/a.txt", "named.txt", "named.txt", "file a"},
  };
  for (const Case& c : cases) {
    // The runner waits (bit 1) until the file is there: the command after 260 sees it.
    Run(Get(server.Url(c.url), c.target).Let(V + 1, 7));
    EXPECT_EQ(dir.Read(c.file), c.content) << c.url;
    EXPECT_EQ(world::Var(1), 7);
    EXPECT_TRUE(world::reports.empty()) << c.url;
    EXPECT_EQ(Value(48), 1);
    EXPECT_EQ(Value(51), 200);
    EXPECT_EQ(Value(43), static_cast<int>(c.content.size()));
    EXPECT_EQ(Value(44), static_cast<int>(c.content.size()));
  }
  // No temporary file is left behind.
  for (const std::string& name : saves::FolderNames(dir.path())) EXPECT_EQ(name.find("_tmp"), std::string::npos) << name;
}

// A download replaces its target as every file the game writes is replaced: whole, keeping the old
// file's permissions; what may not be replaced (a folder in its place, a file this user may not write)
// is reported with the write-failure text and stays as it was.
TEST_F(InternetCommands, ADownloadReplacesItsTargetAsEveryGameWriterDoes) {
  namespace fs = std::filesystem;
  const fs::path kept = dir.Write("keep/a.txt", "old");
  fs::permissions(kept, fs::perms(0640));
  Run(Get(server.Url("/files/a.txt"), "keep/a.txt"));
  EXPECT_EQ(Value(48), 1);
  EXPECT_EQ(dir.Read("keep/a.txt"), "file a");
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms(0640));
  fs::create_directories(dir.path() / "keep/folder.txt");
  std::vector<std::string> refused = {"keep/folder.txt"};
  // The system's administrator may write any file: a read-only one is refused only to others.
  if (geteuid() != 0) {
    fs::permissions(dir.Write("keep/ro.txt", "read only"), fs::perms(0444));
    refused.push_back("keep/ro.txt");
  }
  for (const std::string& target : refused) {
    SCOPED_TRACE(target);
    Run(Get(server.Url("/files/a.txt"), target));
    EXPECT_EQ(Value(48), -1);
    ASSERT_EQ(world::reports.size(), 1u);
    EXPECT_EQ(world::reports[0][0],
              MessageTranslate("[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。"));
    EXPECT_NE(world::reports[0][1].find(target), std::string::npos) << world::reports[0][1];
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "keep/folder.txt"));
  if (geteuid() != 0) {
    EXPECT_EQ(dir.Read("keep/ro.txt"), "read only");
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
}

TEST_F(InternetCommands, AnswersIntoStringVariablesAndPosts) {
  server.Route("/text.txt", [](const auto&) { return HttpTestServer::Ok("\x83\x65\x83\x58\x83\x67 \\v[1]"); });
  server.Route("/echo.php", [](const auto& r) {
    const size_t at = r.headers.find("Content-Type: ");
    return HttpTestServer::Ok(r.headers.substr(at + 14, r.headers.find('\r', at) - at - 14) + "|" + r.body);
  });
  gameVariables.SetNumber(V + 1, 42);
  // Converted from the game's code page (932) and expanded for the runner.
  Run(Get(server.Url("/text.txt"), "", S + 1));
  EXPECT_EQ(Value(48), 1);
  EXPECT_EQ(Value(51), 200);
  EXPECT_TRUE(world::reports.empty());
  EXPECT_EQ(StringVar(1), "テスト 42");
  // Bit 8 in a UTF-8 game keeps the bytes.
  Run(Get(server.Url("/text.txt"), "", S + 2, 2, 0x100));
  EXPECT_EQ(StringVar(2), "\x83\x65\x83\x58\x83\x67 42");
  // The content type between the markers; the plain text as a form body.
  Run(Get(server.Url("/echo.php"), "", S + 3, 2, 0x10, "drop<<CONTENT>>application/json<<CONTENT_END>>{\"a\":1}"));
  EXPECT_EQ(StringVar(3), "application/json|{\"a\":1}");
  Run(Get(server.Url("/echo.php"), "", S + 3, 3, 0x10, "a=1&b=2"));  // memory mode
  EXPECT_EQ(StringVar(3), "application/x-www-form-urlencoded|a=1&b=2");
  // Bit 6 encodes the POST text, bit 2 the query (the part after the first "?").
  Run(Get(server.Url("/echo.php"), "", S + 3, 2, 0x10 | 0x20 | 0x40, "a b/ü"));
  EXPECT_EQ(StringVar(3), "application/x-www-form-urlencoded|a+b%2F%C3%BC");
  Run(Get(server.Url("/get.php?a b?c"), "", S + 4, 2, 0x4 | 0x2));
  EXPECT_EQ(StringVar(4), "query /get.php?a+b%3Fc");
  EXPECT_NE(server.Requests().front().headers.find("User-Agent: YARB RPG EDITOR"), std::string::npos);
}

// A received text larger than the worker's conversion windows, with characters cut by their edges:
// the worker cuts it at its NUL and converts it while the game runs its frames; the poll expands its
// codes (or, without any but the carriage returns of its line ends, stores it without the expander) for
// the requesting runner. Under the sanitizers this checks that the poll takes the worker's text only
// once the worker has handed it over.
TEST_F(InternetCommands, LargeReceivedTextsAreConvertedByTheWorker) {
  std::string sjis = "a";  // an odd start: "テスト " is seven bytes, so the windows cut its characters
  std::string utf8 = "a";
  std::string sjisLines = "a", sjisLinesStored = "a";
  for (int i = 0; i < 30000; ++i) {
    sjis += "\x83\x65\x83\x58\x83\x67 ";
    utf8 += "テスト ";
    sjisLines += "\x83\x65\x83\x58\x83\x67\r\n";
    sjisLinesStored += "\x83\x65\x83\x58\x83\x67\n";
  }
  std::string utf8Lines = "a";
  for (int i = 0; i < 30000; ++i) utf8Lines += "テスト\n";
  const std::string tail = std::string("\0after the NUL", 14);
  server.Route("/codes.txt", [&](const auto&) { return HttpTestServer::Ok(sjis + "\\v[1]" + tail); });
  server.Route("/plain.txt", [&](const auto&) { return HttpTestServer::Ok(sjis + tail); });
  server.Route("/lines.txt", [&](const auto&) { return HttpTestServer::Ok(sjisLines + tail); });
  gameVariables.SetNumber(V + 1, 42);
  struct Case {
    const char* url;
    int flags, options;
    std::string stored;
  };
  const Case cases[] = {
      {"/codes.txt", 2, 0, utf8 + "42"},
      {"/plain.txt", 2, 0, utf8},
      {"/plain.txt", 3, 0, utf8},        // memory mode
      {"/plain.txt", 2, 0x100, sjis},    // the bytes as they came, cut at the NUL
      {"/codes.txt", 2, 0x100, sjis + "42"},
      {"/lines.txt", 2, 0, utf8Lines},  // the carriage returns are codes, removed
      {"/lines.txt", 2, 0x100, sjisLinesStored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.url << " flags " << c.flags << " options " << c.options);
    gameVariables.SetString(S + 5, nullptr, "old");
    Run(Get(server.Url(c.url), "received/", S + 5, c.flags, c.options));
    EXPECT_EQ(Value(48), 1);
    EXPECT_TRUE(world::reports.empty());
    const std::string stored = StringVar(5);
    EXPECT_EQ(stored.size(), c.stored.size());
    EXPECT_TRUE(stored == c.stored);  // not printed: 200 KB
  }
}

TEST_F(InternetCommands, FailuresKeepFilesAndReportOnlyWhatTheGameCannotSee) {
  server.Route("/missing.txt", [](const auto&) { return HttpTestServer::Status(404); });
  server.Route("/loop.txt", [this](const auto&) { return HttpTestServer::Redirect(server.Url("/loop.txt")); });
  server.Route("/short.txt", [](const auto&) { return HttpTestServer::Announcing(100, "only ten.."); });
  server.Route("/big.txt", [](const auto&) { return HttpTestServer::Ok(std::string(64, 'x'), false); });
  server.Route("/moved.txt", [this](const auto&) { return HttpTestServer::Redirect(server.Url("/files/a.txt")); });
  server.Route("/announced.txt", [](const auto&) { return HttpTestServer::Ok(std::string(64, 'x')); });
  server.Route("/rubbish.txt", [](const auto&) {
    return HttpTestServer::Response{"HTTP/1.1 200 OK\r\nContent-Length: abc\r\nConnection: close\r\n\r\nhello"};
  });
  server.Route("/negative.txt", [](const auto&) {
    return HttpTestServer::Response{"HTTP/1.1 200 OK\r\nContent-Length: -5\r\nConnection: close\r\n\r\nhello"};
  });
  httpRequest.maxBytes = 32;
  dir.Write("keep/missing.txt", std::string("old"));
  struct Case {
    std::string url;
    int status;
  };
  for (const Case& c : std::vector<Case>{{"/missing.txt", 404}, {"/loop.txt", 302}, {"/short.txt", 200},
                                         {"/big.txt", 200}, {"/announced.txt", 200}, {"/rubbish.txt", 200},
                                         {"/negative.txt", 200}, {"ftp://127.0.0.1/x.txt", -1},
                                         {"file:///etc/hostname", -1}}) {
    const std::string url = c.url[0] == '/' ? server.Url(c.url) : c.url;
    Run(Get(url, "keep/missing.txt").Let(V + 2, 1));
    EXPECT_EQ(Value(48), -1) << url;
    httpRequest.Poll();
    EXPECT_EQ(Value(43), -1) << url << ": a failed request's counters stay cleared";
    EXPECT_EQ(Value(51), c.status) << url;
    EXPECT_TRUE(world::reports.empty()) << url;
    EXPECT_EQ(world::Var(2), 1) << "the waiting runner goes on";
    EXPECT_EQ(dir.Read("keep/missing.txt"), "old") << url;
  }
  EXPECT_EQ(saves::FolderNames(dir.path()), (std::vector<std::string>{"Data", "keep"}));
  // A redirect inside http(s) is followed.
  Run(Get(server.Url("/moved.txt"), "keep/missing.txt"));
  EXPECT_EQ(dir.Read("keep/missing.txt"), "file a");
  // The announced length frames the answer: bytes after it are not part of it.
  server.Route("/long.txt", [](const auto&) {
    return HttpTestServer::Response{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello and more"};
  });
  Run(Get(server.Url("/long.txt"), "keep/long.txt"));
  EXPECT_EQ(Value(48), 1);
  EXPECT_EQ(dir.Read("keep/long.txt"), "hello");
}

TEST_F(InternetCommands, RefusedTargetsUrlsAndBusyRequests) {
  server.Route("/slow.txt", [](const auto&) { return HttpTestServer::Announcing(100, "some", true); });
  testPlay = 1;
  const std::string outside = MessageTranslate("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
  // Targets outside the game folder, and file names from the URL that could lead out of it.
  for (const auto& [url, target] : std::vector<std::pair<std::string, std::string>>{
           {"/files/a.txt", "../up/"}, {"/files/a.txt", "/tmp/x"}, {"/files/a.txt", "C:x"},
           {"/files/..", "ok/"}, {"/files/" + std::string(300, 'n'), "ok/"}, {"/files/a\\..\\b", "ok/"}}) {
    Run(Get(server.Url(url), target));
    ASSERT_EQ(world::reports.size(), 1u) << target;
    EXPECT_TRUE(world::reports[0][0] == outside || world::reports[0][1] == outside) << world::reports[0][0];
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(saves::FolderNames(dir.path()), (std::vector<std::string>{"Data"}));
  // A URL without a file name.
  Run(Get("nothing", ""));
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][0], MessageTranslate("URLにファイル名が指定されていません"));
  // A refused host (the list is empty unless filled).
  httpRequest.refusedHosts = {"127.0.0.1"};
  Run(Get(server.Url("/files/a.txt"), ""));
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][0], MessageTranslate("公式サイトのURLには接続できません"));
  httpRequest.refusedHosts.clear();

  // While one request runs, another is reported and its runner does not wait; value 48 = -1 stops the
  // stalled one at once and leaves no temporary file.
  Program first = Get(server.Url("/slow.txt"), "slow/", 0, 0);
  first.Op({260, 2, 0, 0}, {server.Url("/files/a.txt"), "b/"}).Let(V + 3, 1);
  Begin(first);
  EXPECT_EQ(world::Var(3), 1);
  ASSERT_EQ(world::reports.size(), 1u);
  EXPECT_EQ(world::reports[0][0], MessageTranslate("前のインターネット接続が未終了です、以下のURLに接続できませんでした"));
  EXPECT_TRUE(httpRequest.Busy());
  ASSERT_TRUE(PollUntilReceived(4));
  EXPECT_EQ(Value(44), 100);
  EXPECT_EQ(Value(48), 0);
  Game_System saveCopy;  // a save's store: the request is the running program's all the same
  SystemValueSet(48, -1, &saveCopy);
  EXPECT_FALSE(httpRequest.Busy());
  EXPECT_EQ(Value(48), -1);
  EXPECT_EQ(saves::FolderNames(dir.path()), (std::vector<std::string>{"Data", "slow"}));
}

TEST_F(InternetCommands, UnknownLengthAndAReturnToTitleWhileARunnerWaits) {
  server.Route("/stream.txt", [](const auto&) {
    HttpTestServer::Response r = HttpTestServer::Ok("streaming", false);
    r.stall = true;
    return r;
  });
  Begin(Get(server.Url("/stream.txt"), "s/").Let(V + 5, 1));
  ASSERT_TRUE(PollUntilReceived(9));
  EXPECT_EQ(Value(44), -1);
  const int token = httpRequest.WaitToken();
  EXPECT_NE(token, 0);
  // The runner that waits is freed (as a return to the title point does); the request goes on and
  // never writes into it.
  gameSystem = Game_System();
  gameSystem.mainRunner.Init(true);
  httpRequest.Poll();
  world::Frame();
  EXPECT_TRUE(httpRequest.Busy());
  // A restored runner holding an old token does not wait for a request that is not its own.
  gameSystem.mainRunner.waitRequest = token + 1;
  world::Frame();
  EXPECT_EQ(gameSystem.mainRunner.waitRequest, 0);
  httpRequest.Stop();
  EXPECT_EQ(world::Var(5), 0);
}

// Puts the program's restart hooks back when the test ends, also when a failed assertion ends it early,
// so that no later test of the program restarts through a test's hook.
class RestartHooksKept {
 public:
  RestartHooksKept() = default;
  ~RestartHooksKept() {
    programRestartHook = restart_;
    kitProcessExecHook = exec_;
  }
  RestartHooksKept(const RestartHooksKept&) = delete;
  RestartHooksKept& operator=(const RestartHooksKept&) = delete;

 private:
  bool (*const restart_)() = programRestartHook;
  decltype(kitProcessExecHook) const exec_ = kitProcessExecHook;
};

// A worker held where no cancel reaches it (as the system's name lookup holds one while the name
// server never answers) does not hold the game: each stop returns while the worker is still held, the
// game runs on, and a new request to the same target shares nothing with the abandoned one. Once
// free, the abandoned worker commits nothing and removes its temporary file.
TEST_F(InternetCommands, NoStopWaitsForAWorkerThatCannotSeeItsCancel) {
  std::atomic<int> served{0};
  server.Route("/late.txt", [&](const auto&) { return HttpTestServer::Ok("late " + std::to_string(++served)); });
  struct StopCase {
    const char* name;
    std::function<void()> stop;
  };
  const StopCase cases[] = {
      {"system value 48 := -1",
       [] {
         Game_System saveCopy;
         SystemValueSet(48, -1, &saveCopy);
       }},
      {"the restart command", [this] { Begin(Program().Op({1001})); }},
  };
  const RestartHooksKept kept;
  programRestartHook = [] { return true; };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    served = 0;
    std::filesystem::remove_all(dir.path() / "late");
    pyrel_test::HeldTransfer held;
    Begin(Get(server.Url("/late.txt"), "late/", 0, 0));  // the runner does not wait: the game goes on
    ASSERT_TRUE(held.WaitHeld());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "late.txt_tmp"));
    c.stop();
    EXPECT_TRUE(held.Holding()) << "the stop came back while the worker was still held";
    EXPECT_FALSE(httpRequest.Busy());
    EXPECT_EQ(Value(48), -1);
    // The game goes on, and its next request runs beside the abandoned worker.
    Run(Get(server.Url("/late.txt"), "late/"));
    EXPECT_TRUE(held.Holding());
    EXPECT_EQ(Value(48), 1);
    EXPECT_EQ(Value(43), 6);
    EXPECT_EQ(dir.Read("late/late.txt"), "late 1");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "late.txt_tmp")) << "the abandoned worker's own";
    held.Release();
    ASSERT_TRUE(pyrel_test::HeldTransfer::WorkersEnded());
    EXPECT_FALSE(held.HeldTooLong());
    EXPECT_EQ(served, 1) << "the abandoned request never reached the server";
    EXPECT_EQ(dir.Read("late/late.txt"), "late 1");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "late.txt_tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "late.txt_tmp1"));
    EXPECT_TRUE(world::reports.empty());
  }
}

// A slow disk: the final rename of every replacing write made by a thread other than the test's (a
// request's commit) is held, the first one for `first` milliseconds and the others for `rest`.
class SlowRenames {
 public:
  SlowRenames(int first, int rest) {
    main_ = std::this_thread::get_id();
    first_ = first;
    rest_ = rest;
    seen_ = 0;
    kitAtomicWriteFaultHook = &Hook;
  }
  ~SlowRenames() { kitAtomicWriteFaultHook = nullptr; }
  // Waits until a commit has reached its first rename, polling the request (false after ten seconds).
  bool WaitCommitting() const {
    for (int i = 0; i < 5000 && seen_ == 0; ++i) {
      httpRequest.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return seen_ > 0;
  }

 private:
  static bool Hook(KitAtomicStage stage) {
    if (stage != KitAtomicStage::Rename || std::this_thread::get_id() == main_) return false;
    const int millis = seen_++ == 0 ? first_.load() : rest_.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
    return false;
  }
  static inline std::thread::id main_;
  static inline std::atomic<int> first_{0}, rest_{0}, seen_{0};
};

// A slow disk that the test controls: the final rename of the first replacing write made by a thread
// other than the test's (a request's commit) is held until Release, or for 30 seconds at most, so that
// a failing test does not hang. The destructor lets it go and waits until no worker runs any more.
class HeldCommit {
 public:
  HeldCommit() {
    main_ = std::this_thread::get_id();
    seen_ = 0;
    released_ = false;
    kitAtomicWriteFaultHook = &Hook;
  }
  ~HeldCommit() {
    Release();
    pyrel_test::HeldTransfer::WorkersEnded();
    kitAtomicWriteFaultHook = nullptr;
  }
  HeldCommit(const HeldCommit&) = delete;
  HeldCommit& operator=(const HeldCommit&) = delete;
  // Waits until a commit is held, polling the request (false after ten seconds).
  bool WaitHeld() const {
    for (int i = 0; i < 5000 && seen_ == 0; ++i) {
      httpRequest.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return seen_ > 0;
  }
  void Release() { released_ = true; }

 private:
  static bool Hook(KitAtomicStage stage) {
    if (stage != KitAtomicStage::Rename || std::this_thread::get_id() == main_ || seen_++ > 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!released_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }
  static inline std::thread::id main_;
  static inline std::atomic<int> seen_{0};
  static inline std::atomic<bool> released_{false};
};

// What the new program would find in the game folder when a restart starts it.
struct RestartSight {
  bool started = false;
  std::map<std::string, size_t> files;  // relative path: a hash of the bytes, Data/ left out
};
RestartSight restartSight;

bool LookAtTheFolder(const std::string&, const std::vector<std::string>&, const std::string& folder) {
  restartSight.started = true;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string relative = std::filesystem::relative(entry.path(), folder).generic_string();
    if (relative.rfind("Data", 0) == 0 || entry.is_directory()) continue;
    const std::vector<uint8_t> bytes = saves::ReadBytes(entry.path());
    restartSight.files[relative] = std::hash<std::string>()(std::string(bytes.begin(), bytes.end()));
  }
  return false;  // the start fails: the game goes on, and the test with it
}

// The restart command given while a download's commit is held by a slow disk (longer than a stop
// waits): the new program would find the commit landed whole, the file or every entry of the
// archive, and neither the commit's temporary file, nor the request's, nor a half-moved folder.
TEST_F(InternetCommands, ARestartDuringACommitStartsTheProgramOnlyOnceTheCommitLanded) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 8; ++i) entries.push_back({"pack/e" + std::to_string(i) + ".txt", "entry " + std::to_string(i)});
  const std::string archive = Zip(entries);
  const std::string big(1 << 20, 'b');
  server.Route("/big.bin", [&](const auto&) { return HttpTestServer::Ok(big); });
  server.Route("/pack.zip", [&](const auto&) { return HttpTestServer::Ok(archive); });
  struct Case {
    const char* name;
    std::string url, target;
    int kind, first, rest;
    std::map<std::string, size_t> landed;
  };
  const std::hash<std::string> hash;
  std::map<std::string, size_t> unpacked;
  for (const auto& [name, bytes] : entries) unpacked["z/" + name] = hash(bytes);
  const Case cases[] = {
      {"a file", "/big.bin", "dl/", 0, 700, 0, {{"dl/big.bin", hash(big)}}},
      {"an archive", "/pack.zip", "z/", -2, 150, 150, unpacked},
  };
  const RestartHooksKept kept;
  programRestartHook = [] { return KitProcessRestart({}, gameFolder); };
  kitProcessExecHook = &LookAtTheFolder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restartSight = RestartSight();
    for (const char* folder : {"dl", "z"}) std::filesystem::remove_all(dir.path() / folder);
    SlowRenames slow(c.first, c.rest);
    Begin(Get(server.Url(c.url), c.target, c.kind, 0));  // the runner does not wait
    ASSERT_TRUE(slow.WaitCommitting());
    Begin(Program().Op({1001}));
    ASSERT_TRUE(restartSight.started);
    EXPECT_EQ(restartSight.files, c.landed);
    ASSERT_TRUE(pyrel_test::HeldTransfer::WorkersEnded());
  }
}

// A request stopped while its commit runs on a slow disk still lands, as a stop never waits for a
// commit; the newer request of the same target that the game made after the stop lands after it, so
// the target keeps what the game asked for last.
TEST_F(InternetCommands, TheGamesLastRequestLandsLastWhenAStoppedOneWasStillCommitting) {
  std::atomic<int> served{0};
  server.Route("/v.txt", [&](const auto&) { return HttpTestServer::Ok(++served == 1 ? "older" : "newer"); });
  SlowRenames slow(700, 0);
  Begin(Get(server.Url("/v.txt"), "v/", 0, 0));
  ASSERT_TRUE(slow.WaitCommitting());
  Game_System saveCopy;
  SystemValueSet(48, -1, &saveCopy);  // the stop returns while the commit goes on
  EXPECT_FALSE(httpRequest.Busy());
  Run(Get(server.Url("/v.txt"), "v/"));
  EXPECT_EQ(Value(48), 1);
  ASSERT_TRUE(pyrel_test::HeldTransfer::WorkersEnded());
  EXPECT_EQ(served, 2);
  EXPECT_EQ(dir.Read("v/v.txt"), "newer");
}

// A request stopped while it waits for the commit of an older one (stopped itself while its commit
// runs on a slow disk) commits nothing when its turn comes, and removes its temporary file: the target
// keeps the older request's file, and nothing is reported.
TEST_F(InternetCommands, ARequestStoppedWhileItWaitsForAnotherCommitCommitsNothing) {
  std::atomic<int> served{0};
  server.Route("/w.txt", [&](const auto&) { return HttpTestServer::Ok(++served == 1 ? "older" : "newer"); });
  HeldCommit held;
  Begin(Get(server.Url("/w.txt"), "w/", 0, 0));  // the runner does not wait
  ASSERT_TRUE(held.WaitHeld());
  Game_System saveCopy;
  SystemValueSet(48, -1, &saveCopy);  // the older request's commit goes on
  Begin(Get(server.Url("/w.txt"), "w/", 0, 0));
  ASSERT_TRUE(PollUntilReceived(5));
  SystemValueSet(48, -1, &saveCopy);
  EXPECT_FALSE(httpRequest.Busy());
  EXPECT_EQ(Value(48), -1);
  EXPECT_EQ(HttpWorkersRunning(), 2) << "the newer request's worker waits for the older one's commit";
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "w.txt_tmp1")) << "the newer request's own";
  held.Release();
  ASSERT_TRUE(pyrel_test::HeldTransfer::WorkersEnded());
  EXPECT_EQ(served, 2);
  EXPECT_EQ(dir.Read("w/w.txt"), "older");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "w.txt_tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "w.txt_tmp1"));
  EXPECT_EQ(saves::FolderNames(dir.path() / "w"), (std::vector<std::string>{"w.txt"}));
  EXPECT_TRUE(world::reports.empty());
}

// Game.ini's proxy: a host and port carry the request; "NO" goes direct even when the environment
// names a proxy.
TEST_F(InternetCommands, TheProxyOfGameIni) {
  server.Route("http://example.invalid/p.txt", [](const auto&) { return HttpTestServer::Ok("via proxy"); });
  proxyHost = "127.0.0.1";
  proxyPort = std::to_string(server.Port());
  Run(Get("http://example.invalid/p.txt", "p/"));
  EXPECT_EQ(dir.Read("p/p.txt"), "via proxy");
  proxyHost = "NO";
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  Run(Get(server.Url("/files/a.txt"), "n/"));
  unsetenv("http_proxy");
  proxyHost.clear();
  proxyPort.clear();
  EXPECT_EQ(dir.Read("n/a.txt"), "file a");
}

TEST_F(InternetCommands, ZipArchivesAreExtractedWholeOrNotAtAll) {
  const std::string good = Zip({{"sub/", ""}, {"sub/b.txt", "bee"}, {"a.txt", "ay"}});
  server.Route("/good.zip", [&](const auto&) { return HttpTestServer::Ok(good); });
  dir.Write("z/a.txt", std::string("old a"));
  for (int kind : {-2, -5}) {
    Run(Get(server.Url("/good.zip"), "z", kind, 2 | 1));  // memory mode is ignored for archives
    EXPECT_EQ(Value(48), 1);
    EXPECT_EQ(dir.Read("z/a.txt"), "ay");
    EXPECT_EQ(dir.Read("z/sub/b.txt"), "bee");
    dir.Write("z/a.txt", std::string("old a"));
  }
  EXPECT_EQ(saves::FolderNames(dir.path()), (std::vector<std::string>{"Data", "z"}));
  for (const std::string bad : {"../evil.txt", "/evil.txt", "C:evil.txt", "sub/../../evil.txt"}) {
    const std::string archive = Zip({{"fine.txt", "fine"}, {bad, "evil"}});
    server.Route("/bad.zip", [archive](const auto&) { return HttpTestServer::Ok(archive); });
    Run(Get(server.Url("/bad.zip"), "z/", -2));
    EXPECT_EQ(Value(48), -1) << bad;
    EXPECT_EQ(dir.Read("z/a.txt"), "old a") << bad;
    EXPECT_FALSE(Exists("z/fine.txt")) << bad;
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "evil.txt"));
  }
  server.Route("/broken.zip", [](const auto&) { return HttpTestServer::Ok("PK not a zip"); });
  Run(Get(server.Url("/broken.zip"), "z/", -2));
  EXPECT_EQ(Value(48), -1);
  EXPECT_EQ(saves::FolderNames(dir.path()), (std::vector<std::string>{"Data", "z"}));
  EXPECT_EQ(saves::FolderNames(dir.path() / "z"), (std::vector<std::string>{"a.txt", "sub"}));
}

// The game writes a file into a folder that an archive's extraction has just made in its folder,
// while that making still waits on the disk: afterwards the game reads the file back in every
// spelling, beside what the archive brought.
TEST_F(InternetCommands, AFileTheGameWritesIntoAFolderAnExtractionIsMakingIsReadBack) {
  const std::string archive = Zip({{"d0/", ""}, {"d0/z.txt", "zed"}});
  server.Route("/d0.zip", [&](const auto&) { return HttpTestServer::Ok(archive); });
  dir.Write("ext/keep.txt", std::string("k"));
  static pyrel_test::Gate* made = nullptr;
  pyrel_test::Gate gate;
  made = &gate;
  kitOwnChangeLandedHook = [](const std::vector<KitOwnNameChange>& changes, bool ok) {
    for (const KitOwnNameChange& c : changes) {
      if (ok && c.madeEmptyFolder && c.name == "d0" && c.folder.ends_with("/ext")) made->Wait();
    }
  };
  struct Unhook {
    ~Unhook() {
      made->Release();
      kitOwnChangeLandedHook = nullptr;
    }
  } unhook;
  Begin(Get(server.Url("/d0.zip"), "ext/", -2));
  bool held = false;
  for (int frame = 0; frame < 2000 && !(held = gate.Reached(std::chrono::seconds(0))); ++frame) {
    httpRequest.Poll();
    world::Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(held) << "the extraction never made ext/d0";
  ASSERT_TRUE(KitPathIsFolder(GameFolderPath("ext/d0")));
  ASSERT_TRUE(TextFileWrite("E", "ext/d0/early.txt"));
  gate.Release();
  FramesUntilTheRequestEnds();
  ASSERT_FALSE(httpRequest.Busy());
  EXPECT_EQ(Value(48), 1);
  for (int frame = 0; frame < 60; ++frame) world::Frame();
  for (const char* spelling : {"EXT/D0/EARLY.TXT", "ext/D0/Early.txt", "ext/d0/early.txt"}) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(KitFileReadAll(GameFolderPath(spelling), &bytes)) << spelling;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "E") << spelling;
  }
  EXPECT_EQ(dir.Read("ext/d0/z.txt"), "zed");
}

// Once the end of the process is decided, a download that arrives whole is not moved into its
// target, an archive is not extracted, and a folder move does not begin: the files stay as they were
// and the temporary file is removed. The end is decided for good, so each case runs in a child.
TEST_F(InternetCommands, NothingIsCommittedOnceTheEndIsDecided) {
  const std::string archive = Zip({{"a.txt", "new a"}, {"sub/b.txt", "bee"}});
  struct Case {
    const char* name;
    std::string body, target;
    int kind;
  };
  const Case cases[] = {{"file", "whole body", "t/f.bin", 0}, {"archive", archive, "t/", -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("t/f.bin", std::string("old"));
    dir.Write("t/a.txt", std::string("old a"));
    dir.Write("from/a.txt", std::string("moved"));
    const pyrel_test::ChildEnd end = pyrel_test::RunInChild([&] {
      HttpTestServer own;  // made in the child: a forked process has none of its parent's threads
      std::atomic<bool> released{false};
      // All but the last two bytes, then the rest once the end is decided.
      own.Route("/held", [&](const auto&) {
        HttpTestServer::Response r = HttpTestServer::Announcing(c.body.size(), c.body.substr(0, c.body.size() - 2));
        r.release = [&] { return released.load(); };
        r.rest = c.body.substr(c.body.size() - 2);
        return r;
      });
      Begin(Get(own.Url("/held"), c.target, c.kind, 0));
      if (!PollUntilReceived(static_cast<int>(c.body.size()) - 2)) return 2;
      if (!Exists("held_tmp")) return 3;
      // Nothing holds a guard here (the worker waits for the rest of the answer): the end is decided
      // at once, or a guard stays held by mistake.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      bool decided = false;
      while (!(decided = KitEndDecide()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      released = true;
      if (!decided) return 6;
      const auto failedBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (httpRequest.Busy() && std::chrono::steady_clock::now() < failedBy) {
        httpRequest.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (httpRequest.Busy() || Value(48) != -1) return 4;
      return MoveFolderTree("from/", "t/") ? 5 : 0;
    });
    ASSERT_TRUE(end.exited) << end;
    EXPECT_EQ(end.exitCode, 0) << "2: no transfer, 3: no temporary file, 4: the request did not fail, 5: a move began, "
                                  "6: the end was not decided"
                               << end;
    EXPECT_EQ(dir.Read("t/f.bin"), "old");
    EXPECT_EQ(dir.Read("t/a.txt"), "old a");
    EXPECT_EQ(dir.Read("from/a.txt"), "moved");
    EXPECT_EQ(saves::FolderNames(dir.path() / "t"), (std::vector<std::string>{"a.txt", "f.bin"}));
    EXPECT_EQ(saves::FolderNames(dir.path()), (std::vector<std::string>{"Data", "from", "t"}));
  }
}

// The names in the game folder that hold "_tmp": the temporary files and folders of downloads.
std::vector<std::string> ScratchNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : saves::FolderNames(folder))
    if (name.find("_tmp") != std::string::npos) names.push_back(name);
  return names;
}

// Downloads cut short by an end while their worker removed the temporary file on a slow disk, or by a
// kill, leave it behind (kit_end_guard.h), with no process holding it. The next download of the same
// file name sweeps those of its own names before it picks one: it takes the plain name again, lands as
// usual, and a game folder full of them (every name a download may take) no longer stops it.
TEST_F(InternetCommands, TheNextDownloadOfANameSweepsWhatEndedOnesLeft) {
  const std::string archive = Zip({{"e.txt", "entry"}});
  server.Route("/p.zip", [&](const auto&) { return HttpTestServer::Ok(archive); });
  const std::string whole(64 << 10, 'l');  // what a download left holds
  std::vector<std::string> everyName = {"a.txt_tmp"};
  for (int i = 1; i < 100; ++i) everyName.push_back("a.txt_tmp" + std::to_string(i));
  struct Case {
    const char* name;
    std::string url, target;
    int kind;
    std::vector<std::string> files, folders;  // left behind
    std::string temporary, landed, bytes;
  };
  const Case cases[] = {
      {"one numbered file", "/files/a.txt", "lo/", 0, {"a.txt_tmp3"}, {}, "a.txt_tmp", "lo/a.txt", "file a"},
      {"every name a download may take", "/files/a.txt", "lo/", 0, everyName, {}, "a.txt_tmp", "lo/a.txt", "file a"},
      {"an archive's files and extraction folders", "/p.zip", "z/", -2, {"p.zip_tmp", "p.zip_tmp2"},
       {"p.zip_tmp_unzip", "p.zip_tmp_unzip5"}, "p.zip_tmp", "z/e.txt", "entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : c.files) dir.Write(name, whole);
    for (const std::string& name : c.folders) dir.Write(name + "/sub/part.txt", whole);
    {
      // While the transfer runs: the leftovers are gone, and the temporary file has the plain name.
      pyrel_test::HeldTransfer held;
      Begin(Get(server.Url(c.url), c.target, c.kind));
      ASSERT_TRUE(held.WaitHeld());
      EXPECT_EQ(ScratchNames(dir.path()), std::vector<std::string>{c.temporary});
    }
    FramesUntilTheRequestEnds();
    ASSERT_FALSE(httpRequest.Busy());
    EXPECT_EQ(Value(48), 1);
    EXPECT_TRUE(world::reports.empty()) << world::reports[0][0];
    EXPECT_EQ(dir.Read(c.landed), c.bytes);
    EXPECT_EQ(ScratchNames(dir.path()), std::vector<std::string>{});
  }
}

// A target the game named like the download's own first temporary file, in its letter case or
// another: the temporary takes the next name, and the download lands whole under the target's.
TEST_F(InternetCommands, ATargetNamedLikeItsTemporaryIsNotTakenForIt) {
  for (const char* target : {"a.txt_tmp", "A.TXT_tmp"}) {
    SCOPED_TRACE(target);
    Run(Get(server.Url("/files/a.txt"), target));
    EXPECT_EQ(Value(48), 1);
    EXPECT_EQ(ScratchNames(dir.path()), std::vector<std::string>{target});
    EXPECT_EQ(dir.Read(target), "file a");
    std::filesystem::remove(dir.path() / target);
  }
}

// A sweep takes only the download's own names, each of the kind the download makes under it: names
// that merely look alike, a folder or a link under a temporary file's name, a file under a folder's,
// and the request's target, or a folder it lies in, even when the game named it like a download's
// temporary, stay as they were.
TEST_F(InternetCommands, ADownloadSweepsNothingButItsOwnLeftovers) {
  namespace fs = std::filesystem;
  for (const char* url : {"/t1.txt", "/t2.txt", "/t3.zip"})
    server.Route(url, [](const auto&) { return HttpTestServer::Status(404); });
  const std::vector<std::string> files = {"a.txt_tmp0",        "a.txt_tmp01",       "a.txt_tmp100", "a.txt_tmpx",
                                          "A.TXT_tmp2",        "a.txt_TMP2",        "b.a.txt_tmp",  "a.txt_tmp3.part",
                                          "a.txt_tmp_unzip",   "a.txt_tmp_unzip01", "a.txt_tm",     "a.txt_tmp 4", "a.txt_tmp9x",
                                          "t1.txt_tmp7",       "t2.txt_tmp_unzip3/kept.txt", "t3.zip_tmp_unzip/kept.txt"};
  const std::vector<std::string> folders = {"a.txt_tmp4", "a.txt_tmp_unzipx"};
  for (const std::string& name : files) dir.Write(name, "kept " + name);
  for (const std::string& name : folders) dir.Write(name + "/in.txt", "kept " + name);
  dir.Write("elsewhere/in.txt", "kept");
  fs::create_symlink(dir.path() / "a.txt_tmp0", dir.path() / "a.txt_tmp5");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "a.txt_tmp_unzip6");
  Run(Get(server.Url("/files/a.txt"), "lo/"));
  EXPECT_EQ(Value(48), 1);
  EXPECT_EQ(dir.Read("lo/a.txt"), "file a");
  // The game's own files as targets, each of another file name (a folder named like a download's
  // extraction folder is taken for one by a request of that file name with another target). The
  // requests fail, so that a target swept before would be gone.
  struct Target {
    std::string url, target;
    int kind;
  };
  for (const Target& t : {Target{"/t1.txt", "t1.txt_tmp7", 0}, Target{"/t2.txt", "t2.txt_tmp_unzip3/", 0},
                          Target{"/t3.zip", "t3.zip_tmp_unzip/", -2}}) {
    Run(Get(server.Url(t.url), t.target, t.kind));
    EXPECT_EQ(Value(48), -1) << t.target;
  }
  for (const std::string& name : files) EXPECT_EQ(dir.Read(name), "kept " + name);
  for (const std::string& name : folders) EXPECT_EQ(dir.Read(name + "/in.txt"), "kept " + name);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "a.txt_tmp5"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "a.txt_tmp_unzip6"));
  EXPECT_EQ(dir.Read("elsewhere/in.txt"), "kept");
}

// Another process that holds what holds held: forked with their descriptors, which keep the holds
// once the test's own are let go. It holds them until it is killed (kill -9, which lets them go as
// any end of a process does), or two minutes at most.
class HoldingProcess {
 public:
  explicit HoldingProcess(std::vector<KitScratchHold>& holds) {
    pid_ = fork();
    if (pid_ == 0) {
      alarm(120);
      for (;;) pause();
    }
    for (KitScratchHold& hold : holds) hold.Release();
  }
  ~HoldingProcess() { Kill(); }
  HoldingProcess(const HoldingProcess&) = delete;
  HoldingProcess& operator=(const HoldingProcess&) = delete;
  bool Started() const { return pid_ > 0; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A download's temporary file or extraction folder that a live process holds is in use: by another
// copy of the game running in the same folder, or by this one (an earlier worker still at work). The
// sweep leaves it, and the download takes the next name. Once the holder has ended, the next download
// sweeps it.
TEST_F(InternetCommands, ADownloadsScratchThatALiveProcessHoldsIsNotSwept) {
  const std::string archive = Zip({{"e.txt", "entry"}});
  server.Route("/h.zip", [&](const auto&) { return HttpTestServer::Ok(archive); });
  server.Route("/h.txt", [](const auto&) { return HttpTestServer::Ok("file h"); });
  const std::string part(64 << 10, 'h');
  const std::vector<std::pair<std::string, bool>> scratch = {
      {"h.txt_tmp", false}, {"h.zip_tmp", false}, {"h.zip_tmp_unzip", true}};  // name, folder
  for (const bool otherProcess : {true, false}) {
    SCOPED_TRACE(otherProcess ? "held by another process" : "held by this process");
    std::vector<KitScratchHold> holds(scratch.size());
    for (size_t i = 0; i < scratch.size(); ++i)
      ASSERT_TRUE(KitScratchCreate((dir.path() / scratch[i].first).string(), scratch[i].second, &holds[i]));
    dir.Write("h.txt_tmp", part);
    dir.Write("h.zip_tmp_unzip/part.txt", part);
    std::optional<HoldingProcess> holder;
    if (otherProcess) {
      holder.emplace(holds);
      ASSERT_TRUE(holder->Started());
    }
    Run(Get(server.Url("/h.txt"), "got/"));
    EXPECT_EQ(Value(48), 1);
    Run(Get(server.Url("/h.zip"), "gotz/", -2));
    EXPECT_EQ(Value(48), 1);
    EXPECT_EQ(dir.Read("got/h.txt"), "file h");
    EXPECT_EQ(dir.Read("gotz/e.txt"), "entry");
    EXPECT_TRUE(dir.Read("h.txt_tmp") == part);  // not printed: 64 KiB
    EXPECT_TRUE(dir.Read("h.zip_tmp_unzip/part.txt") == part);
    EXPECT_EQ(ScratchNames(dir.path()), (std::vector<std::string>{"h.txt_tmp", "h.zip_tmp", "h.zip_tmp_unzip"}));
    // The holder ends.
    if (holder) holder->Kill();
    for (KitScratchHold& hold : holds) hold.Release();
    Run(Get(server.Url("/h.txt"), "got/"));
    Run(Get(server.Url("/h.zip"), "gotz/", -2));
    EXPECT_EQ(Value(48), 1);
    EXPECT_EQ(ScratchNames(dir.path()), std::vector<std::string>{});
    EXPECT_TRUE(world::reports.empty());
  }
}

TEST_F(InternetCommands, WebPagesOpenOnlyForHttp) {
  for (int kind : {-1, -4}) {
    Run(Get("https://example.org/page", "", kind));
    Run(Get("ftp://example.org/page", "", kind));
    ASSERT_EQ(world::reports.size(), 1u);
    EXPECT_EQ(world::reports[0][1], "ftp://example.org/page");
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/page", "https://example.org/page"}));
  EXPECT_TRUE(server.Requests().empty());
}

// HTTPS against a server with a self-signed certificate: refused, and accepted once the test trusts it.
TEST_F(InternetCommands, HttpsVerifiesCertificates) {
  if (std::system("openssl version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl program";
  const std::string key = (dir.path() / "k.pem").string(), cert = (dir.path() / "c.pem").string();
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                           " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -days 1 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // A free port for the server.
  int port = 0;
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    close(fd);
  }
  std::vector<std::string> args = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                   "-cert", cert, "-key", key, "-www", "-quiet"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "openssl", nullptr, nullptr, argv.data(), environ), 0);
  bool up = false;
  for (int i = 0; i < 300 && !up; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/status.txt";
  if (up) {
    Run(Get(url, "tls/"));
    EXPECT_EQ(Value(48), -1);
    EXPECT_FALSE(Exists("tls/status.txt"));
    httpRequest.caFile = cert;
    Run(Get(url, "tls/"));
    EXPECT_EQ(Value(48), 1);
    EXPECT_TRUE(Exists("tls/status.txt"));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(up) << "the TLS server did not start";
}

}  // namespace
