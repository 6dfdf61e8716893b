#pragma once

#include <qzSceneGraph/qzKeyArrayController.h>
#include <qzSceneGraph/qzTSharedArray.h>

namespace qz {

/// Intensity keys applied to the light of the controlled light node.
/// Stream name "qz.qzLightKeyFrameController" (without the "qzCore."
/// prefix, as stored streams hold it). Record after qzController's part:
/// links to the intensity times and data: 16 bytes.
class QZSCENEGRAPH_EXPORT qzLightKeyFrameController : public qzKeyArrayController<qzLightKeyFrameController> {
public:
  static const qzRtti TYPE;

  qzLightKeyFrameController();
  ~qzLightKeyFrameController() override;
  const qzRtti& GetType() const override;

  bool Update(double applicationTime) override;

  qzPointer<qzFloatArray> mIntensityTimes;
  qzPointer<qzFloatArray> mIntensityData;
  int mIntensityLastIndex = 0;

  void keyArraySlots(std::vector<qzKeyArraySlot>& slots, const qzStreamVersion& version);

protected:
  float getIntensityData(float t, int i0, int i1) const;
};

} // namespace qz
