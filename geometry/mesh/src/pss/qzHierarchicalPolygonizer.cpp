/*
 * Turns a point-set surface into a triangle mesh by marching tetrahedra over the leaves of an
 * adaptive octree. The voxelizer builds the octree and samples a potential at its vertices;
 * computeVertexNeighbours then records the closest vertex along each axis, which is how
 * tetrahedrizeVoxel finds edges halved by finer cells. Each leaf is cut into tetrahedra between
 * its centre and its face triangles, and tetrahedrizeFace puts mesh vertices on the edges where
 * the sign changes. The passes share one tMeshingState, reached through mState only while
 * computeMeshImplemented runs.
 */
#include <qzMeshLib/qzHierarchicalPolygonizer.h>

#include <qzMeshLib/qzPointSetSurface.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using tVector = Wm4::Vector3<float>;
using tVertexData = qzHierarchicalVoxelizer::tVertexData;

namespace {

constexpr std::uint32_t kNone = qzHierarchicalVoxelizerRecords::kNone;

// Directions -x, +x, -y, +y, -z, +z.
enum : std::uint32_t { kMinusX, kPlusX, kMinusY, kPlusY, kMinusZ, kPlusZ };

/// Per direction, the child of a split neighbour across that face and its
/// corner at the centre of the shared face.
constexpr std::uint32_t kFaceCentre[6][2] = {{1, 7}, {0, 6}, {2, 7}, {0, 5}, {4, 7}, {0, 3}};

/// Per face: the ring's four corners (with the direction to the next one)
/// and whether the face's triangles turn the other way.
struct tFaceRing {
  std::uint32_t direction; // the face's own direction, for its centre
  std::uint32_t corners[4];
  std::uint32_t along[4];
  bool reverse;
};
// Rings of opposite faces list facing corners in the same order, such as 0, 1, 3, 2 and 4, 5, 7,
// 6. Two leaves of equal size therefore hand in the same ring for their shared face and cut it
// along the same diagonals; otherwise the mesh would crack there.
constexpr tFaceRing kFaceRings[6] = {
    {kMinusZ, {0, 1, 3, 2}, {kPlusX, kPlusY, kMinusX, kMinusY}, true},
    {kPlusZ, {4, 5, 7, 6}, {kPlusX, kPlusY, kMinusX, kMinusY}, false},
    {kMinusX, {4, 0, 2, 6}, {kMinusZ, kPlusY, kPlusZ, kMinusY}, true},
    {kPlusX, {5, 1, 3, 7}, {kMinusZ, kPlusY, kPlusZ, kMinusY}, false},
    {kMinusY, {1, 0, 4, 5}, {kMinusX, kPlusZ, kPlusX, kMinusZ}, true},
    {kPlusY, {3, 2, 6, 7}, {kMinusX, kPlusZ, kPlusX, kMinusZ}, false},
};

/// Tetrahedron edges as corner pairs.
constexpr std::uint32_t kTetrahedronEdges[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};

// Neighbours of one voxelizer vertex, indexed by direction. An entry stays kNone when no leaf has
// an edge leaving the vertex that way, as at the border of the octree.
struct tVertexNeighbours {
  std::uint32_t neighbour[6] = {kNone, kNone, kNone, kNone, kNone, kNone};
  std::uint32_t neighbourLevel[6] = {0, 0, 0, 0, 0, 0};
};

} // namespace

struct qzHierarchicalPolygonizer::tMeshingState {
  explicit tMeshingState(const qzPointSetSurface* surface) : voxelizer(surface) {}

  // Index the next mesh vertex will get; it has to match vertices.size() whenever an edge is
  // looked up.
  std::uint32_t noEmittedVertices = 0;
  std::uint32_t nextCellId = 0;
  qzHierarchicalVoxelizer voxelizer;
  // Maps a tetrahedron edge, as (smaller id, larger id), to the mesh vertex on it, so tetrahedra
  // sharing the edge share the vertex.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> edgeVertices;
  std::vector<std::uint32_t> indices;
  std::vector<std::pair<tVector, tVector>> vertices;
  std::vector<tVertexNeighbours> vertexNeighbours;
};

qzHierarchicalPolygonizer::qzHierarchicalPolygonizer(const qzPointSetSurface* surface)
    : qzHierarchicalPolygonizerPublicInterface(surface), mSurface(surface) {}

