#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace pyrel_test {

// How a child run by RunInChild ended.
struct ChildEnd {
  bool timedOut = false;  // still running at the bound: killed, and neither field below counts
  bool exited = false;    // ended through exit or _exit, with exitCode
  int exitCode = -1;
  int signal = 0;         // the signal that ended it, when it did not exit
  std::string output;     // all it wrote to standard output and standard error
  bool othersAtRest = true;  // every other thread of the test waited for something at the fork
  std::string notForked;     // RunInChildWithThreads: why no child was made (the threads found)
};

// For a failure message: how the child ended (killed at the bound, the code it exited with, or the
// signal that ended it), then all it wrote. `EXPECT_...(...) << end` names the cause of a failure.
std::ostream& operator<<(std::ostream& out, const ChildEnd& end);

// Runs body in a forked child, for work that changes the whole process for good (ending it, or
// deciding its end). The child ends with _exit(body's result) when body returns. A child that has
// not ended within bound is killed, so a fault that keeps it alive fails the test instead of hanging
// it. The parent keeps gtest's results: the child reports through its output, its files or its code.
// Only the calling thread goes into the child, with the memory as it is at the fork: a lock that
// another thread holds then is held in the child for good. So the fork waits (ten seconds at most)
// until every other thread of the test sleeps, waiting for something; such a thread must not wake up
// for work of its own meanwhile (a test server is fine while nobody calls it).
ChildEnd RunInChild(const std::function<int()>& body, std::chrono::milliseconds bound = std::chrono::seconds(60));

// RunInChild for a child that starts threads of its own (one that runs the game: the exit watchdog,
// the sound device, the internet workers). The test program must then have no thread but the calling
// one: ThreadSanitizer gives up on a child forked from a program with several (it stops following the
// child's main thread, and starting threads there "is not supported"); such children hung until killed
// or missed the signals they were sent. A thread that is ending may take two seconds to go; one still
// there then fails the test, naming it, and no child is made (`notForked` says why, and so does the
// ChildEnd in a failure message). The sanitizers' own threads do not count.
ChildEnd RunInChildWithThreads(const std::function<int()>& body,
                               std::chrono::milliseconds bound = std::chrono::seconds(60));

// For a test whose run leaves the process changed for good, such as a run of the game, which leaves
// the exit watchdog's thread for the life of the process (a later child of the program could not
// start its threads): runs the current test again in a new process of this program, alone, and fails
// it here when it failed there. True in the program that asked: the test's body returns at once.
// False in the new process, where the body runs. Such a test begins with
//   if (pyrel_test::RanInANewProcess()) return;
bool RanInANewProcess(std::chrono::milliseconds bound = std::chrono::seconds(120));

// The id of a process that has certainly ended: a child that exited at once and was waited for (so
// that not even its zombie is left). The system hands process ids out in turn, so this one comes
// back only once the others have been used.
int EndedProcessId();

}  // namespace pyrel_test
