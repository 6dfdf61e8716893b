/*
 * Carries a signal from the handler to the Qt event loop through a pipe: the handler writes one
 * byte, the notifier wakes onReadable, and that emits endRequested at most once per watcher. The
 * handler finds the pipe through the static sWriteEnd, which is why two watchers cannot live side
 * by side.
 */
#include "EndSignalWatcher.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kv {
namespace {

// The pipe's write end, read by the handler.
std::atomic<int> sWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads it");

// Can interrupt any code, so it keeps to an atomic load and write(), and restores errno for the
// code it interrupted.
void onEndSignal(int signal) {
  const int savedErrno = errno;
  const int fd = sWriteEnd.load();
  const unsigned char number = static_cast<unsigned char>(signal);
  if (fd >= 0) (void)::write(fd, &number, 1);
  errno = savedErrno;
}

} // namespace

EndSignalWatcher::EndSignalWatcher(QObject* parent) : QObject(parent) {
  // Non-blocking ends let the handler return even when the pipe is full, and let onReadable's loop
  // stop when it is empty.
  if (::pipe2(mPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    qz::qzLogObject(qz::WARNING, "Hub", qz::qzLog::editPtr())
        << "Cannot watch the end signals: pipe: " << std::strerror(errno);
    mPipe[0] = mPipe[1] = -1;
    return;
  }
  sWriteEnd.store(mPipe[1]);
  mNotifier = new QSocketNotifier(mPipe[0], QSocketNotifier::Read, this);
  connect(mNotifier, &QSocketNotifier::activated, this, &EndSignalWatcher::onReadable);
  struct sigaction action {};
  action.sa_handler = &onEndSignal;
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &mPrevious[i]);
}

EndSignalWatcher::~EndSignalWatcher() {
  if (!mNotifier) return;
  // The old actions return before the pipe closes; otherwise a late signal could write to a closed
  // or reused descriptor.
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &mPrevious[i], nullptr);
  sWriteEnd.store(-1);
  delete mNotifier;
  ::close(mPipe[0]);
  ::close(mPipe[1]);
}

void EndSignalWatcher::onReadable() {
  unsigned char number = 0;
  while (::read(mPipe[0], &number, 1) == 1) {
    // A second signal of another kind asks for what is already under way.
    if (mRequested) continue;
    mRequested = true;
    qz::qzLogObject(qz::INFO, "Hub", qz::qzLog::editPtr())
        << "Signal " << static_cast<int>(number) << " received: the hub ends as through its Exit";
    Q_EMIT endRequested(number);
  }
}

} // namespace kv
