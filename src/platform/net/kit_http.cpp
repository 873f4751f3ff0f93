#include "platform/net/kit_http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/files/kit_file.h"

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* easy = nullptr;
  const KitHttpRequest* request = nullptr;
  KitHttpProgress* progress = nullptr;
  KitHttpResult* result = nullptr;
  int fd = -1;
  int64_t received = 0;
  std::string stopReason;  // why a callback ended the transfer
};

// At the blank line that ends a response's headers: the status, and the length of a 200 answer.
// Decision: the length only feeds the progress values; nothing is sized from it. A length that is no
// decimal count (rubbish, negative) makes the answer unreadable, so the transfer fails rather than
// guessing where the body ends; bytes sent past the announced length are not part of the answer and
// are dropped with the connection.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    t.progress->status = static_cast<int>(status);
    if (status == 200) {
      curl_off_t length = -1;
      curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      t.progress->total = length;
    }
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t.progress->status.load() != 200) {
    // Only a 200 answer's body is wanted; a 3xx body is never delivered while redirects are followed.
    t.stopReason = "HTTP status " + std::to_string(t.progress->status.load());
    return 0;
  }
  if (t.received + static_cast<int64_t>(n) > t.request->maxBytes) {
    t.stopReason = "the body is longer than " + std::to_string(t.request->maxBytes) + " bytes";
    return 0;
  }
  if (t.fd >= 0) {
    for (size_t done = 0; done < n;) {
      const ssize_t w = write(t.fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        t.stopReason = "the download file cannot be written";
        return 0;
      }
      done += static_cast<size_t>(w);
    }
  } else {
    t.result->body.append(data, n);
  }
  t.received += static_cast<int64_t>(n);
  t.progress->received = t.received;
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer& t = *static_cast<Transfer*>(user);
  if (t.progress->cancel.load()) {
    t.stopReason = "cancelled";
    return 1;
  }
  return 0;
}

}  // namespace

void (*kitHttpTransferStartHook)() = nullptr;

KitHttpResult KitHttpTransfer(const KitHttpRequest& request, KitHttpProgress* progress) {
  if (kitHttpTransferStartHook != nullptr) kitHttpTransferStartHook();
  GlobalInit();
  KitHttpResult result;
  KitHttpProgress local;
  if (!progress) progress = &local;
  Transfer t;
  t.request = &request;
  t.progress = progress;
  t.result = &result;
  if (!request.outputFile.empty()) {
    t.fd = open(KitPathResolve(request.outputFile).c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    struct stat st{};
    if (t.fd < 0 || fstat(t.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (t.fd >= 0) close(t.fd);
      result.error = "the download file cannot be opened";
      return result;
    }
  }
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (t.fd >= 0) close(t.fd);
    result.error = "no transfer handle";
    return result;
  }
  t.easy = easy;
  char errorText[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "YARB RPG EDITOR");
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A cancelled transfer must not wait for the library's name-lookup thread: a lookup on a network
  // whose name server never answers ends only after the system's resolver gives up (about ten
  // seconds). With this the handle's cleanup leaves that thread to end on its own.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
  // No cached answers anywhere on the way: the game asks for the server's current file.
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  if (request.proxy == "NO") {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // "" switches every proxy off, the environment's too
  } else if (!request.proxy.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str());
  }
  if (!request.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile.c_str());
  if (request.post) {
    headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
  } else {
    headers = curl_slist_append(headers, "Accept: */*");
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

  // The multi interface waits in short slices, so a cancel ends even a stalled transfer at once.
  curl_multi_add_handle(multi, easy);
  CURLcode code = CURLE_OK;
  bool cancelled = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    if (CURLMsg* message = curl_multi_info_read(multi, &queued); message && message->msg == CURLMSG_DONE) {
      code = message->data.result;
      break;
    }
    if (progress->cancel.load()) {
      cancelled = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 20, nullptr);
  }
  long status = -1;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
    result.status = static_cast<int>(status);
    progress->status = result.status;
  }
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  if (t.fd >= 0 && close(t.fd) != 0 && code == CURLE_OK) code = CURLE_WRITE_ERROR;

  if (cancelled) {
    result.error = "cancelled";
  } else if (code != CURLE_OK) {
    result.error = !t.stopReason.empty() ? t.stopReason : (errorText[0] ? errorText : curl_easy_strerror(code));
  } else if (result.status != 200) {
    result.error = "HTTP status " + std::to_string(result.status);
  } else {
    result.ok = true;
  }
  if (!result.ok) result.body.clear();
  return result;
}
