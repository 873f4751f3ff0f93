#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pyrel_test {

// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for the internet tests: one thread per
// connection, every answer closes its connection. Routes match the request target without its query.
// Once constructed, its thread waits for connections; while none comes, it takes no lock (a test may
// fork a child then, see child_process.h).
class HttpTestServer {
 public:
  struct Request {
    std::string method, target, headers, body;
  };
  struct Response {
    Response(std::string bytes = std::string(), bool stallAfter = false) : raw(std::move(bytes)), stall(stallAfter) {}
    std::string raw;        // the bytes sent: status line, headers and body
    bool stall = false;     // after raw, keep the connection open and silent until the server stops
    // When set: after raw, waits until it returns true (or the server stops), then sends rest.
    std::function<bool()> release;
    std::string rest;
  };
  using Handler = std::function<Response(const Request&)>;

  HttpTestServer();
  ~HttpTestServer();

  void Route(const std::string& path, Handler handler);
  std::string Url(const std::string& target) const;
  int Port() const { return port_; }
  // The requests received so far.
  std::vector<Request> Requests();

  // A 200 answer; without the length header when withLength is false.
  static Response Ok(const std::string& body, bool withLength = true, const std::string& type = "text/plain");
  static Response Status(int code, const std::string& body = "no");
  static Response Redirect(const std::string& location);
  // Announces `announced` bytes and sends `body`.
  static Response Announcing(size_t announced, const std::string& body, bool stall = false);

 private:
  void Accept();
  void Serve(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> accepting_{false};  // the acceptor thread has started
  std::thread acceptor_;
  std::mutex mutex_;
  // Connection threads are detached and counted, not kept to be joined: a test may fork a child
  // while a served connection's thread has ended but not been joined yet, and under ThreadSanitizer
  // that child's end then reports the thread as leaked. The destructor waits for the count to fall
  // to zero instead.
  int connections_ = 0;  // under mutex_
  std::condition_variable connectionsEnded_;
  std::map<std::string, Handler> routes_;
  std::vector<Request> requests_;
};

}  // namespace pyrel_test
