#pragma once

#include <qzSceneGraph/qzKeyArrayController.h>
#include <qzSceneGraph/qzTSharedArray.h>

#include <Wm4/Vector2.h>

namespace qz {

/// UV-offset keys applied to the textures of the controlled texture state:
/// the diffuse channel moves the diffuse maps, the opacity channel the
/// opacity maps, the three mix channels the first, second and mix maps of
/// the diffuse mix textures. The renderer hands the offsets to its shaders.
///
/// Record after qzController's part: links to the diffuse times and data,
/// from stream version 4.11 the opacity times and data, then the mix first,
/// mix second and mix cache times and data: 64 bytes, 80 from 4.11.
class QZSCENEGRAPH_EXPORT qzTextureKeyFrameController : public qzKeyArrayController<qzTextureKeyFrameController> {
public:
  static const qzRtti TYPE;

  qzTextureKeyFrameController();
  ~qzTextureKeyFrameController() override;
  const qzRtti& GetType() const override;

  bool Update(double applicationTime) override;

  qzPointer<qzFloatArray> mDiffuseUVTimes;
  qzPointer<qzVector2fArray> mDiffuseUVData;
  qzPointer<qzFloatArray> mOpacityUVTimes;
  qzPointer<qzVector2fArray> mOpacityUVData;
  qzPointer<qzFloatArray> mMixFirstUVTimes;
  qzPointer<qzVector2fArray> mMixFirstUVData;
  qzPointer<qzFloatArray> mMixSecondUVTimes;
  qzPointer<qzVector2fArray> mMixSecondUVData;
  qzPointer<qzFloatArray> mMixCacheUVTimes;
  qzPointer<qzVector2fArray> mMixCacheUVData;
  int mDiffuseUVLastIndex = 0;
  int mOpacityUVLastIndex = 0;
  int mMixFirstUVLastIndex = 0;
  int mMixSecondUVLastIndex = 0;
  int mMixCacheUVLastIndex = 0;

  void keyArraySlots(std::vector<qzKeyArraySlot>& slots, const qzStreamVersion& version);

  void GetKeyInfo(float time, int quantity, float* times, int& lastIndex, float& normalisedTime, int& i0,
                  int& i1) const {
    qzGetKeyInfo(time, quantity, times, lastIndex, normalisedTime, i0, i1);
  }
};

} // namespace qz
