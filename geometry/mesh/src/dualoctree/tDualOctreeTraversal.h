#pragma once

// The walk of a dual octree's dual grid: four mutually recursive procedures
// (voxel, face, edge and vertex, one face and one edge procedure per axis)
// that reach every element inside the cells they start from once, at the
// finest level at which it exists: a voxel (one leaf), a minimal face (two
// leaves), a minimal edge (four leaves), a vertex (eight leaves). Each hands
// its cells to the functor; when the functor answers true, every cell is
// replaced by its child on the refined element's side (a leaf stands for
// itself in every finer element that touches it) and the sub-elements are
// visited in a fixed order, the progress range cut into equal steps. A
// finished element reports the end of its range.
// Meta is qzDualOctreeNode, tMetaNodeWithNgbs::tCompactMetaNode or
// tMetaNodeWithNgbs. The walk borrows the functor; one pass on one thread.

#include "dualoctree/tMetaNodeWithNgbs.h"

#include <qzMeshLib/qzDualOctreeNode.h>
#include <qzSystem/qzProgressMonitorable.h>

#include <type_traits>

/// How the walk holds a cell of each meta-node type and takes its child.
template <typename Meta> struct tTraversalCell;

template <> struct tTraversalCell<qzDualOctreeNode> {
  using tHeld = const qzDualOctreeNode*;
  static const qzDualOctreeNode& meta(tHeld cell) { return *cell; }
  static tHeld held(const qzDualOctreeNode& meta) { return &meta; }
  /// An empty node has no children: it stands for itself, like a leaf.
  static tHeld child(tHeld cell, unsigned i) {
    return cell->isLeaf() || !cell->getLeafData() ? cell : &cell->getChildNode(i);
  }
};

template <> struct tTraversalCell<tMetaNodeWithNgbs::tCompactMetaNode> {
  using tHeld = tMetaNodeWithNgbs::tCompactMetaNode;
  static const tHeld& meta(const tHeld& cell) { return cell; }
  static tHeld held(const tHeld& meta) { return meta; }
  static tHeld child(const tHeld& cell, unsigned i) {
    return cell.isLeafOrNull() ? cell : cell.getChild(i);
  }
};

template <> struct tTraversalCell<tMetaNodeWithNgbs> {
  using tHeld = tMetaNodeWithNgbs;
  static const tHeld& meta(const tHeld& cell) { return cell; }
  static tHeld held(const tHeld& meta) { return meta; }
  static tHeld child(const tHeld& cell, unsigned i) {
    return cell.node->isLeaf() ? cell : cell.getChild(i);
  }
};

template <typename Meta, typename Functor>
class tDualOctreeTraversal : public qz::qzProgressMonitorable {
public:
  explicit tDualOctreeTraversal(Functor& functor) : mFunctor(&functor) {}

  void traverseVoxel(const Meta& cell, float lo, float hi) { voxel(Cell::held(cell), lo, hi); }
  void traverseFaceX(const Meta& lower, const Meta& upper, float lo, float hi) {
    face<0>(h(lower), h(upper), lo, hi);
  }
  void traverseFaceY(const Meta& lower, const Meta& upper, float lo, float hi) {
    face<1>(h(lower), h(upper), lo, hi);
  }
  void traverseFaceZ(const Meta& lower, const Meta& upper, float lo, float hi) {
    face<2>(h(lower), h(upper), lo, hi);
  }
  void traverseEdgeX(const Meta& q0, const Meta& q1, const Meta& q2, const Meta& q3, float lo,
                     float hi) {
    const tHeld q[4] = {h(q0), h(q1), h(q2), h(q3)};
    edge<0>(q, lo, hi);
  }
  void traverseEdgeY(const Meta& q0, const Meta& q1, const Meta& q2, const Meta& q3, float lo,
                     float hi) {
    const tHeld q[4] = {h(q0), h(q1), h(q2), h(q3)};
    edge<1>(q, lo, hi);
  }
  void traverseEdgeZ(const Meta& q0, const Meta& q1, const Meta& q2, const Meta& q3, float lo,
                     float hi) {
    const tHeld q[4] = {h(q0), h(q1), h(q2), h(q3)};
    edge<2>(q, lo, hi);
  }
  /// The point shared by eight cells given in octant order.
  void traverseVertex(const Meta& m0, const Meta& m1, const Meta& m2, const Meta& m3,
                      const Meta& m4, const Meta& m5, const Meta& m6, const Meta& m7, float lo,
                      float hi) {
    const tHeld v[8] = {h(m0), h(m1), h(m2), h(m3), h(m4), h(m5), h(m6), h(m7)};
    vertex(v, lo, hi);
  }

