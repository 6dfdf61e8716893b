#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <qzSystem/qzProgressMonitorable.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class qzBBox;
class qzPointSetSurface;

/// The records of a hierarchical voxelization, named by callers through
/// qzHierarchicalVoxelizerPublicInterface<qzHierarchicalVoxelizer>.
struct qzHierarchicalVoxelizerRecords {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::uint32_t kLeafBit = 0x80000000u;

  /// One octree cell. neighbours: the node across each face (-x, +x, -y,
  /// +y, -z, +z), of the same level or the coarser leaf covering the face,
  /// kNone outside the root. corners: a leaf's corner vertices in bit order
  /// (x bit 0, y bit 1, z bit 2); once split, its children in the same
  /// order. flags: kLeafBit for a leaf, the level below it.
  struct tNode {
    std::uint32_t neighbours[6];
    std::uint32_t corners[8];
    std::uint32_t flags;
    bool isLeaf() const { return (flags & kLeafBit) != 0; }
    std::uint32_t level() const { return flags & ~kLeafBit; }
  };
  /// A grid vertex: its position, the surface's potential there (infinite
  /// where too few points support it) and the level of the split that made
  /// it (0 for the root's corners).
  struct tVertexData {
    Wm4::Vector3<float> position;
    float potential;
    std::uint32_t level;
  };
};

/// The public face of a voxelizer: it holds no data and forwards every
/// operation to Implementation's private member whose name adds
/// "Implemented". Only Implementation builds and destroys one.
template <class Implementation> class qzHierarchicalVoxelizerPublicInterface : public qzHierarchicalVoxelizerRecords {
public:
  /// Voxelizes the point set's bounding box grown by a margin of four times
  /// the radius each point would cover spread over the box's surface.
  void computeVoxelization() { self().computeVoxelizationImplemented(); }
  void computeVoxelization(const qzBBox& box) { self().computeVoxelizationImplemented(box); }
  std::uint32_t getMaxLevel() const { return self().getMaxLevelImplemented(); }
  void setMaxLevel(std::uint32_t level) { self().setMaxLevelImplemented(level); }
  std::uint32_t getNoNodes() const { return self().getNoNodesImplemented(); }
  std::uint32_t getNoVertices() const { return self().getNoVerticesImplemented(); }
  /// No bounds checks.
  const tNode& getNode(std::uint32_t i) const { return self().getNodeImplemented(i); }
  const tVertexData& getVertex(std::uint32_t i) const { return self().getVertexImplemented(i); }
  const qzPointSetSurface* getPointSetSurface() const { return self().getPointSetSurfaceImplemented(); }

private:
  friend Implementation;
  explicit qzHierarchicalVoxelizerPublicInterface(const qzPointSetSurface*) {}
  qzHierarchicalVoxelizerPublicInterface(const qzHierarchicalVoxelizerPublicInterface&) = default;
  qzHierarchicalVoxelizerPublicInterface& operator=(const qzHierarchicalVoxelizerPublicInterface&) { return *this; }
  ~qzHierarchicalVoxelizerPublicInterface() = default;

  Implementation& self() { return static_cast<Implementation&>(*this); }
  const Implementation& self() const { return static_cast<const Implementation&>(*this); }
};

/// An adaptive octree over a point-set surface: every cell split down to
/// level 5, and further up to the maximum level (10) while the surface in it
/// is complex (qzPointSetSurface::hasHighVarianceInside). Leaves sharing a
/// face or an edge stay within one level of each other and share its
/// vertices. The surface is borrowed. One voxelization at a time, on the
/// caller's thread; the arrays must not be read meanwhile.
class QZMESHLIB_EXPORT qzHierarchicalVoxelizer final
    : public qzHierarchicalVoxelizerPublicInterface<qzHierarchicalVoxelizer>,
      public qz::qzProgressMonitorable {
public:
  explicit qzHierarchicalVoxelizer(const qzPointSetSurface* surface);
  qzHierarchicalVoxelizer(const qzHierarchicalVoxelizer& other);
  qzHierarchicalVoxelizer& operator=(const qzHierarchicalVoxelizer& other);
  ~qzHierarchicalVoxelizer() override;

private:
  friend class qzHierarchicalVoxelizerPublicInterface<qzHierarchicalVoxelizer>;

  void computeVoxelizationImplemented();
  void computeVoxelizationImplemented(const qzBBox& box);
  std::uint32_t getMaxLevelImplemented() const { return mMaxLevel; }
  void setMaxLevelImplemented(std::uint32_t level) { mMaxLevel = level; }
  std::uint32_t getNoNodesImplemented() const { return std::uint32_t(mNodes.size()); }
  std::uint32_t getNoVerticesImplemented() const { return std::uint32_t(mVertices.size()); }
  const tNode& getNodeImplemented(std::uint32_t i) const { return mNodes[i]; }
  const tVertexData& getVertexImplemented(std::uint32_t i) const { return mVertices[i]; }
  const qzPointSetSurface* getPointSetSurfaceImplemented() const { return mSurface; }

  void checkAndRecurseSubdivide(std::uint32_t node, float start, float end);
  void subdivideVoxel(std::uint32_t node);
  std::uint32_t addVertex(const Wm4::Vector3<float>& position, std::uint32_t level);

  const qzPointSetSurface* mSurface;
  std::vector<tNode> mNodes;
  std::vector<tVertexData> mVertices;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> mEdgeMidpoints;
  std::uint32_t mMaxLevel = 10;
  std::uint32_t mMinLevel = 5;
};
