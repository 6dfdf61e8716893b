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
// recorded on the emitting thread (a direct connection).
class SignalLog {
public:
  struct Entry {
    std::string mSignal;
    QString mText;
    int mState;
  };

  explicit SignalLog(ServersThread& thread) : mThread(thread) {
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
  std::size_t count(const std::string& signal) {
    std::size_t n = 0;
    for (const Entry& entry : entries()) n += entry.mSignal == signal;
    return n;
  }
  /// Waits for `count` status changes in all; false after `limit`.
  bool waitForStatusCount(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, limit, [&] { return mStatusCount >= count; });
  }
  bool waitFor(const std::string& signal, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, limit, [&] {
      for (const Entry& entry : mEntries)
        if (entry.mSignal == signal) return true;
      return false;
    });
  }

private:
  void add(const char* signal, const QString& text) {
    std::lock_guard<std::mutex> lock(mMutex);
    mEntries.push_back({signal, text, mThread.state()});
    if (std::string(signal) == "status") ++mStatusCount;
    mChanged.notify_all();
  }

  ServersThread& mThread;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<Entry> mEntries;
  std::size_t mStatusCount = 0;
};

} // namespace servertest
