// Proximity searches over pairs of binary bounding-volume hierarchies.
//
// The minimum distance within a tolerance is a best-first search over node
// pairs ordered by a box key (the gap between the boxes, or for overlapping
// boxes minus their overlap relative to the larger box, so that the most
// overlapping pairs come first), pruned by the best distance found so far,
// which stops refining once it is within the tolerance. With an infinite
// tolerance the search is exact: depth first in the same key order, every
// triangle pair measured unless a lower bound of its distance (box gap,
// plane separation) shows that it cannot beat the best distance. The
// contact faces are a depth-first search, nearer child first, pruned by
// per-node bounds: the largest distance still open for any triangle below
// the node.

#include <qzInverseKinematicsLib/qzContactFaces.h>

#include <qzInverseKinematicsLib/qzMeshAndBVH.h>

#include "qzMeshTriangles.h"

#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>

#include <Wm4/DistTriangle3Triangle3.h>

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <queue>
#include <type_traits>

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The object-level hierarchy over the root boxes of a list.
constexpr unsigned kListCurveBitsPerAxis = 10;

inline float squaredGap(const qzBBox& p, const qzBBox& q) {
  float sum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float above = q.getMinPoint()[k] - p.getMaxPoint()[k];
    const float below = p.getMinPoint()[k] - q.getMaxPoint()[k];
    const float g = above > below ? above : below;
    if (g > 0.0f) sum += g * g;
  }
  return sum;
}

/// The distance between the boxes, 0 when they touch or overlap.
float gapDistance(const qzBBox& p, const qzBBox& q) { return std::sqrt(squaredGap(p, q)); }

/// The gap when the boxes are apart; otherwise minus their overlap volume
/// over the larger volume, counting only the axes on which both have
/// extent, so that the pairs that overlap most are examined first.
float overlapKey(const qzBBox& p, const qzBBox& q);

float proximityKey(const qzBBox& p, const qzBBox& q) {
  const float gap = gapDistance(p, q);
  return gap > 0.0f ? gap : overlapKey(p, q);
}

/// Minus the overlap volume of two boxes that touch or overlap, over the
/// larger volume (see proximityKey).
float overlapKey(const qzBBox& p, const qzBBox& q) {
  const qzBBox overlap = p.bboxIntersection(q);
  float o = 1.0f, vp = 1.0f, vq = 1.0f;
  for (int k = 0; k < 3; ++k) {
    const float ep = p.getMaxPoint()[k] - p.getMinPoint()[k];
    const float eq = q.getMaxPoint()[k] - q.getMinPoint()[k];
    if (ep > 0.0f && eq > 0.0f) {
      o *= std::max(overlap.getMaxPoint()[k] - overlap.getMinPoint()[k], 0.0f);
      vp *= ep;
      vq *= eq;
    }
  }
  return -o / std::max(vp, vq);
}

float largestExtent(const qzBBox& box) {
  qzBBox::tAxis axis;
  return box.getMaxExtent(axis);
}

/// Which node of a pair of which one at least is inner both searches split:
/// the first when the second is a leaf or when the first's box has the
/// strictly larger largest side, else the second.
bool splitsFirst(const qzGNode& a, const qzGNode& b) {
  return b.isLeaf() || (!a.isLeaf() && largestExtent(a.getBBox()) > largestExtent(b.getBBox()));
}

inline qzBBox triangleBox(const Wm4::Triangle3<float>& t) {
  return qzBBox(t.V[0]).selfExpand(t.V[1]).selfExpand(t.V[2]);
}

Wm4::Vector3<float> weightedPoint(const Wm4::Triangle3<float>& t, float w0, float w1, float w2) {
  return t.V[0] * w0 + t.V[1] * w1 + t.V[2] * w2;
}

// ---------------------------------------------------------------------------
// Minimum distance

/// The plane of a triangle in double precision, from its corners (the
/// float normals of the mesh are too coarse for a bound near contact). The
/// normal is kept at the length of the edges' cross product, so that no
/// root is taken per triangle.
class tPlane {
public:
  explicit tPlane(const Wm4::Triangle3<float>& t) {
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = double(t.V[1][k]) - double(t.V[0][k]);
      e2[k] = double(t.V[2][k]) - double(t.V[0][k]);
    }
    mNormal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    mNormal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    mNormal[2] = e1[0] * e2[1] - e1[1] * e2[0];
    mSquaredLength = mNormal[0] * mNormal[0] + mNormal[1] * mNormal[1] + mNormal[2] * mNormal[2];
    for (int k = 0; k < 3; ++k) mOrigin[k] = t.V[0][k];
  }

  /// Whether all of u lies on one side of the plane, farther than reach.
  /// A triangle without area, or too large for double, separates nothing.
  bool separates(const Wm4::Triangle3<float>& u, double reach) const {
    if (!(mSquaredLength > 0.0) || !std::isfinite(mSquaredLength)) return false;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (int k = 0; k < 3; ++k) {
      // Differences of floats are exact in double: no cancellation far
      // from the origin.
      const double h = mNormal[0] * (u.V[k][0] - mOrigin[0]) + mNormal[1] * (u.V[k][1] - mOrigin[1]) +
                       mNormal[2] * (u.V[k][2] - mOrigin[2]);
      low = std::min(low, h);
      high = std::max(high, h);
    }
    const double gap = low > 0.0 ? low : (high < 0.0 ? -high : 0.0);
    return gap > 0.0 && gap * gap > reach * reach * mSquaredLength;
  }

