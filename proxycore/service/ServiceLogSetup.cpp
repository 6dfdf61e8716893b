#include "ServiceLogSetup.h"

#include <qzSystem/qzLog.h>

#include <algorithm>

namespace kv::impl {

ServiceLogSetup ServiceLogSetup::FromSettings(const qz::qzVariant::qzVariantMapImpl& settings,
                                              const std::string& logFolder, const std::string& serviceName) {
  ServiceLogSetup setup;
  setup.mFile = settings.getValue("logfile", qz::qzVariant("")).toString();
  if (setup.mFile.empty()) setup.mFile = logFolder + "/" + serviceName + ".txt";
  if (settings.contains("logrotatecount")) {
    // The logger keeps at most kMaxBackups; larger counts are cut here so
    // that they fit the installer's argument.
    const std::int64_t count = settings.getValue("logrotatecount", qz::qzVariant(0)).toInteger();
    setup.mBackups = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, kMinBackups, qz::qzLog::kMaxBackups));
  }
  setup.mDiagnostics = settings.getValue("enablediag", qz::qzVariant(false)).toBool();
  setup.mDebugBlacklist = settings.getValue("debuglogtypeblacklist", qz::qzVariant("")).toString();
  return setup;
}

} // namespace kv::impl
