// Four-wide hierarchy: a binary hierarchy collapsed by dissolving its inner
// nodes of odd depth (the multi-branching layout of H. Dammertz et al.,
// "Shallow Bounding Volume Hierarchies for Fast SIMD Ray Tracing of
// Incoherent Rays", 2008), with triangles kept as precomputed plane
// equations in the form of I. Wald, "Realtime Ray Tracing and Interactive
// Global Illumination" (2004), and convex regions tested by clipping each
// triangle with every plane (Sutherland and Hodgman, 1974).
//
// Every box and triangle test runs on four lanes of SSE2 at once; a lane is
// chosen by masks, never by a branch per lane.
#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzCommonAddOns/qzQBVH.h>

#include "qzBVHDetail.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <vector>

namespace {

// Serves as the start value of minimum searches, as the sort key of a missed slot and as the
// distance of a lane without a hit, so comparisons with it must stay strict.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::align_val_t kAlign{16};

// Returns raw, uninitialised storage on a 16-byte boundary, as _mm_load_ps and _mm_store_ps
// demand, or null for zero elements. The caller owns it and must give it back through
// releaseAligned, because memory from the aligned operator new needs the matching aligned delete.
template <typename T> T* allocateAligned(std::size_t n) {
  if (n == 0) return nullptr;
  return static_cast<T*>(::operator new(n * sizeof(T), kAlign));
}

// Clears the caller's pointer as well, so releasing twice does nothing the second time and a null
// pointer afterwards means that the array is absent.
template <typename T> void releaseAligned(T*& p) {
  if (p != nullptr) ::operator delete(static_cast<void*>(p), kAlign);
  p = nullptr;
}

// Copies bytes, so it suits plain data without owned pointers. A null source or a zero count
// yields null, which keeps an absent array absent in the copy.
template <typename T> T* duplicateAligned(const T* source, std::size_t n) {
  T* copy = source != nullptr ? allocateAligned<T>(n) : nullptr;
  if (copy != nullptr) std::memcpy(static_cast<void*>(copy), source, n * sizeof(T));
  return copy;
}

// Picks a or b per lane by bits: a mask lane must be all ones or all zeros, as the SSE comparisons
// produce it, or the two values get mixed.
inline __m128 select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128i selecti(__m128 mask, __m128i a, __m128i b) {
  const __m128i m = _mm_castps_si128(mask);
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
// Negative zero has just the sign bit set, so the and-not clears the sign and leaves the other
// bits, NaN included.
inline __m128 absolute(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
/// NaN lanes of v replaced by r.
inline __m128 replaceNaN(__m128 v, __m128 r) { return select(_mm_cmpord_ps(v, v), v, r); }

/// Points up to this far outside an edge (in barycentric weight) still hit.
const float kEdgeTolerance = std::bit_cast<float>(0xB8D1B717u);

void setLane(float (&field)[4], int lane, float value) { field[lane] = value; }

/// A lane that no query ever accepts.
void setSpareLane(qzQBVH::tVerticesQuadruplet* v, qzQBVH::tEquationsQuadruplet* e, qzQBVH::tIndicesQuadruplet* i,
                  int lane) {
  if (v != nullptr)
    for (float (*field)[4] : {&v->v0x, &v->v0y, &v->v0z, &v->v1x, &v->v1y, &v->v1z, &v->v2x, &v->v2y, &v->v2z})
      setLane(*field, lane, 0.0f);
  // With a zero normal and an infinite plane offset the ray distance is infinite or NaN, and the
  // weights come out as -1 or NaN. The comparisons in testLeaf refuse such a lane without a
  // separate test for it.
  if (e != nullptr) {
    for (float (*field)[4] : {&e->nx, &e->ny, &e->nz, &e->ux, &e->uy, &e->uz, &e->wx, &e->wy, &e->wz})
      setLane(*field, lane, 0.0f);
    e->nd[lane] = kInf;
    e->ud[lane] = -1.0f;
    e->wd[lane] = -1.0f;
  }
  // hullLeaf relies on this marker: it starts such a lane with no corners, so the zero coordinates
  // stored above are not taken for a triangle.
  if (i != nullptr) i->index[lane] = qzQBVH::sNoTriangle;
}

/// The plane and barycentric planes of triangle v0, v1, v2 in lane `lane`.
/// Computed in double precision and stored as floats: for a thin triangle
/// 1 - a.s1.a.s2 cancels, and single precision would lose the weights.
void setEquations(qzQBVH::tEquationsQuadruplet& e, int lane, const Wm4::Vector3<float>& p0,
                  const Wm4::Vector3<float>& p1, const Wm4::Vector3<float>& p2) {
  using D3 = Wm4::Vector3<double>;
  const D3 v0(p0[0], p0[1], p0[2]), v1(p1[0], p1[1], p1[2]), v2(p2[0], p2[1], p2[2]);
  const D3 e1 = v1 - v0, e2 = v2 - v0;
  D3 n = e1.Cross(e2);
  const double length = n.Length();
  D3 u(0, 0, 0), w(0, 0, 0);
  // These defaults survive when the triangle turns out degenerate; the block below replaces them
  // for a usable one.
  double nd = 1.0, ud = -1.0, wd = -1.0;
  // The normal as float, so that a cross product that is not zero in double
  // but vanishes in single precision counts as degenerate too.
  if (length > 0.0 && std::isfinite(length) && float(length) > 0.0f) {
    n /= length;
    // Places the plane so that n.p + nd is zero for points p of the triangle.
    nd = -n.Dot(v0);
    const double a = e1.Dot(e2);
    const double s1 = 1.0 / e1.Dot(e1);
    const double s2 = 1.0 / e2.Dot(e2);
    // u and w are built so that u.(p - v0) is the weight of v1 and w.(p - v0) that of v2. For v0 =
    // (0,0,0), v1 = (2,0,0), v2 = (0,4,0): a = 0, s1 = 1/4, k = 1, so u = (0.5,0,0), which gives 1
    // at v1 and 0 at v2. The factor k makes up for edges that are not perpendicular.
    const double k = 1.0 / (1.0 - a * s1 * a * s2);
    u = (e1 - e2 * (a * s2)) * (k * s1);
    w = (e2 - e1 * (a * s1)) * (k * s2);
    // The offsets make both weights zero at v0, so a query can insert the hit point itself without
    // first subtracting the corner.
    ud = -u.Dot(v0);
    wd = -w.Dot(v0);
  }
  // A degenerate or non-finite triangle keeps its unnormalised normal with
  // nd = 1, and barycentric planes that are -1 everywhere, so that no ray
  // accepts it whatever its limits.
  const double values[12] = {n[0], n[1], n[2], nd, u[0], u[1], u[2], ud, w[0], w[1], w[2], wd};
  // The order must match that of values above, since the two arrays are paired by position.
  float (*fields[12])[4] = {&e.nx, &e.ny, &e.nz, &e.nd, &e.ux, &e.uy, &e.uz, &e.ud, &e.wx, &e.wy, &e.wz, &e.wd};
  for (int f = 0; f < 12; ++f) (*fields[f])[lane] = float(values[f]);
}

} // namespace

// ------------------------------------------------------------------ life cycle

qzQBVH::qzQBVH() = default;

qzQBVH::qzQBVH(const qzQBVH& other) { copyFrom(other); }

qzQBVH& qzQBVH::operator=(const qzQBVH& other) {
  // Releasing first would free the source arrays before they are copied if an object were assigned
  // to itself.
  if (this != &other) {
    release();
    copyFrom(other);
  }
  return *this;
}

qzQBVH::~qzQBVH() { release(); }

// Frees the arrays and nulls their pointers but leaves flags and counts as they were. allocate and
// copyFrom therefore write these after calling it or being called behind it.
void qzQBVH::release() {
  releaseAligned(nodes);
  releaseAligned(triangleVertices);
  releaseAligned(triangleEquations);
  releaseAligned(triangleIndices);
}

// Overwrites the pointers without freeing them, so an object that already owns arrays has to be
// released first, as the assignment does. The lengths come from other, since this object's own
// counts are still the old ones.
void qzQBVH::copyFrom(const qzQBVH& other) {
  nodes = duplicateAligned(other.nodes, other.noNodes);
  triangleVertices = duplicateAligned(other.triangleVertices, other.noTriangleQuadruplets);
  triangleEquations = duplicateAligned(other.triangleEquations, other.noTriangleQuadruplets);
  triangleIndices = duplicateAligned(other.triangleIndices, other.noTriangleQuadruplets);
  rootBBox = other.rootBBox;
  flags = other.flags;
  noNodes = other.noNodes;
  noTriangleQuadruplets = other.noTriangleQuadruplets;
}

// Drops the previous content and leaves the new arrays uninitialised; buildFromBVH has to fill
// each node and quadruplet afterwards. An array whose form is not requested stays null from
// release, and fillLeaf tests for that.
void qzQBVH::allocate(tQBVHDataFlags dataFlags, unsigned nodeCount, unsigned quadrupletCount) {
  release();
  flags = dataFlags;
  nodes = allocateAligned<tQBVHNode>(nodeCount);
  if (dataFlags & eTrianglesVertices) triangleVertices = allocateAligned<tVerticesQuadruplet>(quadrupletCount);
  if (dataFlags & eTrianglesEquations) triangleEquations = allocateAligned<tEquationsQuadruplet>(quadrupletCount);
  // Both forms need the indices: the ray test reports them, and the convex test recognises spare
  // lanes by them.
  if (dataFlags & (eTrianglesVertices | eTrianglesEquations))
    triangleIndices = allocateAligned<tIndicesQuadruplet>(quadrupletCount);
  noNodes = nodeCount;
  noTriangleQuadruplets = quadrupletCount;
}

// Joins the boxes of the root's four slots. It returns false without touching rootBBox when there
// is no four-wide node, so the caller must then supply the box from elsewhere.
bool qzQBVH::computeRootNodeBBox() {
  if (noNodes == 0) return false;
  const tQBVHNode& root = nodes[0];
  Wm4::Vector3<float> lo(kInf, kInf, kInf), hi(-kInf, -kInf, -kInf);
  for (int k = 0; k < 4; ++k) {
    lo = Wm4::Vector3<float>(std::min(lo[0], root.minX[k]), std::min(lo[1], root.minY[k]),
                             std::min(lo[2], root.minZ[k]));
    hi = Wm4::Vector3<float>(std::max(hi[0], root.maxX[k]), std::max(hi[1], root.maxY[k]),
                             std::max(hi[2], root.maxZ[k]));
  }
  rootBBox = qzBBox::RobustMake(lo, hi);
  return true;
}

// ------------------------------------------------------------------ collapse

/// The state of one collapse: per binary node b, M[b] its four-wide node
/// (for nodes kept) and Q[b] its first quadruplet (for leaves), after the
/// prefix sums.
struct qzQBVH::tCollapse {
  // The inputs are held by reference or raw pointer, so the binary hierarchy and the mesh must
  // outlive the collapse.
  const std::vector<qzGNode>& binary;
  const std::vector<std::uint32_t>& primitives;
  const qz::qzVertexBuffer* vertices;
  const qz::qzIndexBuffer* indices;
  // Both have one element more than there are binary nodes. mark writes the entry of node b at b +
  // 1, so that after summing, element b counts what lies before node b and element b + 1 ends its
  // range.
  std::vector<std::uint64_t> M, Q;
  std::uint64_t total = 0;

  // Walks the subtree below b, with even telling whether b lies at even depth. Inner nodes at even
  // depth are kept; those at odd depth get no entry, and their children move up to the
  // grandparent. If root 0 has children 1 (inner, with leaves 3 and 4) and 2 (a leaf), just the
  // root is kept and its slots take 3, 4 and 2.
  void mark(unsigned b, bool even) {
    const qzGNode& node = binary[b];
    if (!node.isLeaf()) {
      if (even) M[std::size_t(b) + 1] = 1;
      mark(node.getLeftChildIdx(), !even);
      mark(node.getRightChildIdx(), !even);
      return;
    }
    // Rounds up to whole groups of four: 5 primitives need (5 + 3) / 4 = 2 quadruplets, and an
    // empty leaf needs none.
    const std::uint64_t quadruplets = (std::uint64_t(node.getNoPrimitives()) + 3) / 4;
    Q[std::size_t(b) + 1] = quadruplets;
    total += quadruplets;
  }
};

// Works in two passes. The first marks the kept nodes and counts quadruplets, prefix sums turn the
// marks into final positions, and one allocation follows. The second pass then writes nodes and
// leaves straight to those positions, so the arrays do not grow or move while being filled.
void qzQBVH::buildFromBVH(tQBVHDataFlags dataFlags, const qzGenericBVH& bvh, const qz::qzTriMesh& mesh) {
  tCollapse c{bvh.getNodes(), bvh.getPrimitives(), mesh.getVertexBuffer().get(), mesh.getIndexBuffer().get(), {}, {}};
  if (c.binary.empty()) {
    allocate(dataFlags, 0, 0);
    rootBBox = qzBBox();
    return;
  }
  c.M.assign(c.binary.size() + 1, 0);
  c.Q.assign(c.binary.size() + 1, 0);
  const qzGNode& root = c.binary[0];
  // A root that is a leaf produces quadruplets but no four-wide node. The queries recognise this
  // form by noNodes being zero and test the quadruplets directly.
  if (root.isLeaf()) {
    c.mark(0, true);
  } else {
    c.M[1] = 1;
    c.mark(root.getLeftChildIdx(), false);
    c.mark(root.getRightChildIdx(), false);
  }
  // Turns marks into positions. If nodes 0 to 2 hold no triangles, leaf 3 holds 5 and leaf 4 holds
  // 2, Q[4] = 2 and Q[5] = 1 become 2 and 3 while Q[3] stays 0: leaf 3 owns quadruplets 0 and 1,
  // leaf 4 owns quadruplet 2.
  for (std::size_t i = 1; i < c.M.size(); ++i) {
    c.M[i] += c.M[i - 1];
    c.Q[i] += c.Q[i - 1];
  }
  // The four-wide counts are 32-bit, like the binary node format's ranges.
  assert(c.M.back() <= 0xFFFFFFFFu && c.total <= 0xFFFFFFFFu);
  allocate(dataFlags, unsigned(c.M.back()), unsigned(c.total));

  const auto fillLeaf = [&](unsigned b) {
    const qzGNode& leaf = c.binary[b];
    const std::uint64_t start = leaf.getPrimStartIdx(), count = leaf.getNoPrimitives();
    const std::uint64_t first = c.Q[b];
    // The range between neighbouring sums gives the leaf's quadruplets, so an empty leaf runs no
    // step here.
    for (std::uint64_t j = 0; first + j < c.Q[std::size_t(b) + 1]; ++j) {
      tVerticesQuadruplet* v = triangleVertices ? &triangleVertices[first + j] : nullptr;
      tEquationsQuadruplet* e = triangleEquations ? &triangleEquations[first + j] : nullptr;
      tIndicesQuadruplet* q = triangleIndices ? &triangleIndices[first + j] : nullptr;
      for (int k = 0; k < 4; ++k) {
        // Lane k of the leaf's j-th quadruplet takes primitive 4j + k. A leaf of 5 starting at 10
        // fills lanes with positions 10 to 13, then 14, and the last three lanes become spare.
        const std::uint64_t position = start + 4 * j + std::uint64_t(k);
        Wm4::Vector3<float> corner[3];
        // Primitives outside the hierarchy's array or naming no triangle of
        // the mesh (index buffers come from files) become spare lanes.
        if (4 * j + std::uint64_t(k) >= count || position >= c.primitives.size() ||
            !qzBVHDetail::readTriangle(c.vertices, c.indices, c.primitives[position], corner)) {
          setSpareLane(v, e, q, k);
          continue;
        }
        if (q != nullptr) q->index[k] = c.primitives[position];
        if (v != nullptr) {
          float (*fields[9])[4] = {&v->v0x, &v->v0y, &v->v0z, &v->v1x, &v->v1y, &v->v1z, &v->v2x, &v->v2y, &v->v2z};
          for (int f = 0; f < 9; ++f) (*fields[f])[k] = corner[f / 3][f % 3];
        }
        if (e != nullptr) setEquations(*e, k, corner[0], corner[1], corner[2]);
      }
    }
  };

  // Writes the four-wide node of b and then everything beneath it. It may be called just for inner
  // nodes that mark kept, because M[b] is a node's own position for those alone. The lambda
  // receives itself as an argument in order to recurse.
  const auto fillNode = [&](auto&& self, unsigned b) -> void {
    const qzGNode& inner = c.binary[b];
    tQBVHNode& target = nodes[c.M[b]];
    unsigned slots[4];
    bool used[4];
    const unsigned halves[2] = {inner.getLeftChildIdx(), inner.getRightChildIdx()};
    for (int h = 0; h < 2; ++h) {
      const qzGNode& half = c.binary[halves[h]];
      used[2 * h] = true;
      // Each child of b owns two slots. An inner child is dissolved and its two children fill
      // them; a leaf child takes the first and leaves the second empty.
      used[2 * h + 1] = !half.isLeaf();
      slots[2 * h] = half.isLeaf() ? halves[h] : half.getLeftChildIdx();
      slots[2 * h + 1] = half.isLeaf() ? 0 : half.getRightChildIdx();
    }
    for (int k = 0; k < 4; ++k) {
      // An empty slot gets the default box, so its bounds are written too and the SIMD loads read
      // defined values.
      const qzBBox box = used[k] ? c.binary[slots[k]].getBBox() : qzBBox();
      target.minX[k] = box.getMinPoint()[0];
      target.minY[k] = box.getMinPoint()[1];
      target.minZ[k] = box.getMinPoint()[2];
      target.maxX[k] = box.getMaxPoint()[0];
      target.maxY[k] = box.getMaxPoint()[1];
      target.maxZ[k] = box.getMaxPoint()[2];
      if (!used[k]) {
        target.child[k] = sEmptySlot;
        target.count[k] = 0;
      } else if (!c.binary[slots[k]].isLeaf()) {
        target.child[k] = std::uint32_t(c.M[slots[k]]);
        // The count tells the kinds of slot apart: -1 is an inner node with child indexing nodes,
        // a positive value is a leaf of that many quadruplets with child indexing the first, and 0
        // has nothing to visit.
        target.count[k] = -1;
      } else {
        target.child[k] = std::uint32_t(c.Q[slots[k]]);
        target.count[k] = std::int32_t(c.Q[std::size_t(slots[k]) + 1] - c.Q[slots[k]]);
      }
    }
    // Descends two binary levels at a time: an inner node in a slot again lies at even depth and
    // so has its own entry in nodes.
    for (int k = 0; k < 4; ++k) {
      if (!used[k]) continue;
      if (c.binary[slots[k]].isLeaf())
        fillLeaf(slots[k]);
      else
        self(self, slots[k]);
    }
  };

  if (root.isLeaf())
    fillLeaf(0);
  else
    fillNode(fillNode, 0);
  // Without a four-wide node, which is the case of a root leaf, the box comes from the binary
  // root.
  if (!computeRootNodeBBox()) rootBBox = root.getBBox();
}

void qzQBVH::buildFromMesh(tQBVHDataFlags dataFlags, const qz::qzTriMesh& mesh, unsigned maxTrianglesPerLeaf) {
  qzGenericBVH bvh;
  {
    // The inner scope ends the life of the container and of the builder's working arrays before
    // the collapse allocates its own.
    const qzBVHTriangleContainer triangles(&mesh);
    qzLinearGenericBVHBuilder builder;
    // A limit of 0 is raised to 1, so a leaf may hold at least one triangle.
    builder.setMaxPrimitivesPerLeaf(maxTrianglesPerLeaf < 2 ? 1 : maxTrianglesPerLeaf);
    builder.setPrimitives(triangles);
    builder.build(bvh, nullptr, 20);
  }
  buildFromBVH(dataFlags, bvh, mesh);
}

// ------------------------------------------------------------------ ray queries

struct qzQBVH::tQuery {
  // Origin, direction and reciprocal direction, each component repeated in all four lanes so that
  // one ray meets four boxes or triangles at once.
  __m128 o[3], d[3], r[3];
  float tMin;
  // The result pointers lead to the caller's variables. A hit found in one leaf lowers *t, and
  // later visits read the lowered value as their limit.
  float* t;
  Wm4::Vector2<float>* barycentrics;
  unsigned* triangle;
  std::int32_t policy;
};

// Clips the ray against the four child boxes at once, sorts the slots by where the ray meets them,
// and descends in that order so that early hits can shorten the search. The symmetric form
// searches from -|t| to |t|, the other from tMin to t.
template <bool Symmetric> void qzQBVH::visitNode(unsigned index, tQuery& q) const {
  const tQBVHNode& node = nodes[index];
  const float limit = Symmetric ? std::fabs(*q.t) : *q.t;
  __m128 entry = _mm_set1_ps(Symmetric ? -limit : q.tMin);
  __m128 exit = _mm_set1_ps(limit);
  const float* mins[3] = {node.minX, node.minY, node.minZ};
  const float* maxs[3] = {node.maxX, node.maxY, node.maxZ};
  const __m128 inf = _mm_set1_ps(kInf), negInf = _mm_set1_ps(-kInf);
  for (int a = 0; a < 3; ++a) {
    // A zero direction component with the origin on the slab's face gives
    // 0 x infinity: that axis then does not restrict the interval.
    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(mins[a]), q.o[a]), q.r[a]);
    const __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(maxs[a]), q.o[a]), q.r[a]);
    // A negative direction swaps which face is met first, so the smaller parameter is taken as
    // entry and the larger as exit. NaN is replaced beforehand because _mm_min_ps and _mm_max_ps
    // return their second operand when either is NaN, which would make the result depend on
    // operand order.
    const __m128 nearT = _mm_min_ps(replaceNaN(t1, negInf), replaceNaN(t2, negInf));
    const __m128 farT = _mm_max_ps(replaceNaN(t1, inf), replaceNaN(t2, inf));
    entry = _mm_max_ps(entry, nearT);
    exit = _mm_min_ps(exit, farT);
  }
  const __m128 zero = _mm_setzero_ps();
  // The key is the point of the interval closest to zero: [2, 5] gives 2, [-1, 3] gives 0 and [-6,
  // -4] gives -4.
  __m128 key = select(_mm_cmpgt_ps(entry, zero), entry, select(_mm_cmplt_ps(exit, zero), exit, zero));
  // An empty interval means the box is missed; its infinite key sorts last, where the loop below
  // stops.
  key = select(_mm_cmpgt_ps(entry, exit), inf, key);
  alignas(16) float keys[4];
  _mm_store_ps(keys, key);
  int order[4] = {0, 1, 2, 3};
  const auto exchange = [&](int i, int j) {
    if (keys[i] > keys[j]) {
      std::swap(keys[i], keys[j]);
      std::swap(order[i], order[j]);
    }
  };
  // Five exchanges sort four keys: two pairs, then the smallest to the front and the largest to
  // the back, then the middle. Keys 4, 1, 3, 2 become 1, 4, 2, 3, then 1, 3, 2, 4, then 1, 2, 3,
  // 4.
  exchange(0, 1);
  exchange(2, 3);
  exchange(0, 2);
  exchange(1, 3);
  exchange(1, 2);
  for (int i = 0; i < 4 && keys[i] != kInf; ++i) {
    const int slot = order[i];
    // A count of 0 matches neither branch, which skips an empty slot even if its interval came out
    // non-empty. The keys are not recomputed after a hit, but the visited child reads the new
    // limit itself.
    if (node.count[slot] == -1)
      visitNode<Symmetric>(node.child[slot], q);
    else if (node.count[slot] > 0)
      testLeaf<Symmetric>(node.child[slot], node.count[slot], q);
  }
}

