/*
 * Listens on a loopback port and answers each connection on a thread of its own. The acceptor
 * thread polls the listener, counts every connection and hands it to Serve, which reads one
 * request, records it, looks up its handler and sends the answer. Routes, recorded requests and
 * the connection count are shared under one mutex, while the atomic stopping_ ends the loops. The
 * destructor relies on that order: stop, join the acceptor, then wait for the count to reach zero.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace pyrel_test {

namespace {

// send may take only part of the bytes, so the loop goes on from where it got to. MSG_NOSIGNAL
// turns a client that has gone into an error return instead of a SIGPIPE that would end the test
// process; the rest is then dropped without a report.
void SendAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string Reason(int code) {
  switch (code) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

HttpTestServer::HttpTestServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below for Url and Port.
  address.sin_port = 0;
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 16);
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
  // Ready once its thread waits for connections: a thread still starting holds locks of the
  // sanitizers' allocator part of the time, and a child that a test forks then (RunInChild) would find
  // them held for good.
  for (int i = 0; i < 10000 && !accepting_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpTestServer::~HttpTestServer() {
  // The acceptor must be joined before the count is awaited: after the join no new connection can
  // be added, so zero is final. The loops look at stopping_ between short polls, but a handler or
  // release function that is still running holds the destructor up.
  stopping_ = true;
  acceptor_.join();
  close(listener_);
  std::unique_lock<std::mutex> lock(mutex_);
  connectionsEnded_.wait(lock, [this] { return connections_ == 0; });
}

void HttpTestServer::Route(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(handler);
}

std::string HttpTestServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

HttpTestServer::Response HttpTestServer::Ok(const std::string& body, bool withLength, const std::string& type) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nConnection: close\r\n";
  // Without the length, the client can tell the end of the body only by the connection closing.
  if (withLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return {head + "\r\n" + body, false};
}

HttpTestServer::Response HttpTestServer::Status(int code, const std::string& body) {
  return {"HTTP/1.1 " + std::to_string(code) + " " + Reason(code) + "\r\nConnection: close\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body,
          false};
}

HttpTestServer::Response HttpTestServer::Redirect(const std::string& location) {
  return {"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", false};
}

// The two sizes may differ on purpose: announcing 10 with the body "abc" leaves the client 7 bytes
// short, either cut off by the close or, with stall, kept waiting.
HttpTestServer::Response HttpTestServer::Announcing(size_t announced, const std::string& body, bool stall) {
  return {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n" + body,
          stall};
}

void HttpTestServer::Accept() {
  accepting_ = true;
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms limit bounds how long a stop goes unnoticed while no client comes.
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted here and not in the new thread, since the destructor could otherwise see zero
      // before that thread had run.
      ++connections_;
    }
    std::thread([this, fd] {
      Serve(fd);
      // The last use of the server's members: the destructor takes the lock after this thread lets go
      // of it, and only then may end the server. (std::notify_all_at_thread_exit would notify after
      // letting go of the lock, while the destructor may already be ending the condition.)
      std::lock_guard<std::mutex> lock(mutex_);
      --connections_;
      connectionsEnded_.notify_all();
    }).detach();
  }
}

void HttpTestServer::Serve(int fd) {
  std::string data;
  char buffer[4096];
  size_t headerEnd = std::string::npos;
  size_t wanted = 0;
  while (!stopping_) {
    // The 4 is the blank line's "\r\n\r\n": with it found at 50 and a Content-Length of 5, the
    // request is complete at 59 bytes.
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // A client that closes early ends the reading, and what has arrived is still handled below.
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
      // Only a lowered copy is searched, as header names are case-insensitive; the recorded
      // headers keep their spelling. Without the header, wanted stays 0 and the request ends at
      // the blank line.
      std::string lower = data.substr(0, headerEnd);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const size_t at = lower.find("content-length:");
      if (at != std::string::npos) wanted = std::stoul(lower.substr(at + 15));
    }
  }
  Request request;
  if (headerEnd != std::string::npos) {
    const std::string head = data.substr(0, headerEnd);
    // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, which gives the method "GET" and the
    // 6-character target "/a?x=1".
    const size_t space1 = head.find(' '), space2 = head.find(' ', space1 + 1);
    request.method = head.substr(0, space1);
    request.target = head.substr(space1 + 1, space2 - space1 - 1);
    request.headers = head;
    request.body = data.substr(headerEnd + 4);
  }
  Handler handler;
  {
    // The request is recorded before the answer goes out, so a test that has its answer finds it
    // in Requests(). The handler is copied and called after the lock is released, so it may itself
    // call Route or Requests.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    auto it = routes_.find(request.target.substr(0, request.target.find('?')));
    if (it != routes_.end()) handler = it->second;
  }
  const Response response = handler ? handler(request) : Status(404);
  SendAll(fd, response.raw);
  if (response.release) {
    while (!stopping_ && !response.release()) poll(nullptr, 0, 1);
    SendAll(fd, response.rest);
  }
  while (response.stall && !stopping_) {
    pollfd p{fd, POLLIN, 0};
    // Whatever the client still sends is read and dropped, as only its closing or an error matters
    // here.
    if (poll(&p, 1, 20) > 0 && recv(fd, buffer, sizeof buffer, 0) <= 0) break;  // the client went away
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

}  // namespace pyrel_test