private:
  double mNormal[3];
  double mSquaredLength;
  double mOrigin[3];
};

struct tQueueEntry {
  float key;
  std::uint32_t nodeA;
  std::uint32_t nodeB;
};

/// Orders the priority queue so that the smallest (key, node A, node B)
/// comes out first. No pair can enter twice: each node pair is made from
/// exactly one parent pair, so a heap needs no duplicate check.
struct tLaterEntry {
  bool operator()(const tQueueEntry& x, const tQueueEntry& y) const {
    if (x.key != y.key) return x.key > y.key;
    if (x.nodeA != y.nodeA) return x.nodeA > y.nodeA;
    return x.nodeB > y.nodeB;
  }
};

/// Whether a triangle repeats the one before it in a leaf, corner for corner
/// (bit for bit). A mesh collapsed to a point (a placement of scale 0) has
/// all its triangles identical, and all in one leaf, since they share their
/// curve code; a repeated triangle gives the same distances as the one
/// before and cannot beat the best distance where that one did not, so the
/// minimum-distance leaf steps pass over it rather than measure every pair
/// of two such leaves. Only leaves larger than the builder's setting (4)
/// can be such leaves; the filter looks at no other.
class tRepeatFilter {
public:
  explicit tRepeatFilter(const qzGNode& leaf) : mActive(leaf.getNoPrimitives() > 4) {}

  bool repeats(const Wm4::Triangle3<float>& t) {
    if (!mActive) return false;
    const bool same = mHasLast && std::memcmp(&mLast, &t, sizeof(t)) == 0;
    mLast = t;
    mHasLast = true;
    return same;
  }
  void reset() { mHasLast = false; }

private:
  bool mActive;
  Wm4::Triangle3<float> mLast;
  bool mHasLast = false;
};

/// A triangle of a leaf with what the exact search tests before it measures
/// a pair.
struct tCandidate {
  Wm4::Triangle3<float> triangle;
  qzBBox box;
  /// Made when a pair first needs it.
  std::optional<tPlane> plane;
};

/// The boxes of four triangles of a leaf, axis by axis, for the test of one
/// triangle against all four at once; a lane without a triangle holds the
/// empty box.
struct tFourBoxes {
  alignas(16) float min[3][4];
  alignas(16) float max[3][4];
};

/// Of the four boxes, those whose squared gap to box (squaredGap, the same
/// operations in the same order lane by lane) is not above limit, as bits 0
/// to 3.
unsigned nearLanes(const tFourBoxes& four, const qzBBox& box, float limit) {
  __m128 sum = _mm_setzero_ps();
  for (int k = 0; k < 3; ++k) {
    const __m128 above = _mm_sub_ps(_mm_load_ps(four.min[k]), _mm_set1_ps(box.getMaxPoint()[k]));
    const __m128 below = _mm_sub_ps(_mm_set1_ps(box.getMinPoint()[k]), _mm_load_ps(four.max[k]));
    // above > below ? above : below, as the scalar form.
    const __m128 g = _mm_max_ps(above, below);
    sum = _mm_add_ps(sum, _mm_and_ps(_mm_cmpgt_ps(g, _mm_setzero_ps()), _mm_mul_ps(g, g)));
  }
  return ~unsigned(_mm_movemask_ps(_mm_cmpgt_ps(sum, _mm_set1_ps(limit)))) & 0xFu;
}

/// The triangles of one hierarchy's leaves as the exact search measures
/// them, read from the mesh on a leaf's first visit and kept for the rest of
/// the search: a leaf meets many leaves of the other mesh (on two parallel
/// surfaces, every leaf a dozen), and its triangles, boxes and planes stay
/// the same for all of them. A leaf keeps, in slot order, the triangles that
/// the mesh has and that do not repeat the one before them (tRepeatFilter),
/// and their boxes four by four.
///
/// The lists are the calling thread's, one set for each side of a search,
/// and keep their room from one search to the next (a measure tool measures
/// pair after pair on one thread: fresh pages for every search cost more
/// than the lists' filling); lists that grew beyond kKeptBytes give their
/// room back when the search ends.
class tLeafTriangles {
public:
  tLeafTriangles(const qzGenericBVH& bvh, const qz::qzTriMesh* mesh, int side)
      : mBVH(bvh), mTriangles(mesh), mLists(ofThisThread(side)) {
    // Entries of earlier searches are told apart by their stamp, so that a
    // search near a few leaves of a large mesh does not rewrite an entry for
    // each of its nodes (one large part measured against many small ones).
    if (++mLists.search == 0) {
      std::fill(mLists.leaves.begin(), mLists.leaves.end(), tRange());
      mLists.search = 1;
    }
    if (mLists.leaves.size() < bvh.getNodes().size()) mLists.leaves.resize(bvh.getNodes().size());
    mLists.candidates.clear();
    mLists.candidates.reserve(std::size_t(bvh.getNoPrimitives()));
    mLists.fours.clear();
  }
  ~tLeafTriangles() {
    const std::size_t bytes = mLists.leaves.capacity() * sizeof(tRange) +
                              mLists.candidates.capacity() * sizeof(tCandidate) +
                              mLists.fours.capacity() * sizeof(tFourBoxes);
    if (bytes > kKeptBytes) mLists = tLists();
  }
  tLeafTriangles(const tLeafTriangles&) = delete;
  tLeafTriangles& operator=(const tLeafTriangles&) = delete;

