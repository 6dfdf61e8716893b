// Polygon triangulation by ear clipping in the polygon's best-fitting plane.
//
// The polygon is projected on the plane of its two largest principal axes.
// A polygon whose turning number is 1 is ear-clipped; any other (a
// self-crossing one) is cut at its first pair of touching edges into two
// smaller polygons and the crossing filled with two triangles, recursively.
// Only polygons of up to kPolygonSplitLimit vertices are cut so (a search
// of all pairs of edges per cut), which bounds the recursion's depth to
// half that limit; larger ones are clipped as they are. Polygons past
// kPolygonClipLimit vertices or with a position that is not finite are
// kept as their fan.
// The per-vertex state is two bit sets (active, and flagged: reflex or
// collinear, so never an ear), so neighbour lookups are bit scans and the
// ear test visits only flagged vertices. Up to 64 vertices the sets are one
// word each on the stack.

#include "qzPolygonTriangulation.h"

#include "qzGeometryAccess.h"

#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Eigen.h>
#include <Wm4/Vector2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace qz::geometry {

namespace {

using tPoint = Wm4::Vector2<float>;

constexpr float kCollinear = 0.001f;

float cross(const tPoint& a, const tPoint& b) { return a[0] * b[1] - a[1] * b[0]; }

float turn(const tPoint& in, const tPoint& out) { return std::atan2(cross(in, out), in.Dot(out)); }

// A set of n bits over caller-provided words (bits n and above stay clear).
class BitSet {
public:
  BitSet(std::uint64_t* words, std::size_t wordCount) : mWords(words), mWordCount(wordCount) {}

  void clear() {
    for (std::size_t w = 0; w < mWordCount; ++w) mWords[w] = 0;
  }
  void fill(int n) {
    clear();
    for (std::size_t w = 0; w < std::size_t(n) / 64; ++w) mWords[w] = ~std::uint64_t(0);
    if (n % 64) mWords[std::size_t(n) / 64] = (std::uint64_t(1) << (n % 64)) - 1;
  }
  bool test(int k) const { return (mWords[std::size_t(k) >> 6] >> (k & 63)) & 1u; }
  void set(int k) { mWords[std::size_t(k) >> 6] |= std::uint64_t(1) << (k & 63); }
  void reset(int k) { mWords[std::size_t(k) >> 6] &= ~(std::uint64_t(1) << (k & 63)); }
  void flip(const BitSet& mask) {
    for (std::size_t w = 0; w < mWordCount; ++w) mWords[w] ^= mask.mWords[w];
  }
  /// Lowest set bit at or above k; -1 when none.
  int lowestFrom(int k) const {
    for (std::size_t w = std::size_t(k) >> 6; w < mWordCount; ++w) {
      std::uint64_t bits = mWords[w];
      if (w == std::size_t(k) >> 6) bits &= ~std::uint64_t(0) << (k & 63);
      if (bits) return int(w * 64) + std::countr_zero(bits);
    }
    return -1;
  }
  /// Highest set bit at or below k; -1 when none.
  int highestTo(int k) const {
    for (std::size_t w = (std::size_t(k) >> 6) + 1; w-- > 0;) {
      std::uint64_t bits = mWords[w];
      if (w == std::size_t(k) >> 6 && (k & 63) != 63) bits &= (std::uint64_t(2) << (k & 63)) - 1;
      if (bits) return int(w * 64) + 63 - std::countl_zero(bits);
    }
    return -1;
  }
  int highest() const { return highestTo(int(mWordCount * 64) - 1); }

private:
  std::uint64_t* mWords;
  std::size_t mWordCount;
};

class Triangulator {
public:
  Triangulator(tPoint* points, int count, const std::int32_t* polygon, std::uint64_t* words, std::size_t wordCount)
      : mPoints(points), mPointCount(count), mPolygon(polygon), mActive(words, wordCount),
        mFlags(words + wordCount, wordCount) {}

  /// The polygon of n entries of `ids` (places in the whole polygon) into
  /// n - 2 triangles from `out`.
  bool step(const int* ids, int n, std::int32_t* out) {
    mIds = ids;
    mCount = n;
    const bool simple = classify();
    if (!simple && n <= int(qzMeshUtils::kPolygonSplitLimit)) {
      int i = -1, j = -1;
      if (findCrossing(i, j)) {
        split(i, j, out);
        return false;
      }
    }
    clip(out);
    return simple;
  }

private:
  const tPoint& at(int k) const { return mPoints[std::size_t(mIds[k])]; }
  std::int32_t entry(int k) const { return mPolygon[mIds[k]]; }

