#include "core/http_request.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "platform/net/kit_zip.h"

HttpRequest httpRequest;
void (*httpTextDelivery)(int, const std::string&, bool, int, int, int) = nullptr;

namespace {

// Decision: numbered temporary names tried after the plain one before the worker gives up.
constexpr int kTempNameTries = 100;
// The longest file name taken from a URL (one component, as file systems allow).
constexpr size_t kFileNameMaxBytes = 255;

const char* const kOutsideGameFolder = "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";
const char* const kWriteFailed =
    "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。";

// The last HTTP status; the worker writes it, the system value reads it.
std::atomic<int> lastStatus{-1};

int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  size_t at;
  while ((at = text.find("//")) != std::string::npos) text.erase(at, 1);
  return text;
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
  // Set by Start, read-only afterwards.
  std::string url, destination, fileName, tempBase, requestText, proxy, caFile, locale;
  bool post = false, fileMode = true, extract = false, wantText = false;
  int64_t maxBytes = 0;
  int64_t startMillis = 0;

  KitHttpProgress progress;
  std::atomic<int> state{0};
  std::atomic<bool> finished{false};
  std::vector<std::string> errorLines;  // catalogue sources, translated by the poll
  std::string detail;                   // second line of a report, as it stands
  std::string resultText;
};

namespace {

// The request's scratch files and folders (the temporary file, the extraction's folder) are made
// only while the end of the process is not decided, and are listed for removal by the end in the
// same step, so that whatever ends the process removes them (kit_end_guard.h). The worker removes
// them itself when it is done with them, and only then takes them off the list.
enum class ScratchMade { kMade, kTaken, kEnding };

ScratchMade ScratchCreate(const std::string& path, bool folder) {
  KitEndGuard guard;
  if (!guard.granted()) return ScratchMade::kEnding;
  const bool made = folder ? !KitPathExists(path) && KitFolderCreate(path) : KitFileCreateNew(path);
  if (!made) return ScratchMade::kTaken;
  KitEndScratchAdd(path);
  return ScratchMade::kMade;
}

void ScratchRemove(const std::string& path, bool folder) {
  if (path.empty()) return;
  if (folder) {
    KitFolderRemoveTree(path);
  } else {
    KitFileDelete(path);
  }
  KitEndScratchDrop(path);
}

// The first free numbered name after base (its real path), or "" when none of them can be made or the
// process is ending.
std::string FreshScratch(const std::string& base, bool folder) {
  for (int i = 0; i < kTempNameTries; ++i) {
    const std::string path = KitPathResolve(GameFolderPath(base + (i ? std::to_string(i) : std::string())));
    const ScratchMade made = ScratchCreate(path, folder);
    if (made == ScratchMade::kMade) return path;
    if (made == ScratchMade::kEnding) break;
  }
  return std::string();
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
    if (plain.empty() || !IsSafeRelativePath(1, plain) || !GamePathAllowed(prefix + plain)) return false;
    names.push_back(std::move(name));
  }
  const std::string folderPath = FreshScratch(s.tempBase + "_unzip", true);
  if (folderPath.empty()) return false;
  bool ok = KitZipExtract(zipPath, folderPath, names, &s.progress.cancel);
  if (ok) {
    // A request stopped by now is not committed. MoveFolderTree makes the destination when it is
    // missing.
    KitEndGuard guard;
    ok = guard.granted() && !s.progress.cancel.load() && MoveFolderTree(folderPath, GameFolderPath(prefix));
  }
  ScratchRemove(folderPath, true);
  return ok;
}

