#pragma once

#include <qzSystem/qzSystemExport.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>

namespace qz {

/// One graphics adapter as the system lists it: its description and memory
/// sizes in bytes. A plain value; the library's list of them is gathered at
/// initialisation and read through qzSystemUtils::GetDirectXDevices.
class QZSYSTEM_EXPORT qzSystemUtils::DirectXDeviceInfo {
public:
  DirectXDeviceInfo();

  /// "description" (the description, followed by the non-zero sizes in
  /// parentheses, e.g. "X (8GB of Dedicated Video RAM, 16GB of Shared System
  /// RAM)"), and the three sizes as integers "dedicatedmemory",
  /// "dedicatedsystemmemory" and "sharedsystemmemory".
  qzVariant::qzVariantMapImpl toVariantMap() const;

  std::string mDescription;
  std::uint64_t mDedicatedVideoMemory;
  std::uint64_t mDedicatedSystemMemory;
  std::uint64_t mSharedSystemMemory;
};

} // namespace qz
