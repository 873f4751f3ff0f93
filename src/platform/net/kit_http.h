#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// One blocking HTTP or HTTPS transfer for a worker thread. Only http and https are spoken, on the
// first request and on every redirect (at most 10 are followed); certificates and host names are
// always verified. The user agent is "YARB RPG EDITOR".

struct KitHttpRequest {
  std::string url;
  bool post = false;
  std::string contentType;  // POST only
  std::string body;         // POST only
  // "NO": no proxy at all; "": libcurl's default (the environment's proxy variables); else host:port.
  std::string proxy;
  // A body longer than this fails (also when the announced length is larger).
  int64_t maxBytes = 100000000;
  // Empty: the body is kept in memory (KitHttpResult::body). Otherwise the body streams into this
  // file, which must exist (KitScratchCreate) and is never followed as a link.
  std::string outputFile;
  // Extra certificate authority file for tests; empty: the system's.
  std::string caFile;
};

// Counters the transfer updates while it runs; another thread may read them and raise cancel.
struct KitHttpProgress {
  std::atomic<int64_t> received{0};
  std::atomic<int64_t> total{-1};  // announced length, -1 when none was given
  std::atomic<int> status{-1};     // HTTP status once the headers arrived
  std::atomic<bool> cancel{false}; // ends the transfer within a few milliseconds
};

struct KitHttpResult {
  bool ok = false;     // status 200 and the whole body received
  int status = -1;     // HTTP status, -1 when none arrived
  std::string error;   // why it failed ("" when ok)
  std::string body;    // memory mode only
};

// Performs the transfer. Never throws; safe on any thread.
KitHttpResult KitHttpTransfer(const KitHttpRequest& request, KitHttpProgress* progress);

// Test hook: when set, KitHttpTransfer calls it first, on the transfer's thread, before it looks at
// the cancel flag (a test holds a worker there, as a name lookup that no cancel interrupts would).
extern void (*kitHttpTransferStartHook)();
