// Median-split bounding-volume trees: every level sorts the centroids of
// its triangles along the node's split line (n log n per level, n log^2 n
// in all) and bounds each node from the vertices its triangles use.

#include <qzSceneGraph/qzBoundingVolumeTree.h>

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzTriMesh.h>

#include "geometry/qzBoundingVolumeTreeSupport.h"
#include "geometry/qzGeometryAccess.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace qz {

using tVector = Wm4::Vector3<float>;

qzBoundingVolumeTree::tCreateModelBound qzBoundingVolumeTree::ms_aoCreateModelBound[2] = {nullptr, nullptr};
qzBoundingVolumeTree::tCreateWorldBound qzBoundingVolumeTree::ms_aoCreateWorldBound[2] = {nullptr, nullptr};

/// The nodes below one node, in one array in depth-first order (a node, its
/// left subtree, its right subtree), and the triangle lists of that node and
/// its descendants in one array of indices. Both sizes are known before the
/// nodes are made, so neither array moves and a child's address is final.
class qzBoundingVolumeTree::Subtree {
public:
  Subtree(std::size_t nodes, std::size_t triangles)
      : mNodes(static_cast<qzBoundingVolumeTree*>(::operator new(nodes * sizeof(qzBoundingVolumeTree)))),
        mNodeCapacity(nodes), mTriangles(std::make_unique_for_overwrite<int[]>(triangles)),
        mTriangleCapacity(triangles) {}
  Subtree(const Subtree&) = delete;
  Subtree& operator=(const Subtree&) = delete;
  ~Subtree() {
    for (std::size_t k = mNodeCount; k-- > 0;) mNodes[k].~qzBoundingVolumeTree();
    ::operator delete(mNodes);
  }

  qzBoundingVolumeTree* newNode(const qzTriMesh* mesh) {
    assert(mNodeCount < mNodeCapacity);
    return new (mNodes + mNodeCount++) qzBoundingVolumeTree(mesh);
  }
  /// A copy of count indices, kept as long as the subtree.
  const int* keep(const int* first, int count) {
    assert(mTriangleCount + std::size_t(count) <= mTriangleCapacity);
    int* out = mTriangles.get() + mTriangleCount;
    std::copy(first, first + count, out);
    mTriangleCount += std::size_t(count);
    return out;
  }

private:
  qzBoundingVolumeTree* mNodes;
  std::size_t mNodeCount = 0;
  std::size_t mNodeCapacity;
  std::unique_ptr<int[]> mTriangles;
  std::size_t mTriangleCount = 0;
  std::size_t mTriangleCapacity;
};

/// What every node of one build splits by.
struct qzBoundingVolumeTree::Split {
  int bvType;
  int maxTrianglesPerLeaf;
  bool storeInteriorTriangles;
  const tVector* centroids;
};

namespace geometry {

namespace {

struct MeshData {
  explicit MeshData(const qzTriMesh& mesh)
      : vertexLoader(const_cast<qzVertexBuffer*>(mesh.getVertexBuffer().get())),
        indexLoader(const_cast<qzIndexBuffer*>(mesh.getIndexBuffer().get())),
        vertices(const_cast<qzVertexBuffer*>(mesh.getVertexBuffer().get())), indices(mesh.getIndexBuffer().get()) {}

  bool corners(int triangle, int (&out)[3]) const {
    return triangle >= 0 && triangle < indices.count() / 3 && indices.read(3 * triangle, 3, vertices, out);
  }

  qzDataLoader vertexLoader;
  qzDataLoader indexLoader;
  VertexView vertices;
  IndexView indices;
};

} // namespace

void usedPositions(const qzTriMesh& mesh, int first, int last, const int* triangles, std::vector<tVector>& out) {
  const MeshData data(mesh);
  // A stamp per vertex marks the ones taken by this call, so the work is
  // proportional to the node, not to the mesh; only the distinct vertices
  // are sorted. Stamps from earlier calls (other meshes too) are older.
  thread_local std::vector<std::uint32_t> stamps;
  thread_local std::uint32_t generation = 0;
  thread_local std::vector<int> used;
  if (++generation == 0) {
    std::fill(stamps.begin(), stamps.end(), 0u);
    generation = 1;
  }
  if (stamps.size() < std::size_t(data.vertices.count())) stamps.resize(std::size_t(data.vertices.count()), 0u);
  used.clear();
  for (int k = first; k <= last; ++k) {
    int corner[3];
    if (!data.corners(triangles[k], corner)) continue;
    for (int vertex : corner) {
      std::uint32_t& stamp = stamps[std::size_t(vertex)];
      if (stamp == generation) continue;
      stamp = generation;
      used.push_back(vertex);
    }
  }
  std::sort(used.begin(), used.end());
  out.clear();
  out.reserve(used.size());
  for (int vertex : used) out.push_back(data.vertices.position(vertex));
}

} // namespace geometry

