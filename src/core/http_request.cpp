#include "core/http_request.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string_view>
#include <thread>

#include "catalogue/message_catalogue.h"
#include "core/error_report.h"
#include "core/file_helpers.h"
#include "core/frame_hooks.h"
#include "core/globals.h"
#include "core/start_settings.h"
#include "core/text_encoding.h"
#include "platform/base/kit_end_guard.h"
#include "platform/files/kit_file.h"
#include "platform/net/kit_http.h"
#include "platform/files/kit_os.h"
#include "platform/files/kit_scratch.h"
#include "platform/net/kit_zip.h"
#include "platform/text/kit_text_util.h"
#include "platform/text/kit_textconv.h"

HttpRequest httpRequest;
void (*httpTextDelivery)(int, std::string, bool, int, int, int) = nullptr;

namespace {

// Decision: numbered temporary names tried after the plain one before the worker gives up.
constexpr int kTempNameTries = 100;
// A stop gives the worker at most two pauses of this length to end before it is left on its own.
constexpr int kStopPauseMillis = 200;
// The longest file name taken from a URL (one component, as file systems allow).
constexpr size_t kFileNameMaxBytes = 255;

const char* const kOutsideGameFolder = "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";
const char* const kWriteFailed =
    "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。";

// The last HTTP status, -1 none: set by Start and taken over from the request's record by the poll
// and the stop, all on the main thread, so that a worker left running by a stop never changes it.
int lastStatus = -1;

int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One plain component: no separators, no "." or "..", nothing the path gate refuses.
bool SafeFileName(const std::string& name) {
  return !name.empty() && name.size() <= kFileNameMaxBytes && name.find_first_of("/\\") == std::string::npos &&
         name != "." && name != ".." && IsSafeRelativePath(1, name);
}

}  // namespace

// The worker's record. The main thread reads the counters at any time and the rest only after
// `finished` (release/acquire through it).
struct HttpRequest::Shared {
  // Set by Start, read-only afterwards. folder is the game folder (ending in "/") when the request
  // started: a worker abandoned by a stop may still run while the game goes on, and must not read the
  // main thread's globals.
  std::string url, destination, fileName, tempBase, requestText, proxy, caFile, locale, folder;
  bool post = false, fileMode = true, extract = false, wantText = false, convertText = false;
  int64_t maxBytes = 0;
  int64_t startMillis = 0;

  KitHttpProgress progress;
  // Who came first, the stop or the commit: a stop moves it from kRunning to kCancelled, the worker
  // from kRunning to kCommitting right before it puts anything in the game's files. So a cancelled
  // request never commits, and a stop never waits for a commit (which may copy a large file).
  std::atomic<int> phase{0};
  // The HTTP status once the transfer ended, -1 none; the poll takes it over for the game.
  std::atomic<int> status{-1};
  std::atomic<int> state{0};
  std::atomic<bool> finished{false};
  std::vector<std::string> errorLines;  // catalogue sources, translated by the poll
  std::string detail;                   // second line of a report, as it stands
  // The received text (wantText), up to its first NUL and converted to UTF-8 when convertText is
  // set: made by the worker, taken over by the poll.
  std::string resultText;
};

