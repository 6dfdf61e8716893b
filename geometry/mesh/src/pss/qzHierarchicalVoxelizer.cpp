/*
 * Builds a balanced octree around a point set and samples the surface potential at its vertices.
 * checkAndRecurseSubdivide walks down from the root and splits leaves where the surface varies
 * strongly; subdivideVoxel carries out a split and also splits coarser neighbours, so adjacent
 * leaves stay within one level. A node's corners hold vertex indices while it is a leaf and child
 * indices once it is split. Neighbouring cells index the same vertices, which are either copied
 * across a split face or found in mEdgeMidpoints.
 */
#include <qzMeshLib/qzHierarchicalVoxelizer.h>

#include <qzMeshLib/qzPointSetQuery.h>
#include <qzMeshLib/qzPointSetSurface.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cmath>

using tVector = Wm4::Vector3<float>;
using tNode = qzHierarchicalVoxelizer::tNode;

namespace {

constexpr std::uint32_t kNone = qzHierarchicalVoxelizerRecords::kNone;
constexpr std::uint32_t kLeaf = qzHierarchicalVoxelizerRecords::kLeafBit;

/// The children on one side of a cell: +x, -x, +y, -y, +z, -z. For
/// neighbour direction d (-x, +x, ...) the cell's children on that face are
/// row d ^ 1 and the neighbour's row d; column m of the two face each other.
constexpr std::uint32_t kFaceChildren[6][4] = {{1, 3, 5, 7}, {0, 2, 4, 6}, {2, 3, 6, 7},
                                               {0, 1, 4, 5}, {4, 5, 6, 7}, {0, 1, 2, 3}};

} // namespace

qzHierarchicalVoxelizer::qzHierarchicalVoxelizer(const qzPointSetSurface* surface)
    : qzHierarchicalVoxelizerPublicInterface(surface), mSurface(surface) {}
qzHierarchicalVoxelizer::qzHierarchicalVoxelizer(const qzHierarchicalVoxelizer& other) = default;
qzHierarchicalVoxelizer& qzHierarchicalVoxelizer::operator=(const qzHierarchicalVoxelizer& other) = default;
qzHierarchicalVoxelizer::~qzHierarchicalVoxelizer() = default;

void qzHierarchicalVoxelizer::computeVoxelizationImplemented() {
  const qz::qzVertexBuffer* vertices = mSurface->getPointSet()->getVertices();
  const int count = vertices && vertices->getDataByte() ? vertices->GetVertexQuantity() : 0;
  // No point: nothing to voxelize, and no box to grow.
  if (count <= 0) {
    mNodes.clear();
    mVertices.clear();
    mEdgeMidpoints.clear();
    return;
  }
  qzBBox box;
  for (int i = 0; i < count; ++i) box.selfExpand(vertices->Position3(i));
  // The margin shrinks with the square root of the point density: 100 points at a half area of
  // 157.08 give 4, and 400 points give 2.
  const float margin = 4.0f / std::sqrt(3.14159265f * 0.5f * float(count) / box.halfArea());
  box.selfGrow(margin);
  computeVoxelizationImplemented(box);
}

void qzHierarchicalVoxelizer::computeVoxelizationImplemented(const qzBBox& box) {
  mVertices.clear();
  mNodes.clear();
  mEdgeMidpoints.clear();
  const tVector& low = box.getMinPoint();
  const tVector& high = box.getMaxPoint();
  tNode root;
  std::fill(std::begin(root.neighbours), std::end(root.neighbours), kNone);
  for (std::uint32_t k = 0; k < 8; ++k) {
    // Bit 0 of k picks high x, bit 1 high y and bit 2 high z, so corner 5 is high, low, high. The
    // vertex list was just cleared, which makes the new index equal to k.
    addVertex(tVector(k & 1 ? high[0] : low[0], k & 2 ? high[1] : low[1], k & 4 ? high[2] : low[2]), 0);
    root.corners[k] = k;
  }
  root.flags = kLeaf;
  mNodes.push_back(root);
  resetProgressValue();
  checkAndRecurseSubdivide(0, 0.0f, 1.0f);
}