  /// The leaf's triangles, read on the first call for that node. Reading
  /// another leaf may move those of the leaves read before.
  void read(std::uint32_t node) {
    tRange& range = mLists.leaves[node];
    if (range.search == mLists.search) return;
    std::vector<tCandidate>& candidates = mLists.candidates;
    const qzGNode& leaf = mBVH.getNode(node);
    range.first = std::uint32_t(candidates.size());
    tRepeatFilter repeated(leaf);
    tCandidate c;
    const std::uint32_t end = leaf.getPrimStartIdx() + leaf.getNoPrimitives();
    for (std::uint32_t slot = leaf.getPrimStartIdx(); slot < end; ++slot) {
      if (!mTriangles.get(mBVH.getPrimitive(slot), c.triangle) || repeated.repeats(c.triangle)) continue;
      c.box = triangleBox(c.triangle);
      candidates.push_back(c);
    }
    range.count = std::uint32_t(candidates.size()) - range.first;
    range.firstFour = std::uint32_t(mLists.fours.size());
    for (std::uint32_t i = 0; i < range.count; i += 4) {
      tFourBoxes& four = mLists.fours.emplace_back();
      for (std::uint32_t lane = 0; lane < 4; ++lane) {
        const qzBBox box = i + lane < range.count ? candidates[range.first + i + lane].box : qzBBox();
        for (int k = 0; k < 3; ++k) {
          four.min[k][lane] = box.getMinPoint()[k];
          four.max[k][lane] = box.getMaxPoint()[k];
        }
      }
    }
    range.search = mLists.search;
  }

  tCandidate* begin(std::uint32_t node) { return mLists.candidates.data() + mLists.leaves[node].first; }
  std::uint32_t count(std::uint32_t node) const { return mLists.leaves[node].count; }
  /// The boxes of triangles 4i to 4i + 3 of the leaf.
  const tFourBoxes& four(std::uint32_t node, std::uint32_t i) const {
    return mLists.fours[mLists.leaves[node].firstFour + i];
  }

private:
  static constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

  struct tRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t firstFour = 0;
    /// The search that read the leaf; 0 for none.
    std::uint32_t search = 0;
  };
  struct tLists {
    std::vector<tRange> leaves;
    std::vector<tCandidate> candidates;
    std::vector<tFourBoxes> fours;
    /// The stamp of the current search.
    std::uint32_t search = 0;
  };

  /// Side 0 or 1 of a search on this thread (a search starts no other).
  static tLists& ofThisThread(int side) {
    thread_local tLists lists[2];
    return lists[side];
  }

  const qzGenericBVH& mBVH;
  const qzMeshTriangles mTriangles;
  tLists& mLists;
};

class MinDistanceSearch {
public:
  MinDistanceSearch(const qzMeshAndBVH& a, const qzMeshAndBVH& b, float tolerance)
      : mMeshA(a.getMesh()), mMeshB(b.getMesh()), mBVHA(*a.getBVH()), mBVHB(*b.getBVH()), mTrianglesA(mMeshA),
        mTrianglesB(mMeshB), mTolerance(tolerance), mExhaustive(tolerance == kInfinity) {}

  float run(Wm4::Vector3<float>* pointA, Wm4::Vector3<float>* pointB) {
    mPointA = pointA;
    mPointB = pointB;
    const qzBBox both = mBVHA.getNode(0).getBBox().bboxUnion(mBVHB.getNode(0).getBBox());
    mBest = (both.getMaxPoint() - both.getMinPoint()).Length();
    if (mExhaustive) {
      mLeavesA.emplace(mBVHA, mMeshA, 0);
      mLeavesB.emplace(mBVHB, mMeshB, 1);
      descend(0, 0);
    } else
      bestFirst();
    return mBest;
  }

private:
  /// Node pairs by ascending (key, node of A, node of B); a pair enters
  /// only while its key is below the best distance, and the search ends
  /// when the smallest key exceeds the best distance or the tolerance.
  void bestFirst() {
    std::vector<tQueueEntry> storage;
    storage.reserve(256);
    std::priority_queue<tQueueEntry, std::vector<tQueueEntry>, tLaterEntry> queue(tLaterEntry(), std::move(storage));
    queue.push({-1.0f, 0, 0});
    while (!queue.empty()) {
      const tQueueEntry entry = queue.top();
      // Nothing beats touching: no later pair could change the result.
      if (entry.key > std::min(mBest, mTolerance) || mBest == 0.0f) break;
      queue.pop();
      const qzGNode& a = mBVHA.getNode(entry.nodeA);
      const qzGNode& b = mBVHB.getNode(entry.nodeB);
      if (a.isLeaf() && b.isLeaf()) {
        pairsUntilWithinTolerance(a, b);
      } else if (splitsFirst(a, b)) {
        for (const std::uint32_t child : {a.getLeftChildIdx(), a.getRightChildIdx()}) {
          const float key = proximityKey(mBVHA.getNode(child).getBBox(), b.getBBox());
          if (key < mBest) queue.push({key, child, entry.nodeB});
        }
      } else {
        for (const std::uint32_t child : {b.getLeftChildIdx(), b.getRightChildIdx()}) {
          const float key = proximityKey(a.getBBox(), mBVHB.getNode(child).getBBox());
          if (key < mBest) queue.push({key, entry.nodeA, child});
        }
      }
    }
  }

