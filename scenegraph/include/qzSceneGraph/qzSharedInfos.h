#pragma once

#include <cstdint>

namespace qz {

class qzDynamicLoadingResourceHandler;

/// What an engine's request client keeps per dynamic resource: the
/// resource's handler (owned by the client, which destroys it when it drops
/// the resource) and a flag word. Guarded by the client's mutex.
struct qzSharedInfos {
  static constexpr std::uint32_t sCPUResident = 0x1;
  static constexpr std::uint32_t sGPUResident = 0x2;
  static constexpr std::uint32_t sDeletable = 0x4;
  static constexpr int sTypeShift = 3;
  static constexpr std::uint32_t sTypeMask = 0x3Fu << sTypeShift;

  qzDynamicLoadingResourceHandler* mHandler = nullptr;
  /// Bit 0 resident in main memory (and counted), bit 1 resident on the
  /// graphics card, bit 2 deletable, bits 3-8 the resource type.
  std::uint32_t mFlags = sDeletable;
};

/// One resource a scheduling pass asks for: its shared infos and its id.
struct qzRequestInfo {
  qzSharedInfos* mInfos = nullptr;
  std::uint64_t mResourceID = 0;
};

} // namespace qz
