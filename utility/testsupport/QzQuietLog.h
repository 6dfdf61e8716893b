#pragma once

// Turns log levels off for the lifetime of the object and puts back what
// each was before, so that a fuzz harness replayed inside a test program
// leaves the program's logging as it found it. Creates the process logger
// when there is none. One thread: the levels are process-wide.

#include <qzSystem/qzLog.h>

#include <initializer_list>

namespace qztest {

class QuietLog {
public:
  QuietLog() : QuietLog({qz::DEBUG, qz::INFO, qz::WARNING, qz::CRITICAL}) {}
  explicit QuietLog(std::initializer_list<qz::qzLogType> levels) {
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    qz::qzLog& log = qz::qzLog::edit();
    for (qz::qzLogType level : levels) {
      if (mTouched[level]) continue;
      mTouched[level] = true;
      mEnabled[level] = log.isLogTypeEnabled(level);
      log.setLogTypeEnabled(level, false);
    }
  }
  ~QuietLog() {
    qz::qzLog& log = qz::qzLog::edit();
    for (int level = qz::DEBUG; level <= qz::CRITICAL; ++level)
      if (mTouched[level]) log.setLogTypeEnabled(static_cast<qz::qzLogType>(level), mEnabled[level]);
  }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

private:
  bool mTouched[qz::CRITICAL + 1] = {};
  bool mEnabled[qz::CRITICAL + 1] = {};
};

} // namespace qztest
