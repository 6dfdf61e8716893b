#pragma once

#include <QObject>

#include <signal.h>

class QSocketNotifier;

namespace kv {

/// Turns the signals that ask a program to end (SIGTERM from the session's
/// end or `kill`, SIGHUP from a closed terminal, SIGINT from Ctrl+C) into
/// one `endRequested` on the thread that made the watcher, so that the hub can
/// end as through its "Exit": its local servers stop before it goes. The
/// handler only writes the signal's number to a pipe and puts the default
/// action back, so that a second signal while the first is handled ends the
/// process at once. The previous actions come back when the watcher goes.
/// One watcher at a time; made and destroyed on the GUI thread. A watcher
/// whose pipe cannot be made logs a WARNING and leaves the default actions.
class EndSignalWatcher : public QObject {
  Q_OBJECT
public:
  explicit EndSignalWatcher(QObject* parent = nullptr);
  ~EndSignalWatcher() override;
  EndSignalWatcher(const EndSignalWatcher&) = delete;
  EndSignalWatcher& operator=(const EndSignalWatcher&) = delete;

  bool isWatching() const { return mNotifier != nullptr; }

Q_SIGNALS:
  void endRequested(int signal);

private Q_SLOTS:
  void onReadable();

private:
  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
  int mPipe[2] = {-1, -1};
  QSocketNotifier* mNotifier = nullptr;
  bool mRequested = false;
  struct sigaction mPrevious[3] = {};
};

} // namespace kv