// Keeps the nearest hit of each lane across all quadruplets of the leaf, and reduces the four
// lanes to one result at the end. The limit is read once at the start, so the lanes do not
// influence each other in the loop.
template <bool Symmetric> void qzQBVH::testLeaf(unsigned first, std::int32_t count, tQuery& q) const {
  // The sum is formed in 64 bits so that it cannot wrap, and is then cut to the array's length.
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(first) + std::uint64_t(count), noTriangleQuadruplets);
  if (first >= end) return;
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 tolerance = _mm_set1_ps(kEdgeTolerance);
  const __m128 limit = _mm_set1_ps(Symmetric ? std::fabs(*q.t) : *q.t);
  const __m128 tMin = _mm_set1_ps(q.tMin);
  __m128 best = _mm_set1_ps(kInf), bestB0 = zero, bestB1 = zero;
  __m128i bestIndex = _mm_set1_epi32(-1);
  for (std::uint64_t j = first; j < end; ++j) {
    const tEquationsQuadruplet& e = triangleEquations[j];
    const __m128 nx = _mm_load_ps(e.nx), ny = _mm_load_ps(e.ny), nz = _mm_load_ps(e.nz);
    const __m128 den = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, q.d[0]), _mm_mul_ps(ny, q.d[1])), _mm_mul_ps(nz, q.d[2]));
    const __m128 num = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, q.o[0]), _mm_mul_ps(ny, q.o[1])), _mm_mul_ps(nz, q.o[2])),
        _mm_load_ps(e.nd));
    // Solves n.(o + s d) + nd = 0. For the plane z = 5 with normal (0,0,1), nd = -5 and a ray from
    // the origin along +z, den = 1, num = -5 and s = 5. A ray parallel to the plane divides by
    // zero and yields an infinity or NaN, which the comparisons below have to reject.
    const __m128 s = _mm_div_ps(_mm_sub_ps(zero, num), den);
    const __m128 px = _mm_add_ps(q.o[0], _mm_mul_ps(s, q.d[0]));
    const __m128 py = _mm_add_ps(q.o[1], _mm_mul_ps(s, q.d[1]));
    const __m128 pz = _mm_add_ps(q.o[2], _mm_mul_ps(s, q.d[2]));
    const __m128 b1 = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(e.ux), px), _mm_mul_ps(_mm_load_ps(e.uy), py)),
                   _mm_mul_ps(_mm_load_ps(e.uz), pz)),
        _mm_load_ps(e.ud));
    const __m128 b2 = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(e.wx), px), _mm_mul_ps(_mm_load_ps(e.wy), py)),
                   _mm_mul_ps(_mm_load_ps(e.wz), pz)),
        _mm_load_ps(e.wd));
    // b1 and b2 weigh v1 and v2, and the weights add up to one, so the remainder belongs to v0.
    // The hit lies within the triangle when none of the three falls to the tolerance or below.
    const __m128 b0 = _mm_sub_ps(one, _mm_add_ps(b2, b1));
    __m128 distance, mask;
    if constexpr (Symmetric) {
      distance = absolute(s);
      // Accepts hits on either side of the origin by the size of s, but just on triangles whose
      // normal does not point along the direction.
      mask = _mm_and_ps(_mm_cmple_ps(den, zero), _mm_cmple_ps(distance, limit));
    } else {
      distance = s;
      // Comparisons with NaN are false: a NaN n.dir is never accepted.
      mask = q.policy == eFrontFaces  ? _mm_cmple_ps(den, zero)
             : q.policy == eBackFaces ? _mm_cmpge_ps(den, zero)
                                      : _mm_cmpord_ps(den, den);
      mask = _mm_and_ps(mask, _mm_and_ps(_mm_cmple_ps(tMin, s), _mm_cmple_ps(s, limit)));
    }
    // The strict comparison keeps the earlier of two equally distant triangles in a lane and
    // rejects infinite and NaN distances, because best starts at infinity.
    mask = _mm_and_ps(mask, _mm_cmplt_ps(distance, best));
    mask = _mm_and_ps(mask, _mm_and_ps(_mm_cmpgt_ps(b1, tolerance),
                                       _mm_and_ps(_mm_cmpgt_ps(b2, tolerance), _mm_cmpgt_ps(b0, tolerance))));
    best = select(mask, distance, best);
    bestB0 = select(mask, b0, bestB0);
    bestB1 = select(mask, b1, bestB1);
    bestIndex = selecti(mask, _mm_load_si128(reinterpret_cast<const __m128i*>(triangleIndices[j].index)), bestIndex);
  }
  alignas(16) float bests[4], weights0[4], weights1[4];
  alignas(16) std::uint32_t indices[4];
  _mm_store_ps(bests, best);
  _mm_store_ps(weights0, bestB0);
  _mm_store_ps(weights1, bestB1);
  _mm_store_si128(reinterpret_cast<__m128i*>(indices), bestIndex);
  for (int k = 0; k < 4; ++k) {
    // Read again for each lane, since the lane before may have lowered it. With t = 10 and lane
    // results 7, infinity, 4, 4, lane 0 sets 7, lane 2 sets 4, and lane 3 changes nothing because
    // 4 > 4 is false. In the symmetric form t receives the distance without its sign.
    const float current = Symmetric ? std::fabs(*q.t) : *q.t;
    if (current > bests[k]) {
      *q.t = bests[k];
      *q.barycentrics = Wm4::Vector2<float>(weights0[k], weights1[k]);
      *q.triangle = indices[k];
    }
  }
}

