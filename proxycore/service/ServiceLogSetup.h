#pragma once

// What a service's settings say of its log, with the defaults that apply
// when a key is missing.

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>

namespace kv::impl {

struct ServiceLogSetup {
  static constexpr std::int32_t kDefaultBackups = 20;
  static constexpr std::int32_t kMinBackups = 2;
  static constexpr std::int64_t kMaxFileBytes = 268435456;

  std::string mFile;
  std::int32_t mBackups = kDefaultBackups;
  bool mDiagnostics = false;
  std::string mDebugBlacklist;

  /// From the top level of `settings`; the log file defaults to
  /// `logFolder` + "/" + `serviceName` + ".txt".
  static ServiceLogSetup FromSettings(const qz::qzVariant::qzVariantMapImpl& settings, const std::string& logFolder,
                                      const std::string& serviceName);
};

} // namespace kv::impl
