#include "support/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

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

// True when every thread of this process but the calling one sleeps in the kernel, waiting for
// something (state S in /proc): none of them is starting, ending, running or waiting for the disk.
// A thread inside a lock of the allocator is in one of those states, or waits for a lock whose holder
// is; so when all sleep, no lock is held.
bool OtherThreadsAtRest() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return true;  // nothing to look at: the fork goes ahead
  const pid_t self = gettid();
  bool atRest = true;
  while (const dirent* entry = readdir(tasks)) {
    const int tid = std::atoi(entry->d_name);
    if (tid <= 0 || tid == self) continue;
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // it ended meanwhile
    char stat[512];
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = '\0';
    // "tid (name) state ...": the name may hold anything, parentheses too.
    const char* nameEnd = std::strrchr(stat, ')');
    if (nameEnd == nullptr || nameEnd[1] != ' ') continue;
    const char state = nameEnd[2];
    if (state != 'S' && state != 'Z' && state != 'X') {
      atRest = false;
      break;
    }
  }
  closedir(tasks);
  return atRest;
}

}  // namespace

ChildEnd RunInChild(const std::function<int()>& body, std::chrono::milliseconds bound) {
  ChildEnd end;
  int fds[2];
  if (pipe(fds) != 0) {
    end.output = "no pipe for the child";
    return end;
  }
  // The child gets a copy of the memory with only this thread in it: a lock that another thread holds
  // at the fork stays held in the child for good. The sanitizers' allocator takes such locks (a thread
  // takes them while it starts, allocates, frees or ends), and GCC's runtime does not prepare them for
  // a fork, so a child forked while the test's server thread was still starting hung at its first
  // allocation of the same size. So the fork waits until every other thread waits for something.
  // Those threads must not wake up for work of their own meanwhile (a server that no one calls).
  const auto restBound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(end.othersAtRest = OtherThreadsAtRest()) && std::chrono::steady_clock::now() < restBound)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
  if (!end.othersAtRest) out << " (forked while another thread of the test was still busy)";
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