template <bool Symmetric>
bool qzQBVH::traverse(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tMin, float& t,
                      Wm4::Vector2<float>& barycentrics, unsigned& triangle, tIntersectionPolicy policy) const {
  tQuery q;
  for (int a = 0; a < 3; ++a) {
    q.o[a] = _mm_set1_ps(origin[a]);
    q.d[a] = _mm_set1_ps(direction[a]);
    // A zero component gives an infinite reciprocal, which visitNode's slab test is written to
    // handle.
    q.r[a] = _mm_set1_ps(1.0f / direction[a]);
  }
  q.tMin = tMin;
  q.t = &t;
  q.barycentrics = &barycentrics;
  q.triangle = &triangle;
  q.policy = policy;
  // Set before the search, because the return value is derived from it. On a miss t and
  // barycentrics keep the caller's values.
  triangle = sNoTriangle;
  if (noNodes > 0)
    visitNode<Symmetric>(0, q);
  else if (noTriangleQuadruplets > 0)
    testLeaf<Symmetric>(0, std::int32_t(std::min<std::uint32_t>(noTriangleQuadruplets, 0x7FFFFFFF)), q);
  return triangle != sNoTriangle;
}

namespace {

void writeWrongForm(const char* form) {
  std::cerr << "error: QBVH is not built with the right data type (should be qzQBVH::" << form << ")" << std::endl;
}

} // namespace

