#pragma once

#include <qzSceneGraph/qzCollisionRecord.h>
#include <qzSceneGraph/qzLegacyCollisionGroup.h>
#include <qzSceneGraph/qzObject.h>

#include <Wm4/Vector3.h>

#include <vector>

namespace qz {

class qzNode;
class qzSpatial;
class qzTriMesh;

/// Collision records for the triangle meshes of a scene subtree, and one
/// question for a camera: does the volume it sweeps moving from one point to
/// another touch any of them, and with what average normal.
///
/// The swept volume is the three sides of a tetrahedron with its apex at the
/// start, reaching `radius` sideways and `lookAhead` beyond the target. Its
/// mesh (named "Camera") is shared by every group and made on first use.
///
/// The contact flag and the summed normal are class-wide: every group and
/// every test share them, and getCollisionNormal reads what the last test
/// with contacts left. Camera tests therefore run on one thread at a time.
/// The group owns its records (and their trees); the meshes must outlive
/// them. The object has no controllers and no name; no stream factory.
class QZSCENEGRAPH_EXPORT qzCollisionGroup : public qzLegacyCollisionGroup,
                                             public qzObjectWithoutControllers<qzObject> {
public:
  static const qzRtti TYPE;

  qzCollisionGroup();
  ~qzCollisionGroup() override;
  const qzRtti& GetType() const override;

  /// One record (box tree of one triangle per leaf) per triangle mesh of the
  /// subtree, depth first, children in index order, ignored ones included.
  /// Null adds nothing; adding a subtree again adds new records.
  void addCollisionRecord(qzNode* node);
  /// Removes and destroys every record.
  void clearCollisionRecord();
  /// Whether the camera volume from `from` to `to` touches a record; false
  /// at once when the two points are equal. The records are tested in order
  /// until one had a contact.
  bool testMoveCamera(Wm4::Vector3<float> from, Wm4::Vector3<float> to, float radius, float lookAhead);
  /// Normalises the class-wide sum of contact normals in place (the zero
  /// vector for length 0) and returns it.
  Wm4::Vector3<float>& getCollisionNormal();

  /// The callback of the group's records: adds the unit world normal of the
  /// other record's triangle to the class-wide sum.
  static void testCallBack(qzCollisionRecord& own, int ownTriangle, qzCollisionRecord& other, int otherTriangle,
                           qzCollisionRecord::tIntersector* intersector);

private:
  qzCollisionRecord* CreateCameraCollisionRecord(const Wm4::Vector3<float>& from, const Wm4::Vector3<float>& to,
                                                 float radius, float lookAhead);
  void getTriMeshFromSpatial(std::vector<qzTriMesh*>& meshes, qzSpatial* spatial);

  static bool mCollisionAppend;
  static Wm4::Vector3<float> mCollisionNormal;
};

} // namespace qz
