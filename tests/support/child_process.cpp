#include "support/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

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

// A small file of /proc, whole; empty when it cannot be read (its thread ended meanwhile).
std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// The sanitizers start their own threads (ThreadSanitizer's background thread) with every signal
// blocked, so that none of them takes a signal meant for the program, and they sleep between their
// rounds; no thread of the program blocks them all. Such a thread, seen asleep, is not counted as one
// the test left. (The C library starts every thread with all signals blocked too, until it runs the
// thread's function: such a thread is running, not asleep.)
bool IsSanitizerThread(char state, const std::string& status) {
  if (state != 'S') return false;
  const size_t at = status.find("\nSigBlk:");
  if (at == std::string::npos) return false;
  const uint64_t blocked = std::strtoull(status.c_str() + at + 8, nullptr, 16);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGCHLD}) {
    if ((blocked & (uint64_t{1} << (signal - 1))) == 0) return false;
  }
  return true;
}

// The program's threads but the calling one that have not ended, each as
// `<id> "<name>" <state> in <kernel function it waits in>`, for a failure message.
std::vector<std::string> OtherProgramThreads() {
  std::vector<std::string> threads;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return threads;
  const pid_t self = gettid();
  while (const dirent* entry = readdir(tasks)) {
    const int tid = std::atoi(entry->d_name);
    if (tid <= 0 || tid == self) continue;
    const std::string folder = "/proc/self/task/" + std::to_string(tid) + "/";
    const std::string stat = ReadProcFile(folder + "stat");
    const size_t nameEnd = stat.rfind(')');  // "tid (name) state ...": the name may hold anything
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size()) continue;
    const char state = stat[nameEnd + 2];
    if (state == 'Z' || state == 'X' || IsSanitizerThread(state, ReadProcFile(folder + "status"))) continue;
    std::string name = ReadProcFile(folder + "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    const std::string waitsIn = ReadProcFile(folder + "wchan");
    threads.push_back(std::to_string(tid) + " \"" + name + "\" " + state +
                      (waitsIn.empty() || waitsIn == "0" ? std::string() : " in " + waitsIn));
  }
  closedir(tasks);
  return threads;
}

// Empty when the program has no thread but the calling one (after up to two seconds for those that
// are ending), else what RunInChildWithThreads's failure says.
std::string ThreadsBesidesTheCaller() {
  const auto goneBound = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::vector<std::string> threads = OtherProgramThreads();
  while (!threads.empty() && std::chrono::steady_clock::now() < goneBound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    threads = OtherProgramThreads();
  }
  if (threads.empty()) return std::string();
  std::string text = "the test program has " + std::to_string(threads.size()) +
                     " thread(s) besides the calling one, which a child that starts threads must not be forked beside:";
  for (const std::string& thread : threads) text += "\n  " + thread;
  text += "\n(left by an earlier test? A test that runs the game in the test program runs in a new process: "
          "RanInANewProcess)";
  return text;
}

}  // namespace

ChildEnd RunInChildWithThreads(const std::function<int()>& body, std::chrono::milliseconds bound) {
  const std::string others = ThreadsBesidesTheCaller();
  if (others.empty()) return RunInChild(body, bound);
  ADD_FAILURE() << "RunInChildWithThreads made no child: " << others;
  ChildEnd end;
  end.notForked = others;
  return end;
}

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
  if (!end.notForked.empty()) return out << "no child was made: " << end.notForked;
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

bool RanInANewProcess(std::chrono::milliseconds bound) {
  // The new process knows itself by this variable, which holds the test's name.
  static constexpr char kMark[] = "PYREL_TEST_NEW_PROCESS";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  const char* mark = std::getenv(kMark);
  if (mark != nullptr && name == mark) return false;
  // Made before the fork: the child only calls execve.
  char self[4096];
  const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfLength <= 0) {
    ADD_FAILURE() << "the test program's own file is not known: " << std::strerror(errno);
    return true;
  }
  self[selfLength] = '\0';
  std::string filter = "--gtest_filter=" + name;
  char* argv[] = {self, filter.data(), nullptr};
  // The environment as it is but for googletest's settings, which are the run's: a shard or an output
  // file given to the run would leave the one test out or be written over.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "GTEST_", 6) != 0 && std::strncmp(*variable, kMark, sizeof kMark - 1) != 0)
      variables.emplace_back(*variable);
  }
  variables.push_back(std::string(kMark) + "=" + name);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const ChildEnd end = RunInChild(
      [&]() -> int {
        execve(self, argv, envp.data());
        std::printf("%s could not be started: %s\n", self, std::strerror(errno));
        return 127;
      },
      bound);
  // A filter that matched nothing passes too: the one test must have run and passed.
  const bool passed = end.output.find("[  PASSED  ] 1 test.") != std::string::npos;
  if (!(end.exited && end.exitCode == 0 && passed)) ADD_FAILURE() << name << " failed in a new process: " << end;
  return true;
}

int EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return child;
}

}  // namespace pyrel_test