void Work(HttpRequest::Shared& s) {
  std::string tempPath;
  if (s.fileMode) {
    tempPath = FreshScratch(s.tempBase, false);
    if (tempPath.empty()) {
      // When the process is ending the report is never seen: no harm done.
      s.errorLines = {"ネット接続エラー：一時ファイルが作成できませんでした"};
      s.detail = s.tempBase;
      s.state = -1;
      return;
    }
  }
  lastStatus = -1;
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
  if (result.status > 0) lastStatus = result.status;
  auto removeTemp = [&] { ScratchRemove(tempPath, false); };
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
  std::string target = s.destination;
  if (target.empty() || target.back() == '/') target += s.fileName;
  {
    // The file takes its target's place in one step, which the end of the process either waits for
    // or that does not begin; a request stopped by now is not committed either.
    KitEndGuard guard;
    if (!guard.granted() || s.progress.cancel.load()) {
      removeTemp();
      s.state = -1;
      return;
    }
    if (GamePathAllowed(target) && KitFileMoveReplace(tempPath, GameFolderPath(target))) {
      KitEndScratchDrop(tempPath);
      s.state = 1;
      return;
    }
  }
  s.errorLines = {kWriteFailed};
  s.detail = GameFolderPath(target);
  removeTemp();
  s.state = -1;
}

void PollHook() { httpRequest.Poll(); }

}  // namespace

HttpRequest::~HttpRequest() {
  if (worker_.joinable()) {
    shared_->progress.cancel = true;
    worker_.join();
  }
}

int HttpRequest::LastStatus() const { return lastStatus.load(); }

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
  const std::string destination = Slashed(target);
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
  // An archive is always extracted from a file, also when the game asked for memory mode.
  s->fileMode = !memoryMode || s->extract;
  // Game.ini's proxy: "NO" none, empty the system's, else the host with its port when one is given.
  s->proxy = proxyHost == "NO" || proxyHost.empty() || proxyPort.empty() ? proxyHost : proxyHost + ":" + proxyPort;
  s->caFile = caFile;
  s->maxBytes = maxBytes;
  s->locale = localeNames[charSetIndex >= 0 && charSetIndex < 10 ? charSetIndex : 0];
  s->startMillis = NowMillis();
  kind_ = kind;
  convertText_ = convertText;
  eventId_ = runnerEventId;
  commonId_ = runnerCommonId;
  mapId_ = runnerMapId;
  snapshot_[5] = 0;
  shared_ = s;
  worker_ = std::thread([s] {
    Work(*s);
    s->finished.store(true, std::memory_order_release);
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
  }
  if (busy_ && shared_ && shared_->finished.load(std::memory_order_acquire)) Finish();
}

void HttpRequest::Finish() {
  worker_.join();
  Shared& s = *shared_;
  snapshot_[5] = s.state.load();
  if (s.state.load() == 1) {
    if (kind_ > 0 && httpTextDelivery) {
      std::string text = s.resultText;
      text.resize(std::min(text.size(), text.find('\0')));
      httpTextDelivery(kind_, text, convertText_, eventId_, commonId_, mapId_);
    }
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

void HttpRequest::Stop(int boundMillis) {
  // A worker that has already ended is left to the next poll, which delivers its result.
  if (!worker_.joinable() || shared_->finished.load(std::memory_order_acquire)) return;
  // Decision: Stop waits for the worker's end, with no deadline of its own. Every wait of the worker
  // sees the cancel within a short slice (the transfer every 20 ms, the extraction before each
  // 80 KiB chunk), so the join is short; the one exception is a commit already begun (the move into
  // the target), which is one step and is finished first. After the join the worker holds nothing:
  // its temporary file and its folder are gone, and nothing it owned is touched any more.
  shared_->progress.cancel = true;
  if (boundMillis >= 0) {
    // The end of the process: nothing may hold it for ever. The worker owns a share of the request
    // and touches nothing else of this object, so leaving it is safe; a commit it has begun holds an
    // end guard, which the end waits for, and one it has not begun is refused once the end is
    // decided.
    const int64_t until = NowMillis() + boundMillis;
    while (!shared_->finished.load(std::memory_order_acquire) && NowMillis() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!shared_->finished.load(std::memory_order_acquire)) {
      worker_.detach();
      Fail({});
      return;
    }
  }
  worker_.join();
  Fail({});
}

void HttpRequestInstall() { InstallIfEmpty(frameCalls.internetPoll, &PollHook); }
