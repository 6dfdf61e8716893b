#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzSpatial;
class qzTriangles;

/// One triangle hit by a pick ray: the geometry (one reference held), the
/// ray parameter T (hit = origin + T direction, in world and model space
/// alike), the triangle index and the barycentric coordinates of the hit.
/// Records compare by T alone. A copyable value; the default is all zero.
class QZSCENEGRAPH_EXPORT qzPickRecord {
public:
  qzPickRecord() = default;
  qzPickRecord(qzSpatial* intersected, float t, std::int32_t triangle, float b0, float b1, float b2);
  qzPickRecord(const qzPickRecord& other);
  qzPickRecord(qzPickRecord&& other) noexcept;
  qzPickRecord& operator=(const qzPickRecord& other);
  qzPickRecord& operator=(qzPickRecord&& other) noexcept;
  ~qzPickRecord();

  bool operator==(const qzPickRecord& other) const { return mT == other.mT; }
  bool operator!=(const qzPickRecord& other) const { return mT != other.mT; }
  bool operator<(const qzPickRecord& other) const { return mT < other.mT; }
  bool operator<=(const qzPickRecord& other) const { return mT <= other.mT; }
  bool operator>(const qzPickRecord& other) const { return mT > other.mT; }
  bool operator>=(const qzPickRecord& other) const { return mT >= other.mT; }

  qzSpatial* mIntersected = nullptr;
  float mT = 0.0f;
  std::int32_t mTriangle = 0;
  float mB0 = 0.0f;
  float mB1 = 0.0f;
  float mB2 = 0.0f;

private:
  /// Everything but the geometry.
  void copyValues(const qzPickRecord& other);
};

/// Casts a ray into a subtree on the CPU and records every triangle hit.
/// Nodes are entered when their world bound meets the query; triangle
/// geometry is tested in model space, triangle by triangle (its buffers are
/// read into memory when they are not). Ignored spatials, and with the flag
/// set always-culled ones, hide their subtree.
///
/// tMin and tMax reach the bound tests unchanged (-MAX_REAL: a whole line;
/// MAX_REAL: a ray), but triangles are hit only in front of the origin
/// (T >= 0), then filtered by [tMin, tMax]. Records hold a reference on
/// their geometry until the next Execute. One thread at a time.
class QZSCENEGRAPH_EXPORT qzPicker {
public:
  qzPicker() = default;

  /// skipRootChecks: the ignored and always-culled tests are not applied to
  /// the root itself.
  void Execute(qzSpatial* root, const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tMin,
               float tMax, bool skipRootChecks = false);

  /// The smallest T >= 0, the largest T <= 0, the smallest |T|; the first
  /// in traversal order on ties; an all-zero record (null geometry) when
  /// none qualifies. Valid until the next Execute.
  const qzPickRecord& GetClosestNonnegative() const;
  const qzPickRecord& GetClosestNonpositive() const;
  const qzPickRecord& GetClosestToZero() const;

  void ignoreBackfacingTriangles(bool ignore) { mIgnoreBackfacing = ignore; }
  void ignoreCullAlways(bool ignore) { mIgnoreCullAlways = ignore; }

  const std::vector<qzPickRecord>& getRecords() const { return mRecords; }

private:
  void traverse(qzSpatial* root, bool skipRootChecks);
  void pickTriangles(qzTriangles* geometry);

  std::vector<qzPickRecord> mRecords;
  Wm4::Vector3<float> mOrigin;
  Wm4::Vector3<float> mDirection;
  float mTMin = 0.0f;
  float mTMax = 0.0f;
  bool mIgnoreBackfacing = true;
  bool mIgnoreCullAlways = true;

  static const qzPickRecord ms_kInvalid;
};

} // namespace qz
