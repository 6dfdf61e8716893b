#pragma once

#include <qzMeshLib/qzHierarchicalVoxelizer.h>
#include <qzMeshLib/qzSurfacePolygonizer.h>

#include <qzSystem/qzProgressMonitorable.h>

#include <cstdint>

/// The public face of a hierarchical polygonizer: a qzSurfacePolygonizer
/// holding the surface, forwarding every operation to Implementation's
/// private member whose name adds "Implemented".
template <class Implementation> class qzHierarchicalPolygonizerPublicInterface : public qzSurfacePolygonizer {
public:
  qz::qzGeometry* computeMesh() override { return self().computeMeshImplemented(); }
  std::uint32_t getMaxLevel() const { return self().getMaxLevelImplemented(); }
  void setMaxLevel(std::uint32_t level) { self().setMaxLevelImplemented(level); }

private:
  friend Implementation;
  explicit qzHierarchicalPolygonizerPublicInterface(const qzPointSetSurface* surface)
      : qzSurfacePolygonizer(surface) {}
  qzHierarchicalPolygonizerPublicInterface(const qzHierarchicalPolygonizerPublicInterface&) = default;
  qzHierarchicalPolygonizerPublicInterface& operator=(const qzHierarchicalPolygonizerPublicInterface&) = default;

  Implementation& self() { return static_cast<Implementation&>(*this); }
  const Implementation& self() const { return static_cast<const Implementation&>(*this); }
};

/// Extracts the zero set of a point-set surface as one connected triangle
/// mesh with a normal per vertex: an adaptive voxelization (maximum level
/// 10 by default, below 0xFFFFFFFF), every leaf fanned into tetrahedra from
/// its centre to a triangulation of its faces that both cells of a face
/// share, each tetrahedron cut by the tetrahedron table, vertices on edges
/// shared between all tetrahedra around the edge. Console lines on standard
/// output. One computeMesh at a time per object; the surface is borrowed.
class QZMESHLIB_EXPORT qzHierarchicalPolygonizer final
    : public qzHierarchicalPolygonizerPublicInterface<qzHierarchicalPolygonizer>,
      public qz::qzProgressMonitorable {
public:
  explicit qzHierarchicalPolygonizer(const qzPointSetSurface* surface);
  qzHierarchicalPolygonizer(const qzHierarchicalPolygonizer& other) = default;
  qzHierarchicalPolygonizer& operator=(const qzHierarchicalPolygonizer& other) = default;
  ~qzHierarchicalPolygonizer() override = default;

private:
  friend class qzHierarchicalPolygonizerPublicInterface<qzHierarchicalPolygonizer>;
  /// The working record of one computeMesh.
  struct tMeshingState;

  qz::qzGeometry* computeMeshImplemented();
  std::uint32_t getMaxLevelImplemented() const { return mMaxLevel; }
  void setMaxLevelImplemented(std::uint32_t level) { mMaxLevel = level; }

  void computeVertexNeighbours();
  void tetrahedrizeVoxel(std::uint32_t node);
  void tetrahedrizeFace(const std::uint32_t ring[9], std::uint32_t cellId,
                        const qzHierarchicalVoxelizer::tVertexData& centre, bool reverse);
  void pushVertex(const qzHierarchicalVoxelizer::tVertexData& p, const qzHierarchicalVoxelizer::tVertexData& q);

  const qzPointSetSurface* mSurface;
  tMeshingState* mState = nullptr;
  std::uint32_t mMaxLevel = 10;
};
