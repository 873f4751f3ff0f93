#pragma once

#include <string>
#include <vector>

// Starts the running program anew in place of this process: the binary that runs now, with
// arguments (argv[1] on), in folder. Every descriptor but the standard three is closed on the way,
// so the new program finds the window system, the sound device and the files free. Returns only when
// that failed (the binary is gone or cannot be run, the folder cannot be entered); this process is
// then unchanged and goes on.
bool KitProcessRestart(const std::vector<std::string>& arguments, const std::string& folder);

// Test seam: replaces the final exec. Receives the binary's path, the full argument list (argv[0]
// first) and the folder; its result is KitProcessRestart's (a real exec never returns).
extern bool (*kitProcessExecHook)(const std::string& binary, const std::vector<std::string>& argv,
                                  const std::string& folder);
