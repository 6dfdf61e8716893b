#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzVertexBuffer;
} // namespace qz

class qzMeshAndBVH;

/// Matched point samples on the contact faces of two meshes. The contact
/// faces of each side are split into edge-connected patches, each patch is
/// unfolded into the plane and scaled to the unit square, the patches of a
/// side share a budget of 10000 samples (at least 5 per triangle) laid out
/// on a refined triangular lattice, and each sample is matched by a ray
/// along its normal against the contact faces of the other mesh; samples
/// without a facing match within the tolerance, and per patch those whose
/// match is two deviations farther than the mean, are dropped. The same
/// input always gives the same samples.
///
/// Output of a side: a vertex buffer of positions, normals, three-channel
/// texture unit 0 and point sizes, holding pairs: vertex 2i is sample i on
/// this side (its unit interpolated vertex normal, the unit normal of its
/// triangle oriented like the vertex normals as texture coordinate, its
/// area weight as point size), vertex 2i + 1 the matched point on the
/// other mesh with the same kinds of normals and the same weight.
///
/// The meshes are borrowed and must be built (qzMeshAndBVH::updateBVH) and
/// carry vertex normals; the object keeps no state between calls, so
/// several objects may run on different threads over the same meshes. Each
/// call creates scene-graph objects: threads running at once need the scene
/// graph's object mutex installed (qz::qzObject::setMutexLockFunctions).
class QZINVERSEKINEMATICSLIB_EXPORT qzContactPoints {
public:
  qzContactPoints(const qzMeshAndBVH& meshA, const qzMeshAndBVH& meshB, float tolerance);

  /// facesA and facesB are triangle indices of mesh A and mesh B (as the
  /// contact faces give them). Each output receives a new buffer, or null
  /// when its side keeps no matched sample. A sample matches only a listed
  /// face of the other mesh, so an empty list leaves both outputs null.
  void getContactPoints(const std::vector<std::uint32_t>& facesA, const std::vector<std::uint32_t>& facesB,
                        qz::qzPointer<qz::qzVertexBuffer>& pointsA, qz::qzPointer<qz::qzVertexBuffer>& pointsB) const;

  const qzMeshAndBVH* mMeshA;
  const qzMeshAndBVH* mMeshB;
  /// The largest distance along a sample's normal at which a match counts.
  float mTolerance;
};
