#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>

namespace qz {

/// The object-stream version: major in the high 16 bits and minor in the low
/// 16 bits of one unsigned value, so that comparing the values orders by
/// major, then minor. 0 (0.0) means invalid. Every class consults it in Load,
/// Save and GetDiskUsed. A plain value.
class QZSCENEGRAPH_EXPORT qzStreamVersion {
public:
  /// Header lengths, terminating zero byte included: "QEB 6.32" from major 6,
  /// 28 bytes below (those files are read, never written).
  static constexpr int LENGTH_V6 = 9;
  static constexpr int LENGTH_V4 = 28;

  constexpr qzStreamVersion() = default;
  /// Each half cut to 16 bits.
  constexpr qzStreamVersion(int major, int minor)
      : mValue((std::uint32_t(major) & 0xFFFFu) << 16 | (std::uint32_t(minor) & 0xFFFFu)) {}
  /// Parses a header text of the given length: an optional "QEB " prefix,
  /// then "<major>.<minor>" read as base-10 numbers (leading blanks and a sign
  /// accepted, reading stops at the first other character), each within 0 to
  /// 65535. A failure logs a DEBUG "qzstream" line and leaves 0.0.
  qzStreamVersion(const char* text, int length);

  /// The version the system writes, and the highest it reads (6.32).
  static qzStreamVersion Output();

  int GetMajor() const { return int(mValue >> 16); }
  int GetMinor() const { return int(mValue & 0xFFFFu); }
  bool IsValid() const { return mValue != 0; }

  /// A value outside 0 to 65535 stores 0 in that half.
  void SetMajor(int major);
  void SetMinor(int minor);
  /// Either half outside 0 to 65535 makes the whole version 0.0.
  void SetVersion(int major, int minor);

  bool operator==(const qzStreamVersion& o) const { return mValue == o.mValue; }
  bool operator!=(const qzStreamVersion& o) const { return mValue != o.mValue; }
  bool operator<(const qzStreamVersion& o) const { return mValue < o.mValue; }
  bool operator<=(const qzStreamVersion& o) const { return mValue <= o.mValue; }
  bool operator>(const qzStreamVersion& o) const { return mValue > o.mValue; }
  bool operator>=(const qzStreamVersion& o) const { return mValue >= o.mValue; }

private:
  std::uint32_t mValue = 0;
};

/// The version of stored image data: major and minor compared through
/// major x 100 + minor. Constructed without arguments it is -1.-1, not valid.
class QZSCENEGRAPH_EXPORT qzImageVersion {
public:
  constexpr qzImageVersion(int major = -1, int minor = -1) : mMajor(major), mMinor(minor) {}

  int getMajor() const { return mMajor; }
  int getMinor() const { return mMinor; }
  /// Major above 0 and minor within 0 to 99.
  bool isValid() const { return mMajor > 0 && mMinor >= 0 && mMinor <= 99; }

  bool operator==(const qzImageVersion& o) const { return getCombinedVersion() == o.getCombinedVersion(); }
  bool operator!=(const qzImageVersion& o) const { return getCombinedVersion() != o.getCombinedVersion(); }
  bool operator<(const qzImageVersion& o) const { return getCombinedVersion() < o.getCombinedVersion(); }
  bool operator<=(const qzImageVersion& o) const { return getCombinedVersion() <= o.getCombinedVersion(); }
  bool operator>(const qzImageVersion& o) const { return getCombinedVersion() > o.getCombinedVersion(); }
  bool operator>=(const qzImageVersion& o) const { return getCombinedVersion() >= o.getCombinedVersion(); }

protected:
  // 64-bit so that extreme values cannot overflow the comparison.
  std::int64_t getCombinedVersion() const { return std::int64_t(mMajor) * 100 + mMinor; }

private:
  std::int32_t mMajor;
  std::int32_t mMinor;
};

} // namespace qz
