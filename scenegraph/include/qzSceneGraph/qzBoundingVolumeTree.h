#pragma once

#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Line3.h>
#include <Wm4/Vector3.h>

#include <memory>

namespace qz {

class ConcurrentPool;
class qzTriMesh;

/// A binary tree over the triangles of one triangle mesh: every node bounds
/// a subset of the triangles (in the mesh's model space, and in world space
/// once UpdateWorldBound ran), its two children split the subset at the
/// median of the triangle centroids projected on the node's split line, and
/// the leaves list the triangles (triangle t is index-buffer entries 3t to
/// 3t + 2). Equal projections are ordered by triangle number, so the same
/// mesh always gives the same tree.
///
/// The kind of bound is chosen by a type number through two tables of
/// creation functions (0 sphere, 1 box) that the kinds fill: the box and
/// sphere trees fill their entry before their first build, and the library's
/// initialisation fills both. A type whose entry is empty builds a single
/// node without bounds or triangles.
///
/// The node that a build or a copy starts from owns the nodes below it, all
/// in one array, and their triangle lists, all in one array of indices; a
/// child lives as long as that node.
///
/// The tree does not own the mesh, which must outlive it; the mesh's buffers
/// are made resident for the build and put back as they were. A tree is
/// built once and only its world bounds change afterwards. The bounds are
/// scene objects, so trees are built on one thread at a time (as objects
/// are created, qzObject); a tree is used by one thread at a time. Large
/// trees of the kinds' own bounds fit their nodes on the worker pool while
/// one helper thread makes the nodes and bounds, in the order a build on one
/// thread makes them; the calling thread waits for both, and the tree is the
/// same for any number of workers.
class QZSCENEGRAPH_EXPORT qzBoundingVolumeTree {
public:
  /// The bound of the triangles listed at positions first..last of the
  /// array (model space) and the line along which they are split.
  using tCreateModelBound = qzLegacyBoundingVolume* (*)(const qzTriMesh* mesh, int first, int last,
                                                        const int* triangles, Wm4::Line3<float>& splitLine);
  /// An empty bound of the same kind, to receive world values.
  using tCreateWorldBound = qzLegacyBoundingVolume* (*)();

  /// One triangle and its projection on a split line.
  struct qzProjectionInfo {
    int m_iTriangle = 0;
    float m_fProjection = 0.0f;
  };

  virtual ~qzBoundingVolumeTree();
  /// A copy shares the mesh and, counted, every node's model and world
  /// bounds (a world-bound update shows in both), and holds its own
  /// children and triangle lists.
  qzBoundingVolumeTree(const qzBoundingVolumeTree& other);
  qzBoundingVolumeTree& operator=(const qzBoundingVolumeTree& other);

  /// This node only: the model bound carried by the mesh's world
  /// transformation into the world bound.
  void UpdateWorldBound();

  const qzTriMesh* GetMesh() const { return mMesh; }
  /// Null only in a tree of a type without creation functions.
  const qzLegacyBoundingVolume* GetModelBound() const { return mModelBound.get(); }
  const qzLegacyBoundingVolume* GetWorldBound() const { return mWorldBound.get(); }
  qzBoundingVolumeTree* GetLChild() { return mLChild; }
  const qzBoundingVolumeTree* GetLChild() const { return mLChild; }
  qzBoundingVolumeTree* GetRChild() { return mRChild; }
  const qzBoundingVolumeTree* GetRChild() const { return mRChild; }
  /// Leaves always; interior nodes only when built with store-interior.
  int GetTriangleQuantity() const { return mTriangleQuantity; }
  /// Unchecked: 0 <= position < GetTriangleQuantity().
  int GetTriangle(int position) const { return mTriangles[position]; }
  const int* GetTriangles() const { return mTriangles; }
  bool IsInteriorNode() const { return mLChild || mRChild; }
  bool IsLeafNode() const { return !IsInteriorNode(); }

protected:
  /// Builds the whole tree, large ones on the process-wide pool when there
  /// is one. A maximum below 1 counts as 1.
  qzBoundingVolumeTree(int bvType, const qzTriMesh* mesh, int maxTrianglesPerLeaf, bool storeInteriorTriangles);
  /// The same with the pool whose workers fit the nodes, not owned; null
  /// for the calling thread alone.
  qzBoundingVolumeTree(int bvType, const qzTriMesh* mesh, int maxTrianglesPerLeaf, bool storeInteriorTriangles,
                       ConcurrentPool* pool);
  /// An empty node: the children during a build (and a copy).
  explicit qzBoundingVolumeTree(const qzTriMesh* mesh);

  /// This node over positions i0..i1 of `inSplit`, then its children with
  /// the two arrays exchanged; this node owns the nodes built below it.
  void BuildTree(int bvType, int maxTrianglesPerLeaf, bool storeInteriorTriangles,
                 const Wm4::Vector3<float>* centroids, int i0, int i1, int* inSplit, int* outSplit);
  /// Sorts the triangles at i0..i1 by their centroids' projection on the
  /// line: the lower half (one more for an odd count) goes to i0..j0 in
  /// ascending order, the rest to j1..i1 in descending order.
  static void SplitTriangles(const Wm4::Vector3<float>* centroids, int i0, int i1, const int* inSplit, int& j0,
                             int& j1, int* outSplit, const Wm4::Line3<float>& line);
  /// -1, 0, +1 by projection, equal projections by triangle number; a NaN
  /// projection counts as +infinity.
  static int Compare(const void* first, const void* second);

  static tCreateModelBound ms_aoCreateModelBound[2];
  static tCreateWorldBound ms_aoCreateWorldBound[2];

private:
  /// The nodes below a node that a build or copy started from, and the
  /// triangle lists of the whole subtree.
  class Subtree;
  struct Split;
  class NodeFits;

  void build(const Split& split, int i0, int i1, int* inSplit, int* outSplit, ConcurrentPool* pool);
  /// Subtree: where the nodes and lists below go; null when there are none.
  /// Bounds made and fitted node by node through the creation tables.
  void buildNode(Subtree* subtree, const Split& split, int i0, int i1, int* inSplit, int* outSplit);
  /// The nodes of a build over n triangles with empty bounds, made in the
  /// order buildNode makes them, and their triangle lists reserved.
  void makeNodes(Subtree* subtree, const Split& split, int n);
  void copyNode(Subtree* subtree, const qzBoundingVolumeTree& other);

  const qzTriMesh* mMesh;
  qzPointer<qzLegacyBoundingVolume> mModelBound;
  qzPointer<qzLegacyBoundingVolume> mWorldBound;
  qzBoundingVolumeTree* mLChild = nullptr;
  qzBoundingVolumeTree* mRChild = nullptr;
  int mTriangleQuantity = 0;
  const int* mTriangles = nullptr;
  std::unique_ptr<Subtree> mSubtree;
};

} // namespace qz
