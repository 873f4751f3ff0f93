#pragma once

#include <string>
#include <vector>

// Starts the running program anew in place of this process: the binary that runs now, with
// arguments (argv[1] on), in folder. Every descriptor but the standard three is closed on the way,
// so the new program finds the window system, the sound device and the files free. Returns only when
// that failed (the binary is gone or cannot be run, the folder cannot be entered), or when a close
// was asked before the exec was decided (KitCloseAsked, or KitEndCloseAsked of the end guard, tells):
// the restart gives way to the close, whose ordinary end follows. This process is then unchanged and
// goes on (to that end, after a close).
// A signal (SIGTERM, SIGINT) caught once the exec is decided ends the process at once; the new
// program does not start. A close of the window is seen only by the pumps before the decision: one
// that comes after their last look goes with the window when the exec replaces the process, and the
// new program starts.
bool KitProcessRestart(const std::vector<std::string>& arguments, const std::string& folder);

// Test seam: replaces the final exec. Receives the binary's path, the full argument list (argv[0]
// first) and the folder; its result is KitProcessRestart's (a real exec never returns).
extern bool (*kitProcessExecHook)(const std::string& binary, const std::vector<std::string>& argv,
                                  const std::string& folder);

// Ends the process now with code, once the standard streams are flushed, and frees nothing: the
// windows, the sound device, the threads (the sound output, the MIDI loader, an internet transfer,
// the drawing workers), the memory and every descriptor are taken back by the system with the
// process. No static object is destroyed and no library's exit handler runs: those teardowns wait on
// threads and devices (and free memory page by page) for up to seconds, for nothing the system does
// not do at once. Call it only once every file that must survive is written and closed. It ends the
// process as the exit watchdog does (KitEndFinish of kit_end_guard.h): a guarded write still under
// way on another thread is waited for, and the listed scratch files are removed.
[[noreturn]] void KitProcessEnd(int code);
