#pragma once

// Files that must never be cut short by the end of the process (the saves, Game.ini, the files the
// game's commands replace) are written inside a KitEndGuard. The watchdog that ends a closing
// process within a second (kit_system.h) ends it only through KitEndDecide, which succeeds only when
// no guard is held, and in the same atomic step refuses every guard asked for afterwards. So the end
// is one way: a guard granted before the end is always waited for and its write finishes; a guard
// asked for once the end is decided is not granted, and its writer must not start (the file is left
// untouched, the process is about to end). Guards nest and may be held on any thread.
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

// Decides the end of the process when no guard is held: from then on no guard is granted. Returns
// false (and decides nothing) while a guard is held. Once it returned true, it stays true.
bool KitEndDecide();

// True once KitEndDecide succeeded.
bool KitEndDecided();
