/*
 * The constructor registers a static function together with the object's address, and the logger
 * hands that address back with each line so the function can find its object. Lines are stored and
 * read under one mutex, since logging may come from other threads.
 */
#pragma once

// Collects what the process logger writes, through its custom handler, for
// the lifetime of the object.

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
  LogCapture() { qz::qzLog::edit().installCustomHandler(&LogCapture::Handle, this); }
  // Installs null rather than an earlier handler, so captures should not overlap.
  ~LogCapture() { qz::qzLog::edit().installCustomHandler(nullptr, nullptr); }
  // The logger holds this object's address, which a copy would not share.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Returns a copy, so the caller can examine it without the lock while logging goes on.
  std::vector<CapturedLine> lines() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
  }
  int count(const std::string& message) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(
        std::count_if(mLines.begin(), mLines.end(),
                      [&](const CapturedLine& line) { return line.message == message; }));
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
};

} // namespace qztest
