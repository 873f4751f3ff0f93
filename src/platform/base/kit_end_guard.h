#pragma once

#include <string>

// Files that must never be cut short by the end of the process (the saves, Game.ini, the files the
// game's commands replace) are written inside a KitEndGuard. The watchdog that ends a closing
// process within a second (kit_system.h) first decides the end (KitEndDecide) and then ends the
// process once every guard granted before the decision is let go. So the end is one way: a guard
// granted before it is always waited for and its write finishes; a guard asked for afterwards is not
// granted, and its writer must not start (the file is left untouched, the process is about to end).
// A guard asked for inside one that this thread already holds is granted all the same: the outer
// guard is waited for, and the work under it finishes whole. Guards nest and may be held on any
// thread.
class KitEndGuard {
 public:
  KitEndGuard();
  ~KitEndGuard();
  KitEndGuard(const KitEndGuard&) = delete;
  KitEndGuard& operator=(const KitEndGuard&) = delete;

  // False once the end of the process is decided: the guarded work must not begin.
  bool granted() const { return granted_; }

 private:
  bool granted_;
};

// The guards held now, on every thread together.
int KitEndGuardsHeld();

// Decides the end of the process: from this call on, no guard is granted (except inside one already
// held, as above). Returns true when no guard is held, so that the process may end now; false while
// guards granted before are still held (call again until it returns true). It cannot be undone.
bool KitEndDecide();

// True once KitEndDecide was called: the process is ending.
bool KitEndDecided();

// A restart replaces the process with a new program, which ends every other thread wherever it is:
// a write under a guard on another thread would be cut like a killed one. KitEndHoldForRestart
// refuses new guards as the decided end does (except inside one this thread holds) and waits until
// every guard granted before on other threads is let go, so such a write lands whole or does not
// begin; it returns true then. It gives up and returns false, and the restart gives way, once a
// close was asked (KitEndAskClose, or closing, when given, which it calls between its looks) or the
// end was decided. KitEndReleaseRestart grants guards again, for a restart that failed or gave way
// and a game that goes on (to its end, after a close). Writers refused meanwhile leave their files
// as they were. The main thread only, never nested.
bool KitEndHoldForRestart(bool (*closing)() = nullptr);
void KitEndReleaseRestart();

// A restart and a close of the process meet at one atomic step, so that a close is never lost to a
// restart. KitEndDecideRestart decides the exec: it succeeds only while the restart holds (above),
// no guard granted before is held on another thread, no close was asked and the end is not decided.
// KitEndAskClose records a close (a signal); it returns whether the exec was decided before it.
// So either the close came first and the restart gives way (KitEndDecideRestart is false: the
// process ends as after any close), or the exec was decided first and the close is told so (its
// caller then ends the process at once: everything a restart writes is written before the decision).
// KitEndAskClose is async-signal-safe; a close asked stays asked for the life of the process.
bool KitEndDecideRestart();
bool KitEndAskClose();
bool KitEndCloseAsked();

// Scratch paths: files and folders that exist only while a piece of work runs (a download's
// temporary file, the folder an archive is extracted into before it is moved in place). Whatever ends
// the process ends it through KitEndFinish, which removes the listed ones once the end is decided, so
// an end in the middle of such work leaves nothing of it behind, but for a removal that the work had
// begun and that waits on a slow disk (KitEndScratchRemove, below). A scratch path is created and
// listed under one granted guard, so that nothing is created once the end is decided and nothing
// created before it is missed; it is taken off the list after it was removed or renamed away
// (KitEndScratchDrop), or by KitEndScratchRemove right before it is removed, never otherwise.
void KitEndScratchAdd(const std::string& path);
void KitEndScratchDrop(const std::string& path);
// Takes a listed scratch path off the list and then removes it (a folder with everything in it). A
// path no longer listed is left alone: it was removed already (by KitEndScratchRemoveNow), and the
// name may have been taken anew by other work since. The removal runs with no lock held, and the end
// and a restart wait for it a quarter of a second at most (KitEndScratchRemoveNow): it may wait on a
// slow disk for seconds, and no guard covers it (nothing of the game's is at stake). So a process
// that ends, or is replaced by a restart, while such a removal is still held leaves the rest of that
// path behind: the whole temporary file, or part of the folder, as a killed process would. A
// download's (the file's name + "_tmp" or "_tmp_unzip", maybe numbered, in the game folder;
// http_request.cpp) is not a replacing write's temporary file (KitIsReplaceTemporary): the next
// download of the same name sweeps it, once no live process holds it (kit_scratch.h).
void KitEndScratchRemove(const std::string& path);

// Takes every listed scratch path off the list and removes it now, without deciding the end: for a
// process about to be replaced by a new program (a restart), which ends the work still under way with
// it. Work that goes on when the replacement fails finds its scratch gone and fails; it commits
// nothing then. It makes its own removals whatever they take, and waits a quarter of a second at most
// for those that other threads have begun (KitEndScratchRemove, or this call on another thread); no
// lock is held meanwhile.
void KitEndScratchRemoveNow();

// Test hook, called right before each scratch path is removed, with no lock of this file held: a
// test may block in it to stand for a removal that waits on the disk.
extern void (*kitEndScratchRemoveHook)(const std::string& path);

// The last writes of a process that was closed and did not end in time: work the exit watchdog runs
// once its grace has passed, before it decides the end, so that the guards the work asks for are
// still granted (the game's pending saves and Game.ini, which the end of the run never got to write
// when the frame the close came in outlasted the watchdog's grace).
// The work runs on the watchdog's thread: it must synchronise with the threads whose data it writes
// and bound every wait of its own. Null takes it away.
void KitEndSetLastWrites(void (*write)());
// Runs the work set above (nothing when none is set). The exit watchdog's step; tests call it too.
void KitEndRunLastWrites();

// Decides the end of the process (KitEndDecide) and waits until every guard granted before is let
// go, then removes every listed scratch path (KitEndScratchRemoveNow, which bounds its wait for the
// removals that other threads have begun). The caller ends the process right after. Safe on any
// thread, also when two threads end the process at once; never call it while this thread holds a
// guard.
void KitEndFinish();