  /// The mesher's entry: block[ix + 3 iy + 9 iz] are the level-0 cells
  /// around the root cube, block[13] the root itself. Walks the root's
  /// corners (finished at once, progress k / 270), its twelve edges and six
  /// faces (steps 8 to 25 of 270), then the root cell over (0.1, 1).
  void traverseRootBlock(const Meta (&block)[27]) {
    resetProgressValue();
    for (int k = 1; k <= 8; ++k) setProgressValue(float(k) / 270.0f);
    static constexpr int kEdges[12][4] = {{1, 4, 10, 13},   {4, 7, 13, 16},   {10, 13, 19, 22},
                                          {13, 16, 22, 25}, {3, 4, 12, 13},   {4, 5, 13, 14},
                                          {12, 13, 21, 22}, {13, 14, 22, 23}, {9, 10, 12, 13},
                                          {10, 11, 13, 14}, {12, 13, 15, 16}, {13, 14, 16, 17}};
    static constexpr int kFaces[6][2] = {{12, 13}, {13, 14}, {10, 13}, {13, 16}, {4, 13}, {13, 22}};
    int step = 8;
    for (int e = 0; e < 12; ++e, ++step) {
      const tHeld q[4] = {h(block[kEdges[e][0]]), h(block[kEdges[e][1]]), h(block[kEdges[e][2]]),
                          h(block[kEdges[e][3]])};
      const float lo = float(step) / 270.0f, hi = float(step + 1) / 270.0f;
      if (e < 4)
        edge<0>(q, lo, hi);
      else if (e < 8)
        edge<1>(q, lo, hi);
      else
        edge<2>(q, lo, hi);
    }
    for (int f = 0; f < 6; ++f, ++step) {
      const tHeld lower = h(block[kFaces[f][0]]), upper = h(block[kFaces[f][1]]);
      const float lo = float(step) / 270.0f, hi = float(step + 1) / 270.0f;
      if (f < 2)
        face<0>(lower, upper, lo, hi);
      else if (f < 4)
        face<1>(lower, upper, lo, hi);
      else
        face<2>(lower, upper, lo, hi);
    }
    voxel(h(block[13]), 0.1f, 1.0f);
  }

private:
  using Cell = tTraversalCell<Meta>;
  using tHeld = typename Cell::tHeld;

  static tHeld h(const Meta& meta) { return Cell::held(meta); }
  static const Meta& m(const tHeld& cell) { return Cell::meta(cell); }

  /// Sub-visit j of n over (lo, hi).
  static float stepLo(float lo, float hi, int j, int n) {
    return lo + float(j) * ((hi - lo) / float(n));
  }

  void voxel(const tHeld& cell, float lo, float hi) {
    if (!mFunctor->Functor::processVoxel(m(cell))) return setProgressValue(hi);
    tHeld c[8];
    for (unsigned i = 0; i < 8; ++i) c[i] = Cell::child(cell, i);
    const float d = (hi - lo) / 27.0f;
    int step = 0;
    const auto range = [&](auto visit) {
      visit(lo + float(step) * d, lo + float(step + 1) * d);
      ++step;
    };
    range([&](float a, float b) {
      const tHeld v[8] = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
      vertex(v, a, b);
    });
    static constexpr unsigned kEdges[3][2][4] = {
        {{0, 2, 4, 6}, {1, 3, 5, 7}}, {{0, 1, 4, 5}, {2, 3, 6, 7}}, {{0, 1, 2, 3}, {4, 5, 6, 7}}};
    for (int axis = 0; axis < 3; ++axis)
      for (int e = 0; e < 2; ++e)
        range([&](float a, float b) {
          const unsigned* k = kEdges[axis][e];
          const tHeld q[4] = {c[k[0]], c[k[1]], c[k[2]], c[k[3]]};
          edgeOnAxis(axis, q, a, b);
        });
    static constexpr unsigned kFaces[3][4][2] = {{{0, 1}, {2, 3}, {4, 5}, {6, 7}},
                                                 {{0, 2}, {1, 3}, {4, 6}, {5, 7}},
                                                 {{0, 4}, {1, 5}, {2, 6}, {3, 7}}};
    for (int axis = 0; axis < 3; ++axis)
      for (int f = 0; f < 4; ++f)
        range([&](float a, float b) {
          faceOnAxis(axis, c[kFaces[axis][f][0]], c[kFaces[axis][f][1]], a, b);
        });
    for (unsigned i = 0; i < 8; ++i) range([&](float a, float b) { voxel(c[i], a, b); });
  }

  template <int K> bool processFace(const tHeld& lower, const tHeld& upper) {
    if constexpr (K == 0) return mFunctor->Functor::processFaceX(m(lower), m(upper));
    if constexpr (K == 1) return mFunctor->Functor::processFaceY(m(lower), m(upper));
    if constexpr (K == 2) return mFunctor->Functor::processFaceZ(m(lower), m(upper));
  }
  template <int K> bool processEdge(const tHeld (&q)[4]) {
    if constexpr (K == 0)
      return mFunctor->Functor::processEdgeX(m(q[0]), m(q[1]), m(q[2]), m(q[3]));
    if constexpr (K == 1)
      return mFunctor->Functor::processEdgeY(m(q[0]), m(q[1]), m(q[2]), m(q[3]));
    if constexpr (K == 2)
      return mFunctor->Functor::processEdgeZ(m(q[0]), m(q[1]), m(q[2]), m(q[3]));
  }
  void faceOnAxis(int axis, const tHeld& lower, const tHeld& upper, float lo, float hi) {
    if (axis == 0) return face<0>(lower, upper, lo, hi);
    if (axis == 1) return face<1>(lower, upper, lo, hi);
    face<2>(lower, upper, lo, hi);
  }
  void edgeOnAxis(int axis, const tHeld (&q)[4], float lo, float hi) {
    if (axis == 0) return edge<0>(q, lo, hi);
    if (axis == 1) return edge<1>(q, lo, hi);
    edge<2>(q, lo, hi);
  }