  /// The exact search: every node pair whose boxes lie closer than the best
  /// distance, depth first, the pair of smaller key first so that the best
  /// distance falls early. Any order gives the exact minimum (it only
  /// decides which of several equally close pairs gives the points), and
  /// this one needs no queue: on two parallel sheets it measured five times
  /// faster than the best-first order. The depth is at most the two trees'
  /// depths together (about 120 for 20-bit curve codes).
  void descend(std::uint32_t nodeA, std::uint32_t nodeB) {
    const qzGNode& a = mBVHA.getNode(nodeA);
    const qzGNode& b = mBVHB.getNode(nodeB);
    if (a.isLeaf() && b.isLeaf()) {
      everyCloserPair(nodeA, nodeB);
      return;
    }
    const bool alongA = splitsFirst(a, b);
    const qzGNode& split = alongA ? a : b;
    std::uint32_t first = split.getLeftChildIdx(), second = split.getRightChildIdx();
    // The keys of proximityKey, with squared gaps: the same order, no root.
    const auto key = [&](std::uint32_t child) {
      const qzBBox& p = alongA ? mBVHA.getNode(child).getBBox() : a.getBBox();
      const qzBBox& q = alongA ? b.getBBox() : mBVHB.getNode(child).getBBox();
      const float gap = squaredGap(p, q);
      return gap > 0.0f ? gap : overlapKey(p, q);
    };
    float firstKey = key(first), secondKey = key(second);
    if (secondKey < firstKey) {
      std::swap(first, second);
      std::swap(firstKey, secondKey);
    }
    // A pair whose boxes lie exactly the best distance apart holds no
    // closer pair: skipping it matters where many boxes meet at the closest
    // points (a margin here made such a search six times slower).
    if (firstKey < mBest * mBest && mBest > 0.0f) alongA ? descend(first, nodeB) : descend(nodeA, first);
    if (secondKey < mBest * mBest && mBest > 0.0f) alongA ? descend(second, nodeB) : descend(nodeA, second);
  }

  /// Measures the pair and keeps it when it beats the best distance.
  void measure(const Wm4::Triangle3<float>& t, const Wm4::Triangle3<float>& u) {
    Wm4::DistTriangle3Triangle3<float> query(t, u);
    const float d = query.Get();
    if (!(d < mBest)) return;
    mBest = d;
    if (mPointA == nullptr) return;
    *mPointA = weightedPoint(t, query.GetTriangleBary0(0), query.GetTriangleBary0(1), query.GetTriangleBary0(2));
    *mPointB = weightedPoint(u, query.GetTriangleBary1(0), query.GetTriangleBary1(1), query.GetTriangleBary1(2));
  }

  // With a finite tolerance the step ends at the first measured pair once
  // the best distance is within the tolerance: the caller only asks whether
  // the meshes come that close. With an infinite tolerance that condition
  // always holds, and stopping there would measure a single triangle pair
  // per leaf pair and give an upper bound; the exact search measures every
  // pair that can still beat the best distance instead (everyCloserPair).
  void pairsUntilWithinTolerance(const qzGNode& a, const qzGNode& b) {
    Wm4::Triangle3<float> t, u;
    tRepeatFilter repeatedA(a), repeatedB(b);
    const std::uint32_t endA = a.getPrimStartIdx() + a.getNoPrimitives();
    const std::uint32_t endB = b.getPrimStartIdx() + b.getNoPrimitives();
    for (std::uint32_t slotA = a.getPrimStartIdx(); slotA < endA; ++slotA) {
      if (!mTrianglesA.get(mBVHA.getPrimitive(slotA), t) || repeatedA.repeats(t)) continue;
      if (!b.getBBox().grow(mBest).overlapsTriangle(t.V[0], t.V[1], t.V[2])) continue;
      repeatedB.reset();
      for (std::uint32_t slotB = b.getPrimStartIdx(); slotB < endB; ++slotB) {
        if (!mTrianglesB.get(mBVHB.getPrimitive(slotB), u) || repeatedB.repeats(u)) continue;
        measure(t, u);
        if (mBest == 0.0f || mTolerance >= mBest) return;
      }
    }
  }