namespace {

constexpr int kRunning = 0, kCancelled = 1, kCommitting = 2;

// True when the worker may commit: no stop came first, and none will be obeyed from now on.
bool BeginCommit(HttpRequest::Shared& s) {
  int expected = kRunning;
  return s.phase.compare_exchange_strong(expected, kCommitting);
}

// Commits of every request, one at a time, each taken before its end guard and its phase change.
// Decision: a request stopped while its commit was already running (a large copy on a slow disk)
// still lands, since a stop never waits for a commit; a newer request of the same target that the
// game started after the stop then waits here in its own worker and lands after it, so the game's
// last request is the one its files keep. One that is stopped while it waits here does not commit.
// Never destroyed: an abandoned worker may take it while the process ends.
std::mutex& CommitLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Workers that have not ended yet, abandoned ones included (see HttpWorkersRunning).
std::atomic<int> workersRunning{0};

// The request's scratch files and folders (the temporary file, the extraction's folder) are made
// only while the end of the process is not decided, and are listed for removal by the end in the
// same step, so that whatever ends the process removes them (kit_end_guard.h). The worker removes
// them itself when it is done with them, taking them off the list first; one no longer listed was
// removed by a restart already, and its name may belong to a newer request. The worker holds each
// from its making until after its removal (KitScratchHold), so that no sweep takes it meanwhile.
// The end waits for the worker's own removal only briefly (it may be held on a slow disk), so an end
// during a held one leaves that file or folder behind, as a killed process does; the next request of
// the same file name sweeps such leftovers (SweepLeftovers) before it picks its names.
enum class ScratchMade { kMade, kTaken, kEnding };

ScratchMade ScratchCreate(const std::string& path, bool folder, KitScratchHold* hold) {
  KitEndGuard guard;
  if (!guard.granted()) return ScratchMade::kEnding;
  if (!KitScratchCreate(path, folder, hold)) return ScratchMade::kTaken;
  KitEndScratchAdd(path);
  return ScratchMade::kMade;
}

void ScratchRemove(const std::string& path) {
  if (path.empty()) return;
  KitEndScratchRemove(path);
  KitFileCacheForget(path);
}

std::string TargetOf(const HttpRequest::Shared& s);

// Whether the scratch path is the request's target, or a folder the target lies in (both real
// paths), in any letter case, as the game's names match: a game may name its target like a
// temporary file, and such a temporary would be the target itself, removed once copied.
bool HoldsTarget(const std::string& scratch, const std::string& target) {
  const std::string s = KitAsciiLower(scratch), t = KitAsciiLower(target);
  return t.compare(0, s.size(), s) == 0 && (t.size() == s.size() || t[s.size()] == '/');
}

// The first free numbered name after base (its real path), held by *hold, or "" when none of them can
// be made or the process is ending. A name that is the request's target, or holds it, is passed over.
std::string FreshScratch(const HttpRequest::Shared& s, const std::string& base, bool folder, KitScratchHold* hold) {
  const std::string target = KitPathResolve(s.folder + TargetOf(s));
  for (int i = 0; i < kTempNameTries; ++i) {
    const std::string path = KitPathResolve(s.folder + base + (i ? std::to_string(i) : std::string()));
    if (HoldsTarget(path, target)) continue;
    const ScratchMade made = ScratchCreate(path, folder, hold);
    if (made == ScratchMade::kMade) return path;
    if (made == ScratchMade::kEnding) break;
  }
  return std::string();
}

// What a name in the game folder is to a request whose scratch names begin with base: exactly the
// names FreshScratch makes, a file base or base<N> and an extraction's folder base_unzip or
// base_unzip<N>, N from 1 to kTempNameTries - 1 written as std::to_string writes it. Anything else,
// however alike (another letter case, "01", "0", "100", more after the number), is none.
KitScratchKind ScratchKindOf(const std::string& name, const std::string& base) {
  if (name.compare(0, base.size(), base) != 0) return KitScratchKind::kNone;
  std::string_view rest = std::string_view(name).substr(base.size());
  KitScratchKind kind = KitScratchKind::kFile;
  if (rest.starts_with("_unzip")) {
    rest.remove_prefix(6);
    kind = KitScratchKind::kFolder;
  }
  if (rest.empty()) return kind;
  if (rest.size() > 2 || rest[0] < '1' || rest[0] > '9' || (rest.size() == 2 && (rest[1] < '0' || rest[1] > '9')))
    return KitScratchKind::kNone;
  static_assert(kTempNameTries == 100, "the numbers above have one or two digits");
  return kind;
}

// Decision: the leftovers of earlier requests of the same file name (cut short by an end, or by a
// kill) are swept by the next such request, on its worker, before it picks its own names: they take
// the numbered names one by one, and at kTempNameTries of them no request of that name could start.
// Only names of the request's own pattern directly in the game folder go, and only those that no
// live process holds (kit_scratch.h): another copy of the game running in the same folder, or an
// earlier worker of this one still at work. The request's target is never one of them, even when
// the game named it like a temporary file, nor a folder the target lies in. A name tells a leftover:
// a file or folder the game made itself under exactly such a name (and not this request's target) is
// taken for one once nothing holds it; the pattern is narrow (the URL's file name, "_tmp", and only
// the numbers a request takes, in the game folder itself). Leftovers of a file name the game never
// requests again stay.
void SweepLeftovers(const HttpRequest::Shared& s, const std::string& target) {
  const std::string root = KitPathRealGet(s.folder);
  const std::string targetReal = KitPathRealGet(s.folder + target);
  if (root.empty()) return;
  KitScratchSweep(s.folder, [&](const std::string& name) {
    const KitScratchKind kind = ScratchKindOf(name, s.tempBase);
    if (kind == KitScratchKind::kNone) return kind;
    return HoldsTarget((root == "/" ? "" : root) + "/" + name, targetReal) ? KitScratchKind::kNone : kind;
  });
}

// Extracts the archive into the destination folder: every entry name is checked first, the entries
// go into a fresh folder, and only when all of them arrived are they moved into the destination, as
// one step that the end of the process either waits for or that does not begin (MoveFolderTree).
bool Extract(HttpRequest::Shared& s, const std::string& zipPath) {
  std::vector<KitZipEntry> entries;
  if (!KitZipList(zipPath, &entries)) return false;
  std::string prefix = s.destination;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::vector<std::string> names;
  for (const KitZipEntry& entry : entries) {
    // Names without the archive's UTF-8 mark are in the game's code page.
    std::string name = entry.utf8 || IsValidUtf8(entry.name.c_str()) ? entry.name
                                                                      : CodePageToUtf8Owned(s.locale.c_str(), entry.name);
    std::string plain = name;
    if (entry.isFolder) plain.pop_back();
    if (plain.empty() || !IsSafeRelativePath(1, plain) || !GamePathAllowedIn(s.folder, prefix + plain)) return false;
    names.push_back(std::move(name));
  }
  KitScratchHold hold;  // let go on return, after the removal below
  const std::string folderPath = FreshScratch(s, s.tempBase + "_unzip", true, &hold);
  if (folderPath.empty()) return false;
  bool ok = KitZipExtract(zipPath, folderPath, names, &s.progress.cancel);
  if (ok) {
    // A request stopped by now is not committed. MoveFolderTree makes the destination when it is
    // missing.
    std::lock_guard<std::mutex> commit(CommitLock());
    KitEndGuard guard;
    ok = guard.granted() && BeginCommit(s) && MoveFolderTree(folderPath, s.folder + prefix);
  }
  ScratchRemove(folderPath);
  return ok;
}

// The received text as the game stores it, before its text codes are expanded: the bytes up to the
// first NUL, converted from the game's code page when asked. Done here, so that a large answer does not
// hold the frame: the conversion reads only the request's own record and owns its converters (the
// kit's are per thread), and it goes through the text in windows, seeing the cancel between them.
// False when the cancel came first.
bool PrepareText(HttpRequest::Shared& s) {
  std::string& text = s.resultText;
  text.resize(std::min(text.size(), text.find('\0')));
  if (!s.convertText) return true;
  std::string converted = KitCodePageToUtf8(LocaleCodePage(s.locale.c_str()), text, &s.progress.cancel);
  if (s.progress.cancel.load()) return false;
  text = std::move(converted);
  return true;
}

// The path the request puts in place, relative to the game folder: the file, or the folder an archive
// is extracted into.
std::string TargetOf(const HttpRequest::Shared& s) {
  std::string target = s.destination;
  if (!s.extract && (target.empty() || target.back() == '/')) target += s.fileName;
  return target;
}

void Work(HttpRequest::Shared& s) {
  std::string tempPath;
  KitScratchHold tempHold;  // let go on return, after every removal of tempPath
  if (s.fileMode) {
    SweepLeftovers(s, TargetOf(s));
    tempPath = FreshScratch(s, s.tempBase, false, &tempHold);
    if (tempPath.empty()) {
      // When the process is ending the report is never seen: no harm done.
      s.errorLines = {"ネット接続エラー：一時ファイルが作成できませんでした"};
      s.detail = s.tempBase;
      s.state = -1;
      return;
    }
  }
  KitHttpRequest request;
  request.url = s.url;
  request.post = s.post;
  request.proxy = s.proxy;
  request.maxBytes = s.maxBytes;
  request.caFile = s.caFile;
  request.outputFile = tempPath;
  if (s.post) {
    // "<<CONTENT>>type<<CONTENT_END>>body" names the content type; otherwise the text is the body.
    request.contentType = "application/x-www-form-urlencoded";
    request.body = s.requestText;
    const size_t open = s.requestText.find("<<CONTENT>>");
    const size_t close = open == std::string::npos ? open : s.requestText.find("<<CONTENT_END>>", open + 11);
    if (close != std::string::npos) {
      request.contentType = s.requestText.substr(open + 11, close - open - 11);
      request.body = s.requestText.substr(close + 15);
    }
  }
  KitHttpResult result = KitHttpTransfer(request, &s.progress);
  if (result.status > 0) s.status = result.status;
  auto removeTemp = [&] { ScratchRemove(tempPath); };
  if (!result.ok) {
    removeTemp();
    s.state = -1;
    return;
  }
  s.resultText = std::move(result.body);
  if (s.wantText && !tempPath.empty()) {
    // A download into a file that also answers into a string variable: the text is the file's.
    std::vector<unsigned char> bytes;
    KitFileReadAll(tempPath, &bytes);
    s.resultText.assign(bytes.begin(), bytes.end());
  }
  if (s.wantText && !PrepareText(s)) {
    removeTemp();
    s.state = -1;
    return;
  }
  if (s.extract) {
    const bool ok = Extract(s, tempPath);
    removeTemp();
    s.state = ok ? 1 : -1;
    return;
  }
  if (!s.fileMode) {
    s.state = 1;
    return;
  }
  const std::string target = TargetOf(s);
  bool committed = false;
  {
    // The file replaces its target whole, as every file the game writes does: a read-only target or
    // a folder in its place is refused, an existing file keeps its permissions. The end of the
    // process either waits for the copy or it does not begin; a request stopped by now is not
    // committed either.
    std::lock_guard<std::mutex> commit(CommitLock());
    KitEndGuard guard;
    if (!guard.granted() || !BeginCommit(s)) {
      removeTemp();
      s.state = -1;
      return;
    }
    committed = GamePathAllowedIn(s.folder, target) && KitFileCopy(tempPath, s.folder + target, true);
  }
  removeTemp();
  if (committed) {
    s.state = 1;
    return;
  }
  s.errorLines = {kWriteFailed};
  s.detail = s.folder + target;
  s.state = -1;
}

void PollHook() { httpRequest.Poll(); }

}  // namespace

