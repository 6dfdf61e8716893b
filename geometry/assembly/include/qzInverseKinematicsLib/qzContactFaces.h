#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzTriMesh;
} // namespace qz

class qzMeshAndBVH;

/// Proximity of two meshes, each given with its hierarchies: the minimum
/// distance between their surfaces with the closest point on each, whether
/// they come within a distance tolerance, and their contact faces (the
/// triangles of each that lie closer than the tolerance to a facing
/// triangle of the other, normals at least 135 degrees apart). The static
/// functions apply this to whole lists of meshes. All searches traverse the
/// two binary hierarchies pairwise and measure triangle pairs with the
/// exact triangle-to-triangle distance (Wm4::DistTriangle3Triangle3) at the
/// leaves. Distances and the tolerance are in the meshes' own unit.
///
/// The record's members are public and its layout is a binary interface:
/// callers that test many pairs construct one object with null meshes and
/// write mMeshA and mMeshB (the first two members) for each pair before
/// calling computeMinDistance. The meshes are borrowed and must stay built
/// while a search runs; a mesh without triangles (no hierarchy) is an empty
/// side. Nothing is checked or reported otherwise.
///
/// Threads: the minimum-distance searches are const and keep their state on
/// the stack and in scratch lists of the calling thread, so several threads
/// may search at once (also over shared meshes); an exact search leaves its
/// lists' room, about 170 bytes a triangle of each mesh, to its thread for
/// the next one (up to 64 MB for each of the two meshes; a thread keeps it
/// until it ends). A contact-faces search writes the object's
/// four lists and keeps its scratch flags per call: searches on different
/// objects may run at once.
class QZINVERSEKINEMATICSLIB_EXPORT qzContactFaces {
public:
  /// A pair of list entries within the tolerance, mFirstId < mSecondId.
  struct tCollisionData {
    std::uint32_t mFirstId;
    std::uint32_t mSecondId;
  };

  /// A pair of list entries in contact, mFirstId < mSecondId, with the
  /// contact faces (triangle indices) of each, in slot order of its
  /// hierarchy.
  struct tContactFacesData {
    std::uint32_t mFirstId;
    std::uint32_t mSecondId;
    std::vector<std::uint32_t> mFirstFaces;
    std::vector<std::uint32_t> mSecondFaces;
  };

  /// Borrows the meshes (either may be null) and sizes the lists of a
  /// non-null built mesh: one bound per node and one face distance per
  /// triangle (primitive slot of its hierarchy), each equal to the
  /// tolerance.
  qzContactFaces(const qzMeshAndBVH* meshA, const qzMeshAndBVH* meshB, float tolerance);
  qzContactFaces(const qzContactFaces&) = default;
  qzContactFaces(qzContactFaces&&) = default;
  qzContactFaces& operator=(const qzContactFaces&) = default;
  qzContactFaces& operator=(qzContactFaces&&) = default;
  ~qzContactFaces() = default;

  /// The minimum distance between the two meshes, +infinity when either has
  /// no triangle. With an infinite tolerance the result is exact. With a
  /// finite tolerance T the search stops refining once it is within T: for
  /// a true distance D <= T the result lies between D and T, for D > T it
  /// exceeds T. pointA and pointB receive the closest points (on mesh A and
  /// on mesh B) only when the search finds a pair closer than its starting
  /// bound, the diagonal of the union of the two root boxes.
  float computeMinDistance(Wm4::Vector3<float>& pointA, Wm4::Vector3<float>& pointB) const;
  float computeMinDistance() const;

  /// Replaces facesA and facesB with the contact faces of mesh A and of
  /// mesh B. Lowers the face distances and bounds, so a repeated call on
  /// the same pair works on the lowered values; lists that do not fit the
  /// pair (the mesh pointers were changed since construction) start afresh
  /// at the tolerance. An empty side gives two empty lists.
  void getContactFacesList(std::vector<std::uint32_t>& facesA, std::vector<std::uint32_t>& facesB);

  /// Replaces list with one built entry per mesh, in order, on the calling
  /// thread; the previous entries are destroyed.
  static void InitializeBVHList(const std::vector<qz::qzTriMesh*>& meshes, std::vector<qzMeshAndBVH>& list);
  /// Replaces collisions with every pair of entries whose meshes come within
  /// tolerance of each other, ordered by first and then second index.
  static void DetectCollisions(const std::vector<qzMeshAndBVH>& list, std::vector<tCollisionData>& collisions,
                               float tolerance);
  /// Replaces contacts with every pair of entries that has contact faces
  /// (ordered by first and then second index) and returns the tolerance it
  /// used: 0.001 x the largest side of any entry's root box.
  static float ProcessParts(const std::vector<qzMeshAndBVH>& list, std::vector<tContactFacesData>& contacts);

  const qzMeshAndBVH* mMeshA;
  const qzMeshAndBVH* mMeshB;
  float mTolerance;
  /// cos 135 degrees (bit pattern 0xBF3504F3): triangle pairs whose normals'
  /// dot product is above it do not face each other.
  float mFacingCosine;
  /// Per node of each binary hierarchy: the largest face distance below the
  /// node when the contact-faces search last left it.
  std::vector<float> mNodeBoundsA;
  std::vector<float> mNodeBoundsB;
  /// Per primitive slot of each binary hierarchy: the smallest distance to a
  /// facing triangle of the other mesh found so far, at most the tolerance.
  std::vector<float> mFaceDistancesA;
  std::vector<float> mFaceDistancesB;
};
