#include "platform/system/kit_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "platform/base/kit_end_guard.h"
#include "platform/files/kit_file.h"
#include "platform/system/kit_system_internal.h"

bool (*kitProcessExecHook)(const std::string&, const std::vector<std::string>&, const std::string&) = nullptr;

namespace {

std::string RunningBinary() {
  char buffer[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

bool KitProcessRestart(const std::vector<std::string>& arguments, const std::string& folder) {
  const std::string binary = RunningBinary();
  // Checked before anything changes, so that a failure leaves the running game as it was.
  if (binary.empty() || access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "kit: the program cannot be started again: %s\n", binary.c_str());
    return false;
  }
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::string place = folder.empty() ? std::string(".") : KitPathResolve(folder);
  // The exec ends every other thread where it stands: a write that one has begun under the end guard
  // (a download's commit) is finished first, and none begins from here on. A failed start lets them
  // begin again.
  struct Release {
    ~Release() { KitEndReleaseRestart(); }
  } release;
  // A close asked before the exec is decided (the window's, seen by the pumps here, or a signal) wins:
  // the restart gives way and returns false with the close marked; the caller then stops the frame
  // at once (no command after the restart runs, in its runner or any other) and the game ends as after
  // any close (the pending saves and Game.ini written, the scratch files removed by the end, no new
  // program).
  // Nothing was torn down for the restart, so the ordinary end finds all it needs. Decision: the wait
  // gives way at once rather than wait for the write: the ordinary end waits for it all the same, and
  // a signal's watchdog counts its second from the signal.
  if (!KitEndHoldForRestart(kit::internal::PumpForClose)) return false;
  // The new program starts without the work still under way here (a stopped download whose worker
  // has not ended yet): what that work made for itself goes now, or it would stay in the game's
  // folders for good. Before the decision below, so that a close after it finds nothing left to do.
  KitEndScratchRemoveNow();
  // The decision, one atomic step against a signal: a signal after it ends this process at once
  // (OnSignal, kit_system.cpp), so that no close given before the exec begins lets the new program
  // start.
  if (kit::internal::PumpForClose() || !KitEndDecideRestart()) return false;
  if (kitProcessExecHook) return kitProcessExecHook(binary, argv, place);
  const std::string before = [] {
    char cwd[PATH_MAX + 1];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
  }();
  if (chdir(place.c_str()) != 0) return false;
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  // Close-on-exec, not closed: if the exec fails, the game still has its window, sound and files.
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  std::fflush(nullptr);
  execv(binary.c_str(), pointers.data());
  std::fprintf(stderr, "kit: the program could not be started again: %s\n", binary.c_str());
  if (!before.empty() && chdir(before.c_str()) != 0) return false;
  return false;
}

void KitProcessEnd(int code) {
  // As the watchdog does: a file under a guard on another thread is finished first, and the scratch
  // files of work still under way are removed.
  KitEndFinish();
  std::fflush(nullptr);
  _exit(code);
}
