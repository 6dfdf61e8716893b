#pragma once

#include <qzSystem/qzSystemExport.h>

namespace qz {

class qzProgressNotifierInterface;

/// Ends a step group when it goes out of scope, so that every early return of
/// a long operation closes what it opened. Give it to beginStepGroup; the
/// notifier is not owned.
class QZSYSTEM_EXPORT qzProgressNotifierGroupCloser {
public:
  qzProgressNotifierGroupCloser();
  ~qzProgressNotifierGroupCloser();
  qzProgressNotifierGroupCloser(const qzProgressNotifierGroupCloser&) = delete;
  qzProgressNotifierGroupCloser& operator=(const qzProgressNotifierGroupCloser&) = delete;

  /// Ends the group of the notifier held so far, then holds notifier without
  /// beginning anything.
  void setNotifier(qzProgressNotifierInterface* notifier);
  /// Lets go of the notifier, ending its group only when close is true.
  void forgiveNotifier(bool close);

private:
  qzProgressNotifierInterface* mNotifier = nullptr;
};

} // namespace qz