HttpRequest::~HttpRequest() {
  // Only reached when a process ends through exit() (tests): the program's own end leaves its
  // objects to the system. A worker still running is cancelled and waited for, so that it does not
  // outlive what it uses.
  if (worker_.joinable()) {
    Cancel();
    worker_.join();
  }
}

int HttpWorkersRunning() { return workersRunning.load(); }

int HttpRequest::LastStatus() const { return lastStatus; }

bool HttpRequest::Start(const std::string& url, const std::string& target, bool memoryMode, int kind, bool wait,
                        bool post, const std::string& requestText, bool convertText, const std::string& location) {
  if (busy_) return false;
  busy_ = true;
  waitToken_ = 0;
  if (wait) {
    // Tokens are never 0 and never repeat within a run.
    nextToken_ = nextToken_ >= 2000000000 ? 1 : nextToken_ + 1;
    waitToken_ = nextToken_;
  }
  for (const std::string& host : refusedHosts) {
    if (!host.empty() && url.find(host) != std::string::npos) {
      Fail({MessageTranslate("公式サイトのURLには接続できません"), "URL : " + url, location});
      return true;
    }
  }
  // The file name: the URL's last component before any query; "index.htm" for a folder.
  const std::string plainUrl = url.substr(0, url.find('?'));
  const size_t slash = plainUrl.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    Fail({MessageTranslate("URLにファイル名が指定されていません"), "URL : " + url, std::string()});
    return false;
  }
  const std::string fileName = slash + 1 == plainUrl.size() ? std::string("index.htm") : plainUrl.substr(slash + 1);
  const std::string destination = SlashedPath(target);
  // A target or a file name that could lead outside the game folder is refused (reported in test play).
  if (target.find(':') != std::string::npos || target.find("..") != std::string::npos || !SafeFileName(fileName) ||
      (!destination.empty() && !GamePathAllowed(destination))) {
    if (testPlay)
      Fail({MessageTranslate("[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
            MessageTranslate(kOutsideGameFolder), location});
    else
      Fail({});
    return true;
  }
  // The folders of the target (only the parts followed by "/").
  if (destination.find('/') != std::string::npos) CreatePathFolders(destination, gameFolder);

  auto s = std::make_shared<Shared>();
  s->url = url;
  s->destination = destination;
  s->fileName = fileName;
  s->tempBase = fileName + "_tmp";
  s->requestText = requestText;
  s->post = post;
  s->extract = kind == -2 || kind == -5;
  s->wantText = kind > 0;
  s->convertText = convertText;
  // An archive is always extracted from a file, also when the game asked for memory mode.
  s->fileMode = !memoryMode || s->extract;
  // Game.ini's proxy: "NO" none, empty the system's, else the host with its port when one is given.
  s->proxy = proxyHost == "NO" || proxyHost.empty() || proxyPort.empty() ? proxyHost : proxyHost + ":" + proxyPort;
  s->caFile = caFile;
  s->maxBytes = maxBytes;
  s->locale = localeNames[charSetIndex >= 0 && charSetIndex < 10 ? charSetIndex : 0];
  s->startMillis = NowMillis();
  s->folder = GameFolderPath("");
  kind_ = kind;
  eventId_ = runnerEventId;
  commonId_ = runnerCommonId;
  mapId_ = runnerMapId;
  snapshot_[5] = 0;
  lastStatus = -1;
  shared_ = s;
  ++workersRunning;
  worker_ = std::thread([s]() mutable {
    Work(*s);
    s->finished.store(true, std::memory_order_release);
    // The worker's share goes before it counts itself out: once HttpWorkersRunning says 0, no worker
    // touches anything of the program any more.
    s.reset();
    --workersRunning;
  });
  return true;
}

