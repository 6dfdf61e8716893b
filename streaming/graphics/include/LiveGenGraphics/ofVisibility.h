#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSystem/qzStamp.h>

#include <cstdint>
#include <vector>

namespace ofLoader {

enum VisibilityTestFlagValue : std::uint8_t { Opaque = 1, Ghost = 2 };

/// Which occlusion tests found a visibler (or were run): one byte of
/// VisibilityTestFlagValue bits.
class VisibilityTestFlags {
public:
  VisibilityTestFlags() = default;
  static VisibilityTestFlags FromBooleans(bool opaque, bool ghost) {
    VisibilityTestFlags flags;
    flags.mBits = std::uint8_t((opaque ? Opaque : 0) | (ghost ? Ghost : 0));
    return flags;
  }
  /// True when the flags share a bit with the value.
  bool operator&(VisibilityTestFlagValue value) const { return (mBits & value) != 0; }
  VisibilityTestFlags& operator|=(VisibilityTestFlagValue value) {
    mBits = std::uint8_t(mBits | value);
    return *this;
  }
  bool operator==(const VisibilityTestFlags& other) const { return mBits == other.mBits; }
  bool operator!=(const VisibilityTestFlags& other) const { return mBits != other.mBits; }
  bool isOpaqueOnly() const { return mBits == Opaque; }
  bool isGhostOnly() const { return mBits == Ghost; }
  bool isOpaqueAndGhost() const { return mBits == (Opaque | Ghost); }
  std::uint8_t getBits() const { return mBits; }

private:
  std::uint8_t mBits = 0;
};

/// One visible visibler, eight bytes with the last three always zero, so
/// that sequences of them compare byte for byte.
struct VisibilityInfo {
  std::uint32_t mVisiblerId = 0;
  VisibilityTestFlags mFlags;
  std::uint8_t mReserved[3] = {0, 0, 0};

  /// Ordered and equal by visibler id only.
  bool operator==(const VisibilityInfo& other) const { return mVisiblerId == other.mVisiblerId; }
  bool operator<(const VisibilityInfo& other) const { return mVisiblerId < other.mVisiblerId; }
};
static_assert(sizeof(VisibilityInfo) == 8, "visibility infos travel as 8-byte records");

/// Which visiblers a camera sees and by which test: the display computes it,
/// the request client copies it on the GUI thread and its scheduler takes it
/// over. A plain value, no lock: one thread at a time.
class LIVEGENGRAPHICS_EXPORT Visibility {
public:
  Visibility();
  ~Visibility();
  Visibility(const Visibility& other);
  /// Pixel size, infos, camera, stamp and test flags.
  Visibility& operator=(const Visibility& other);

  /// Same infos byte for byte, pixel size, test flags and a strictly equal
  /// camera frame and frustum; the stamp is not compared.
  bool operator==(const Visibility& other) const;
  bool operator!=(const Visibility& other) const { return !(*this == other); }

  /// Pixel size 18 by 18, a default camera, no infos (capacity kept), stamp
  /// 0, no test flags.
  void clear();
  /// Takes the other's pixel size and camera, and swaps infos, stamp and
  /// test flags with it: the other gets this one's former infos.
  void stoleContent(Visibility& other);

  std::vector<VisibilityInfo> mInfos;
  qz::qzCamera mCamera;
  std::uint32_t mPixelHeight = 18;
  std::uint32_t mPixelWidth = 18;
  qz::Stamp mStamp = qz::Stamp::Invalid();
  VisibilityTestFlags mTestFlags;
};

} // namespace ofLoader