namespace {

/// By projection, equal projections by triangle number. Projections are
/// never NaN here: SplitTriangles stores those as +infinity.
struct SortsBefore {
  bool operator()(const qzBoundingVolumeTree::qzProjectionInfo& a,
                  const qzBoundingVolumeTree::qzProjectionInfo& b) const {
    if (a.m_fProjection != b.m_fProjection) return a.m_fProjection < b.m_fProjection;
    return a.m_iTriangle < b.m_iTriangle;
  }
};

float sortable(float projection) {
  return std::isnan(projection) ? std::numeric_limits<float>::infinity() : projection;
}

} // namespace

int qzBoundingVolumeTree::Compare(const void* first, const void* second) {
  qzProjectionInfo a = *static_cast<const qzProjectionInfo*>(first);
  qzProjectionInfo b = *static_cast<const qzProjectionInfo*>(second);
  a.m_fProjection = sortable(a.m_fProjection);
  b.m_fProjection = sortable(b.m_fProjection);
  return SortsBefore()(a, b) ? -1 : (SortsBefore()(b, a) ? +1 : 0);
}

namespace {

/// The split of SplitTriangles. Unordered, only the partition is made (the
/// lowest half by projection and triangle number, in linear time): enough
/// when no node keeps its triangles in split order, since every child sorts
/// its own triangles again along its own line.
void splitTriangles(const tVector* centroids, int i0, int i1, const int* inSplit, int& j0, int& j1, int* outSplit,
                    const Wm4::Line3<float>& line, bool ordered) {
  using tInfo = qzBoundingVolumeTree::qzProjectionInfo;
  const int n = i1 - i0 + 1;
  thread_local std::vector<tInfo> infos;
  infos.resize(std::size_t(n));
  for (int k = 0; k < n; ++k) {
    const int t = inSplit[i0 + k];
    infos[std::size_t(k)] = {t, sortable(line.Direction.Dot(centroids[t] - line.Origin))};
  }
  const int median = (n - 1) / 2;
  if (ordered)
    std::sort(infos.begin(), infos.end(), SortsBefore());
  else
    std::nth_element(infos.begin(), infos.begin() + median, infos.end(), SortsBefore());

  for (int k = 0; k <= median; ++k) outSplit[i0 + k] = infos[std::size_t(k)].m_iTriangle;
  j0 = i0 + median;
  for (int k = median + 1, position = i1; k < n; ++k, --position) outSplit[position] = infos[std::size_t(k)].m_iTriangle;
  j1 = j0 + 1;
}

} // namespace

void qzBoundingVolumeTree::SplitTriangles(const tVector* centroids, int i0, int i1, const int* inSplit, int& j0,
                                          int& j1, int* outSplit, const Wm4::Line3<float>& line) {
  splitTriangles(centroids, i0, i1, inSplit, j0, j1, outSplit, line, true);
}

qzBoundingVolumeTree::qzBoundingVolumeTree(const qzTriMesh* mesh) : mMesh(mesh) {}

qzBoundingVolumeTree::~qzBoundingVolumeTree() = default;

qzBoundingVolumeTree::qzBoundingVolumeTree(int bvType, const qzTriMesh* mesh, int maxTrianglesPerLeaf,
                                           bool storeInteriorTriangles)
    : mMesh(mesh) {
  assert(mesh);
  const bool known = bvType >= 0 && bvType < 2 && ms_aoCreateModelBound[bvType] && ms_aoCreateWorldBound[bvType];
  assert(known && "bounding-volume type without creation functions");
  if (!mesh || !known) return;

  // The buffers stay resident for the whole build, so the bound of every
  // node finds them in memory.
  const geometry::MeshData data(*mesh);
  std::vector<tVector> centroids;
  {
    const int triangles = data.indices.count() / 3;
    centroids.resize(std::size_t(triangles));
    for (int t = 0; t < triangles; ++t) {
      int corner[3];
      // A triangle naming no vertex keeps its centroid at the origin; it
      // adds no vertex to any bound.
      if (!data.corners(t, corner)) continue;
      const tVector sum =
          data.vertices.position(corner[0]) + data.vertices.position(corner[1]) + data.vertices.position(corner[2]);
      centroids[std::size_t(t)] = sum * 0.33333334f;
    }
  }
  const int count = int(centroids.size());
  std::vector<int> inSplit(static_cast<std::size_t>(count)), outSplit(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) inSplit[std::size_t(t)] = t;
  BuildTree(bvType, std::max(maxTrianglesPerLeaf, 1), storeInteriorTriangles, centroids.data(), 0, count - 1,
            inSplit.data(), outSplit.data());
}

