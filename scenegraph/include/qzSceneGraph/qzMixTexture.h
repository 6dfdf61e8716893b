#pragma once

#include <qzSceneGraph/qzTexture.h>

#include <Wm4/ColorRGB.h>

namespace qz {

/// Two maps or colours blended by a mix map or amount (compound type 1).
///
/// Record after the texture's: the mix amount (float), colours 1 and 2
/// (three floats each), the keys of map 1, map 2 and the mix map. Link binds
/// each map to the stream's image of the map's name (none when the
/// catalogue lacks it).
class QZSCENEGRAPH_EXPORT qzMixTexture : public qzTexture {
public:
  static const qzRtti TYPE;

  qzMixTexture();
  /// Releases the three maps (a chain of blends in a loop, not nested).
  ~qzMixTexture() override;

  const qzRtti& GetType() const override;
  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  /// Itself as a texture (false when it was registered already), then each
  /// present map that is not, with the maps of maps, at any depth.
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The texture part, amount and colours; maps are not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// The texture part, amount and colours; maps are not copied.
  bool Clone(qzRttiInterface*& target) const override;

  bool getResources(std::vector<qzDynamicLoadingResource*>& resources) const override;
  /// Every present map is on the GPU (true without maps).
  bool isGPUResident() const override;

  float& getMixAmount() { return mMixAmount; }
  const float& getMixAmount() const { return mMixAmount; }
  qzPointer<qzTexture>& getMap1() { return mMap1; }
  const qzPointer<qzTexture>& getMap1() const { return mMap1; }
  qzPointer<qzTexture>& getMap2() { return mMap2; }
  const qzPointer<qzTexture>& getMap2() const { return mMap2; }
  qzPointer<qzTexture>& getMixMap() { return mMixMap; }
  const qzPointer<qzTexture>& getMixMap() const { return mMixMap; }
  Wm4::ColorRGB& getColor1() { return mColor1; }
  const Wm4::ColorRGB& getColor1() const { return mColor1; }
  Wm4::ColorRGB& getColor2() { return mColor2; }
  const Wm4::ColorRGB& getColor2() const { return mColor2; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  float mMixAmount = 0.0f;
  qzPointer<qzTexture> mMap1;
  qzPointer<qzTexture> mMap2;
  qzPointer<qzTexture> mMixMap;
  Wm4::ColorRGB mColor1;
  Wm4::ColorRGB mColor2;
};

} // namespace qz
