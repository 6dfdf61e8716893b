// Median-split bounding-volume trees: every level sorts the centroids of
// its triangles along the node's split line (n log n per level, n log^2 n
// in all) and bounds each node from the vertices its triangles use.
//
// The halves of a node differ by at most one triangle, so the shape of a
// tree follows from its triangle count alone: the nodes and their bounds are
// made first, on the calling thread and in the order a node-by-node build
// makes them (the bounds' object ids, and so saved scenes, stay the same),
// and the fits and splits then fill them in, whole subtrees on the pool's
// workers. A node's fit and split depend only on its own triangles, so the
// tree is the same for any number of workers.

#include <qzSceneGraph/qzBoundingVolumeTree.h>

#include <qzSceneGraph/qzTriMesh.h>

#include <qzSystem/qzConcurrentPool.h>

#include "geometry/qzBoundingVolumeTreeSupport.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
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
  /// Room for count indices, kept as long as the subtree.
  int* reserve(int count) {
    assert(mTriangleCount + std::size_t(count) <= mTriangleCapacity);
    int* out = mTriangles.get() + mTriangleCount;
    mTriangleCount += std::size_t(count);
    return out;
  }
  /// Node k of the array; node 0 is the first below the top node.
  qzBoundingVolumeTree& node(std::size_t k) {
    assert(k < mNodeCount);
    return mNodes[k];
  }
  /// The start of the triangle lists, in the order reserve gives them out.
  int* triangles() { return mTriangles.get(); }
  /// A copy of count indices, kept as long as the subtree.
  const int* keep(const int* first, int count) {
    int* out = reserve(count);
    std::copy(first, first + count, out);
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

/// A mark per vertex of the current walk, so that a walk costs its own
/// vertices, not the mesh's. Marks of earlier walks (other meshes too) are
/// older generations.
class VertexMarks {
public:
  /// Starts a walk over a mesh of that many vertices.
  VertexMarks& begin(int vertices) {
    if (++mGeneration == 0) {
      std::fill(mMarks.begin(), mMarks.end(), 0u);
      mGeneration = 1;
    }
    if (mMarks.size() < std::size_t(vertices)) mMarks.resize(std::size_t(vertices), 0u);
    return *this;
  }
  /// Marks without asking whether it was marked before.
  void set(int vertex) { mMarks[std::size_t(vertex)] = mGeneration; }
  /// True the first time in this walk.
  bool mark(int vertex) {
    std::uint32_t& at = mMarks[std::size_t(vertex)];
    if (at == mGeneration) return false;
    at = mGeneration;
    return true;
  }
  bool marked(int vertex) const { return mMarks[std::size_t(vertex)] == mGeneration; }

private:
  std::vector<std::uint32_t> mMarks;
  std::uint32_t mGeneration = 0;
};

/// Marks the vertices of the triangles listed at first..last, in a new walk.
VertexMarks& markUsed(VertexMarks& marks, const MeshData& data, int first, int last, const int* triangles,
                      std::vector<int>* firstSeen = nullptr) {
  marks.begin(data.vertices.count());
  for (int k = first; k <= last; ++k) {
    int corner[3];
    if (!data.corners(triangles[k], corner)) continue;
    for (int vertex : corner)
      if (marks.mark(vertex) && firstSeen) firstSeen->push_back(vertex);
  }
  return marks;
}

} // namespace

void usedPositions(const qzTriMesh& mesh, int first, int last, const int* triangles, std::vector<tVector>& out) {
  const MeshData data(mesh);
  thread_local VertexMarks marks;
  thread_local std::vector<int> used;
  used.clear();
  markUsed(marks, data, first, last, triangles, &used);
  std::sort(used.begin(), used.end());
  out.clear();
  out.reserve(used.size());
  for (int vertex : used) out.push_back(data.vertices.position(vertex));
}

namespace {

KindFit gKindFits[2];

} // namespace

void registerFit(int bvType, const KindFit& fit) {
  assert(bvType >= 0 && bvType < 2);
  gKindFits[bvType] = fit;
}