bool qzQBVH::intersectRay(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tMin,
                          float& t, Wm4::Vector2<float>& barycentrics, unsigned& triangle,
                          tIntersectionPolicy policy) const {
  // testLeaf reads the equations without testing the pointer, so a hierarchy built without them
  // must be turned away here.
  if ((flags & eTrianglesEquations) == 0) {
    writeWrongForm("eTrianglesEquations");
    return false;
  }
  return traverse<false>(origin, direction, tMin, t, barycentrics, triangle, policy);
}

bool qzQBVH::intersectRaySymmetric(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction,
                                   float& t, Wm4::Vector2<float>& barycentrics, unsigned& triangle) const {
  if ((flags & eTrianglesEquations) == 0) return false;
  // The symmetric search takes its interval and facing from its own branches, so the tMin and
  // policy passed here do not affect the result.
  return traverse<true>(origin, direction, 0.0f, t, barycentrics, triangle, eFrontFaces);
}

// ------------------------------------------------------------------ convex regions

/// Seven arrays of (planes + 3) vertices x four lanes: a triangle clipped by
/// n planes keeps at most n + 3 vertices.
struct qzQBVH::tHullScratch {
  explicit tHullScratch(unsigned noPlanes) : capacity(std::size_t(noPlanes) + 3) {
    // One block holds three coordinate arrays for the current polygon, three for the clipped one,
    // and the distances. With 6 planes the capacity is 9 and the block has 63 vectors. Corner i of
    // lane k lies at 4 * i + k in each array.
    block = allocateAligned<__m128>(7 * capacity);
    for (int a = 0; a < 3; ++a) {
      current[a] = reinterpret_cast<float*>(block + std::size_t(a) * capacity);
      clipped[a] = reinterpret_cast<float*>(block + std::size_t(3 + a) * capacity);
    }
    distances = reinterpret_cast<float*>(block + 6 * capacity);
  }
  ~tHullScratch() { releaseAligned(block); }
  // The destructor frees block, so a copy sharing the pointer would free it a second time.
  tHullScratch(const tHullScratch&) = delete;
  tHullScratch& operator=(const tHullScratch&) = delete;