std::uint32_t qzHierarchicalVoxelizer::addVertex(const tVector& position, std::uint32_t level) {
  mVertices.push_back({position, mSurface->computePotential(position), level});
  return std::uint32_t(mVertices.size() - 1);
}

// Reports progress within [start, end] and gives each child an eighth of it: the root's third
// visited child covers 0.25 to 0.375.
void qzHierarchicalVoxelizer::checkAndRecurseSubdivide(std::uint32_t node, float start, float end) {
  setProgressValue(start);
  const float step = (end - start) * 0.125f;
  // Balancing a neighbour may have split this node already. The child index is read from mNodes in
  // each round because the recursion can reallocate the array.
  if (!mNodes[node].isLeaf()) {
    for (std::uint32_t i = 0; i < 8; ++i)
      checkAndRecurseSubdivide(mNodes[node].corners[i], start + float(i) * step, start + float(i + 1) * step);
    return;
  }
  const std::uint32_t level = mNodes[node].level();
  // The maximum level wins over mMinLevel. Balancing cannot exceed it either, as it splits only
  // cells coarser than the one being split.
  if (level >= mMaxLevel) return;
  const qzBBox box = qzBBox::Make(mVertices[mNodes[node].corners[0]].position,
                                  mVertices[mNodes[node].corners[7]].position);
  if (level < mMinLevel || mSurface->hasHighVarianceInside(box)) {
    subdivideVoxel(node);
    for (std::uint32_t i = 0; i < 8; ++i)
      checkAndRecurseSubdivide(mNodes[node].corners[7 - i], start + float(i) * step, start + float(i + 1) * step);
  }
}