  int prev(int k) const {
    const int below = k > 0 ? mActive.highestTo(k - 1) : -1;
    return below >= 0 ? below : mActive.highest();
  }
  int next(int k) const {
    const int above = k + 1 < mCount ? mActive.lowestFrom(k + 1) : -1;
    return above >= 0 ? above : mActive.lowestFrom(0);
  }

  // Flags reflex and collinear vertices, orients the polygon counter-
  // clockwise by mirroring the frame, and tells whether it is simple.
  bool classify() {
    mActive.fill(mCount);
    mFlags.clear();
    double total = 0.0;
    for (int k = 0; k < mCount; ++k) {
      const int before = k == 0 ? mCount - 1 : k - 1, after = k + 1 == mCount ? 0 : k + 1;
      const float theta = turn(at(k) - at(before), at(after) - at(k));
      if (std::fabs(theta) < kCollinear) {
        mFlags.set(k);
        mActive.reset(k);
      } else if (theta <= 0.0f) {
        mFlags.set(k);
      }
      total += double(theta);
    }
    if (total < 0.0) {
      for (int k = 0; k < mPointCount; ++k) mPoints[k][0] = -mPoints[k][0];
      total = -total;
      mFlags.flip(mActive);
    }
    mActive.fill(mCount);
    const double winding = total * 0.15915494309189535 + 0.5;
    return std::isfinite(winding) && int(winding) == 1;
  }

  // Implicit line equation about the segment's midpoint.
  static float side(const tPoint& a, const tPoint& b, const tPoint& p) {
    const tPoint middle = (a + b) * 0.5f;
    const tPoint normal(a[1] - b[1], b[0] - a[0]);
    return normal.Dot(p - middle);
  }
  static bool sameSide(float s, float t) { return (s > 0.0f && t > 0.0f) || (s < 0.0f && t < 0.0f); }
  static bool touch(const tPoint& a, const tPoint& b, const tPoint& c, const tPoint& d) {
    if (sameSide(side(a, b, c), side(a, b, d)) || sameSide(side(c, d, a), side(c, d, b))) return false;
    const float reach = (b - a).Length() + (d - c).Length();
    const float far = std::max(std::max((a - c).Length(), (a - d).Length()), std::max((b - c).Length(), (b - d).Length()));
    return far <= reach;
  }

  // Edge i joins vertices i - 1 and i; adjacent edges are never paired.
  bool findCrossing(int& i, int& j) const {
    const auto start = [&](int e) { return e == 0 ? mCount - 1 : e - 1; };
    for (i = 0; i <= mCount - 3; ++i)
      for (j = i + 2; j <= (i == 0 ? mCount - 2 : mCount - 1); ++j)
        if (touch(at(start(i)), at(i), at(start(j)), at(j))) return true;
    return false;
  }

  void split(int i, int j, std::int32_t* out) {
    const int n = mCount;
    std::vector<int> rotated(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) rotated[std::size_t(k)] = mIds[(i + k) % n];
    const int c = j - i;
    const std::int32_t before = entry(i == 0 ? n - 1 : i - 1), first = entry(i), lastOfFirst = entry(j - 1),
                       second = entry(j);
    if (c > 2) step(rotated.data(), c, out);
    if (n - c > 2) step(rotated.data() + c, n - c, out + 3 * (c - 2));
    std::int32_t* tail = out + 3 * (n - 4);
    tail[0] = before, tail[1] = first, tail[2] = lastOfFirst;
    tail[3] = lastOfFirst, tail[4] = second, tail[5] = before;
  }

  float turnAt(int before, int k, int after) const { return turn(at(k) - at(before), at(after) - at(k)); }

  bool isEar(int a) {
    if (mFlags.test(a)) return false;
    const int p = prev(a), q = next(a);
    const tPoint &pp = at(p), &pa = at(a), &pq = at(q);
    for (int r = mFlags.lowestFrom(0); r >= 0; r = r + 1 < mCount ? mFlags.lowestFrom(r + 1) : -1) {
      if (r == p || r == q) continue;
      const tPoint& pr = at(r);
      if (cross(pa - pp, pr - pp) > 0.0f && cross(pq - pa, pr - pa) > 0.0f && cross(pp - pq, pr - pq) >= 0.0f)
        return false;
    }
    // The neighbours' flags as they will be once a is clipped.
    mActive.reset(a);
    if (mFlags.test(p) && turnAt(prev(p), p, q) > kCollinear) mFlags.reset(p);
    if (mFlags.test(q) && turnAt(p, q, next(q)) > kCollinear) mFlags.reset(q);
    mActive.set(a);
    return true;
  }