const KindFit* fitStandingFor(int bvType, qzBoundingVolumeTree::tCreateModelBound current) {
  if (bvType < 0 || bvType >= 2 || !current || gKindFits[bvType].createdBy != current) return nullptr;
  return &gKindFits[bvType];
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

/// The order of SortsBefore as one unsigned number: the projection's bits
/// turned so that they sort as unsigned (negative values flipped whole, the
/// others with the sign bit set, -0 taken as +0 since they compare equal),
/// then the triangle number. The projection is never NaN.
std::uint64_t sortKey(float projection, int triangle) {
  if (projection == 0.0f) projection = 0.0f;
  std::uint32_t bits = std::bit_cast<std::uint32_t>(projection);
  bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  return (std::uint64_t(bits) << 32) | std::uint32_t(triangle);
}

/// The split of SplitTriangles. Unordered, only the partition is made (the
/// lowest half by projection and triangle number, in linear time): enough
/// when no node keeps its triangles in split order, since every child sorts
/// its own triangles again along its own line.
using tKeys = std::vector<std::uint64_t>;

void splitTriangles(const tVector* centroids, int i0, int i1, const int* inSplit, int& j0, int& j1, int* outSplit,
                    const Wm4::Line3<float>& line, bool ordered, tKeys& keys) {
  const int n = i1 - i0 + 1;
  keys.resize(std::size_t(n));
  for (int k = 0; k < n; ++k) {
    const int t = inSplit[i0 + k];
    keys[std::size_t(k)] = sortKey(sortable(line.Direction.Dot(centroids[t] - line.Origin)), t);
  }
  const int median = (n - 1) / 2;
  if (ordered)
    std::sort(keys.begin(), keys.end());
  else
    std::nth_element(keys.begin(), keys.begin() + median, keys.end());

  const auto triangle = [&keys](int k) { return int(std::uint32_t(keys[std::size_t(k)])); };
  for (int k = 0; k <= median; ++k) outSplit[i0 + k] = triangle(k);
  j0 = i0 + median;
  for (int k = median + 1, position = i1; k < n; ++k, --position) outSplit[position] = triangle(k);
  j1 = j0 + 1;
}

} // namespace

void qzBoundingVolumeTree::SplitTriangles(const tVector* centroids, int i0, int i1, const int* inSplit, int& j0,
                                          int& j1, int* outSplit, const Wm4::Line3<float>& line) {
  thread_local tKeys keys;
  splitTriangles(centroids, i0, i1, inSplit, j0, j1, outSplit, line, true, keys);
}

qzBoundingVolumeTree::qzBoundingVolumeTree(const qzTriMesh* mesh) : mMesh(mesh) {}

qzBoundingVolumeTree::~qzBoundingVolumeTree() = default;

qzBoundingVolumeTree::qzBoundingVolumeTree(int bvType, const qzTriMesh* mesh, int maxTrianglesPerLeaf,
                                           bool storeInteriorTriangles)
    : qzBoundingVolumeTree(bvType, mesh, maxTrianglesPerLeaf, storeInteriorTriangles,
                           concurrent::FindConcurrentPool()) {}

qzBoundingVolumeTree::qzBoundingVolumeTree(int bvType, const qzTriMesh* mesh, int maxTrianglesPerLeaf,
                                           bool storeInteriorTriangles, ConcurrentPool* pool)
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
  build({bvType, std::max(maxTrianglesPerLeaf, 1), storeInteriorTriangles, centroids.data()}, 0, count - 1,
        inSplit.data(), outSplit.data(), pool);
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
  build({bvType, maxTrianglesPerLeaf, storeInteriorTriangles, centroids}, i0, i1, inSplit, outSplit,
        concurrent::FindConcurrentPool());
}

namespace {

/// The shapes of the subtrees of one build, by triangle count.
class ShapeTable {
public:
  ShapeTable(int n, int maxTrianglesPerLeaf, bool storeInteriorTriangles)
      : mMaxTrianglesPerLeaf(maxTrianglesPerLeaf), mStoreInteriorTriangles(storeInteriorTriangles),
        mRoot(shapeOfBuild(n, maxTrianglesPerLeaf, storeInteriorTriangles, mKnown)) {}

  const Shape& root() const { return mRoot; }
  /// Any count met in the build; safe from several threads.
  Shape of(int n) const {
    if (isLeaf(n)) return {1, std::size_t(std::max(n, 0))};
    return mKnown.at(n);
  }
  bool isLeaf(int n) const { return n - 1 < mMaxTrianglesPerLeaf; }
  /// Whether a node over n triangles keeps their list.
  bool keepsList(int n) const { return isLeaf(n) ? n > 0 : mStoreInteriorTriangles; }

private:
  int mMaxTrianglesPerLeaf;
  bool mStoreInteriorTriangles;
  std::unordered_map<int, Shape> mKnown;
  Shape mRoot;
};

} // namespace