void HttpRequest::Poll() {
  if (shared_) {
    Shared& s = *shared_;
    const int state = s.state.load();
    const int64_t received = s.progress.received.load();
    const int64_t total = s.progress.total.load();
    if (busy_ && state == 0) {
      // The counters move only while the transfer runs; afterwards the last ones stay.
      const int64_t elapsed = (NowMillis() - s.startMillis) / 1000;
      const int64_t rate = received / std::max<int64_t>(1, elapsed);
      snapshot_[2] = static_cast<int>(std::min<int64_t>(rate, INT32_MAX));
      snapshot_[3] = static_cast<int>(std::min<int64_t>(elapsed, INT32_MAX));
      if (total >= 0) snapshot_[4] = static_cast<int>(std::max<int64_t>(0, total - received) / std::max<int64_t>(1, rate));
    }
    snapshot_[0] = static_cast<int>(std::min<int64_t>(received, INT32_MAX));
    snapshot_[1] = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
    snapshot_[5] = busy_ ? state : snapshot_[5];
    if (busy_ && s.status.load() > 0) lastStatus = s.status.load();
  }
  if (busy_ && shared_ && shared_->finished.load(std::memory_order_acquire)) Finish();
}

void HttpRequest::Finish() {
  worker_.join();
  Shared& s = *shared_;
  snapshot_[5] = s.state.load();
  if (s.state.load() == 1) {
    // The worker has ended (joined above, and its finish was seen with acquire): its text is ours.
    if (kind_ > 0 && httpTextDelivery)
      httpTextDelivery(kind_, std::move(s.resultText), s.convertText, eventId_, commonId_, mapId_);
    busy_ = false;
    waitToken_ = 0;
    return;
  }
  std::vector<std::string> lines;
  for (const std::string& line : s.errorLines) lines.push_back(MessageTranslate(line));
  if (!lines.empty()) lines.push_back(s.detail);
  Fail(lines);
}