namespace {

/// A subtree's nodes (its top node included) and the entries of its
/// triangle lists.
struct Shape {
  std::size_t nodes = 0;
  std::size_t triangles = 0;
};

/// The shape of a build over n triangles. The halves of a level differ by
/// at most one triangle, so a few sizes per level are known and the count
/// costs far less than the build.
Shape shapeOfBuild(int n, int maxTrianglesPerLeaf, bool storeInteriorTriangles, std::unordered_map<int, Shape>& known) {
  if (n - 1 < maxTrianglesPerLeaf) return {1, std::size_t(std::max(n, 0))};
  if (const auto found = known.find(n); found != known.end()) return found->second;
  const int left = (n - 1) / 2 + 1;
  const Shape l = shapeOfBuild(left, maxTrianglesPerLeaf, storeInteriorTriangles, known);
  const Shape r = shapeOfBuild(n - left, maxTrianglesPerLeaf, storeInteriorTriangles, known);
  const Shape shape{1 + l.nodes + r.nodes, (storeInteriorTriangles ? std::size_t(n) : 0u) + l.triangles + r.triangles};
  known.emplace(n, shape);
  return shape;
}

Shape shapeOfTree(const qzBoundingVolumeTree* node) {
  if (!node) return {};
  const Shape l = shapeOfTree(node->GetLChild()), r = shapeOfTree(node->GetRChild());
  const std::size_t own = node->GetTriangles() ? std::size_t(std::max(node->GetTriangleQuantity(), 0)) : 0u;
  return {1 + l.nodes + r.nodes, own + l.triangles + r.triangles};
}

} // namespace

// Children are nodes of the base class (the kinds only choose the bounds),
// so they are copied as such.
qzBoundingVolumeTree::qzBoundingVolumeTree(const qzBoundingVolumeTree& other) : mMesh(other.mMesh) {
  const Shape shape = shapeOfTree(&other);
  if (shape.nodes > 1 || shape.triangles > 0) mSubtree = std::make_unique<Subtree>(shape.nodes - 1, shape.triangles);
  copyNode(mSubtree.get(), other);
}

void qzBoundingVolumeTree::copyNode(Subtree* subtree, const qzBoundingVolumeTree& other) {
  mModelBound = other.mModelBound;
  mWorldBound = other.mWorldBound;
  mTriangleQuantity = other.mTriangleQuantity;
  if (other.mTriangles && mTriangleQuantity > 0) mTriangles = subtree->keep(other.mTriangles, mTriangleQuantity);
  if (other.mLChild) {
    mLChild = subtree->newNode(mMesh);
    mLChild->copyNode(subtree, *other.mLChild);
  }
  if (other.mRChild) {
    mRChild = subtree->newNode(mMesh);
    mRChild->copyNode(subtree, *other.mRChild);
  }
}

qzBoundingVolumeTree& qzBoundingVolumeTree::operator=(const qzBoundingVolumeTree& other) {
  if (this == &other) return *this;
  qzBoundingVolumeTree copy(other);
  mMesh = copy.mMesh;
  mModelBound = copy.mModelBound;
  mWorldBound = copy.mWorldBound;
  mLChild = copy.mLChild;
  mRChild = copy.mRChild;
  mTriangleQuantity = copy.mTriangleQuantity;
  mTriangles = copy.mTriangles;
  mSubtree = std::move(copy.mSubtree);
  return *this;
}

void qzBoundingVolumeTree::BuildTree(int bvType, int maxTrianglesPerLeaf, bool storeInteriorTriangles,
                                     const tVector* centroids, int i0, int i1, int* inSplit, int* outSplit) {
  std::unordered_map<int, Shape> known;
  const Shape shape = shapeOfBuild(i1 - i0 + 1, maxTrianglesPerLeaf, storeInteriorTriangles, known);
  if (shape.nodes > 1 || shape.triangles > 0) mSubtree = std::make_unique<Subtree>(shape.nodes - 1, shape.triangles);
  buildNode(mSubtree.get(), {bvType, maxTrianglesPerLeaf, storeInteriorTriangles, centroids}, i0, i1, inSplit,
            outSplit);
}

void qzBoundingVolumeTree::buildNode(Subtree* subtree, const Split& split, int i0, int i1, int* inSplit,
                                     int* outSplit) {
  Wm4::Line3<float> line(tVector::ZERO, tVector::UNIT_Z);
  mModelBound = ms_aoCreateModelBound[split.bvType](mMesh, i0, i1, inSplit, line);
  mWorldBound = ms_aoCreateWorldBound[split.bvType]();

  auto keep = [this, subtree, i0, i1, inSplit] {
    mTriangleQuantity = i1 - i0 + 1;
    mTriangles = subtree->keep(inSplit + i0, mTriangleQuantity);
  };
  if (i1 - i0 < split.maxTrianglesPerLeaf) {
    if (i1 >= i0) keep();
    return;
  }
  if (split.storeInteriorTriangles) keep();

  int j0 = 0, j1 = 0;
  // Only nodes that keep their triangles (interior ones when asked, leaves
  // of several) show the order within the halves.
  splitTriangles(split.centroids, i0, i1, inSplit, j0, j1, outSplit, line,
                 split.storeInteriorTriangles || split.maxTrianglesPerLeaf > 1);
  mLChild = subtree->newNode(mMesh);
  mLChild->buildNode(subtree, split, i0, j0, outSplit, inSplit);
  mRChild = subtree->newNode(mMesh);
  mRChild->buildNode(subtree, split, j1, i1, outSplit, inSplit);
}

void qzBoundingVolumeTree::UpdateWorldBound() {
  if (mModelBound && mWorldBound && mMesh) mModelBound->TransformBy(mMesh->getWorldTransform(), mWorldBound.get());
}

} // namespace qz
