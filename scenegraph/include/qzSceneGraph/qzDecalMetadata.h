#pragma once

#include <qzSceneGraph/qzMetadataInterface.h>

#include <Wm4/Matrix4.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

/// One decal as the renderers describe it. This library copies and compares
/// decals without giving the fields a meaning; == compares the eight floats
/// of mBox and mSize, mIndex and mName exactly (a NaN differs from all).
struct QZSCENEGRAPH_EXPORT Decal {
  float mBox[6] = {};
  float mProjection[6] = {};
  float mSize[2] = {};
  std::uint32_t mFlags[3] = {};
  std::int32_t mIndex = 0;
  std::string mName;
  Wm4::Matrix4<float> mMatrices[2];

  bool operator==(const Decal& other) const;
  bool operator!=(const Decal& other) const { return !(*this == other); }
};

/// Up to kMaxDecals decals of a spatial (metadata type id 8), kept in memory
/// only: the record never enters a stream (Register answers true without
/// registering it, Save and Load do nothing, GetDiskUsed is 0).
class QZSCENEGRAPH_EXPORT qzDecalMetadata : public qzMetadataInterface {
public:
  static const qzRtti TYPE;
  static constexpr int kMaxDecals = 10;

  qzDecalMetadata();
  ~qzDecalMetadata() override;
  const qzRtti& GetType() const override;

  /// Appends a copy below kMaxDecals decals; when full, replaces the decal
  /// at the ring position (which then moves on, modulo kMaxDecals) if
  /// replaceOldest, else ignores the decal.
  void addDecal(const Decal& decal, bool replaceOldest);
  /// Unchecked: 0 <= index < getDecalNumber().
  const Decal& getDecal(int index) const { return mDecals[std::size_t(index)]; }
  Decal& getDecal(int index) { return mDecals[std::size_t(index)]; }
  int getDecalNumber() const { return int(mDecals.size()); }
  /// The ring position stays as it was.
  void clearDecals() { mDecals.clear(); }
  int getReplacementIndex() const { return mNextReplacement; }

  void Load(qzBaseStream&, qzLink*) override {}
  void Link(qzBaseStream&, qzLink*) override {}
  bool Register(qzBaseStream&) const override { return true; }
  void Save(qzBaseStream&) const override {}
  int GetDiskUsed(const qzBaseStream&) const override { return 0; }
  bool Equals(const qzRttiInterface* other) const override;
  /// The decal list; not the ring position.
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  std::vector<Decal> mDecals;
  std::int32_t mNextReplacement = 0;
};

} // namespace qz
