#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <qzSystem/qzProgressMonitorable.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <set>
#include <vector>

class qzBBox;
class qzPointSetQuery;

namespace qz {
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

/// The implicit surface of an oriented point set: a moving-least-squares fit
/// around a query point gives a local primitive whose value there is the
/// potential (negative behind the normals, positive in front, zero on the
/// surface) and whose gradient is the surface's gradient. Where fewer than
/// four points support the query point the potential is -inf or +inf by the
/// side of the nearest point.
///
/// Ownership: the point set is borrowed; it must outlive the surface and
/// have its radii computed (qzPointSetQuery::computePointRadii) before any
/// operation. Copies share it.
///
/// Threads: every operation is const and allocates nothing, so any number of
/// threads may evaluate one surface while nobody changes the point set.
class QZMESHLIB_EXPORT qzPointSetSurface : public qz::qzProgressMonitorable {
public:
  /// One cluster of tangent planes sorted by normal direction.
  struct tNormalCluster {
    Wm4::Vector3<float> direction = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    std::uint32_t noSamples = 0;
    Wm4::Vector3<float> normalSum = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    float offsetSum = 0.0f;
    Wm4::Vector3<float> positionSum = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    float weightSum = 0.0f;
  };

  /// Directions spread evenly over the sphere, the second half the
  /// antipodes of the first, and the samples sorted into them. One instance
  /// belongs to one thread.
  class QZMESHLIB_EXPORT NormalsClusterizer {
  public:
    /// count zero clusters; initClusters(1000) follows when initialise.
    NormalsClusterizer(unsigned count, bool initialise);
    /// Resizes to 2h clusters (h = max(count / 2, 4) rounded down to a
    /// multiple of 4) and spreads the first h directions from seeds of the
    /// library's random draw by mutual repulsion over `iterations` rounds.
    void initClusters(unsigned iterations);
    /// Adds the sample to the cluster whose direction is nearest n (the
    /// lowest such index; cluster 0 when no dot product exceeds -1). Does
    /// nothing on a clusterizer without clusters.
    void pushSample(const Wm4::Vector3<float>& n, float b, float w, const Wm4::Vector3<float>& p);
    /// A new buffer, owned by the caller, with one vertex per cluster whose
    /// position and normal are the cluster's direction.
    qz::qzVertexBuffer* toVertexBuffer() const;

    std::vector<tNormalCluster> mClusters;
  };

  explicit qzPointSetSurface(const qzPointSetQuery* pointSet);

  const qzPointSetQuery* getPointSet() const { return mPointSet; }

  virtual float computePotential(const Wm4::Vector3<float>& x) const = 0;
  /// The gradient of the local fit at x, not normalised.
  virtual Wm4::Vector3<float> computeGradient(const Wm4::Vector3<float>& x) const = 0;
  /// The potential at x, and its gradient in `gradient`. This default fits
  /// twice (computeGradient, then computePotential) and leaves the gradient
  /// unnormalised; the surfaces override it with one fit and a unit gradient.
  virtual float computePotentialAndGradient(const Wm4::Vector3<float>& x, Wm4::Vector3<float>& gradient) const;
  /// A point of the surface near x after `iterations` refits; `normalHint`
  /// (may be null) estimates the surface normal near x.
  virtual Wm4::Vector3<float> projectOntoSurface(const Wm4::Vector3<float>& x, const Wm4::Vector3<float>* normalHint,
                                                 unsigned iterations) const = 0;

  /// Moves the vertices of mesh (which approximates this surface) onto it,
  /// keeping its creases: three passes project the triangle centres onto
  /// the surface (a centre that would jump more than ten mean edge lengths
  /// stays), take the triangle normals from the gradient and move each
  /// vertex to the mean of its triangles' centres weighted towards
  /// triangles whose neighbours bend away; a last pass projects the centres
  /// once more. With solveVertexQEF each vertex then goes where its
  /// triangles' tangent planes meet in the least-squares sense (weak
  /// directions ignored) and, when the buffer has normals, takes the unit
  /// gradient as its normal. Only positions (and those normals) change; a
  /// vertex that no triangle uses, or whose planes are all degenerate, keeps
  /// the mean of its centres or its place. Triangles naming no vertex are
  /// left out; 16-bit indices are read as such. Progress on the notifier
  /// (reset first). mesh may be null. The mesh must not be used by another
  /// thread meanwhile.
  void dualMeshOptimizeFit(qz::qzTriMesh* mesh, bool solveVertexQEF) const;

  /// (1 - min(t^2, 1))^4.
  static float WeightFunction(float t);

  /// True when the surface in the box is too complex for one cell: more
  /// samples than the density allows, or two sheets of clearly different
  /// orientation that do not form one crease through the box.
  bool hasHighVarianceInside(const qzBBox& box) const;
  /// The process-wide clusterizer, built on the first call with `count`
  /// clusters (later counts are ignored). Safe from several threads.
  static const NormalsClusterizer& GetOrCreateNormalClusters(unsigned count);
  /// The clusters of the process-wide clusterizer (128) whose directions lie
  /// more than 30 degrees from cluster `index` (below the cluster count).
  static const std::set<unsigned>& GetOppositeNormalClusters(unsigned index);

protected:
  qzPointSetSurface(const qzPointSetSurface&) = default;
  qzPointSetSurface& operator=(const qzPointSetSurface&) = default;
  ~qzPointSetSurface() = default;

  const qzPointSetQuery* mPointSet;
};
