#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Intersector.h>
#include <Wm4/Vector3.h>

namespace qz {

class qzBoundingVolumeTree;
class qzTriMesh;

/// One triangle mesh taking part in triangle-exact collision queries: the
/// mesh, its bounding-volume tree, an optional velocity and a callback told
/// of every pair of touching triangles.
///
/// A query walks both trees at once, always descending this record's tree
/// first: nodes whose world bounds are apart are skipped, and two leaves
/// compare their triangles in world space with Wild Magic's triangle query.
/// For every touching pair this record's callback is called first, then the
/// other's. The moving forms test the triangles moving with the records'
/// velocities (null: at rest) over the time span 0 to tmax; their bound test
/// also accounts for the motion, so that no contact within the span is
/// skipped.
///
/// The record owns its tree (it destroys it) and is not copyable; the mesh
/// and the velocity are not owned and must outlive it. Records are made with
/// new and handled by pointer. One thread at a time.
class QZSCENEGRAPH_EXPORT qzCollisionRecord {
public:
  using tIntersector = Wm4::Intersector<float, Wm4::Vector3<float>>;
  /// (own record, own triangle, other record, other triangle, the query
  /// that found the contact: valid during the call only).
  using tCallback = void (*)(qzCollisionRecord& own, int ownTriangle, qzCollisionRecord& other, int otherTriangle,
                             tIntersector* intersector);

  qzCollisionRecord(qzTriMesh* mesh, qzBoundingVolumeTree* tree, Wm4::Vector3<float>* velocity, tCallback callback,
                    void* callbackData);
  ~qzCollisionRecord();
  qzCollisionRecord(const qzCollisionRecord&) = delete;
  qzCollisionRecord& operator=(const qzCollisionRecord&) = delete;

  qzTriMesh* GetMesh() const { return mMesh; }
  qzBoundingVolumeTree* GetTree() const { return mTree; }
  Wm4::Vector3<float>* GetVelocity() const { return mVelocity; }
  void* GetCallbackData() const { return mCallbackData; }

  /// Reports every pair of touching triangles (IntrTriangle3Triangle3::Test).
  void TestIntersection(qzCollisionRecord& other);
  /// The same for triangles moving over 0 to tmax.
  void TestIntersection(float tmax, qzCollisionRecord& other);
  /// The same walks with Find: the intersector handed to the callbacks holds
  /// the contact set (and the contact time of the moving form).
  void FindIntersection(qzCollisionRecord& other);
  void FindIntersection(float tmax, qzCollisionRecord& other);

private:
  struct Walk;

  qzTriMesh* mMesh;
  qzBoundingVolumeTree* mTree;
  Wm4::Vector3<float>* mVelocity;
  tCallback mCallback;
  void* mCallbackData;
};

} // namespace qz