// Splits leaf a into eight children stored in a row from N0. Node a keeps its vertex corners until
// the last loop, because splitting a coarser neighbour copies face vertices from it.
void qzHierarchicalVoxelizer::subdivideVoxel(std::uint32_t a) {
  // Recursive splits append to mNodes: nodes are read by index at each use.
  const std::uint32_t N0 = std::uint32_t(mNodes.size());
  const std::uint32_t L = mNodes[a].level();
  mNodes.resize(N0 + 8, tNode{});
  const std::uint32_t centre =
      addVertex((mVertices[mNodes[a].corners[0]].position + mVertices[mNodes[a].corners[7]].position) * 0.5f, L + 1);
  for (std::uint32_t k = 0; k < 8; ++k) {
    tNode& child = mNodes[N0 + k];
    const tNode& parent = mNodes[a];
    child.flags = L + 1;
    std::fill(std::begin(child.corners), std::end(child.corners), kNone);
    // Child k keeps parent corner k and meets its siblings at the centre with corner 7 - k. The
    // other six corners stay kNone until they are copied from a neighbour or created below.
    child.corners[k] = parent.corners[k];
    child.corners[7 - k] = centre;
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
      const std::uint32_t bit = 1u << axis;
      // Towards the inside the neighbour is a sibling; towards the outside the child inherits the
      // parent's neighbour, which may be coarser until the loop below relinks it.
      if (k & bit) {
        child.neighbours[2 * axis] = N0 + k - bit;
        child.neighbours[2 * axis + 1] = parent.neighbours[2 * axis + 1];
      } else {
        child.neighbours[2 * axis] = parent.neighbours[2 * axis];
        child.neighbours[2 * axis + 1] = N0 + k + bit;
      }
    }
  }
  for (std::uint32_t d = 0; d < 6; ++d) {
    const std::uint32_t g = mNodes[a].neighbours[d];
    if (g == kNone) continue;
    // A neighbour that is already split has its facing children linked both ways, and its vertices
    // on the shared face are taken over instead of being created twice.
    if (!mNodes[g].isLeaf()) {
      for (std::uint32_t m = 0; m < 4; ++m) {
        const std::uint32_t A = N0 + kFaceChildren[d ^ 1][m];
        const std::uint32_t G = mNodes[g].corners[kFaceChildren[d][m]];
        mNodes[G].neighbours[d ^ 1] = A;
        mNodes[A].neighbours[d] = G;
        for (std::uint32_t n = 0; n < 4; ++n)
          mNodes[A].corners[kFaceChildren[d ^ 1][n]] = mNodes[G].corners[kFaceChildren[d][n]];
      }
    } else if (mNodes[g].level() < L) {
      // Splitting g points a's neighbour entry at the child of g that touches a, so the entry is
      // read again afterwards.
      subdivideVoxel(g);
      const std::uint32_t h = mNodes[a].neighbours[d];
      for (std::uint32_t m = 0; m < 4; ++m) mNodes[N0 + kFaceChildren[d ^ 1][m]].neighbours[d] = h;
    }
  }
  // Cells that touch a only along an edge are neighbours of its neighbours. Splitting the coarser
  // ones extends the balance across edges.
  for (std::uint32_t d = 0; d < 6; ++d) {
    const std::uint32_t g = mNodes[a].neighbours[d];
    if (g == kNone) continue;
    for (std::uint32_t e = 0; e < 6; ++e) {
      const std::uint32_t h = mNodes[g].neighbours[e];
      if (h != kNone && mNodes[h].level() < L) subdivideVoxel(h);
    }
  }
  for (std::uint32_t axis = 0; axis < 3; ++axis)
    for (std::uint32_t m = 0; m < 4; ++m) {
      const std::uint32_t c1 = kFaceChildren[2 * axis][m], c2 = kFaceChildren[2 * axis + 1][m];
      const std::uint32_t A = N0 + c1, B = N0 + c2;
      // A filled corner came with a neighbour's face. Otherwise v1 and v2 are the ends of a parent
      // edge, and the map finds a midpoint made earlier by a cell that shares just this edge.
      if (mNodes[A].corners[c2] != kNone) continue;
      const std::uint32_t v1 = mNodes[A].corners[c1], v2 = mNodes[B].corners[c2];
      const std::pair<std::uint32_t, std::uint32_t> key(std::min(v1, v2), std::max(v1, v2));
      auto found = mEdgeMidpoints.find(key);
      std::uint32_t midpoint;
      if (found != mEdgeMidpoints.end()) {
        midpoint = found->second;
      } else {
        const tVector p1 = mVertices[v1].position, p2 = mVertices[v2].position;
        midpoint = addVertex(p1 + (p2 - p1) * 0.5f, L + 1);
        mEdgeMidpoints.emplace(key, midpoint);
      }
      mNodes[A].corners[c2] = midpoint;
      mNodes[B].corners[c1] = midpoint;
    }
  // In a row, c0 and c3 are diagonal, so halfway between those parent corners lies the face
  // centre, for +x between corners 1 and 7. At most two cells of a level share a face, so the
  // copying above suffices and no map is needed.
  for (const auto& row : kFaceChildren) {
    const std::uint32_t c0 = row[0], c1 = row[1], c2 = row[2], c3 = row[3];
    if (mNodes[N0 + c0].corners[c3] != kNone) continue;
    const tVector p = mVertices[mNodes[N0 + c0].corners[c0]].position;
    const tVector q = mVertices[mNodes[N0 + c3].corners[c3]].position;
    const std::uint32_t face = addVertex(p + (q - p) * 0.5f, L + 1);
    mNodes[N0 + c0].corners[c3] = face;
    mNodes[N0 + c1].corners[c2] = face;
    mNodes[N0 + c2].corners[c1] = face;
    mNodes[N0 + c3].corners[c0] = face;
  }
  // Storing the bare level drops the leaf bit, and corners switches to child indices in the same
  // step. The children become leaves only now that their corners are complete.
  mNodes[a].flags = L;
  for (std::uint32_t k = 0; k < 8; ++k) {
    mNodes[a].corners[k] = N0 + k;
    mNodes[N0 + k].flags |= kLeaf;
  }
}