  // The triangle query is by far the dearest step, so a pair is measured
  // only when no lower bound of its distance reaches the best distance: the
  // gap of the two triangles' boxes and the distance of either triangle
  // from the plane of the other (when it lies on one side of it). The
  // bounds are exact up to rounding; the margins keep a pair that rounding
  // might make tie.
  void everyCloserPair(std::uint32_t nodeA, std::uint32_t nodeB) {
    mLeavesA->read(nodeA);
    mLeavesB->read(nodeB);
    const qzBBox& boxB = mBVHB.getNode(nodeB).getBBox();
    tCandidate* const firstB = mLeavesB->begin(nodeB);
    const std::uint32_t countB = mLeavesB->count(nodeB);
    tCandidate* const firstA = mLeavesA->begin(nodeA);
    for (tCandidate* t = firstA; t != firstA + mLeavesA->count(nodeA); ++t) {
      if (!boxB.grow(mBest).overlaps(t->box)) continue;
      // The box test of four triangles of B at once; a triangle that passes
      // it is tested again, alone, when a measure has lowered the best
      // distance since, so that each pair sees the bounds of the one-by-one
      // order.
      for (std::uint32_t i = 0; i < countB; i += 4) {
        const float tested = mBest;
        unsigned near = nearLanes(mLeavesB->four(nodeB, i / 4), t->box, tested * tested * 1.0001f);
        if (countB - i < 4) near &= (1u << (countB - i)) - 1u;
        for (; near != 0; near &= near - 1u) {
          tCandidate* const c = firstB + i + unsigned(std::countr_zero(near));
          if (mBest != tested && squaredGap(t->box, c->box) > mBest * mBest * 1.0001f) continue;
          const double reach = double(mBest) * (1.0 + 1e-6);
          if (!t->plane) t->plane.emplace(t->triangle);
          if (t->plane->separates(c->triangle, reach)) continue;
          if (!c->plane) c->plane.emplace(c->triangle);
          if (c->plane->separates(t->triangle, reach)) continue;
          measure(t->triangle, c->triangle);
          if (mBest == 0.0f) return;
        }
      }
    }
  }

  const qz::qzTriMesh* const mMeshA;
  const qz::qzTriMesh* const mMeshB;
  const qzGenericBVH& mBVHA;
  const qzGenericBVH& mBVHB;
  const qzMeshTriangles mTrianglesA;
  const qzMeshTriangles mTrianglesB;
  const float mTolerance;
  const bool mExhaustive;
  float mBest = 0.0f;
  Wm4::Vector3<float>* mPointA = nullptr;
  Wm4::Vector3<float>* mPointB = nullptr;
  /// The leaves' triangles of the exact search.
  std::optional<tLeafTriangles> mLeavesA;
  std::optional<tLeafTriangles> mLeavesB;
};

float minDistance(const qzContactFaces& faces, Wm4::Vector3<float>* pointA, Wm4::Vector3<float>* pointB) {
  assert(faces.mMeshA != nullptr && faces.mMeshB != nullptr);
  if (faces.mMeshA->getBVH() == nullptr || faces.mMeshB->getBVH() == nullptr) return kInfinity;
  return MinDistanceSearch(*faces.mMeshA, *faces.mMeshB, faces.mTolerance).run(pointA, pointB);
}

// ---------------------------------------------------------------------------
// Contact faces

/// What one contact-faces search changed in lists that started at the
/// tolerance: the nodes whose bounds it wrote and the slots whose face
/// distances it lowered below the tolerance (each once).
struct tTouched {
  std::vector<std::uint32_t> nodesA, nodesB;
  std::vector<std::uint32_t> slotsA, slotsB;
};

class ContactFacesSearch {
public:
  /// touched, when not null, receives what the search changes; the lists
  /// must then all be at the tolerance when it starts.
  explicit ContactFacesSearch(qzContactFaces& faces, tTouched* touched = nullptr)
      : mFaces(faces), mTouched(touched), mBVHA(*faces.mMeshA->getBVH()), mBVHB(*faces.mMeshB->getBVH()),
        mTrianglesA(faces.mMeshA->getMesh()), mTrianglesB(faces.mMeshB->getMesh()),
        mNormalsA(faces.mMeshA->getTriangleNormals()), mNormalsB(faces.mMeshB->getTriangleNormals()) {}

  void run() { step(0, 0); }

private:
  float& boundA(std::uint32_t node) { return mFaces.mNodeBoundsA[node]; }
  float& boundB(std::uint32_t node) { return mFaces.mNodeBoundsB[node]; }

  void step(std::uint32_t nodeA, std::uint32_t nodeB) {
    const qzGNode& a = mBVHA.getNode(nodeA);
    const qzGNode& b = mBVHB.getNode(nodeB);
    if (a.isLeaf() && b.isLeaf())
      leafPair(nodeA, nodeB);
    else
      split(nodeA, nodeB, splitsFirst(a, b));
  }

