#pragma once

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzTSharedArray.h>

#include <Wm4/Box3.h>
#include <Wm4/Plane3.h>
#include <Wm4/Sphere3.h>

namespace qz {

class qzVertexBuffer;

/// The older, serialisable bounding volumes: an oriented box or a sphere.
/// Streams older than 6.6 refer to one from a spatial's record, and the
/// bounding-volume trees build them for their nodes. The geometry is done by
/// the Wm4 containment, merging and intersection queries.
///
/// Every operation taking another volume branches on its kind (GetBVType:
/// 0 sphere, 1 box); another kind is ignored. Null buffers and arrays leave
/// a volume unchanged. Used by one thread at a time.
class QZSCENEGRAPH_EXPORT qzLegacyBoundingVolume : public qzObjectWithoutControllers<qzObject> {
public:
  static const qzRtti TYPE;
  const qzRtti& GetType() const override;
  /// 0 for a sphere, 1 for a box.
  virtual int GetBVType() const = 0;

  virtual void SetCenter(const Wm4::Vector3<float>& center) = 0;
  /// A box takes it as its three extents.
  virtual void SetRadius(float radius) = 0;
  virtual Wm4::Vector3<float> GetCenter() const = 0;
  /// A box answers its largest extent.
  virtual float GetRadius() const = 0;
  virtual void ComputeFromData(const qzVertexBuffer* vertices) = 0;
  virtual void ComputeFromData(const qzVector3fArray* points) = 0;
  /// `result` must be of this kind; otherwise a line on standard output and
  /// nothing changes.
  virtual void TransformBy(const qzGenericTransformation<float>& transform, qzLegacyBoundingVolume* result) = 0;
  /// +1 on the normal's side, -1 on the other, 0 across the plane.
  virtual int WhichSide(const Wm4::Plane3<float>& plane) const = 0;
  virtual bool TestIntersection(const qzLegacyBoundingVolume* other) const = 0;
  /// tmin = -MAX_REAL: the whole line; else tmax = MAX_REAL: the ray from
  /// origin; else the segment from origin to origin + tmax direction
  /// (direction unit length).
  virtual bool TestIntersection(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tmin,
                                float tmax) const = 0;
  /// The other volume, converted when it is of the other kind.
  virtual void CopyFrom(const qzLegacyBoundingVolume* other) = 0;
  /// Becomes the merge of this and the other volume (converted first).
  virtual void GrowToContain(const qzLegacyBoundingVolume* other) = 0;
  virtual bool Contains(const Wm4::Vector3<float>& point) const = 0;

  bool PostLink() override { return true; }

  /// Abstract: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzLegacyBoundingVolume() = default;
};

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
  void TransformBy(const qzGenericTransformation<float>& transform, qzLegacyBoundingVolume* result) override;
  int WhichSide(const Wm4::Plane3<float>& plane) const override;
  bool TestIntersection(const qzLegacyBoundingVolume* other) const override;
  bool TestIntersection(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tmin,
                        float tmax) const override;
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
  void TransformBy(const qzGenericTransformation<float>& transform, qzLegacyBoundingVolume* result) override;
  int WhichSide(const Wm4::Plane3<float>& plane) const override;
  bool TestIntersection(const qzLegacyBoundingVolume* other) const override;
  bool TestIntersection(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tmin,
                        float tmax) const override;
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