  std::size_t capacity;
  __m128* block;
  float* current[3];
  float* clipped[3];
  float* distances;
};

// Looks for one sign of overlap and stops at the first. A point counts as inside where a x + b y +
// c z + d is positive for each plane. The scratch is shared by the whole descent, which works
// because hullLeaf refills it for each quadruplet.
bool qzQBVH::hullNode(unsigned index, const tSOASinglePlaneEqn* planes, unsigned noPlanes,
                      tHullScratch& scratch) const {
  const tQBVHNode& node = nodes[index];
  const __m128 mins[3] = {_mm_load_ps(node.minX), _mm_load_ps(node.minY), _mm_load_ps(node.minZ)};
  const __m128 maxs[3] = {_mm_load_ps(node.maxX), _mm_load_ps(node.maxY), _mm_load_ps(node.maxZ)};
  const __m128 zero = _mm_setzero_ps(), negInf = _mm_set1_ps(-kInf);
  __m128 culled = zero;
  __m128 nearest = _mm_set1_ps(kInf);
  for (unsigned p = 0; p < noPlanes; ++p) {
    const float* coefficients[3] = {planes[p].a, planes[p].b, planes[p].c};
    // hi and lo become the largest and smallest plane value over each box, choosing the better
    // bound per axis. For the plane x - 2, a box with x from 0 to 1 has hi = -1 and is culled,
    // while x from 3 to 4 has lo = 1 and lies wholly inside that plane.
    __m128 hi = _mm_load_ps(planes[p].d), lo = hi;
    for (int a = 0; a < 3; ++a) {
      const __m128 c = _mm_load_ps(coefficients[a]);
      const __m128 atMin = _mm_mul_ps(c, mins[a]), atMax = _mm_mul_ps(c, maxs[a]);
      hi = _mm_add_ps(hi, _mm_max_ps(atMin, atMax));
      lo = _mm_add_ps(lo, _mm_min_ps(atMin, atMax));
    }
    // NaN (0 x an infinite bound) culls nothing and proves nothing inside.
    culled = _mm_or_ps(culled, _mm_cmplt_ps(hi, zero));
    nearest = _mm_min_ps(nearest, replaceNaN(lo, negInf));
  }
  // Only a real box can lie inside: the empty box of an empty slot, or of a
  // leaf whose triangles were all left out, proves nothing.
  const __m128 real = _mm_and_ps(_mm_cmple_ps(mins[0], maxs[0]),
                                 _mm_and_ps(_mm_cmple_ps(mins[1], maxs[1]), _mm_cmple_ps(mins[2], maxs[2])));
  // A box on the positive side of every plane answers the query at once, without clipping a
  // triangle.
  if (_mm_movemask_ps(_mm_and_ps(real, _mm_cmpgt_ps(nearest, zero))) != 0) return true;
  const int culledBits = _mm_movemask_ps(culled);
  for (int k = 0; k < 4; ++k) {
    if (culledBits & (1 << k)) continue;
    if (node.count[k] == -1) {
      if (hullNode(node.child[k], planes, noPlanes, scratch)) return true;
    } else if (node.count[k] > 0 && hullLeaf(node.child[k], node.count[k], planes, noPlanes, scratch)) {
      return true;
    }
  }
  return false;
}

