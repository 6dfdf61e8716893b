#pragma once

#include <qzSystem/qzCPUInfo.h>
#include <qzSystem/qzDirectXDeviceInfo.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qz::impl {

/// The facts the system utilities gather once, from the library's light
/// initialisation to its termination.
struct qzSystemInfoRecord {
  std::vector<qzSystemUtils::DirectXDeviceInfo> mAdapters;
  qzSystemUtils::CPUInfo mCPUInfo;
  std::string mOSInfo = "Unknown OS";
  qzVariant::qzVariantMapImpl mWmicFull;
  qzVariant::qzVariantMapImpl mWmicAnonymous;
  /// Guards the first gathering of the two maps above, which may be asked
  /// for from any thread.
  std::once_flag mWmicGathered;
  qzVariant::qzVariantMapImpl mThirdPartyVersions;
  std::int64_t mRamBytes = -1;
  std::int32_t mLogicalProcessors = -1;
};

/// The live record, or one that gathered nothing when the library is not
/// initialised.
qzSystemInfoRecord& editSystemInfoRecord();

} // namespace qz::impl
