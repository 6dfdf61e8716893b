#pragma once

#include <qzRendering/qzBatchData.h>
#include <qzRendering/qzRenderingExport.h>

#include <Wm4/Vector2.h>

#include <cstdint>

namespace qz {

class FrameBufferObject;
class qzParticlesData;

/// The light accumulation target of a geometry pass (not owned) and whether
/// the pass is the first over the geometry.
class QZRENDERING_EXPORT qzLightPassBatchData : public qzBatchData {
public:
  static constexpr std::int32_t kBatchType = 0;
  qzLightPassBatchData(bool firstGeometryPass, FrameBufferObject* accumLightBuffer)
      : qzBatchData(kBatchType), mAccumLightBuffer(accumLightBuffer), mFirstGeometryPass(firstGeometryPass) {}
  ~qzLightPassBatchData() override;
  FrameBufferObject* getAccumLightBuffer() const { return mAccumLightBuffer; }
  bool isFirstGeometryPass() const { return mFirstGeometryPass; }

private:
  FrameBufferObject* mAccumLightBuffer;
  bool mFirstGeometryPass;
};

/// The particles a particle pass draws (not owned).
class QZRENDERING_EXPORT qzParticlePassBatchData : public qzBatchData {
public:
  static constexpr std::int32_t kBatchType = 2;
  explicit qzParticlePassBatchData(qzParticlesData* particles) : qzBatchData(kBatchType), mParticles(particles) {}
  ~qzParticlePassBatchData() override;
  qzParticlesData* getParticleData() const { return mParticles; }

private:
  qzParticlesData* mParticles;
};

/// What a picking pass writes per item: consecutive geometry ids from the
/// first one given, and the viewport that maps fragments to pick pixels.
class QZRENDERING_EXPORT qzPickingPassBatchData : public qzBatchData {
public:
  static constexpr std::int32_t kBatchType = 4;
  qzPickingPassBatchData(int firstGeometryId, float inverseWidth, float inverseHeight, float originX, float originY)
      : qzBatchData(kBatchType), mNextGeometryId(firstGeometryId), mInvSize(inverseWidth, inverseHeight),
        mViewportOrigin(originX, originY) {}
  ~qzPickingPassBatchData() override;
  const Wm4::Vector2<float>& getInvSize() const { return mInvSize; }
  const Wm4::Vector2<float>& getViewportOrigin() const { return mViewportOrigin; }
  /// The next id, then counts on (the first call gives the first id).
  int incrementGeometryId() { return mNextGeometryId++; }

private:
  int mNextGeometryId;
  Wm4::Vector2<float> mInvSize;
  Wm4::Vector2<float> mViewportOrigin;
};

/// The instance range of one instanced draw call: how many instances and
/// the index of the first among all instances of the batch. Other libraries
/// derive their own records from it with batch types of their own.
class QZRENDERING_EXPORT qzInstanciedBatchData : public qzBatchData {
public:
  ~qzInstanciedBatchData() override;
  std::uint32_t getInstanceNumber() const { return mInstanceNumber; }
  void setInstanceNumber(std::uint32_t number) { mInstanceNumber = number; }
  std::uint32_t getInstanceBatchIndex() const { return mInstanceBatchIndex; }
  void setInstanceBatchIndex(std::uint32_t index) { mInstanceBatchIndex = index; }

protected:
  explicit qzInstanciedBatchData(std::int32_t batchType) : qzBatchData(batchType) {}

private:
  std::uint32_t mInstanceNumber = 0;
  std::uint32_t mInstanceBatchIndex = 0;
};

} // namespace qz
