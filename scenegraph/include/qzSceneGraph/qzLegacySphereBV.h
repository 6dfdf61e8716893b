#pragma once

#include <qzSceneGraph/qzLegacyBoundingVolume.h>

#include <Wm4/Sphere3.h>

namespace qz {

/// Record after the object base: centre (3 floats), radius: 16 bytes. Also
/// read under the older name "qzCore.qzSphereBV". Equal when the centres are
/// less than 1e-3 apart (squared distance below 1e-6) and the radii less
/// than 1e-4.
class QZSCENEGRAPH_EXPORT qzLegacySphereBV : public qzLegacyBoundingVolume {
public:
  static const qzRtti TYPE;
  qzLegacySphereBV() = default;
  explicit qzLegacySphereBV(const Wm4::Sphere3<float>& sphere) : mSphere(sphere) {}
  qzLegacySphereBV(const Wm4::Vector3<float>& center, float radius) : mSphere(center, radius) {}
  const qzRtti& GetType() const override;
  int GetBVType() const override { return 0; }

  void SetCenter(const Wm4::Vector3<float>& center) override { mSphere.Center = center; }
  void SetRadius(float radius) override { mSphere.Radius = radius; }
  Wm4::Vector3<float> GetCenter() const override { return mSphere.Center; }
  float GetRadius() const override { return mSphere.Radius; }
  /// The sphere through the corners of the positions' axis-aligned box.
  void ComputeFromData(const qzVertexBuffer* vertices) override;
  /// The sphere about the points' average; writes a line on standard output
  /// on every call.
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
  /// The sphere about the positions' average.
  virtual void ComputeFromData2(const qzVertexBuffer* vertices);

  const Wm4::Sphere3<float>& GetSphere() const { return mSphere; }
  Wm4::Sphere3<float>& Sphere() { return mSphere; }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Clone(qzRttiInterface*& target) const override;
  bool Equals(const qzRttiInterface* other) const override;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  Wm4::Sphere3<float> mSphere;
};

} // namespace qz
