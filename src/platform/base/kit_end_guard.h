#pragma once

// Files that must never be cut short by the end of the process (the saves, Game.ini) are written
// inside a KitEndGuard. The watchdog that ends a closing process within a second (kit_system.h)
// waits until no guard is held before it ends the process, so a write under way always finishes:
// the player's files are never lost to a close, a signal or a slow teardown. Guards nest and may be
// held on any thread.
class KitEndGuard {
 public:
  KitEndGuard();
  ~KitEndGuard();
  KitEndGuard(const KitEndGuard&) = delete;
  KitEndGuard& operator=(const KitEndGuard&) = delete;
};

// The guards held now, on every thread together.
int KitEndGuardsHeld();
