#pragma once

#include <qzSystem/qzLog.h>

#include <string>

namespace qz::impl {

// Where qzLog::WriteToSystemLog delivers: syslog(3) unless replaced. Tests
// replace it to see what would be sent, as no system log runs on build
// machines. Null restores syslog(3).
using tSystemLogSender = void (*)(qzLogType type, const std::string& source,
                                  const std::string& message);
void SetSystemLogSender(tSystemLogSender sender);

} // namespace qz::impl
