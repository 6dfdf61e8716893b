#pragma once

#include <chrono>

namespace lumerisplugintest {

/// Holds a local cache folder's save at its first sync once the model is
/// handed on, so that a test meets a save still under way: while a hold
/// lives and is not released, the test program's fsync (FileEventSpy.cpp)
/// makes the cache builder's worker thread, known by its name, wait once it
/// has lowered its priority for the save. The wait ends at the release, or
/// after `bound`, which ends the hold (the save's later syncs do not wait),
/// so that a test failing before its release never hangs the viewer's
/// shut-down. The worker holds no lock there: the window's thread goes on.
/// One hold at a time; any thread may release.
class SaveHold {
public:
  explicit SaveHold(std::chrono::milliseconds bound = std::chrono::seconds(30));
  ~SaveHold();
  SaveHold(const SaveHold&) = delete;
  SaveHold& operator=(const SaveHold&) = delete;

  void release();

  /// Called by the test program's fsync, on any thread.
  static void WaitWhileHeld();
};

} // namespace lumerisplugintest
