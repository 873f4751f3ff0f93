#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pyrel_test {

namespace {

// Reads what is there now; false at the end of the output.
bool Drain(int fd, std::string* out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out->append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

}  // namespace

ChildEnd RunInChild(const std::function<int()>& body, std::chrono::milliseconds bound) {
  ChildEnd end;
  int fds[2];
  if (pipe(fds) != 0) {
    end.output = "no pipe for the child";
    return end;
  }
  std::fflush(nullptr);  // nothing buffered in the parent is written twice
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[1]);
    const int code = body();
    std::fflush(nullptr);
    _exit(code);
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    end.output = "no child process";
    return end;
  }
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  bool open = true;
  for (;;) {
    if (open) {
      pollfd p{fds[0], POLLIN, 0};
      poll(&p, 1, 20);
      open = Drain(fds[0], &end.output);
    } else {
      usleep(20000);
    }
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      end.timedOut = true;
      break;
    }
  }
  if (open) Drain(fds[0], &end.output);
  close(fds[0]);
  if (end.timedOut) return end;
  end.exited = WIFEXITED(status);
  if (end.exited) end.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

std::ostream& operator<<(std::ostream& out, const ChildEnd& end) {
  if (end.timedOut) {
    out << "the child was still running at RunInChild's time bound and was killed";
  } else if (end.exited) {
    out << "the child exited with code " << end.exitCode;
  } else if (end.signal != 0) {
    out << "the child was ended by signal " << end.signal;
  } else {
    out << "the child did not run";
  }
  return out << "; its output:\n" << end.output;
}

int EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return child;
}

}  // namespace pyrel_test