/// The fits and splits of one build, node by node into plain records, so
/// that they can run while the nodes and their bounds are made elsewhere. A
/// node is known by its place in depth-first order (the top node 0), and
/// its list by its place in the subtree's array; both follow from the
/// triangle counts. A node's vertices are a filter of its parent's, which
/// keeps them in ascending order without a sort per node.
class qzBoundingVolumeTree::NodeFits {
public:
  /// One subtree still to fit: its top node, where its lists start, its
  /// triangles at i0..i1 of `in` (split into `out` for the children).
  struct Place {
    std::size_t node;
    std::size_t list;
    int i0, i1;
    int* in;
    int* out;
  };
  /// A subtree handed to the pool, with its distinct vertices ascending.
  struct Job {
    Place place;
    std::vector<int> vertices;
  };
  /// What one thread reuses from node to node.
  struct Scratch {
    geometry::VertexMarks marks;
    std::vector<tVector> points;
    /// A fit on its way into a bound.
    geometry::tFittedBound fitted;
    tKeys keys;
    /// The vertex lists of the nodes on the way down, one after the other.
    std::vector<int> vertices;
  };

  /// Fitted values go to `fitted` when given (the nodes are made
  /// meanwhile); without it straight into the bounds of `top`'s nodes,
  /// which must all be made.
  NodeFits(const geometry::MeshData& data, const geometry::KindFit& fit, const Split& split, const ShapeTable& shapes,
           geometry::tFittedBound* fitted, int* lists, qzBoundingVolumeTree& top)
      : mData(data), mFit(fit), mSplit(split), mShapes(shapes), mFitted(fitted), mLists(lists), mTop(top),
        mCorners(cornersOf(data)) {}

  /// The vertices of the triangles at i0..i1, ascending: one walk over the
  /// mesh's vertices instead of a sort.
  std::vector<int> verticesOf(Scratch& scratch, int i0, int i1, const int* triangles) const {
    const geometry::VertexMarks& marks = markUsed(scratch, i0, i1, triangles);
    std::vector<int> vertices;
    for (int v = 0, n = mData.vertices.count(); v < n; ++v)
      if (marks.marked(v)) vertices.push_back(v);
    return vertices;
  }

  /// Fits the job's subtree; subtrees of at least kGrain triangles go to
  /// `emitted` when given, the others are fitted here.
  void fill(const Job& job, Scratch& scratch, std::vector<Job*>* emitted) const {
    scratch.vertices.assign(job.vertices.begin(), job.vertices.end());
    fillNode(job.place, 0, scratch, emitted);
  }

  static constexpr int kGrain = 4096;

  /// The model bound of node k of a build from `top` (node 0), once the
  /// nodes are made.
  static qzLegacyBoundingVolume* boundOf(qzBoundingVolumeTree& top, std::size_t node) {
    return node == 0 ? top.mModelBound.get() : top.mSubtree->node(node - 1).mModelBound.get();
  }

private:
  /// The node's vertices are scratch.vertices[first..end); the children's
  /// lists go after them and are dropped on return.
  void fillNode(const Place& at, std::size_t first, Scratch& scratch, std::vector<Job*>* emitted) const {
    std::vector<int>& vertices = scratch.vertices;
    const std::size_t end = vertices.size();
    scratch.points.clear();
    for (std::size_t k = first; k < end; ++k) scratch.points.push_back(mData.vertices.position(vertices[k]));
    Wm4::Line3<float> line(tVector::ZERO, tVector::UNIT_Z);
    if (mFitted) {
      mFit.fit(scratch.points, mFitted[at.node], line);
    } else {
      mFit.fit(scratch.points, scratch.fitted, line);
      mFit.store(scratch.fitted, *boundOf(mTop, at.node));
    }
    const int n = at.i1 - at.i0 + 1;
    std::size_t list = at.list;
    if (mShapes.keepsList(n)) {
      std::copy(at.in + at.i0, at.in + at.i1 + 1, mLists + list);
      list += std::size_t(n);
    }
    if (mShapes.isLeaf(n)) return;

    int j0 = 0, j1 = 0;
    splitTriangles(mSplit.centroids, at.i0, at.i1, at.in, j0, j1, at.out, line,
                   mSplit.storeInteriorTriangles || mSplit.maxTrianglesPerLeaf > 1, scratch.keys);
    const Shape left = mShapes.of(j0 - at.i0 + 1);
    const Place l{at.node + 1, list, at.i0, j0, at.out, at.in};
    const Place r{at.node + 1 + left.nodes, list + left.triangles, j1, at.i1, at.out, at.in};
    // The right list below the left one: the left subtree's lists then go
    // above both, and the right list is still there when it is done.
    const std::size_t rightFirst = end;
    keep(scratch, first, end, r);
    const std::size_t leftFirst = vertices.size();
    keep(scratch, first, end, l);
    const std::size_t leftEnd = vertices.size();
    const auto part = [&vertices](std::size_t from, std::size_t to) {
      return std::vector<int>(vertices.begin() + std::ptrdiff_t(from), vertices.begin() + std::ptrdiff_t(to));
    };
    const bool leftOut = emitted && j0 - at.i0 + 1 >= kGrain, rightOut = emitted && at.i1 - j1 + 1 >= kGrain;
    if (leftOut) emitted->push_back(new Job{l, part(leftFirst, leftEnd)});
    if (rightOut) emitted->push_back(new Job{r, part(rightFirst, leftFirst)});
    if (!leftOut) fillNode(l, leftFirst, scratch, emitted);
    vertices.resize(leftFirst);
    if (!rightOut) fillNode(r, rightFirst, scratch, emitted);
    vertices.resize(end);
  }