// Clips the four triangles of each quadruplet by one plane after another and reports a hit when a
// lane still has a polygon left.
bool qzQBVH::hullLeaf(unsigned first, std::int32_t count, const tSOASinglePlaneEqn* planes, unsigned noPlanes,
                      tHullScratch& scratch) const {
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(first) + std::uint64_t(count), noTriangleQuadruplets);
  for (std::uint64_t j = first; j < end; ++j) {
    if (noPlanes == 0) return true;
    const tVerticesQuadruplet& v = triangleVertices[j];
    const float* corners[3][3] = {{v.v0x, v.v0y, v.v0z}, {v.v1x, v.v1y, v.v1z}, {v.v2x, v.v2y, v.v2z}};
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 3; ++a) _mm_store_ps(scratch.current[a] + 4 * c, _mm_load_ps(corners[c][a]));
    unsigned counts[4];
    // Spare lanes start without corners and so cannot end as a polygon.
    for (int k = 0; k < 4; ++k) counts[k] = triangleIndices[j].index[k] == sNoTriangle ? 0 : 3;
    // Local copies of the pointers are swapped after each plane; the scratch keeps its own, so the
    // next quadruplet again starts from the same arrays.
    float* current[3] = {scratch.current[0], scratch.current[1], scratch.current[2]};
    float* clipped[3] = {scratch.clipped[0], scratch.clipped[1], scratch.clipped[2]};
    for (unsigned p = 0; p < noPlanes; ++p) {
      // Distances are computed for four lanes together up to the longest polygon. Values beyond a
      // shorter lane's own count are not read.
      const unsigned most = std::max(std::max(counts[0], counts[1]), std::max(counts[2], counts[3]));
      const __m128 a = _mm_load_ps(planes[p].a), b = _mm_load_ps(planes[p].b), c = _mm_load_ps(planes[p].c),
                   d = _mm_load_ps(planes[p].d);
      for (unsigned i = 0; i < most; ++i) {
        const __m128 distance = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, _mm_load_ps(current[0] + 4 * i)),
                                  _mm_mul_ps(b, _mm_load_ps(current[1] + 4 * i))),
                       _mm_mul_ps(c, _mm_load_ps(current[2] + 4 * i))),
            d);
        _mm_store_ps(scratch.distances + 4 * i, distance);
      }
      for (int k = 0; k < 4; ++k) {
        const unsigned n = counts[k];
        // Fewer than two corners cannot form an edge to clip. They are still copied, because the
        // arrays are swapped for all lanes together.
        if (n < 2) {
          for (unsigned i = 0; i < n; ++i)
            for (int x = 0; x < 3; ++x) clipped[x][4 * i + unsigned(k)] = current[x][4 * i + unsigned(k)];
          continue;
        }
        unsigned out = 0;
        // Starting from the last corner makes the closing edge of the polygon part of the loop.
        unsigned prev = n - 1;
        for (unsigned cur = 0; cur < n; ++cur) {
          const float dPrev = scratch.distances[4 * prev + unsigned(k)];
          const float dCur = scratch.distances[4 * cur + unsigned(k)];
          // A convex polygon gains at most one corner per plane, so the
          // scratch holds noPlanes + 3 corners; a NaN distance (0 x inf from
          // huge coordinates) can break convexity, and corners beyond the
          // scratch are then dropped rather than written past it.
          if ((dCur > 0.0f) != (dPrev > 0.0f) && out < scratch.capacity) {
            // The signs differ, so the divisor is not zero. With dPrev = 3 and dCur = -1, f =
            // -0.75 and the new corner is pv + 0.75 (cv - pv), the point where the distance
            // reaches zero.
            const float f = dPrev / (dCur - dPrev);
            for (int x = 0; x < 3; ++x) {
              const float pv = current[x][4 * prev + unsigned(k)], cv = current[x][4 * cur + unsigned(k)];
              clipped[x][4 * out + unsigned(k)] = pv - (cv - pv) * f;
            }
            ++out;
          }
          // The crossing has to be written before the corner itself to keep the corners in order
          // around the polygon. A corner exactly on the plane counts as outside, but an edge
          // reaching it from inside adds it as the crossing.
          if (dCur > 0.0f && out < scratch.capacity) {
            for (int x = 0; x < 3; ++x) clipped[x][4 * out + unsigned(k)] = current[x][4 * cur + unsigned(k)];
            ++out;
          }
          prev = cur;
        }
        counts[k] = out;
      }
      std::swap(current, clipped);
    }
    // Three corners left after the last plane mean that part of the triangle lies inside. A
    // triangle that just touches a plane from outside has lost its corners.
    for (unsigned n : counts)
      if (n >= 3) return true;
  }
  return false;
}

