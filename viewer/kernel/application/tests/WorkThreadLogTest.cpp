#include <KalKernel/MTLogger.h>
#include <KalKernel/WorkThread.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemUtils.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

class CountingThread : public kal::WorkThread {
public:
  ~CountingThread() override { stopThread(); }
  void work() { wakeForWork(); }
  std::atomic<int> runs{0};

protected:
  void doWork() override { ++runs; }
};

// Waits at most thirty seconds for the condition. The bound only turns a
// hang (a lost wake-up never ends) into a failure, so it is far above any
// honest delay: under ThreadSanitizer the first report of a process, even a
// suppressed one, is symbolised on the spot, and the one about the stop flag
// (Qt's mutex is invisible to the sanitizer) is raised inside stopThread
// with the mutex held: 0.4 s on a quiet machine, about 3 s on a loaded one.
template <class F> bool waitFor(F condition) {
  const QDeadlineTimer deadline(30000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(KalKernelWorkThread, StopEndsAWaitingThreadWithoutWork) {
  CountingThread thread;
  EXPECT_TRUE(thread.isIdle());
  thread.start();
  ASSERT_TRUE(waitFor([&] { return thread.isRunning(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  thread.stopThread();
  EXPECT_TRUE(thread.isFinished());
  EXPECT_EQ(thread.runs.load(), 0);
}

/// A doWork that holds until stopThread has set the stop flag: the stop
/// always lands while the unit of work runs.
class StoppedWhileWorking : public kal::WorkThread {
public:
  ~StoppedWhileWorking() override { stopThread(); }
  void work() { wakeForWork(); }
  /// Recovers a worker that went back to waiting with the flag set.
  void wakeAgain() {
    QMutexLocker lock(&mMutex);
    mCondition.wakeAll();
  }
  std::atomic<bool> working{false};
  std::atomic<bool> sawStop{false};
  std::atomic<int> runs{0};

protected:
  void doWork() override {
    ++runs;
    working.store(true);
    sawStop.store(waitFor([&] {
      QMutexLocker lock(&mMutex);
      return mStop;
    }));
  }
};

TEST(KalKernelWorkThread, AStopDuringWorkEndsTheThreadWhenTheWorkReturns) {
  StoppedWhileWorking thread;
  thread.start();
  ASSERT_TRUE(waitFor([&] {
    if (thread.working.load()) return true;
    thread.work();
    return false;
  }));
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    thread.stopThread();
    stopped.store(true);
  });
  const bool ended = waitFor([&] { return stopped.load(); });
  if (!ended) thread.wakeAgain();
  stopper.join();
  EXPECT_TRUE(thread.sawStop.load()) << "the stop landed while doWork ran";
  EXPECT_TRUE(ended) << "stopThread returned without a further wake-up";
  EXPECT_TRUE(thread.isFinished());
  EXPECT_EQ(thread.runs.load(), 1);
}

TEST(KalKernelWorkThread, WakesRunUnitsUntilStopped) {
  CountingThread thread;
  thread.start();
  for (int i = 1; i <= 5; ++i) {
    // A wake before the worker waits (or while it works) is lost: wake
    // until it has run.
    ASSERT_TRUE(waitFor([&] {
      if (thread.runs.load() >= i) return true;
      thread.work();
      return false;
    }));
    ASSERT_TRUE(waitFor([&] { return thread.isIdle(); }));
  }
  thread.stopThread();
  EXPECT_GE(thread.runs.load(), 5);
}

std::string readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

TEST(KalKernelLogSetUp, ProcessIdLineOnlyWithDebug) {
  QTemporaryDir folder;
  const std::string path = folder.filePath(QStringLiteral("log.txt")).toStdString();
  const std::string pidLine = "PID : " + std::to_string(qz::qzSystemUtils::GetCurrentProcessID());
  qz::qzLog& log = qz::qzLog::edit();
  const bool debugWas = log.isLogTypeEnabled(qz::DEBUG);

  log.setLogTypeEnabled(qz::DEBUG, false);
  MTLogger::InstallFileHandler(path, false, "");
  EXPECT_EQ(readAll(QString::fromStdString(path)).find(pidLine), std::string::npos);

  MTLogger::InstallFileHandler(path, true, "Noisy Other");
  const std::string text = readAll(QString::fromStdString(path));
  EXPECT_NE(text.find("DEBUG : "), std::string::npos);
  EXPECT_NE(text.find(pidLine + "\r\n"), std::string::npos);
  EXPECT_FALSE(log.isDebugSubTypeEnabled("Noisy"));
  EXPECT_FALSE(log.isDebugSubTypeEnabled("Other"));
  // The first file went into a numbered backup.
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("log.txt_0.back"))) ||
              QFile::exists(folder.filePath(QStringLiteral("log_0.back"))));

  log.removeFileHandler();
  log.setDebugSubTypeEnabled("Noisy Other", true);
  log.setLogTypeEnabled(qz::DEBUG, debugWas);
}

} // namespace