void HttpRequest::Fail(const std::vector<std::string>& lines) {
  if (!lines.empty()) {
    EventErrorReport(lines[0], lines.size() > 1 ? lines[1] : std::string(), lines.size() > 2 ? lines[2] : std::string());
  }
  snapshot_[0] = snapshot_[1] = snapshot_[5] = -1;
  busy_ = false;
  waitToken_ = 0;
  // The failed request's counters are gone with it: later polls must not copy them back. No worker
  // runs here (ended and joined, or never started).
  shared_.reset();
}

void HttpRequest::Cancel() {
  if (!shared_) return;
  int expected = kRunning;
  shared_->phase.compare_exchange_strong(expected, kCancelled);
  shared_->progress.cancel = true;
}

void HttpRequest::Stop() {
  // A worker that has already ended is left to the next poll, which delivers its result.
  if (!worker_.joinable() || shared_->finished.load(std::memory_order_acquire)) return;
  Cancel();
  // The game never waits on the network: the worker gets at most the stop's two short pauses to see
  // the cancel (it looks every 20 ms, and before each 80 KiB piece of an extraction). One that is
  // still busy then (caught in the system's name lookup, or copying a file it began to commit before
  // the stop) is left to end on its own share of the request: it touches nothing of this object or
  // of the game's state, commits nothing once cancelled, and removes its temporary file when it ends
  // (the end of the process removes it otherwise, kit_end_guard.h). A new request shares nothing with
  // it: its own record, counters and freshly created temporary names.
  const int64_t until = NowMillis() + 2 * kStopPauseMillis;
  while (!shared_->finished.load(std::memory_order_acquire) && NowMillis() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (shared_->finished.load(std::memory_order_acquire)) {
    worker_.join();
  } else {
    worker_.detach();
  }
  if (shared_->status.load() > 0) lastStatus = shared_->status.load();
  Fail({});
}

void HttpRequestInstall() { InstallIfEmpty(frameCalls.internetPoll, &PollHook); }