bool qzQBVH::intersectConvexHull(const tSOASinglePlaneEqn* planes, unsigned noPlanes) const {
  // The clipping reads corner positions, which a hierarchy built for equations alone does not
  // hold.
  if ((flags & eTrianglesVertices) == 0) {
    writeWrongForm("eTrianglesVertices");
    return false;
  }
  if (noNodes == 0 && noTriangleQuadruplets == 0) return false;
  tHullScratch scratch(noPlanes);
  if (noNodes > 0) return hullNode(0, planes, noPlanes, scratch);
  return hullLeaf(0, std::int32_t(std::min<std::uint32_t>(noTriangleQuadruplets, 0x7FFFFFFF)), planes, noPlanes,
                  scratch);
}

// The caller owns the returned set and must pass it to DeleteSOAPlaneEquationSet. For n = 0 it is
// null.
qzQBVH::tSOASinglePlaneEqn* qzQBVH::CreateSOAPlaneEquationSet(const Wm4::Vector4<float>* planes, unsigned n) {
  tSOASinglePlaneEqn* set = allocateAligned<tSOASinglePlaneEqn>(n);
  InitSOAPlaneEquationSet(planes, set, n);
  return set;
}

// Repeats each coefficient in four lanes, so one plane can be evaluated against four boxes or four
// corners at once. The set must have room for n elements.
void qzQBVH::InitSOAPlaneEquationSet(const Wm4::Vector4<float>* planes, tSOASinglePlaneEqn* set, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) {
      set[i].a[k] = planes[i][0];
      set[i].b[k] = planes[i][1];
      set[i].c[k] = planes[i][2];
      set[i].d[k] = planes[i][3];
    }
}

// The pointer is passed by value, so the caller's own variable is not cleared and must not be used
// afterwards.
void qzQBVH::DeleteSOAPlaneEquationSet(tSOASinglePlaneEqn* set) { releaseAligned(set); }
