#pragma once

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>

namespace qz {

class qzIndexBuffer;
class qzSpatial;
class qzTriangles;
class qzVertexBuffer;

/// Statistics of the surface orientation of one or more meshes, from which a
/// best-fitting frame of axes is computed for the part. For each triangle
/// with edge cross product N (|N| = twice the area) and unit normal u, each
/// entry (i, j) of group k grows by w_k |N| u_i u_j:
/// - mQuarticMoments[k], k = 0..5: weights u_x^2, u_y^2, u_z^2, (u_x + u_y)^2,
///   (u_z + u_x)^2, (u_z + u_y)^2;
/// - mQuadraticMoments: no weight (the area-weighted second moment).
/// Every group is a symmetric 3x3 matrix kept as its entries xx, xy, xz, yy,
/// yz, zz. Degenerate triangles (|N| = 0 or NaN) add nothing.
///
/// A plain value of exactly 42 contiguous floats: copying and moving copy
/// them (a move leaves the source as it was). The pushes and the frame
/// search run on the thread that owns the system; the shared sample
/// directions are made by the library's initialisation and only read until
/// its termination.
///
/// The best frame minimises, for its first axis d, F(d) = sum of w (d.n)^2
/// (1 - (d.n)^2) over the faces: zero when every face is parallel or
/// perpendicular to d. The first axis is the best of 1,004,896 directions
/// spread over the sphere (an icosahedron subdivided 317 times per edge),
/// the second the best of 2000 directions in the plane perpendicular to it.
class QZSCENEGRAPH_EXPORT qzAutoRotationSystem {
public:
  using tVector = Wm4::Vector3<float>;

  /// The shared first-axis candidates: three float arrays of mCapacity
  /// entries in one 16-byte aligned block (x, then y, then z), mCount a
  /// multiple of 4 so that they are read four at a time without a tail.
  struct SampleDirectionSet {
    float* mX = nullptr;
    float* mY = nullptr;
    float* mZ = nullptr;
    std::uint32_t mCount = 0;
    std::uint32_t mCapacity = 0;
  };

  /// All 42 accumulators 0: an empty system.
  qzAutoRotationSystem();

  /// Exact comparison in field order, stopping at the first unequal pair; a
  /// NaN makes two systems unequal, even a system and itself.
  bool operator==(const qzAutoRotationSystem& other) const;
  bool operator!=(const qzAutoRotationSystem& other) const { return !(*this == other); }

  /// Adds the indexed triangles (three indices each, 16- or 32-bit as the
  /// buffer holds them; a last one or two indices are left out). A triangle
  /// with an index that is not a vertex is skipped. Nothing without both
  /// buffers or without their data in memory. The cancel flag, when given,
  /// is read after every 1002 indices: once set, the push stops and keeps
  /// what it added.
  void pushTriangles(const qzVertexBuffer* vertices, const qzIndexBuffer* indices, const bool* cancel);
  /// The buffers of the geometry; nothing for null.
  void pushTriangles(const qzTriangles* geometry, const bool* cancel);
  /// The same with every vertex moved by the transformation first.
  void pushTransformedTriangles(const qzVertexBuffer* vertices, const qzIndexBuffer* indices,
                                const qzGenericTransformation<float>& transformation, const bool* cancel);
  /// Every triangle that the geometry gives (GetTriangle), moved by the
  /// transformation; nothing for null or without vertices.
  void pushTransformedTriangles(const qzTriangles* geometry, const qzGenericTransformation<float>& transformation);
  /// Adds what pushing the other system's triangles through the
  /// transformation would add, computed from its 42 values alone: the
  /// transformation is taken as a rotation (its matrix, or the Gram-Schmidt
  /// orthonormalisation of its columns) times the mean of its scales, which
  /// scales the moments by its square. Exact for rotations with uniform scale.
  void addTransformedSystem(const qzAutoRotationSystem& other, const qzGenericTransformation<float>& transformation);

  /// The right-handed frame (first, second, third axis) of the least
  /// oblique faces. Without the shared samples: the unit axes. Equal values
  /// go to the lowest lane of a group of four, then the earliest group.
  void computeBestFrame(tVector& first, tVector& second, tVector& third) const;
  /// F(d) for a unit direction d.
  float evaluate(const tVector& direction) const;

  /// Builds the shared samples once (316 points inside each icosahedron
  /// edge); a second call keeps them.
  static void Initialize();
  static void Terminate();
  /// The shared samples, or null outside initialisation.
  static const SampleDirectionSet* GetSampleDirections() { return sGlobalSamples; }
  /// Adds the systems of every geometry below the spatial in world
  /// coordinates, building the geometries' metadata where missing; a
  /// level-of-detail node contributes its first child only.
  static void AddAutoRotationSystem(qzSpatial* spatial, qzAutoRotationSystem& target);

  float mQuarticMoments[6][6];
  float mQuadraticMoments[6];

private:
  void accumulate(const tVector& p0, const tVector& p1, const tVector& p2);

  static SampleDirectionSet* sGlobalSamples;
};

} // namespace qz
