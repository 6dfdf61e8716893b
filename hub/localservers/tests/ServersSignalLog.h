#pragma once

// Records what a servers thread signals, for its tests.

#include <LumerisHubTray/ServersThread.h>

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace servertest {

using kv::ServersThread;

// Every signal of one thread with the state seen when it was emitted,
// recorded on the emitting thread (a direct connection). The thread still
// signals while it is destroyed: declare the log before the thread, so that
// it outlives it, and attach it once the thread exists.
class SignalLog {
public:
  struct Entry {
    std::string mSignal;
    QString mText;
    int mState;
    // ServersThread::isStartPending as the signal went out.
    bool mStartPending;
  };

  void attach(ServersThread& thread) {
    mThread = &thread;
    QObject::connect(&thread, &ServersThread::serversStatusChanged, &thread,
                     [this](QString text) { add("status", text); }, Qt::DirectConnection);
    QObject::connect(&thread, &ServersThread::serversInformationMessage, &thread,
                     [this](QString text) { add("information", text); }, Qt::DirectConnection);
    QObject::connect(&thread, &ServersThread::serverStartingTooLong, &thread,
                     [this] { add("tooLong", QString()); }, Qt::DirectConnection);
    QObject::connect(&thread, &ServersThread::serverStartingFinallyStarted, &thread,
                     [this] { add("finallyStarted", QString()); }, Qt::DirectConnection);
  }

  std::vector<Entry> entries() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries;
  }
  std::vector<std::pair<int, QString>> statuses() {
    std::vector<std::pair<int, QString>> seen;
    for (const Entry& entry : entries())
      if (entry.mSignal == "status") seen.emplace_back(entry.mState, entry.mText);
    return seen;
  }
  /// Waits for `count` status changes in all; false after `limit`.
  bool waitForStatusCount(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return waitForCount("status", count, limit);
  }
  /// Waits until `signal` was seen `count` times; false after `limit`.
  bool waitForCount(const std::string& signal, std::size_t count,
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, limit, [&] {
      std::size_t seen = 0;
      for (const Entry& entry : mEntries) seen += entry.mSignal == signal;
      return seen >= count;
    });
  }

private:
  void add(const char* signal, const QString& text) {
    std::lock_guard<std::mutex> lock(mMutex);
    mEntries.push_back({signal, text, mThread->state(), mThread->isStartPending()});
    mChanged.notify_all();
  }

  ServersThread* mThread = nullptr;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<Entry> mEntries;
};

} // namespace servertest
