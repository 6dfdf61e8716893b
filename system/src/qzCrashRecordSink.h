#pragma once

#include <cstddef>
#include <string>

namespace qz::impl {

// Writes a CRITICAL record to the logger's outputs from a signal handler, where
// the logger itself cannot be used (it locks and allocates, and the crash may
// have happened inside it). The logger publishes here where its lines go; the
// record then reaches the log file (one append, under the log file's
// cross-process lock when it can be had within a second), the console when the
// logger echoes, and the system log. A custom handler does not get it.
class qzCrashRecordSink {
public:
  // Called by the logger on the thread that changes its outputs.
  static void Publish(const std::string& filePath, const std::string& lockFilePath, bool echo,
                      bool criticalEnabled);
  static void Withdraw();
  // Keeps the local-time offset for the records' time stamps current; cheap
  // when called often.
  static void RefreshTimeZone();

  // Async-signal-safe.
  static void WriteCritical(const char* message, std::size_t length);
};

} // namespace qz::impl
