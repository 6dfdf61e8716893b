#pragma once

#include <qzSceneGraph/qzObject.h>

#include <Wm4/Box3.h>
#include <Wm4/Sphere3.h>

namespace qz {

/// The object-style bounds of streams older than 6.6: a spatial's record
/// refers to one by key. Only what the bounds and spatials use is here: the
/// volume kind and the values; their stream records are those of qzObject.
class QZSCENEGRAPH_EXPORT qzLegacyBoundingVolume : public qzObjectWithoutControllers<qzObject> {
public:
  static const qzRtti TYPE;
  const qzRtti& GetType() const override;
  /// 0 for a sphere, 1 for a box.
  virtual int GetBVType() const = 0;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzLegacyBoundingVolume() = default;
};

class QZSCENEGRAPH_EXPORT qzLegacySphereBV : public qzLegacyBoundingVolume {
public:
  static const qzRtti TYPE;
  qzLegacySphereBV() = default;
  qzLegacySphereBV(const Wm4::Vector3<float>& center, float radius) : mSphere(center, radius) {}
  const qzRtti& GetType() const override;
  int GetBVType() const override { return 0; }

  float GetRadius() const { return mSphere.Radius; }
  void SetRadius(float radius) { mSphere.Radius = radius; }
  const Wm4::Vector3<float>& GetCenter() const { return mSphere.Center; }
  void SetCenter(const Wm4::Vector3<float>& center) { mSphere.Center = center; }
  const Wm4::Sphere3<float>& GetSphere() const { return mSphere; }
  Wm4::Sphere3<float>& Sphere() { return mSphere; }

private:
  Wm4::Sphere3<float> mSphere;
};

class QZSCENEGRAPH_EXPORT qzLegacyBoxBV : public qzLegacyBoundingVolume {
public:
  static const qzRtti TYPE;
  qzLegacyBoxBV() = default;
  explicit qzLegacyBoxBV(const Wm4::Box3<float>& box) : mBox(box) {}
  const qzRtti& GetType() const override;
  int GetBVType() const override { return 1; }

  const Wm4::Vector3<float>& GetCenter() const { return mBox.Center; }
  void SetCenter(const Wm4::Vector3<float>& center) { mBox.Center = center; }
  const Wm4::Box3<float>& GetBox() const { return mBox; }
  Wm4::Box3<float>& Box() { return mBox; }

private:
  Wm4::Box3<float> mBox;
};

} // namespace qz