  // Nearer child first (the right one on a tie); the farther one is visited
  // only if a bound is still above its gap once the nearer one has lowered
  // them. Afterwards the split node's bound is the larger of its children's.
  void split(std::uint32_t nodeA, std::uint32_t nodeB, bool alongA) {
    const qzGenericBVH& tree = alongA ? mBVHA : mBVHB;
    std::vector<float>& bounds = alongA ? mFaces.mNodeBoundsA : mFaces.mNodeBoundsB;
    const std::uint32_t node = alongA ? nodeA : nodeB;
    const qzBBox& other = (alongA ? mBVHB.getNode(nodeB) : mBVHA.getNode(nodeA)).getBBox();
    const std::uint32_t l = tree.getNode(node).getLeftChildIdx(), r = tree.getNode(node).getRightChildIdx();
    const float dl = gapDistance(tree.getNode(l).getBBox(), other);
    const float dr = gapDistance(tree.getNode(r).getBBox(), other);
    const auto visit = [&](std::uint32_t child, float d) {
      const float otherBound = alongA ? boundB(nodeB) : boundA(nodeA);
      if (std::max(otherBound, bounds[child]) > d) alongA ? step(child, nodeB) : step(nodeA, child);
    };
    if (dr > dl) {
      visit(l, dl);
      visit(r, dr);
    } else {
      visit(r, dr);
      visit(l, dl);
    }
    bounds[node] = std::max(bounds[l], bounds[r]);
    if (mTouched != nullptr) (alongA ? mTouched->nodesA : mTouched->nodesB).push_back(node);
  }

  /// Measures t and u when they face each other (normals at least 135
  /// degrees apart; a normal that is not finite passes) and lowers both
  /// face distances.
  void measure(const Wm4::Triangle3<float>& t, std::uint32_t slotA, const Wm4::Triangle3<float>& u,
               std::uint32_t slotB) {
    const float facing = mNormalsA[mBVHA.getPrimitive(slotA)].Dot(mNormalsB[mBVHB.getPrimitive(slotB)]);
    if (facing > mFaces.mFacingCosine) return;
    const float d = Wm4::DistTriangle3Triangle3<float>(t, u).Get();
    float& distanceA = mFaces.mFaceDistancesA[slotA];
    float& distanceB = mFaces.mFaceDistancesB[slotB];
    if (mTouched != nullptr) {
      if (d < mFaces.mTolerance && distanceA == mFaces.mTolerance) mTouched->slotsA.push_back(slotA);
      if (d < mFaces.mTolerance && distanceB == mFaces.mTolerance) mTouched->slotsB.push_back(slotB);
    }
    if (d < distanceA) distanceA = d;
    if (d < distanceB) distanceB = d;
  }

  // First the triangles of A near B's box against all of B's, then those of
  // B near A's box against the triangles of A that the first pass left out.
  void leafPair(std::uint32_t nodeA, std::uint32_t nodeB) {
    const qzGNode& a = mBVHA.getNode(nodeA);
    const qzGNode& b = mBVHB.getNode(nodeB);
    const float gap = gapDistance(a.getBBox(), b.getBBox());
    const std::uint32_t startA = a.getPrimStartIdx(), countA = a.getNoPrimitives();
    const std::uint32_t startB = b.getPrimStartIdx(), countB = b.getNoPrimitives();
    mMeasured.assign(countA, 0);
    Wm4::Triangle3<float> t, u;

    if (gap < boundA(nodeA)) {
      float highest = 0.0f;
      for (std::uint32_t i = 0; i < countA; ++i) {
        const std::uint32_t slotA = startA + i;
        if (mTrianglesA.get(mBVHA.getPrimitive(slotA), t) &&
            b.getBBox().grow(mFaces.mFaceDistancesA[slotA]).overlapsTriangle(t.V[0], t.V[1], t.V[2])) {
          mMeasured[i] = 1;
          for (std::uint32_t slotB = startB; slotB < startB + countB; ++slotB)
            if (mTrianglesB.get(mBVHB.getPrimitive(slotB), u)) measure(t, slotA, u, slotB);
        }
        highest = std::max(highest, mFaces.mFaceDistancesA[slotA]);
      }
      boundA(nodeA) = highest;
      if (mTouched != nullptr) mTouched->nodesA.push_back(nodeA);
    }

    if (gap < boundB(nodeB)) {
      float highest = 0.0f;
      for (std::uint32_t slotB = startB; slotB < startB + countB; ++slotB) {
        if (mTrianglesB.get(mBVHB.getPrimitive(slotB), u) &&
            a.getBBox().grow(mFaces.mFaceDistancesB[slotB]).overlapsTriangle(u.V[0], u.V[1], u.V[2])) {
          for (std::uint32_t i = 0; i < countA; ++i)
            if (mMeasured[i] == 0 && mTrianglesA.get(mBVHA.getPrimitive(startA + i), t))
              measure(t, startA + i, u, slotB);
        }
        highest = std::max(highest, mFaces.mFaceDistancesB[slotB]);
      }
      boundB(nodeB) = highest;
      if (mTouched != nullptr) mTouched->nodesB.push_back(nodeB);
    }
  }

  qzContactFaces& mFaces;
  tTouched* mTouched;
  const qzGenericBVH& mBVHA;
  const qzGenericBVH& mBVHB;
  const qzMeshTriangles mTrianglesA;
  const qzMeshTriangles mTrianglesB;
  const std::vector<Wm4::Vector3<float>>& mNormalsA;
  const std::vector<Wm4::Vector3<float>>& mNormalsB;
  /// Per slot of the current leaf of A: measured against the whole leaf of
  /// B by the first pass. Reused from one leaf pair to the next.
  std::vector<std::uint8_t> mMeasured;
};

