#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The program's one internet request: command 260 starts it, a worker thread performs the transfer,
// and the frame polls it once (Poll), copying its progress for the system values 43-48 and 51 and
// finishing it when the worker has ended. A download goes to a temporary file in the game folder
// first and replaces its target, or is extracted as a zip archive into the target folder, only when
// it arrived whole; a failure leaves every existing file as it was.
//
// Everything the game sees changes on the main thread: the worker only fills a record of its own
// (atomic counters, its result), and Poll takes it over. The worker cuts a received text at its NUL
// and converts it from the code page; catalogue look-ups and the text-code expansion run in Poll.
class HttpRequest {
 public:
  HttpRequest() = default;
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // kind: above 0 the variable-call id of the string variable that receives the answer; -2 and -5
  // extract the downloaded zip archive into target; other values download into target (a folder
  // when it ends in "/"). wait: the requesting runner waits (WaitToken) until the request ends.
  // location: the running command's error location for the reports made here.
  // Returns false when a request still runs (nothing changes) or when the URL names no file
  // (reported); true otherwise, also when the request was refused and reported.
  bool Start(const std::string& url, const std::string& target, bool memoryMode, int kind, bool wait, bool post,
             const std::string& requestText, bool convertText, const std::string& location = std::string());
  void Poll();
  // Abandons a running request within a bounded time, whatever its worker is doing: the worker is
  // cancelled and waited for at most 400 ms; one still busy then is left to end on its own, and
  // commits nothing. The request is over for the game at once: the snapshot's state becomes -1.
  void Stop();
  // Raises the cancel only, without waiting: the worker commits nothing from now on. Stop still ends
  // the request.
  void Cancel();

  bool Busy() const { return busy_; }
  // A runner that waits keeps this token in its waitRequest (the request never writes into a runner,
  // which a reset, a return to the title point or a load may free). 0 when nobody waits.
  int WaitToken() const { return waitToken_; }
  // True while the request that handed out token runs.
  bool Holds(int token) const { return token != 0 && busy_ && token == waitToken_; }

  // The poll's copies: 0 received bytes, 1 announced bytes (-1 none), 2 bytes per second, 3 seconds
  // since the start, 4 seconds left, 5 state (-1 failed, 0 running, 1 done).
  int Snapshot(int index) const { return index >= 0 && index < 6 ? snapshot_[index] : 0; }
  // The HTTP status of the last request, -1 none yet (or none arrived).
  int LastStatus() const;

  // Written by command 260 before Start: the requesting runner's ids, for the expansion of a
  // received text.
  int runnerEventId = -1;
  int runnerCommonId = -1;
  int runnerMapId = 0;

  // Host names whose URLs are refused. Decision: empty; the seam stays for tests.
  std::vector<std::string> refusedHosts;
  // The largest body accepted, in bytes.
  int64_t maxBytes = 100000000;
  // Extra certificate authority file (tests); empty: the system's.
  std::string caFile;

  struct Shared;

 private:
  void Fail(const std::vector<std::string>& lines);
  void Finish();

  bool busy_ = false;
  int kind_ = 0;
  int waitToken_ = 0;
  int nextToken_ = 0;
  int eventId_ = -1, commonId_ = -1, mapId_ = 0;
  int snapshot_[6] = {0, -1, 0, 0, 0, -1};
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

extern HttpRequest httpRequest;

// Installed by the event system: stores a received text (the answer's bytes up to a NUL) in string
// variable kind, with its text codes expanded for the requesting runner's ids. converted: the worker
// converted the text from the game's code page, as the request asked, so it is valid UTF-8. Called by
// Poll, on the main thread.
extern void (*httpTextDelivery)(int kind, std::string text, bool converted, int eventId, int commonId, int mapId);

// Workers that have not ended, abandoned ones included (tests wait for 0 before they tear down what
// a worker may still use).
int HttpWorkersRunning();

// Installs the poll into the frame and the stop into the exit.
void HttpRequestInstall();
