#pragma once

// Collects what the process logger writes, through its custom handler, for
// the lifetime of the object. Lines may come from any thread; the readers
// take a copy under the lock.

#include <qzSystem/qzLog.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace qztest {

struct CapturedLine {
  std::string message;
  qz::qzLogType type;
  std::string qualifier;
};

class LogCapture {
public:
  /// kAllLevels turns debug lines on while the capture lives (the former
  /// setting comes back at its end); kConfiguredLevels sees what the
  /// logger's own settings let through, for tests of those settings.
  enum Levels { kAllLevels, kConfiguredLevels };

  explicit LogCapture(Levels levels = kAllLevels) : mLevels(levels) {
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    qz::qzLog& log = qz::qzLog::edit();
    mDebugBefore = log.isLogTypeEnabled(qz::DEBUG);
    if (mLevels == kAllLevels) log.setLogTypeEnabled(qz::DEBUG, true);
    log.exchangeCustomHandler({&LogCapture::Handle, this}, mBefore);
  }
  /// Gives back the handler found at the start; a handler installed since
  /// stays, and the logger keeps a chain of handlers whole whatever the
  /// order in which they end.
  ~LogCapture() {
    qz::qzLog& log = qz::qzLog::edit();
    log.restoreCustomHandler({&LogCapture::Handle, this}, mBefore);
    if (mLevels == kAllLevels) log.setLogTypeEnabled(qz::DEBUG, mDebugBefore);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedLine> lines() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
  }
  /// Lines whose whole message is `message`.
  int count(const std::string& message) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(
        std::count_if(mLines.begin(), mLines.end(),
                      [&](const CapturedLine& line) { return line.message == message; }));
  }
  /// A line of this type and qualifier whose message contains `part`.
  bool has(qz::qzLogType type, const std::string& qualifier, const std::string& part) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return std::any_of(mLines.begin(), mLines.end(), [&](const CapturedLine& line) {
      return line.type == type && line.qualifier == qualifier && line.message.find(part) != std::string::npos;
    });
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.clear();
  }

private:
  static void Handle(const std::string& message, qz::qzLogType type, const std::string& qualifier,
                     void* self) {
    auto* capture = static_cast<LogCapture*>(self);
    std::lock_guard<std::mutex> lock(capture->mMutex);
    capture->mLines.push_back({message, type, qualifier});
  }

  mutable std::mutex mMutex;
  std::vector<CapturedLine> mLines;
  Levels mLevels;
  bool mDebugBefore = false;
  qz::qzLog::CustomHandler mBefore;
};

} // namespace qztest
