#pragma once

#include <qzRendering/qzBatchData.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

class FrameBufferObject;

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

} // namespace qz