  void write(std::int32_t* out, int& t, int a, int b) {
    std::int32_t* slot = out + 3 * t++;
    slot[0] = entry(prev(a));
    slot[1] = entry(a);
    slot[2] = entry(b);
    mActive.reset(a);
  }

  void clip(std::int32_t* out) {
    const int n = mCount;
    int b = 2, a = prev(2), t = 0;
    const auto advance = [&] {
      a = prev(b);
      if (a == 0) {
        a = b;
        b = next(b);
      }
    };
    while (b != 0) {
      if (isEar(a) && t < n - 3) {
        write(out, t, a, b);
        advance();
      } else {
        a = b;
        b = next(b);
      }
    }
    while (t < n - 2) {
      write(out, t, a, b);
      advance();
    }
  }

  tPoint* mPoints;
  int mPointCount;
  const std::int32_t* mPolygon;
  BitSet mActive;
  BitSet mFlags;
  const int* mIds = nullptr;
  int mCount = 0;
};

void writeFan(const std::int32_t* polygon, std::int32_t* triangles, std::uint32_t count) {
  for (std::uint32_t k = 2; k < count; ++k, triangles += 3) {
    triangles[0] = polygon[0];
    triangles[1] = polygon[k - 1];
    triangles[2] = polygon[k];
  }
}

} // namespace

qzMeshUtils::tPolygonCut triangulatePolygon(const qzVertexBuffer* vertices, const std::int32_t* polygon,
                                            std::int32_t* triangles, std::uint32_t count) {
  using tCut = qzMeshUtils::tPolygonCut;
  if (count < 3 || !polygon || !triangles) return tCut::None;
  if (count > qzMeshUtils::kPolygonClipLimit) {
    writeFan(polygon, triangles, count);
    return tCut::FanTooLarge;
  }
  const int n = int(count);
  const VertexView view(const_cast<qzVertexBuffer*>(vertices));
  // Up to 64 vertices everything lives on the stack.
  constexpr int kLocal = 64;
  tVector localPositions[kLocal];
  tPoint localPoints[kLocal];
  int localIds[kLocal];
  std::uint64_t localWords[2];
  std::vector<tVector> heapPositions;
  std::vector<tPoint> heapPoints;
  std::vector<int> heapIds;
  std::unique_ptr<std::uint64_t[]> heapWords;
  tVector* positions = localPositions;
  tPoint* points = localPoints;
  int* ids = localIds;
  std::uint64_t* words = localWords;
  const std::size_t wordCount = (std::size_t(count) + 63) / 64;
  if (n > kLocal) {
    heapPositions.resize(count);
    heapPoints.resize(count);
    heapIds.resize(count);
    heapWords = std::make_unique<std::uint64_t[]>(2 * wordCount);
    positions = heapPositions.data();
    points = heapPoints.data();
    ids = heapIds.data();
    words = heapWords.get();
  }

  tVector center(0.0f, 0.0f, 0.0f);
  for (int k = 0; k < n; ++k) {
    positions[k] = view.contains(polygon[k]) ? view.position(polygon[k]) : tVector(0.0f, 0.0f, 0.0f);
    center += positions[k];
  }
  center *= 1.0f / float(count);
  float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
  for (int k = 0; k < n; ++k) {
    const tVector d = positions[k] - center;
    xx += d[0] * d[0], xy += d[0] * d[1], xz += d[0] * d[2];
    yy += d[1] * d[1], yz += d[1] * d[2], zz += d[2] * d[2];
  }
  const float trace = xx + yy + zz;
  // A position that is not finite, or whose squared distance to the centre
  // overflows, leaves no plane to clip in.
  if (!std::isfinite(trace)) {
    writeFan(polygon, triangles, count);
    return tCut::FanNotFinite;
  }
  if (trace > 0.0f) {
    const float scale = 3.0f / trace;
    xx *= scale, xy *= scale, xz *= scale, yy *= scale, yz *= scale, zz *= scale;
  }
  // The plane of the two largest axes; the smallest is its normal.
  Wm4::Eigen<float> solver(Wm4::Matrix3<float>(xx, xy, xz, xy, yy, yz, xz, yz, zz));
  solver.IncrSortEigenStuff3();
  const tVector u = solver.GetEigenvector3(1), v = solver.GetEigenvector3(2);
  for (int k = 0; k < n; ++k) {
    const tVector d = positions[k] - center;
    points[k] = tPoint(d.Dot(u), d.Dot(v));
    ids[k] = k;
  }
  Triangulator triangulator(points, n, polygon, words, wordCount);
  return triangulator.step(ids, n, triangles) ? tCut::Simple : tCut::Crossing;
}

} // namespace qz::geometry
