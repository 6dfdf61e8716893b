/*
 * Sets up the process log: file handler first, then the debug filters, and last a DEBUG message
 * with the process id, so that this message meets the finished configuration. Without a log object
 * nothing happens.
 */
#include <KalKernel/MTLogger.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>

namespace MTLogger {

namespace {
constexpr std::int32_t kNewFileAfterBackup = qz::qzLog::FILE_DELETE_EXISTING | qz::qzLog::FILE_BACKUP_EXISTING;
constexpr std::int32_t kBackups = 2;
} // namespace

void InstallFileHandler(const std::string& logFileUtf8, bool enableDebug, const std::string& debugBlacklist) {
  qz::qzLog* log = qz::qzLog::editPtr();
  if (!log) return;
  log->installFileHandlerExUtf8(logFileUtf8, kNewFileAfterBackup, -1, kBackups);
  if (enableDebug) log->setLogTypeEnabled(qz::DEBUG, true);
  // Runs even when `enableDebug` is false; it switches the listed subtypes off, not the DEBUG type
  // itself.
  log->setDebugSubTypeEnabled(debugBlacklist.c_str(), false);
  qz::qzLogObject(qz::DEBUG, nullptr, log) << "PID : " << qz::qzSystemUtils::GetCurrentProcessID();
}

} // namespace MTLogger