/// The triangles of the slots whose face distance is below the tolerance.
void collectFaces(const qzGenericBVH& bvh, const std::vector<float>& distances, float tolerance,
                  std::vector<std::uint32_t>& faces) {
  faces.clear();
  for (std::size_t slot = 0; slot < distances.size(); ++slot)
    if (distances[slot] < tolerance) faces.push_back(bvh.getPrimitive(unsigned(slot)));
}

/// One bound per node and one face distance per primitive slot of the
/// mesh's hierarchy (as many as the mesh had triangles when it was built),
/// all at the tolerance; none without a hierarchy.
void sizeLists(const qzMeshAndBVH& mesh, float tolerance, std::vector<float>& bounds, std::vector<float>& distances) {
  const qzGenericBVH* bvh = mesh.getBVH();
  bounds.assign(bvh != nullptr ? bvh->getNodes().size() : 0, tolerance);
  distances.assign(bvh != nullptr ? std::size_t(bvh->getNoPrimitives()) : 0, tolerance);
}

/// The triangles of the given slots (each once), in slot order.
void facesOfSlots(const qzGenericBVH& bvh, std::vector<std::uint32_t>& slots, std::vector<std::uint32_t>& faces) {
  std::sort(slots.begin(), slots.end());
  faces.clear();
  for (const std::uint32_t slot : slots) faces.push_back(bvh.getPrimitive(slot));
}

/// One entry's node bounds and face distances, kept at the tolerance
/// between the contact-faces searches of a list and lent to each search.
class tEntryLists {
public:
  /// Hands the lists over, made at the tolerance on first use.
  void lend(const qzMeshAndBVH& entry, float tolerance, std::vector<float>& bounds, std::vector<float>& distances) {
    if (mBounds.empty()) sizeLists(entry, tolerance, mBounds, mDistances);
    bounds.swap(mBounds);
    distances.swap(mDistances);
  }
  /// Takes them back, putting the values a search changed back to the
  /// tolerance.
  void takeBack(const std::vector<std::uint32_t>& nodes, const std::vector<std::uint32_t>& slots, float tolerance,
                std::vector<float>& bounds, std::vector<float>& distances) {
    for (const std::uint32_t node : nodes) bounds[node] = tolerance;
    for (const std::uint32_t slot : slots) distances[slot] = tolerance;
    mBounds.swap(bounds);
    mDistances.swap(distances);
  }

private:
  std::vector<float> mBounds;
  std::vector<float> mDistances;
};

bool listsFit(const qzMeshAndBVH& mesh, const std::vector<float>& bounds, const std::vector<float>& distances) {
  const qzGenericBVH* bvh = mesh.getBVH();
  return bounds.size() == bvh->getNodes().size() && distances.size() == std::size_t(bvh->getNoPrimitives());
}

// ---------------------------------------------------------------------------
// Lists

const qzBBox& rootBox(const qzMeshAndBVH& entry) { return entry.getBVH()->getNode(0).getBBox(); }

