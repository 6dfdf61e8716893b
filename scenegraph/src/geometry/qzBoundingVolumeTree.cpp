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
#include <vector>

namespace qz {

using tVector = Wm4::Vector3<float>;

qzBoundingVolumeTree::tCreateModelBound qzBoundingVolumeTree::ms_aoCreateModelBound[2] = {nullptr, nullptr};
qzBoundingVolumeTree::tCreateWorldBound qzBoundingVolumeTree::ms_aoCreateWorldBound[2] = {nullptr, nullptr};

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

qzBoundingVolumeTree::~qzBoundingVolumeTree() = default;

// Children are nodes of the base class (the kinds only choose the bounds),
// so they are copied as such.
qzBoundingVolumeTree::qzBoundingVolumeTree(const qzBoundingVolumeTree& other)
    : mMesh(other.mMesh), mModelBound(other.mModelBound), mWorldBound(other.mWorldBound),
      mTriangleQuantity(other.mTriangleQuantity) {
  if (other.mTriangles && mTriangleQuantity > 0) {
    mTriangles = std::make_unique<int[]>(std::size_t(mTriangleQuantity));
    std::copy(other.mTriangles.get(), other.mTriangles.get() + mTriangleQuantity, mTriangles.get());
  }
  if (other.mLChild) mLChild.reset(new qzBoundingVolumeTree(*other.mLChild));
  if (other.mRChild) mRChild.reset(new qzBoundingVolumeTree(*other.mRChild));
}

qzBoundingVolumeTree& qzBoundingVolumeTree::operator=(const qzBoundingVolumeTree& other) {
  if (this == &other) return *this;
  qzBoundingVolumeTree copy(other);
  mMesh = copy.mMesh;
  mModelBound = copy.mModelBound;
  mWorldBound = copy.mWorldBound;
  mLChild = std::move(copy.mLChild);
  mRChild = std::move(copy.mRChild);
  mTriangleQuantity = copy.mTriangleQuantity;
  mTriangles = std::move(copy.mTriangles);
  return *this;
}

void qzBoundingVolumeTree::BuildTree(int bvType, int maxTrianglesPerLeaf, bool storeInteriorTriangles,
                                     const tVector* centroids, int i0, int i1, int* inSplit, int* outSplit) {
  Wm4::Line3<float> line(tVector::ZERO, tVector::UNIT_Z);
  mModelBound = ms_aoCreateModelBound[bvType](mMesh, i0, i1, inSplit, line);
  mWorldBound = ms_aoCreateWorldBound[bvType]();

  auto keep = [this, i0, i1, inSplit] {
    mTriangleQuantity = i1 - i0 + 1;
    mTriangles = std::make_unique<int[]>(std::size_t(mTriangleQuantity));
    std::copy(inSplit + i0, inSplit + i1 + 1, mTriangles.get());
  };
  if (i1 - i0 < maxTrianglesPerLeaf) {
    if (i1 >= i0) keep();
    return;
  }
  if (storeInteriorTriangles) keep();

  int j0 = 0, j1 = 0;
  // Only nodes that keep their triangles (interior ones when asked, leaves
  // of several) show the order within the halves.
  splitTriangles(centroids, i0, i1, inSplit, j0, j1, outSplit, line, storeInteriorTriangles || maxTrianglesPerLeaf > 1);
  mLChild.reset(new qzBoundingVolumeTree(mMesh));
  mLChild->BuildTree(bvType, maxTrianglesPerLeaf, storeInteriorTriangles, centroids, i0, j0, outSplit, inSplit);
  mRChild.reset(new qzBoundingVolumeTree(mMesh));
  mRChild->BuildTree(bvType, maxTrianglesPerLeaf, storeInteriorTriangles, centroids, j1, i1, outSplit, inSplit);
}

void qzBoundingVolumeTree::UpdateWorldBound() {
  if (mModelBound && mWorldBound && mMesh) mModelBound->TransformBy(mMesh->getWorldTransform(), mWorldBound.get());
}

} // namespace qz
