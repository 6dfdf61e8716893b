#pragma once

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSceneGraphExport.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace qz {

class qzCamera;

/// The limits of a generic hull: a sphere of radius mRadius around the
/// centre and a cone of half angle mHalfAngle (radians; pi keeps every
/// direction) around the unit axis mAxis.
struct tConeHull {
  Wm4::Vector3<float> mAxis = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
  float mRadius = 1.0f;
  float mHalfAngle = 3.14159265358979f;
};

/// One view of a depth cube: its camera and d x d normalised device depths
/// (-1 near, +1 far), sample (column c, row r) at c + r * d, row 0 at the
/// bottom of the image.
using tDepthView = std::pair<qzPointer<qzCamera>, std::vector<double>>;

/// Hulls seen from one point. A depth cube is six views from the centre,
/// each a square 90-degree frustum, looking along -X, +X, -Z, +Z, -Y, +Y in
/// that order (up +Y for the first four, -Z and +Z for the last two); the
/// hull's seams rely on that set-up, which is not checked.
///
/// No state: the operations touch only their arguments and what they
/// create, and may run on any thread at the same time on different data.
/// Views are passed as a span so that their number is known: input that
/// would make an operation read or write outside its arrays (fewer than six
/// views, a missing camera, depth vectors of different or non-square
/// lengths, a block size that is 0, larger than the map or not a divisor
/// of its side, a view-projection that cannot be inverted) is refused
/// with a warning in the log and an empty result.
class QZSCENEGRAPH_EXPORT qzGenericHull {
public:
  /// The closed hull of what the six views saw, star-shaped around their
  /// centre, one vertex per block of blockSize x blockSize samples, limited
  /// to the sphere and the cone (directions outside the cone fold into a fan
  /// to an apex just behind the centre) and pushed out by offset. boxMin and
  /// boxMax receive the box of every sample (pulled in to the sphere) grown
  /// by the offset. The caller holds the only reference to the new mesh;
  /// refused input gives a null pointer and leaves the box unchanged.
  static qzPointer<qzTriMesh> ComputeHullFromDepthCubeMap(std::span<const tDepthView> views,
                                                          std::uint64_t blockSize, const tConeHull& cone,
                                                          float offset, Wm4::Vector3<float>& boxMin,
                                                          Wm4::Vector3<float>& boxMax);

  /// Moves every vertex of mesh outwards along its ray from the centre until
  /// each triangle within a cone somewhat wider than cone's lies beyond the
  /// surface samples seen through it (one million random samples per full
  /// sphere, drawn from a fixed seed), then out by offset, then into the box.
  /// No vertex moves inwards but by the clamp; every position stays finite.
  /// Refused input leaves the mesh unchanged.
  static void ProjectMeshOntoDepthMap(std::span<const tDepthView> views, const tConeHull& cone, qzTriMesh* mesh,
                                      const Wm4::Vector3<float>& boxMin, const Wm4::Vector3<float>& boxMax,
                                      float offset);

  /// Reduces the hull to at most 1500 triangles by quadric edge collapses
  /// that never let it lose volume seen from centre, fold a triangle toward
  /// centre or give a vertex 16 triangles or more; stops earlier at the
  /// first collapse costing 1e-6 or more (in units of half the box's largest
  /// side). Replaces the mesh's buffers with compacted ones (32-bit indices)
  /// and writes progress lines on the standard output.
  static void SimplifyHull(qzTriMesh* mesh, const Wm4::Vector3<float>& centre);
};

} // namespace qz