  /// Appends the vertices of [first, end) that the place's triangles use,
  /// in their order.
  void keep(Scratch& scratch, std::size_t first, std::size_t end, const Place& at) const {
    const geometry::VertexMarks& marks = markUsed(scratch, at.i0, at.i1, at.in);
    std::vector<int>& vertices = scratch.vertices;
    for (std::size_t k = first; k < end; ++k) {
      const int vertex = vertices[k];
      if (marks.marked(vertex)) vertices.push_back(vertex);
    }
  }

  /// Marks the vertices of the triangles listed at i0..i1, in a new walk.
  const geometry::VertexMarks& markUsed(Scratch& scratch, int i0, int i1, const int* triangles) const {
    geometry::VertexMarks& marks = scratch.marks.begin(mData.vertices.count());
    const std::size_t count = mCorners.size() / 3;
    for (int k = i0; k <= i1; ++k) {
      // A triangle number outside the mesh adds no vertex, as the checked
      // views do.
      const int t = triangles[k];
      if (t < 0 || std::size_t(t) >= count) continue;
      const int* corner = mCorners.data() + 3 * std::size_t(t);
      if (corner[0] < 0) continue;
      marks.set(corner[0]);
      marks.set(corner[1]);
      marks.set(corner[2]);
    }
    return marks;
  }

  /// Three corners a triangle, read once through the checked views: -1
  /// first for a triangle that names no vertex.
  static std::vector<int> cornersOf(const geometry::MeshData& data) {
    const int triangles = data.indices.count() / 3;
    std::vector<int> corners(3 * std::size_t(triangles));
    for (int t = 0; t < triangles; ++t) {
      int* at = corners.data() + 3 * std::size_t(t);
      int corner[3];
      if (!data.corners(t, corner)) {
        at[0] = -1;
        continue;
      }
      std::copy(corner, corner + 3, at);
    }
    return corners;
  }

  const geometry::MeshData& mData;
  const geometry::KindFit& mFit;
  Split mSplit;
  const ShapeTable& mShapes;
  geometry::tFittedBound* mFitted;
  int* mLists;
  qzBoundingVolumeTree& mTop;
  const std::vector<int> mCorners;
};

namespace {

/// A pool solver that hands each job to a filler with this worker's own
/// scratch, and queues what it emits.
template <class tJob, class tFiller>
class FillSolver : public ConcurrentPool::RecursiveSolverInterface<tJob, concurrentImpl::ReduceDummy,
                                                                   FillSolver<tJob, tFiller>> {
  using tBase = ConcurrentPool::RecursiveSolverInterface<tJob, concurrentImpl::ReduceDummy, FillSolver<tJob, tFiller>>;

public:
  explicit FillSolver(const tFiller& filler) : mFiller(&filler) {}
  // A worker's copy shares the filler, never the scratch.
  FillSolver(const FillSolver& other) : tBase(other), mFiller(other.mFiller) {}
  void processJob(tJob* job, std::vector<tJob*>& emitted) {
    if (!mScratch) mScratch = std::make_unique<typename tFiller::Scratch>();
    mFiller->fill(*job, *mScratch, &emitted);
  }

private:
  const tFiller* mFiller;
  std::unique_ptr<typename tFiller::Scratch> mScratch;
};

} // namespace

