/*
 * Sends critical messages to the process logger; the creation check logs through the same path
 * whenever IsQzSystemThreadSafe() is false, then returns.
 */
#include "qzSystemCritical.h"

#include <qzSystem/qzInitState.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

namespace qz::impl {

void LogSystemCritical(const std::string& message) {
  qzLogObject(CRITICAL, nullptr, qzLog::editPtr(), "qzSystem") << message;
}

void CheckCreatedAfterFullInit(const char* message) {
  if (!IsQzSystemThreadSafe()) LogSystemCritical(message);
}

} // namespace qz::impl
