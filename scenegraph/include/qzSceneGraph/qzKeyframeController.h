#pragma once

#include <qzSceneGraph/qzKeyArrayController.h>
#include <qzSceneGraph/qzTSharedArray.h>

#include <Wm4/Matrix3.h>
#include <Wm4/Quaternion.h>
#include <Wm4/Vector3.h>

namespace qz {

/// Translation, rotation (unit quaternions, w first) and scale keys applied
/// to the local transformation of the controlled spatial. Channels that
/// share their time array are looked up once; a channel without times or
/// data is skipped, and a channel whose data has fewer keys than its times
/// is skipped where the lookup lands past its data.
///
/// Record after qzController's part: links to the translation times and
/// data, rotation times and data, scale times and data: 48 bytes.
class QZSCENEGRAPH_EXPORT qzKeyframeController : public qzKeyArrayController<qzKeyframeController> {
public:
  static const qzRtti TYPE;

  qzKeyframeController();
  ~qzKeyframeController() override;
  const qzRtti& GetType() const override;

  bool Update(double applicationTime) override;

  qzPointer<qzFloatArray> mTranslationTimes;
  qzPointer<qzVector3fArray> mTranslationData;
  qzPointer<qzFloatArray> mRotationTimes;
  qzPointer<qzQuaternionfArray> mRotationData;
  qzPointer<qzFloatArray> mScaleTimes;
  qzPointer<qzVector3fArray> mScaleData;
  int mTranslationLastIndex = 0;
  int mRotationLastIndex = 0;
  int mScaleLastIndex = 0;

  void keyArraySlots(std::vector<qzKeyArraySlot>& slots, const qzStreamVersion& version);

  static void GetKeyInfo(float time, int quantity, float* times, int& lastIndex, float& normalisedTime, int& i0,
                         int& i1) {
    qzGetKeyInfo(time, quantity, times, lastIndex, normalisedTime, i0, i1);
  }

protected:
  Wm4::Vector3<float> GetTranslate(float t, int i0, int i1) const;
  /// Spherical interpolation without the shortest-path flip; keys closer
  /// than the zero tolerance give key i0.
  Wm4::Matrix3<float> GetRotate(float t, int i0, int i1) const;
  Wm4::Vector3<float> GetScale(float t, int i0, int i1) const;
};

} // namespace qz