void qzBoundingVolumeTree::build(const Split& split, int i0, int i1, int* inSplit, int* outSplit,
                                 ConcurrentPool* pool) {
  const int count = i1 - i0 + 1;
  const ShapeTable shapes(count, split.maxTrianglesPerLeaf, split.storeInteriorTriangles);
  const Shape& shape = shapes.root();
  if (shape.nodes > 1 || shape.triangles > 0) mSubtree = std::make_unique<Subtree>(shape.nodes - 1, shape.triangles);
  // Bounds of another kind than the kinds' own are made node by node.
  const geometry::KindFit* fit = geometry::fitStandingFor(split.bvType, ms_aoCreateModelBound[split.bvType]);
  if (!fit) {
    buildNode(mSubtree.get(), split, i0, i1, inSplit, outSplit);
    return;
  }

  // The workers fit into plain records while another thread makes the
  // nodes and bounds; on one thread the nodes come first and the fits go
  // straight into their bounds.
  const bool alongside = pool && count >= 2 * NodeFits::kGrain;
  std::unique_ptr<geometry::tFittedBound[]> fitted;
  if (alongside)
    fitted = std::make_unique<geometry::tFittedBound[]>(shape.nodes);
  else
    makeNodes(mSubtree.get(), split, count);
  const geometry::MeshData data(*mMesh);
  const NodeFits fits(data, *fit, split, shapes, fitted.get(), mSubtree ? mSubtree->triangles() : nullptr, *this);
  auto scratch = std::make_unique<NodeFits::Scratch>();
  std::vector<NodeFits::Job*> jobs{
      new NodeFits::Job{{0, 0, i0, i1, inSplit, outSplit}, fits.verticesOf(*scratch, i0, i1, inSplit)}};
  FillSolver<NodeFits::Job, NodeFits> solver(fits);
  // This thread runs the pool's fits so that a build inside a job of the
  // same pool runs them itself. Without a thread for the nodes, one after
  // the other.
  std::thread maker;
  if (alongside) {
    try {
      maker = std::thread([this, &split, count] { makeNodes(mSubtree.get(), split, count); });
    } catch (const std::system_error&) {
    }
  }
  if (maker.joinable()) {
    pool->run(jobs, solver, 1);
    maker.join();
  } else {
    fits.fill(*jobs.front(), *scratch, nullptr);
    delete jobs.front();
    if (alongside) makeNodes(mSubtree.get(), split, count);
  }
  if (!fitted) return;
  fit->store(fitted[0], *mModelBound);
  for (std::size_t k = 1; k < shape.nodes; ++k) fit->store(fitted[k], *NodeFits::boundOf(*this, k));
}

void qzBoundingVolumeTree::makeNodes(Subtree* subtree, const Split& split, int n) {
  mModelBound = ms_aoCreateWorldBound[split.bvType]();
  mWorldBound = ms_aoCreateWorldBound[split.bvType]();
  const bool leaf = n - 1 < split.maxTrianglesPerLeaf;
  if ((leaf && n > 0) || (!leaf && split.storeInteriorTriangles)) {
    mTriangleQuantity = n;
    mTriangles = subtree->reserve(n);
  }
  if (leaf) return;
  const int left = (n - 1) / 2 + 1;
  mLChild = subtree->newNode(mMesh);
  mLChild->makeNodes(subtree, split, left);
  mRChild = subtree->newNode(mMesh);
  mRChild->makeNodes(subtree, split, n - left);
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
  thread_local tKeys keys;
  splitTriangles(split.centroids, i0, i1, inSplit, j0, j1, outSplit, line,
                 split.storeInteriorTriangles || split.maxTrianglesPerLeaf > 1, keys);
  mLChild = subtree->newNode(mMesh);
  mLChild->buildNode(subtree, split, i0, j0, outSplit, inSplit);
  mRChild = subtree->newNode(mMesh);
  mRChild->buildNode(subtree, split, j1, i1, outSplit, inSplit);
}

void qzBoundingVolumeTree::UpdateWorldBound() {
  if (mModelBound && mWorldBound && mMesh) mModelBound->TransformBy(mMesh->getWorldTransform(), mWorldBound.get());
}

} // namespace qz