qz::qzGeometry* qzHierarchicalPolygonizer::computeMeshImplemented() {
  auto state = std::make_unique<tMeshingState>(mSurface);
  mState = state.get();
  mState->voxelizer.setMaxLevel(mMaxLevel);
  mState->voxelizer.setProgressNotifier(mProgressNotifier);
  mState->voxelizer.computeVoxelization();
  mState->noEmittedVertices = 0;
  // Cell centres are numbered after the octree vertices, so both kinds of id fit into the same
  // edge keys: with 100 vertices the first leaf's centre is 100.
  mState->nextCellId = mState->voxelizer.getNoVertices();

  std::cout << "compute vertex neighbours" << std::endl;
  computeVertexNeighbours();
  std::cout << "tetrahedrize voxels" << std::endl;
  resetProgressValue();
  const std::uint32_t noNodes = mState->voxelizer.getNoNodes();
  // An empty octree skips the loop, so the progress fraction never divides by 0. Inner nodes are
  // passed over because their corners hold child indices, not vertices.
  for (std::uint32_t i = 0; i < noNodes; ++i) {
    setProgressValue(float(i) / float(noNodes));
    if (mState->voxelizer.getNode(i).isLeaf()) tetrahedrizeVoxel(i);
  }
  std::cout << "done" << std::endl;

  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  auto* vertices = new qz::qzVertexBuffer(layout, int(mState->vertices.size()));
  for (std::size_t i = 0; i < mState->vertices.size(); ++i) {
    vertices->Position3(int(i)) = mState->vertices[i].first;
    vertices->Normal3(int(i)) = mState->vertices[i].second;
  }
  auto* indices = new qz::qzIndexBuffer(int(mState->indices.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < mState->indices.size(); ++i) (*indices)[int(i)] = std::int32_t(mState->indices[i]);
  state.reset();
  mState = nullptr;

  auto* geometry = new qz::qzGeometry(vertices, indices);
  geometry->UpdateMS(true, -2);
  return geometry;
}

// Each leaf corner is offered the far ends of its three cell edges, and the finest leaf wins. If A
// to B is an edge of a level 2 leaf and its half A to M one of a level 3 leaf, A ends up with M,
// whichever leaf comes first.
void qzHierarchicalPolygonizer::computeVertexNeighbours() {
  const qzHierarchicalVoxelizer& voxelizer = mState->voxelizer;
  std::vector<std::uint32_t> leaves(std::size_t(mMaxLevel) + 1, 0);
  mState->vertexNeighbours.assign(voxelizer.getNoVertices(), tVertexNeighbours());
  for (std::uint32_t i = 0; i < voxelizer.getNoNodes(); ++i) {
    const qzHierarchicalVoxelizer::tNode& node = voxelizer.getNode(i);
    if (!node.isLeaf()) continue;
    const std::uint32_t L = node.level();
    if (L < leaves.size()) ++leaves[L];
    for (std::uint32_t k = 0; k < 8; ++k) {
      tVertexNeighbours& record = mState->vertexNeighbours[node.corners[k]];
      for (std::uint32_t axis = 0; axis < 3; ++axis) {
        const std::uint32_t bit = 1u << axis;
        // A set bit puts the corner on the high side, so its edge leads the negative way: corner 5
        // looks to -x, +y and -z.
        const std::uint32_t direction = (k & bit) ? 2 * axis : 2 * axis + 1;
        const std::uint32_t candidate = node.corners[k ^ bit];
        if (record.neighbour[direction] == kNone || record.neighbourLevel[direction] < L) {
          record.neighbour[direction] = candidate;
          record.neighbourLevel[direction] = L;
        }
      }
    }
  }
  for (std::size_t level = 0; level < leaves.size(); ++level)
    std::cout << "level " << level << " no. leaves: " << leaves[level] << std::endl;
}

void qzHierarchicalPolygonizer::tetrahedrizeVoxel(std::uint32_t a) {
  const qzHierarchicalVoxelizer& voxelizer = mState->voxelizer;
  const qzHierarchicalVoxelizer::tNode& node = voxelizer.getNode(a);
  std::uint32_t centres[6];
  for (std::uint32_t d = 0; d < 6; ++d) {
    const std::uint32_t g = node.neighbours[d];
    centres[d] = kNone;
    // A split neighbour has a vertex in the middle of the shared face. The first lookup gives a
    // child, which must be a leaf for the second to give a vertex; the voxelizer's balancing
    // ensures that, since splitting that child would have split this cell too.
    if (g != kNone && !voxelizer.getNode(g).isLeaf())
      centres[d] = voxelizer.getNode(voxelizer.getNode(g).corners[kFaceCentre[d][0]]).corners[kFaceCentre[d][1]];
  }
  const std::uint32_t cellId = mState->nextCellId++;
  tVertexData centre;
  centre.position = (voxelizer.getVertex(node.corners[7]).position + voxelizer.getVertex(node.corners[0]).position) * 0.5f;
  centre.potential = mSurface->computePotential(centre.position);
  centre.level = node.level() + 1;
  for (const tFaceRing& face : kFaceRings) {
    std::uint32_t ring[9];
    for (std::uint32_t k = 0; k < 4; ++k) {
      const std::uint32_t v = node.corners[face.corners[k]];
      ring[2 * k] = v;
      // The edge's midpoint if a finer leaf halves it, otherwise the next corner. This leaf has
      // itself offered an entry for the direction, so it is not kNone.
      ring[2 * k + 1] = mState->vertexNeighbours[v].neighbour[face.along[k]];
    }
    ring[8] = centres[face.direction];
    tetrahedrizeFace(ring, cellId, centre, face.reverse);
  }
}

void qzHierarchicalPolygonizer::tetrahedrizeFace(const std::uint32_t ring[9], std::uint32_t cellId,
                                                 const tVertexData& centre, bool reverse) {
  const qzHierarchicalVoxelizer& voxelizer = mState->voxelizer;
  // Without a face centre, bit k is set when ring edge k has a vertex between its corners:
  // midpoints on edges 0 and 2 give 1 + 4 = 5. The modulo closes the ring by comparing ring[7]
  // with ring[0].
  std::uint32_t configuration = 16;
  if (ring[8] == kNone) {
    configuration = 0;
    for (std::uint32_t k = 0; k < 4; ++k)
      if (ring[2 * k + 1] != ring[(2 * k + 2) % 8]) configuration |= 1u << k;
  }
  std::uint32_t noFaceTriangles = 0;
  const std::uint32_t* slots = GetSquarePolygonConfiguration(configuration, noFaceTriangles);
  for (std::uint32_t f = 0; f < noFaceTriangles; ++f) {
    const std::uint32_t* s = slots + 3 * f;
    // Swapping two corners on reversed faces gives the tetrahedra of opposite faces the same
    // handedness, and so the mesh triangles one orientation.
    std::uint32_t ids[4] = {ring[s[0]], ring[reverse ? s[2] : s[1]], ring[reverse ? s[1] : s[2]], cellId};
    const tVertexData* records[4] = {&voxelizer.getVertex(ids[0]), &voxelizer.getVertex(ids[1]),
                                     &voxelizer.getVertex(ids[2]), &centre};
    // Only potentials below 0 set a bit; 0 and +infinity count as outside. Corner 0 and the cell
    // centre inside give 1 + 8 = 9.
    std::uint32_t signs = 0;
    for (std::uint32_t k = 0; k < 4; ++k)
      if (records[k]->potential < 0.0f) signs |= 1u << k;
    std::uint32_t noTriangles = 0;
    const std::uint32_t* edges = GetTetrahedronPolygonConfiguration(signs, noTriangles);
    for (std::uint32_t e = 0; e < 3 * noTriangles; ++e) {
      const std::uint32_t i = kTetrahedronEdges[edges[e]][0], j = kTetrahedronEdges[edges[e]][1];
      const std::pair<std::uint32_t, std::uint32_t> key(std::min(ids[i], ids[j]), std::max(ids[i], ids[j]));
      // emplace leaves an existing entry alone and returns it, so the offered index is used up
      // only when the edge is new.
      const auto [at, added] = mState->edgeVertices.emplace(key, mState->noEmittedVertices);
      if (added) {
        ++mState->noEmittedVertices;
        pushVertex(*records[i], *records[j]);
      }
      mState->indices.push_back(at->second);
    }
  }
}

// The two ends must lie on different sides of the surface, which keeps fp - fq away from 0.
void qzHierarchicalPolygonizer::pushVertex(const tVertexData& p, const tVertexData& q) {
  const float fp = p.potential, fq = q.potential;
  const float inf = std::numeric_limits<float>::infinity();
  tVector point;
  // The squares reject infinite potentials and finite ones too large to square in float; those
  // edges are bisected instead. For the rest, potentials -1 and 3 put the point a quarter of the
  // way from p to q.
  if (fp * fp < inf && fq * fq < inf) {
    point = p.position + (fp / (fp - fq)) * (q.position - p.position);
  } else {
    // Far is the end whose potential is not below 0, as the signs of the
    // tetrahedron were taken; a zero end is never mistaken for the inside.
    const bool qFar = !(fq < 0.0f);
    tVector far = qFar ? q.position : p.position;
    tVector near = qFar ? p.position : q.position;
    // Ten halvings narrow the bracket to 1/1024 of the edge.
    for (int step = 0; step < 10; ++step) {
      const tVector m = near + (far - near) * 0.5f;
      if (mSurface->computePotential(m) > 0.0f)
        far = m;
      else
        near = m;
    }
    point = near + (far - near) * 0.5f;
  }
  mState->vertices.emplace_back(point, mSurface->computeGradient(point));
}
