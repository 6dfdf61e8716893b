#pragma once

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzTSharedArray.h>

#include <Wm4/Plane3.h>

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

} // namespace qz
