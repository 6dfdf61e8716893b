#pragma once

#include <qzSceneGraph/qzLegacyBoundingVolume.h>

#include <Wm4/Box3.h>

namespace qz {

/// Record after the object base: centre, the three axes (3 floats each),
/// the three extents: 60 bytes. Also read under the older name
/// "qzCore.qzBoxBV". Equal only when every component is exactly equal.
class QZSCENEGRAPH_EXPORT qzLegacyBoxBV : public qzLegacyBoundingVolume {
public:
  static const qzRtti TYPE;
  /// The unit cube about the origin: extents (1, 1, 1).
  qzLegacyBoxBV();
  explicit qzLegacyBoxBV(const Wm4::Box3<float>& box) : mBox(box) {}
  const qzRtti& GetType() const override;
  int GetBVType() const override { return 1; }

  void SetCenter(const Wm4::Vector3<float>& center) override { mBox.Center = center; }
  void SetRadius(float radius) override;
  Wm4::Vector3<float> GetCenter() const override { return mBox.Center; }
  float GetRadius() const override;
  /// Both forms: the oriented box of the Gaussian fit of the points.
  void ComputeFromData(const qzVertexBuffer* vertices) override;
  void ComputeFromData(const qzVector3fArray* points) override;
  void TransformBy(const qzGenericTransformation<float>& transform,
                   qzLegacyBoundingVolume* result) override;
  int WhichSide(const Wm4::Plane3<float>& plane) const override;
  bool TestIntersection(const qzLegacyBoundingVolume* other) const override;
  bool TestIntersection(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction,
                        float tmin, float tmax) const override;
  void CopyFrom(const qzLegacyBoundingVolume* other) override;
  void GrowToContain(const qzLegacyBoundingVolume* other) override;
  bool Contains(const Wm4::Vector3<float>& point) const override;

  const Wm4::Box3<float>& GetBox() const { return mBox; }
  Wm4::Box3<float>& Box() { return mBox; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Clone(qzRttiInterface*& target) const override;
  bool Equals(const qzRttiInterface* other) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  Wm4::Box3<float> mBox;
};

} // namespace qz
