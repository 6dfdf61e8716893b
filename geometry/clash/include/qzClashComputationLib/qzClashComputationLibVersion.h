#pragma once

#include <qzClashComputationLib/qzClashComputationLibExport.h>

#include <cstdint>

namespace qzClashComputationLib {

/// The version of the clash library: 1.0.0.30 of June 2026. The texts live
/// as long as the program; the flags are ignored. Any thread may call.
struct QZCLASHCOMPUTATIONLIB_EXPORT Version {
  static const char* GetDescStringMajorMinor(bool = false);
  static const char* GetDescStringMajorMinorRelease(bool = false);
  static const char* GetDescStringMajorMinorReleaseRevision(bool = false);
  static const char* GetDescStringMajorMinorReleaseRevisionDate();
  static std::uint32_t GetMajor();
  static std::uint32_t GetMinor();
  static std::uint32_t GetRelease();
  static std::uint32_t GetRevision();
  static std::uint16_t GetYear();
  static std::uint8_t GetMonth();
};

} // namespace qzClashComputationLib
