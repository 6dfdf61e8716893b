#pragma once

#include <qzSceneGraph/qzTexture.h>

#include <Wm4/ColorRGB.h>

namespace qz {

/// Two maps or colours blended by a falloff (compound type 2).
///
/// Record after the texture's: falloff amounts 1 and 2 (floats), colours 1
/// and 2 (three floats each), the keys of map 1 and map 2, and from 5.24 the
/// falloff mode (int32). Link binds each map to the stream's image of the
/// map's name (none when the catalogue lacks it).
class QZSCENEGRAPH_EXPORT qzFalloffTexture : public qzTexture {
public:
  enum FalloffMode : std::int32_t { FM_PERPENDICULAR_PARALLEL = 0, FM_FRESNEL = 1 };

  static const qzRtti TYPE;

  qzFalloffTexture();
  /// Releases the two maps (a chain of blends in a loop, not nested).
  ~qzFalloffTexture() override;

  const qzRtti& GetType() const override;
  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  /// Itself as a texture (false when it was registered already), then each
  /// present map that is not, with the maps of maps, at any depth.
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The texture part, amounts, colours and mode; maps are not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// The texture part, amounts, colours and mode; maps are not copied.
  bool Clone(qzRttiInterface*& target) const override;

  bool getResources(std::vector<qzDynamicLoadingResource*>& resources) const override;
  /// Every present map is on the GPU (true without maps).
  bool isGPUResident() const override;

  float& getFalloffAmount1() { return mFalloffAmount1; }
  const float& getFalloffAmount1() const { return mFalloffAmount1; }
  float& getFalloffAmount2() { return mFalloffAmount2; }
  const float& getFalloffAmount2() const { return mFalloffAmount2; }
  qzPointer<qzTexture>& getMap1() { return mMap1; }
  const qzPointer<qzTexture>& getMap1() const { return mMap1; }
  qzPointer<qzTexture>& getMap2() { return mMap2; }
  const qzPointer<qzTexture>& getMap2() const { return mMap2; }
  Wm4::ColorRGB& getColor1() { return mColor1; }
  const Wm4::ColorRGB& getColor1() const { return mColor1; }
  Wm4::ColorRGB& getColor2() { return mColor2; }
  const Wm4::ColorRGB& getColor2() const { return mColor2; }
  FalloffMode& getFalloffMode() { return mFalloffMode; }
  const FalloffMode& getFalloffMode() const { return mFalloffMode; }
  void setFalloffMode(FalloffMode mode) { mFalloffMode = mode; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  float mFalloffAmount1 = 0.0f;
  float mFalloffAmount2 = 0.0f;
  qzPointer<qzTexture> mMap1;
  qzPointer<qzTexture> mMap2;
  Wm4::ColorRGB mColor1;
  Wm4::ColorRGB mColor2;
  FalloffMode mFalloffMode = FM_PERPENDICULAR_PARALLEL;
};

} // namespace qz
