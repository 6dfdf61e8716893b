// A deliberate data race in code of ours that Qt calls, for the widget
// suites' ThreadSanitizer suppressions: "queued" writes a counter in a slot
// that a queued call runs on a QThread's event loop, "pooled" in a task of
// Qt's global thread pool; the main thread writes the same counter once the
// other side has (a relaxed flag, which orders nothing). The suppressions
// are sound only while the sanitizer still reports this race.
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int gRacedCounter = 0; // deliberately unguarded
std::atomic<bool> gOtherSideWrote{false};

__attribute__((noinline)) void bumpRacedCounter() { ++gRacedCounter; }

void otherSide() {
  bumpRacedCounter();
  gOtherSideWrote.store(true, std::memory_order_relaxed);
}

bool waitForOtherSide() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!gOtherSideWrote.load(std::memory_order_relaxed)) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool queued = argc == 2 && std::strcmp(argv[1], "queued") == 0;
  const bool pooled = argc == 2 && std::strcmp(argv[1], "pooled") == 0;
  if (!queued && !pooled) {
    std::fprintf(stderr, "usage: %s queued|pooled\n", argv[0]);
    return 2;
  }
  QThread worker;
  QObject receiver;
  if (queued) {
    worker.start();
    receiver.moveToThread(&worker);
    QMetaObject::invokeMethod(&receiver, otherSide, Qt::QueuedConnection);
  } else {
    QThreadPool::globalInstance()->start(otherSide);
  }
  const bool wrote = waitForOtherSide();
  if (wrote)
    bumpRacedCounter();
  if (queued) {
    worker.quit();
    worker.wait(30000);
  } else {
    QThreadPool::globalInstance()->waitForDone(30000);
  }
  if (!wrote) {
    std::fprintf(stderr, "the %s side did not run within 30 s\n", argv[1]);
    return 1;
  }
  return 0;
}
