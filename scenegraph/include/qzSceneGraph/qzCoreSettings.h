#pragma once

#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzStreamVersion.h>

#include <Wm4/Vector2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

enum ParticleQuality : std::int32_t {
  PQ_LOW = 0,
  PQ_MEDIUM = 1,
  PQ_HIGH = 2,
};

struct LightItem {
  std::string name;
  float first = 0.0f;
  float second = 0.0f;
  float third = 0.0f;
  bool flag = false;
};

struct RTTItem {
  std::string firstText;
  std::string secondText;
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::uint32_t third = 0;
};

/// The render options of a scene, travelling inside scene files: anti-
/// aliasing and shadow modes, viewports, particles, multiresolution, the
/// bounding-volume tree shape, the number of cores, and the light, glowing
/// and render-to-texture lists. A plain data holder without name or
/// controllers. The core number is not saved; the shadow modes only from
/// stream version 5.20.
///
/// Clone copies the object part only (a null target gets a new default
/// object) and Equals compares the type and the object part only: the
/// settings fields travel through the copy assignment, which leaves the four
/// switches (bilinear filtering, anti-aliasing activated, aircraft-visit
/// reflection, use shadow) and both viewports as they were. Used by one
/// thread at a time, like every scene object.
class QZSCENEGRAPH_EXPORT qzCoreSettings : public qzObjectWithoutControllers<qzObject> {
public:
  using tViewport = Wm4::Vector2<std::uint32_t>;

  static const qzRtti TYPE;

  qzCoreSettings();
  qzCoreSettings(const qzCoreSettings&) = delete;
  qzCoreSettings& operator=(const qzCoreSettings& other);
  ~qzCoreSettings() override;

  const qzRtti& GetType() const override;
  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

  const std::vector<LightItem>& getLightItems() const { return mLightItems; }
  void setLightItems(const std::vector<LightItem>& items) { mLightItems = items; }
  void addLightItem(const LightItem& item) { mLightItems.push_back(item); }
  const std::vector<std::string>& getGlowingItems() const { return mGlowingItems; }
  void setGlowingItems(const std::vector<std::string>& items) { mGlowingItems = items; }
  void addGlowingItem(const std::string& item) { mGlowingItems.push_back(item); }
  const std::vector<RTTItem>& getRTTItems() const { return mRTTItems; }
  void setRTTItems(const std::vector<RTTItem>& items) { mRTTItems = items; }
  void addRTTItem(const RTTItem& item) { mRTTItems.push_back(item); }

  std::int32_t getMaxParticleNumber() const { return mMaxParticleNumber; }
  void setParticleNumber(std::int32_t number) { mMaxParticleNumber = number; }
  ParticleQuality getPQuality() const { return mPQuality; }
  void setPQuality(ParticleQuality quality) { mPQuality = quality; }
  float getParticleSoftness() const { return mParticleSoftness; }
  void setParticleSoftness(float softness) { mParticleSoftness = softness; }
  std::int32_t getMultiresolutionFactor() const { return mMultiresolutionFactor; }
  void setMultiresolutionFactor(std::int32_t factor) { mMultiresolutionFactor = factor; }
  float getMultiresolutionThreshold() const { return mMultiresolutionThreshold; }
  void setMultiresolutionThreshold(float threshold) { mMultiresolutionThreshold = threshold; }
  std::int32_t getZBufferNSampling() const { return mZBufferNSampling; }
  void setZBufferNSampling(std::int32_t sampling) { mZBufferNSampling = sampling; }
  bool getApproximateZBuffer() const { return mApproximateZBuffer; }
  void setApproximateZBuffer(bool value) { mApproximateZBuffer = value; }
  bool getBilinearFiltering() const { return mBilinearFiltering; }
  void setBilinearFiltering(bool value) { mBilinearFiltering = value; }
  bool getAAActivated() const { return mAAActivated; }
  void setAAActivated(bool value) { mAAActivated = value; }
  bool getAircraftVisitReflection() const { return mAircraftVisitReflection; }
  void setAircraftVisitReflection(bool value) { mAircraftVisitReflection = value; }
  bool getUseShadow() const { return mUseShadow; }
  void setUseShadow(bool value) { mUseShadow = value; }
  std::uint32_t getHDAAMode() const { return mHDAAMode; }
  void setHDAAMode(std::uint32_t mode) { mHDAAMode = mode; }
  std::uint32_t getLDAAMode() const { return mLDAAMode; }
  void setLDAAMode(std::uint32_t mode) { mLDAAMode = mode; }
  std::uint32_t getHDShadowMode() const { return mHDShadowMode; }
  void setHDShadowMode(std::uint32_t mode) { mHDShadowMode = mode; }
  std::uint32_t getLDShadowMode() const { return mLDShadowMode; }
  void setLDShadowMode(std::uint32_t mode) { mLDShadowMode = mode; }
  std::uint32_t getTrianglesPerLeaf() const { return mTrianglesPerLeaf; }
  void setTrianglesPerLeaf(std::uint32_t count) { mTrianglesPerLeaf = count; }
  std::uint32_t getShapeThresHold() const { return mShapeThresHold; }
  void setShapeThresHold(std::uint32_t threshold) { mShapeThresHold = threshold; }
  std::uint32_t getCoreNumber() const { return mCoreNumber; }
  void setCoreNumber(std::uint32_t number) { mCoreNumber = number; }
  tViewport getHDViewport() const { return mHDViewport; }
  void setHDViewport(const tViewport& viewport) { mHDViewport = viewport; }
  tViewport getSDViewport() const { return mSDViewport; }
  void setSDViewport(const tViewport& viewport) { mSDViewport = viewport; }

private:
  /// The fields after the render-to-texture list, in record order: transfer
  /// reads or writes each (Self is const for a save).
  template <class Self, class Transfer>
  static void transferTail(Self& self, const qzStreamVersion& version, Transfer&& transfer);

  std::vector<LightItem> mLightItems;
  std::vector<std::string> mGlowingItems;
  std::int32_t mMaxParticleNumber = 100;
  ParticleQuality mPQuality = PQ_LOW;
  float mParticleSoftness = 0.001f;
  std::int32_t mMultiresolutionFactor = 1;
  float mMultiresolutionThreshold = 1.0f;
  std::int32_t mZBufferNSampling = 0;
  bool mApproximateZBuffer = false;
  std::vector<RTTItem> mRTTItems;
  bool mBilinearFiltering = true;
  bool mAAActivated = false;
  bool mAircraftVisitReflection = false;
  bool mUseShadow = true;
  std::uint32_t mHDAAMode = 0;
  std::uint32_t mLDAAMode = 0;
  std::uint32_t mHDShadowMode = 0;
  std::uint32_t mLDShadowMode = 0;
  std::uint32_t mTrianglesPerLeaf = 5;
  std::uint32_t mShapeThresHold = 30;
  std::uint32_t mCoreNumber = 2;
  tViewport mHDViewport{800u, 600u};
  tViewport mSDViewport{320u, 240u};
};

} // namespace qz