  /// Face on axis K between lower and upper: the vertex at its centre, the
  /// two edges along each other axis, then the four sub-faces.
  template <int K> void face(const tHeld& lower, const tHeld& upper, float lo, float hi) {
    if (!processFace<K>(lower, upper)) return setProgressValue(hi);
    constexpr unsigned bitK = 1u << K;
    // The cells touching the face: lower's children with bit K set, upper's
    // with it clear, both indexed by the child index of the lower one.
    tHeld side[2][8];
    for (unsigned i = 0; i < 8; ++i) {
      if (i & bitK)
        side[0][i] = Cell::child(lower, i);
      else
        side[1][i] = Cell::child(upper, i);
    }
    // The touching child of the octant o around a point on the face.
    const auto at = [&](unsigned o) -> const tHeld& { return side[(o >> K) & 1u][o ^ bitK]; };
    int step = 0;
    constexpr int n = 9;
    {
      const tHeld v[8] = {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)};
      vertex(v, stepLo(lo, hi, step, n), stepLo(lo, hi, step + 1, n));
      ++step;
    }
    const unsigned others[2] = {K == 0 ? 1u : 0u, K == 2 ? 1u : 2u};
    for (unsigned e = 0; e < 2; ++e) {
      // Edges along others[e], at the middle of the other in-face axis: cell
      // j of an edge sits on the upper side of the edge's first other axis
      // where bit 0 of j is set, of its second where bit 1 is.
      const unsigned along = others[e];
      for (unsigned half = 0; half < 2; ++half) {
        tHeld q[4];
        const unsigned b1 = along == 0 ? 1u : 0u, b2 = along == 2 ? 1u : 2u;
        for (unsigned j = 0; j < 4; ++j) {
          unsigned o = half << along;
          if (j & 1u) o |= 1u << b1;
          if (j & 2u) o |= 1u << b2;
          q[j] = at(o);
        }
        const float a = stepLo(lo, hi, step, n), b = stepLo(lo, hi, step + 1, n);
        edgeOnAxis(int(along), q, a, b);
        ++step;
      }
    }
    for (unsigned quadrant = 0; quadrant < 4; ++quadrant) {
      const unsigned bits = ((quadrant & 1u) << others[0]) | (((quadrant >> 1) & 1u) << others[1]);
      face<K>(side[0][bits | bitK], side[1][bits], stepLo(lo, hi, step, n),
              stepLo(lo, hi, step + 1, n));
      ++step;
    }
  }

  /// Edge along axis K: the vertex at its midpoint, then its lower and upper
  /// halves. Cell j lies on the upper side of the first other axis where
  /// bit 0 of j is set, of the second where bit 1 is.
  template <int K> void edge(const tHeld (&q)[4], float lo, float hi) {
    if (!processEdge<K>(q)) return setProgressValue(hi);
    constexpr unsigned a1 = K == 0 ? 1u : 0u, a2 = K == 2 ? 1u : 2u;
    // The child of cell j touching the edge, on the lower (t = 0) or upper
    // half along K.
    const auto touching = [&](unsigned j, unsigned t) {
      const unsigned c = ((j & 1u) ? 0u : 1u << a1) | ((j & 2u) ? 0u : 1u << a2) | (t << K);
      return Cell::child(q[j], c);
    };
    tHeld halves[2][4];
    for (unsigned j = 0; j < 4; ++j)
      for (unsigned t = 0; t < 2; ++t) halves[t][j] = touching(j, t);
    tHeld v[8];
    for (unsigned o = 0; o < 8; ++o) {
      const unsigned j = ((o >> a1) & 1u) | (((o >> a2) & 1u) << 1);
      v[o] = halves[(o >> K) & 1u][j];
    }
    vertex(v, stepLo(lo, hi, 0, 3), stepLo(lo, hi, 1, 3));
    edge<K>(halves[0], stepLo(lo, hi, 1, 3), stepLo(lo, hi, 2, 3));
    edge<K>(halves[1], stepLo(lo, hi, 2, 3), hi);
  }

  /// The point shared by eight cells: each replaced by its child touching
  /// it until the functor answers false.
  void vertex(const tHeld (&cells)[8], float lo, float hi) {
    (void)lo;
    tHeld v[8];
    for (unsigned o = 0; o < 8; ++o) v[o] = cells[o];
    while (mFunctor->Functor::processVertex(m(v[0]), m(v[1]), m(v[2]), m(v[3]), m(v[4]), m(v[5]),
                                            m(v[6]), m(v[7])))
      for (unsigned o = 0; o < 8; ++o) v[o] = Cell::child(v[o], 7u - o);
    setProgressValue(hi);
  }

  Functor* mFunctor;
};
