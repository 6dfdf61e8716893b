#pragma once

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzSceneGraphExport.h>
#include <qzSceneGraph/qzTSharedArray.h>

#include <Wm4/Box3.h>
#include <Wm4/Plane3.h>
#include <Wm4/Vector3.h>

namespace qz {

class qzBaseStream;
class qzLegacyBoundingVolume;
class qzVertexBuffer;

/// The bound of a spatial or of geometry data: an axis-aligned box (centre
/// and half extents) with the radius of the sphere around the same centre
/// that holds the box. Negative values mark an empty (invalid) bound; every
/// operation treats it explicitly. A flat value of seven floats.
///
/// Record from 6.28: radius, extents, centre (28 bytes). Older records hold
/// a legacy volume: a bool (true for a sphere), the centre, then either the
/// radius (17 bytes) or three ignored axes and the extents (61 bytes).
class QZSCENEGRAPH_EXPORT qzBoundingVolume {
public:
  using tVector = Wm4::Vector3<float>;

  qzBoundingVolume() = default;

  /// The radius and the three extents are all >= 0 (a NaN is invalid).
  bool isValid() const;
  float getRadius() const { return mRadius; }
  tVector getCenter() const { return mCenter; }
  tVector getExtent() const { return mExtent; }
  void setCenter(const tVector& center) { mCenter = center; }
  /// Stores the extents and recomputes the radius (computeRadiusFromExtent).
  bool setBoxExtent(const tVector& extent);
  /// The box with the unit axes.
  bool getBBox(Wm4::Box3<float>& box) const;

  /// Length of the extent vector; -1 for a negative or infinite extent or a
  /// length that overflows; NaN for a NaN extent.
  static float computeRadiusFromExtent(const tVector& extent);

  /// The box of every vertex position; nothing for null.
  void computeFromData(const qzVertexBuffer* buffer);
  void computeFromData(const qzVector3fArray* points);
  /// The same over `count` points (an invalid bound for none).
  void computeFromDataBox(const tVector* points, int count, int stride = sizeof(tVector));
  /// The axis-aligned box around the eight corners of the oriented box,
  /// whose axes are used as given (unscaled, not checked).
  void setFromBox(const Wm4::Box3<float>& box);

  /// Inside the box or on a face; false for an invalid bound.
  bool contains(const tVector& point) const;
  /// The smallest axis-aligned box holding both; an invalid other changes
  /// nothing, and an invalid this becomes a copy.
  void growToContain(const qzBoundingVolume& other);
  void copyFrom(const qzBoundingVolume& other);
  bool testIntersection(const qzBoundingVolume& other) const;
  /// tmin == -MAX: the whole line; else tmax == MAX: the ray t >= 0; else
  /// the segment t in [0, tmax]. False for an invalid bound.
  bool testIntersection(const tVector& origin, const tVector& direction, float tmin, float tmax) const;
  /// The axis-aligned box around the transformed box; an invalid bound
  /// leaves `out` unchanged.
  void transformBy(const qzGenericTransformation<float>& transformation, qzBoundingVolume& out) const;
  /// +1 wholly on the positive side, -1 wholly on the negative side, 0
  /// crossing, or invalid.
  int whichSide(const Wm4::Plane3<float>& plane) const;

  void assign(const qzLegacyBoundingVolume& legacy);
  /// A new legacy sphere of the same centre and radius; null when invalid.
  qzLegacyBoundingVolume* createLegacyVolume() const;

  /// False only for an old sphere record (its box is the cube around it).
  bool readFromStream(qzBaseStream& stream);
  /// The 28-byte record; for a stream older than 6.28, the legacy record
  /// that getDiskUsed announces (a box, or with box false a sphere), so that
  /// what is written can be read back.
  void writeToStream(qzBaseStream& stream, bool box = true) const;
  int getDiskUsed(const qzBaseStream& stream, bool box) const;

private:
  float mRadius = -1.0f;
  tVector mExtent{-1.0f, -1.0f, -1.0f};
  tVector mCenter{0.0f, 0.0f, 0.0f};
};

} // namespace qz