/// Every unordered pair of entries whose root boxes lie closer than x, as
/// min(i, j) x 2^32 + max(i, j), ascending and without repetition. Entries
/// without triangles take no part.
std::vector<std::uint64_t> candidatePairs(const std::vector<qzMeshAndBVH>& list, float x) {
  std::vector<std::uint32_t> entries;
  qzLinearGenericBVHBuilder builder;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].getBVH() == nullptr) continue;
    const qzBBox& box = rootBox(list[i]);
    builder.itemBBoxes.push_back(box);
    builder.itemCenters.push_back((box.getMinPoint() + box.getMaxPoint()) * 0.5f);
    builder.items.push_back(std::uint32_t(entries.size()));
    builder.sceneBBox.selfUnion(box);
    entries.push_back(std::uint32_t(i));
  }
  builder.noItems = std::uint32_t(entries.size());
  std::vector<std::uint64_t> keys;
  qzGenericBVH tree;
  if (entries.size() < 2 || !builder.build(tree, nullptr, kListCurveBitsPerAxis)) return keys;

  std::vector<std::uint32_t> pending;
  for (const std::uint32_t i : entries) {
    const qzBBox& box = rootBox(list[i]);
    pending.assign(1, 0);
    while (!pending.empty()) {
      const qzGNode& node = tree.getNode(pending.back());
      pending.pop_back();
      if (!(gapDistance(node.getBBox(), box) < x)) continue;
      if (!node.isLeaf()) {
        // The left child is taken first.
        pending.push_back(node.getRightChildIdx());
        pending.push_back(node.getLeftChildIdx());
        continue;
      }
      for (std::uint32_t slot = node.getPrimStartIdx(); slot < node.getPrimStartIdx() + node.getNoPrimitives(); ++slot) {
        const std::uint32_t j = entries[tree.getPrimitive(slot)];
        if (j != i && gapDistance(box, rootBox(list[j])) < x)
          keys.push_back((std::uint64_t(std::min(i, j)) << 32) | std::max(i, j));
      }
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

} // namespace

qzContactFaces::qzContactFaces(const qzMeshAndBVH* meshA, const qzMeshAndBVH* meshB, float tolerance)
    : mMeshA(meshA), mMeshB(meshB), mTolerance(tolerance), mFacingCosine(std::bit_cast<float>(0xBF3504F3u)) {
  // The review plug-in writes the two mesh pointers in place.
  static_assert(std::is_standard_layout_v<qzContactFaces>);
  static_assert(offsetof(qzContactFaces, mMeshA) == 0 && offsetof(qzContactFaces, mMeshB) == sizeof(void*) &&
                    offsetof(qzContactFaces, mTolerance) == 2 * sizeof(void*) &&
                    offsetof(qzContactFaces, mFacingCosine) == 2 * sizeof(void*) + sizeof(float),
                "the two mesh pointers first, then the tolerance and the facing cosine");
  if (meshA != nullptr) sizeLists(*meshA, tolerance, mNodeBoundsA, mFaceDistancesA);
  if (meshB != nullptr) sizeLists(*meshB, tolerance, mNodeBoundsB, mFaceDistancesB);
}

float qzContactFaces::computeMinDistance(Wm4::Vector3<float>& pointA, Wm4::Vector3<float>& pointB) const {
  return minDistance(*this, &pointA, &pointB);
}

float qzContactFaces::computeMinDistance() const { return minDistance(*this, nullptr, nullptr); }

void qzContactFaces::getContactFacesList(std::vector<std::uint32_t>& facesA, std::vector<std::uint32_t>& facesB) {
  assert(mMeshA != nullptr && mMeshB != nullptr);
  facesA.clear();
  facesB.clear();
  if (mMeshA->getBVH() == nullptr || mMeshB->getBVH() == nullptr) return;
  // Lists sized for other meshes (the pointers were repointed) would be
  // indexed out of their range: they start afresh for this pair.
  if (!listsFit(*mMeshA, mNodeBoundsA, mFaceDistancesA) || !listsFit(*mMeshB, mNodeBoundsB, mFaceDistancesB)) {
    sizeLists(*mMeshA, mTolerance, mNodeBoundsA, mFaceDistancesA);
    sizeLists(*mMeshB, mTolerance, mNodeBoundsB, mFaceDistancesB);
  }
  ContactFacesSearch(*this).run();
  collectFaces(*mMeshA->getBVH(), mFaceDistancesA, mTolerance, facesA);
  collectFaces(*mMeshB->getBVH(), mFaceDistancesB, mTolerance, facesB);
}

void qzContactFaces::InitializeBVHList(const std::vector<qz::qzTriMesh*>& meshes, std::vector<qzMeshAndBVH>& list) {
  list.clear();
  list.resize(meshes.size());
  for (std::size_t i = 0; i < meshes.size(); ++i) list[i] = qzMeshAndBVH(meshes[i]);
}

void qzContactFaces::DetectCollisions(const std::vector<qzMeshAndBVH>& list, std::vector<tCollisionData>& collisions,
                                      float tolerance) {
  collisions.clear();
  qzContactFaces pair(nullptr, nullptr, tolerance);
  for (const std::uint64_t key : candidatePairs(list, tolerance)) {
    const std::uint32_t first = std::uint32_t(key >> 32), second = std::uint32_t(key);
    pair.mMeshA = &list[first];
    pair.mMeshB = &list[second];
    if (tolerance >= pair.computeMinDistance()) collisions.push_back({first, second});
  }
}

float qzContactFaces::ProcessParts(const std::vector<qzMeshAndBVH>& list, std::vector<tContactFacesData>& contacts) {
  contacts.clear();
  float largest = 0.0f;
  for (const qzMeshAndBVH& entry : list)
    if (entry.getBVH() != nullptr) largest = std::max(largest, largestExtent(rootBox(entry)));
  const float tolerance = 0.001f * largest;
  // Every pair is searched from lists at the tolerance, as by an object made
  // for it. Making and scanning them for each pair would cost the size of
  // the larger mesh per pair (a large part that touches thousands of small
  // ones), so each entry keeps its lists from one pair to the next and each
  // search puts back what it changed.
  std::vector<tEntryLists> kept(list.size());
  tTouched touched;
  std::vector<std::uint32_t> facesA, facesB;
  for (const std::uint64_t key : candidatePairs(list, tolerance)) {
    const std::uint32_t first = std::uint32_t(key >> 32), second = std::uint32_t(key);
    qzContactFaces pair(nullptr, nullptr, tolerance);
    pair.mMeshA = &list[first];
    pair.mMeshB = &list[second];
    kept[first].lend(list[first], tolerance, pair.mNodeBoundsA, pair.mFaceDistancesA);
    kept[second].lend(list[second], tolerance, pair.mNodeBoundsB, pair.mFaceDistancesB);
    touched.nodesA.clear();
    touched.nodesB.clear();
    touched.slotsA.clear();
    touched.slotsB.clear();
    ContactFacesSearch(pair, &touched).run();
    facesOfSlots(*list[first].getBVH(), touched.slotsA, facesA);
    facesOfSlots(*list[second].getBVH(), touched.slotsB, facesB);
    kept[first].takeBack(touched.nodesA, touched.slotsA, tolerance, pair.mNodeBoundsA, pair.mFaceDistancesA);
    kept[second].takeBack(touched.nodesB, touched.slotsB, tolerance, pair.mNodeBoundsB, pair.mFaceDistancesB);
    if (!facesA.empty()) contacts.push_back({first, second, facesA, facesB});
  }
  return tolerance;
}
