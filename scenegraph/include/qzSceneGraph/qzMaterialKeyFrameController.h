#pragma once

#include <qzSceneGraph/qzKeyArrayController.h>
#include <qzSceneGraph/qzTSharedArray.h>

namespace qz {

/// Self-illumination keys (the emissive colour becomes white times the
/// key) and opacity keys (the alpha) applied to the controlled material
/// state. Stream name "qz.qzMaterialKeyFrameController". Record after
/// qzController's part: links to the self-illumination times and data and
/// the opacity times and data: 32 bytes.
class QZSCENEGRAPH_EXPORT qzMaterialKeyFrameController : public qzKeyArrayController<qzMaterialKeyFrameController> {
public:
  static const qzRtti TYPE;

  qzMaterialKeyFrameController();
  ~qzMaterialKeyFrameController() override;
  const qzRtti& GetType() const override;

  bool Update(double applicationTime) override;

  qzPointer<qzFloatArray> mSelfIllumTimes;
  qzPointer<qzFloatArray> mSelfIllumData;
  qzPointer<qzFloatArray> mOpacityTimes;
  qzPointer<qzFloatArray> mOpacityData;
  int mSelfIllumLastIndex = 0;
  int mOpacityLastIndex = 0;

  void keyArraySlots(std::vector<qzKeyArraySlot>& slots, const qzStreamVersion& version);

protected:
  float getSelfIllumCoef(float t, int i0, int i1) const;
  float getOpacityCoef(float t, int i0, int i1) const;
};

} // namespace qz
