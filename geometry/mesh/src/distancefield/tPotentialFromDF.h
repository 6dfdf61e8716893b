#pragma once

// The dual octree's potential over a distance field: unsigned distance to
// the field's mesh minus the field's offset, with the outward unit vector
// from the nearest mesh point as gradient. Borrows the field and the
// nearest-triangle array (null: not recorded) for its lifetime, a local
// object of one call. Every search starts from the nearest triangle of the
// previous one (the last single sample, the same slot of the last batch):
// the octree and the projection ask about neighbouring points in turn, so
// that candidate bounds the search from the start; the results are the
// nearest triangles all the same. The operations are const but keep those
// candidates: one thread at a time.

#include <qzMeshLib/qzDualOctree.h>
#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <cstdint>
#include <vector>

class tPotentialFromDF : public qzDualOctree::qzPotentialFieldInterface {
public:
  /// Callers pass -offset as target: the potential of the mesh itself.
  tPotentialFromDF(const qzSurfacicDistanceField* field, float targetPotentialValue,
                   std::uint32_t* nearestTriangles);
  tPotentialFromDF(const tPotentialFromDF&) = default;
  tPotentialFromDF& operator=(const tPotentialFromDF&) = default;
  virtual ~tPotentialFromDF() = default;

  /// Unbounded search: any point gets a finite potential on a mesh with a
  /// usable triangle.
  float samplePotentialAndGradient(const Wm4::Vector3<float>& p,
                                   Wm4::Vector3<float>& gradient) const override;
  /// The four-wide batch search over the cell box; the nearest triangle of
  /// each sample goes to the array given at construction. potentials and
  /// gradients need room for count rounded up to a multiple of four.
  void multisamplePotentialAndGradient(const tSOAMultipleVector3f& points, std::uint32_t count,
                                       const qzBBox& box, float* potentials,
                                       tSOAMultipleVector3f& gradients) const override;
  /// Some triangle overlaps the box grown by the offset.
  bool isosurfaceInsideBBox(const qzBBox& box) const override;
  /// Samples origin + parameters[i] direction (parameters ascending,
  /// direction unit). Bit 0 of each parameter is set when its potential on
  /// entry is not above 0 (such samples stay at +infinity), cleared
  /// otherwise; the others get their distance along the line to the nearest
  /// crossing of a padded triangle's boundary and +-direction as gradient.
  void multiSamplePotentialAndGradientAlongLine(const Wm4::Vector3<float>& origin,
                                                const Wm4::Vector3<float>& direction,
                                                std::uint32_t count, float* parameters,
                                                float* potentials,
                                                tSOAMultipleVector3f& gradients) const override;

private:
  static constexpr std::uint32_t kNoTriangle = 0xFFFFFFFFu;

  const qzSurfacicDistanceField* mField;
  std::uint32_t* mNearestTriangles;
  /// The first candidates: the last single sample's nearest triangle, and
  /// per slot the last batch's (kNoTriangle: none yet).
  mutable std::uint32_t mLastNearest = kNoTriangle;
  mutable std::vector<std::uint32_t> mBatchNearest;
};
