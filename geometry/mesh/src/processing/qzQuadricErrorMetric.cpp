// Quadric error metric (Garland and Heckbert's plane quadrics) with two
// changes: thin triangles, whose planes are unreliable, contribute a line
// quadric along their longest side to the placement only, and the placement
// solve is regularised towards the edge midpoint (Tikhonov), so flat and
// linear neighbourhoods still give a well-posed position.

#include <qzMeshLib/qzQuadricErrorMetric.h>

#include <qzMeshLib/SafeNormalize.h>

#include "processing/qzMetricQuadrics.h"
#include "processing/qzPackedVector.h"
#include "processing/qzPlacementSolve.h"

#include <qzCommonAddOns/qzBBox.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector4.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <emmintrin.h>
#include <limits>

using tVector3f = Wm4::Vector3<float>;
using tMatrix4f = Wm4::Matrix4<float>;
using Metric = qzMeshProcessing::qzQuadricErrorMetric;

namespace {

constexpr std::uint32_t kNoTriangle = qzMeshPropertyRecords::tEdgeProperty::kNoTriangle;
constexpr int kMostFaces = 10;

std::uint32_t representative(const std::vector<std::uint32_t>& parents, std::uint32_t i) {
  while (parents[i] != i) i = parents[i];
  return i;
}

/// (n, d)(n, d)^T: the squared distance to the plane n.x + d = 0.
tMatrix4f planeQuadric(const tVector3f& n, float d) {
  const float v[4] = {n[0], n[1], n[2], d};
  tMatrix4f q(true);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) q(r, c) = v[r] * v[c];
  return q;
}

/// The squared distance to the line through c along the unit u.
tMatrix4f lineQuadric(const tVector3f& u, const tVector3f& c) {
  float p[3][3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) p[r][k] = (r == k ? 1.0f : 0.0f) - u[r] * u[k];
  float pc[3];
  for (int r = 0; r < 3; ++r) pc[r] = p[r][0] * c[0] + p[r][1] * c[1] + p[r][2] * c[2];
  tMatrix4f q(true);
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) q(r, k) = p[r][k];
    q(r, 3) = -pc[r];
    q(3, r) = -pc[r];
  }
  q(3, 3) = c[0] * pc[0] + c[1] * pc[1] + c[2] * pc[2];
  return q;
}

/// Whether t is one of the sixteen entries of table (16-byte aligned).
bool listed(const std::uint32_t* table, std::uint32_t t) {
  const __m128i candidate = _mm_set1_epi32(int(t));
  const auto slots = reinterpret_cast<const __m128i*>(table);
  const __m128i matches = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(_mm_load_si128(slots), candidate),
                                                    _mm_cmpeq_epi32(_mm_load_si128(slots + 1), candidate)),
                                       _mm_or_si128(_mm_cmpeq_epi32(_mm_load_si128(slots + 2), candidate),
                                                    _mm_cmpeq_epi32(_mm_load_si128(slots + 3), candidate)));
  return _mm_movemask_epi8(matches) != 0;
}

/// Writes t into slot k of the 16-byte aligned table of sixteen by rewriting
/// the slot's whole quarter: listed() reads quarters, and a quarter just
/// written one slot at a time would have to wait for those writes.
void enter(std::uint32_t* table, std::uint32_t k, std::uint32_t t) {
  alignas(16) static constexpr std::int32_t kLanes[4][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}};
  const auto quarter = reinterpret_cast<__m128i*>(table + (k & ~3u));
  const __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(kLanes[k & 3u]));
  _mm_store_si128(quarter, _mm_or_si128(_mm_andnot_si128(lane, _mm_load_si128(quarter)),
                                        _mm_and_si128(lane, _mm_set1_epi32(int(t)))));
}

/// Rows 0 .. rows-1 of out become those of a + b (the others stay).
void addRows(const tMatrix4f& a, const tMatrix4f& b, int rows, tMatrix4f& out) {
  const float* left = a;
  const float* right = b;
  float* sum = out;
  for (int i = 0; i < 4 * rows; i += 4)
    _mm_storeu_ps(sum + i, _mm_add_ps(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i)));
}

/// x . (q x), each sum taken in index order as the matrix and vector
/// products do.
float quadraticForm(const tMatrix4f& q, const Wm4::Vector4<float>& x) {
  const float* entries = q;
  const __m128 v = _mm_loadu_ps(static_cast<const float*>(x));
  __m128 p0 = _mm_mul_ps(_mm_loadu_ps(entries), v), p1 = _mm_mul_ps(_mm_loadu_ps(entries + 4), v);
  __m128 p2 = _mm_mul_ps(_mm_loadu_ps(entries + 8), v), p3 = _mm_mul_ps(_mm_loadu_ps(entries + 12), v);
  // Column k of the transposed products holds every row's k-th product.
  _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
  const __m128 y = _mm_add_ps(_mm_add_ps(_mm_add_ps(p0, p1), p2), p3);
  alignas(16) float terms[4];
  _mm_store_ps(terms, _mm_mul_ps(v, y));
  return ((terms[0] + terms[1]) + terms[2]) + terms[3];
}

} // namespace

Metric::qzQuadricErrorMetric(float regularizationWeight) : regularization(regularizationWeight) {}

void Metric::init(const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                  const std::vector<std::uint32_t>& vertexRepresentatives,
                  const std::vector<std::uint32_t>& edgeRepresentatives, const std::vector<tVertexMap>& vertexMaps,
                  std::vector<float>& costs) {
  qz::meshlib::buildQuadrics(*this, mesh);
  // Each vertex's ring serves all its edges: collected once.
  std::vector<tFaceRing> rings(vertexMaps.size());
  for (std::uint32_t v = 0; v < rings.size(); ++v) collectFaces(v, edges, edgeRepresentatives, vertexMaps, rings[v]);
  for (std::uint32_t e = 0; e < edges.size(); ++e) {
    const std::uint32_t r0 = representative(vertexRepresentatives, edges[e].vertex0);
    const std::uint32_t r1 = representative(vertexRepresentatives, edges[e].vertex1);
    costs[e] = evaluate(e, mesh, edges, vertexRepresentatives, nullptr, rings[r0], rings[r1], nullptr, nullptr);
  }
}

void qz::meshlib::buildQuadrics(Metric& metric, const qz::qzTriMesh& mesh) {
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  const int vertexCount = vertices.GetVertexQuantity();
  std::vector<tMatrix4f>& errorQuadrics = metric.errorQuadrics;
  std::vector<tMatrix4f>& placementQuadrics = metric.placementQuadrics;
  errorQuadrics.assign(std::size_t(vertexCount), tMatrix4f(true));
  placementQuadrics.assign(std::size_t(vertexCount), tMatrix4f(true));

  qzBBox box;
  for (int v = 0; v < vertexCount; ++v) box.selfExpand(vertices.Position3(v));
  qzBBox::tAxis axis;
  metric.center = box.getCenter();
  metric.halfExtent = box.getMaxExtent(axis) * 0.5f;
  const tVector3f center = metric.center;
  const float halfExtent = metric.halfExtent;

  const auto normalised = [&](std::int32_t v) { return (vertices.Position3(v) - center) / halfExtent; };
  const int triangles = indices.GetIndexQuantity() / 3;
  for (int t = 0; t < triangles; ++t) {
    const std::int32_t ia = indices[3 * t], ib = indices[3 * t + 1], ic = indices[3 * t + 2];
    const tVector3f a = normalised(ia), b = normalised(ib), c = normalised(ic);
    const tVector3f ab = b - a, bc = c - b, ca = a - c;
    const float longest = std::max({ab.SquaredLength(), bc.SquaredLength(), ca.SquaredLength()});
    const float thinness = bc.Cross(ab).Length() / longest;
    if (thinness < 0.1f) {
      tVector3f u = ab.SquaredLength() == longest ? ab : (bc.SquaredLength() == longest ? bc : ca);
      SafeNormalize(u);
      const tMatrix4f line = lineQuadric(u, (a + b + c) * 0.33333334f) * 1000.0f;
      for (const std::int32_t v : {ia, ib, ic}) placementQuadrics[std::size_t(v)] += line;
    } else {
      tVector3f n = ab.Cross(c - a);
      SafeNormalize(n);
      const tMatrix4f plane = planeQuadric(n, -n.Dot(a));
      for (const std::int32_t v : {ia, ib, ic}) {
        errorQuadrics[std::size_t(v)] += plane;
        placementQuadrics[std::size_t(v)] += plane;
      }
    }
  }
}

float Metric::estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                               const std::vector<std::uint32_t>& vertexRepresentatives,
                               const std::vector<std::uint32_t>& edgeRepresentatives,
                               const std::vector<tVertexMap>& vertexMaps, tVector3f& position) const {
  return evaluate(edge, mesh, edges, vertexRepresentatives, edgeRepresentatives, vertexMaps, &position);
}

float Metric::estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                               const std::vector<std::uint32_t>& vertexRepresentatives,
                               const std::vector<std::uint32_t>& edgeRepresentatives,
                               const std::vector<tVertexMap>& vertexMaps) const {
  return evaluate(edge, mesh, edges, vertexRepresentatives, edgeRepresentatives, vertexMaps, nullptr);
}

float Metric::estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                               const std::vector<std::uint32_t>& vertexRepresentatives, const tFaceRing& ring0,
                               const tFaceRing& ring1) const {
  return evaluate(edge, mesh, edges, vertexRepresentatives, nullptr, ring0, ring1, nullptr, nullptr);
}

float Metric::estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                               const std::vector<std::uint32_t>& vertexRepresentatives,
                               const std::vector<tFaceCorners>& faces, const tFaceRing& ring0, const tFaceRing& ring1,
                               tPlacement& placement) const {
  return evaluate(edge, mesh, edges, vertexRepresentatives, faces.data(), ring0, ring1, nullptr, &placement);
}

void Metric::collectFaces(std::uint32_t vertex, const std::vector<tEdge>& edges,
                          const std::vector<std::uint32_t>& edgeRepresentatives,
                          const std::vector<tVertexMap>& vertexMaps, tFaceRing& ring) {
  static_assert(tFaceRing::kMost <= 12, "the table keeps four slots of no triangle");
  // Every triangle is met once or twice; the faces so far and "no
  // triangle" fill the ring's table of sixteen.
  std::uint32_t* const seen = ring.faces;
  const __m128i none = _mm_set1_epi32(int(kNoTriangle));
  for (std::uint32_t k = 0; k < 16; k += 4) _mm_store_si128(reinterpret_cast<__m128i*>(seen + k), none);
  ring.count = 0;
  ring.more = false;
  for (const auto& [neighbour, e] : vertexMaps[vertex]) {
    const tEdge& around = edges[representative(edgeRepresentatives, e)];
    for (const std::uint32_t t : {around.triangle0, around.triangle1}) {
      if (listed(seen, t)) continue;
      if (ring.count == tFaceRing::kMost) {
        ring.more = true;
        break;
      }
      enter(seen, ring.count++, t);
    }
    if (ring.more) break;
  }
}

float Metric::evaluate(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                       const std::vector<std::uint32_t>& vertexRepresentatives,
                       const std::vector<std::uint32_t>& edgeRepresentatives,
                       const std::vector<tVertexMap>& vertexMaps, tVector3f* wanted) const {
  const std::uint32_t r0 = representative(vertexRepresentatives, edges[edge].vertex0);
  const std::uint32_t r1 = representative(vertexRepresentatives, edges[edge].vertex1);
  tFaceRing ring0, ring1;
  collectFaces(r0, edges, edgeRepresentatives, vertexMaps, ring0);
  if (r1 != r0) collectFaces(r1, edges, edgeRepresentatives, vertexMaps, ring1);
  return evaluate(edge, mesh, edges, vertexRepresentatives, nullptr, ring0, r1 != r0 ? ring1 : ring0, wanted,
                  nullptr);
}

namespace {

/// The number of bits set in x, without the population count instruction,
/// which the baseline instruction set lacks.
inline std::uint32_t bitCount(std::uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return (x * 0x01010101u) >> 24;
}

/// The four lanes of v as the low bits of an integer.
inline std::uint32_t laneBits(__m128i v) { return std::uint32_t(_mm_movemask_ps(_mm_castsi128_ps(v))); }

/// The triangles around an edge: those of its ends' rings less its own two,
/// each once. The first twelve slots of both rings (all that a ring fills)
/// are copied into one table, the first ring's at 0 .. 11; bit k of kept is
/// set when slot k holds one of the faces: a face of the first ring that is
/// not the edge's, or one of the second that is neither the edge's nor the
/// first ring's. In bit order, the faces come as the rings list them, the
/// first ring's before the second's. The faces are told apart lane by lane,
/// as the rings' slots come in no order a branch could foresee; the lanes
/// of a ring's third quarter only where one of the rings fills it.
struct tSurroundingFaces {
  static constexpr int kSlots = 12;
  static_assert(Metric::tFaceRing::kMost <= std::uint32_t(kSlots), "a ring fills at most twelve slots");
  alignas(16) std::uint32_t table[2 * kSlots];
  std::uint32_t kept = 0;

  /// False when the faces are more than a collapse may leave (an end with
  /// more faces than its ring holds has more than that already).
  bool gather(const Metric::tEdge& record, const Metric::tFaceRing& ring0, const Metric::tFaceRing& ring1) {
    if (ring0.more || ring1.more) return false;
    const auto first = reinterpret_cast<const __m128i*>(ring0.faces);
    const auto second = reinterpret_cast<const __m128i*>(ring1.faces);
    const auto out = reinterpret_cast<__m128i*>(table);
#pragma GCC unroll 3
    for (int q = 0; q < 3; ++q) {
      _mm_store_si128(out + q, _mm_load_si128(first + q));
      _mm_store_si128(out + 3 + q, _mm_load_si128(second + q));
    }
    kept = ring0.count > 8 || ring1.count > 8 ? keptSlots<3>(record) : keptSlots<2>(record);
    // Only the slots a ring fills name faces: the kept faces' records are
    // read next, and a ring's spare slots are only promised, not known, to
    // hold no triangle.
    kept &= ((1u << ring0.count) - 1u) | ((1u << ring1.count) - 1u) << kSlots;
    return bitCount(kept) <= std::uint32_t(kMostFaces);
  }
  /// Whether t is one of the faces.
  bool holds(std::uint32_t t) const {
    const __m128i candidate = _mm_set1_epi32(int(t));
    const auto slots = reinterpret_cast<const __m128i*>(table);
    std::uint32_t matches = 0;
    for (int q = 0; q < 6; ++q) matches |= laneBits(_mm_cmpeq_epi32(_mm_load_si128(slots + q), candidate)) << (4 * q);
    return (matches & kept) != 0;
  }

private:
  /// The kept bits of the first Quarters quarters of each ring's slots in
  /// the table, where the others hold no triangle.
  template <int Quarters> std::uint32_t keptSlots(const Metric::tEdge& record) const {
    const __m128i own0 = _mm_set1_epi32(int(record.triangle0)), own1 = _mm_set1_epi32(int(record.triangle1));
    const __m128i none = _mm_set1_epi32(int(kNoTriangle));
    const auto slots = reinterpret_cast<const __m128i*>(table);
    const auto dropped = [&](__m128i v) {
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(v, own0), _mm_cmpeq_epi32(v, own1)), _mm_cmpeq_epi32(v, none));
    };
    __m128i second[Quarters], droppedSecond[Quarters];
    std::uint32_t droppedBits = 0;
#pragma GCC unroll 3
    for (int q = 0; q < Quarters; ++q) {
      droppedBits |= laneBits(dropped(_mm_load_si128(slots + q))) << (4 * q);
      second[q] = _mm_load_si128(slots + 3 + q);
      droppedSecond[q] = dropped(second[q]);
    }
    // Each quarter of the first ring, turned through its four lane
    // rotations, meets every lane of the second ring.
    const auto meet = [&](__m128i x) {
#pragma GCC unroll 3
      for (int q = 0; q < Quarters; ++q)
        droppedSecond[q] = _mm_or_si128(droppedSecond[q], _mm_cmpeq_epi32(second[q], x));
    };
#pragma GCC unroll 3
    for (int p = 0; p < Quarters; ++p) {
      const __m128i x = _mm_load_si128(slots + p);
      meet(x);
      meet(_mm_shuffle_epi32(x, _MM_SHUFFLE(0, 3, 2, 1)));
      meet(_mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
      meet(_mm_shuffle_epi32(x, _MM_SHUFFLE(2, 1, 0, 3)));
    }
#pragma GCC unroll 3
    for (int q = 0; q < Quarters; ++q) droppedBits |= laneBits(droppedSecond[q]) << (kSlots + 4 * q);
    constexpr std::uint32_t kRead = (1u << (4 * Quarters)) - 1u;
    return ~droppedBits & (kRead | kRead << kSlots);
  }
};

/// A triangle's three corners and a spare slot, aligned as a face record.
struct alignas(16) tCornerSlots {
  std::uint32_t corners[4];
};

/// The representatives of triangle t's three corners, written into
/// corners.
const std::uint32_t* cornersOf(std::uint32_t t, const qz::qzIndexBuffer& indices,
                               const std::vector<std::uint32_t>& vertexRepresentatives, tCornerSlots& corners) {
  for (int k = 0; k < 3; ++k)
    corners.corners[k] = representative(vertexRepresentatives, std::uint32_t(indices[int(3 * t) + k]));
  corners.corners[3] = 0;
  return corners.corners;
}

/// The same read from the face's record where it keeps them (corners is
/// then not written).
const std::uint32_t* cornersOf(std::uint32_t t, const Metric::tFaceCorners& face, const qz::qzIndexBuffer& indices,
                               const std::vector<std::uint32_t>& vertexRepresentatives, tCornerSlots& corners) {
  if (face.movedIn == Metric::tFaceCorners::kNotKept) return cornersOf(t, indices, vertexRepresentatives, corners);
  return face.corners;
}

/// Whether moving the corners r0 and r1 to position turns over the triangle
/// whose corners' representatives are given (in four 16-byte aligned slots,
/// as a record or tCornerSlots holds them): the normals before and after,
/// and their dot product summed in Wm4's order. Which corners move is found
/// lane by lane: whether a corner is an end comes in no order a branch could
/// foresee.
[[gnu::always_inline]] inline bool turnsOver(const std::uint32_t* corners, const qz::qzVertexBuffer& vertices,
                                             std::uint32_t r0, std::uint32_t r1, const tVector3f& position) {
  using namespace qz::meshlib;
  const __m128 to = packed(position);
  const __m128i slots = _mm_load_si128(reinterpret_cast<const __m128i*>(corners));
  const __m128 moving = _mm_castsi128_ps(
      _mm_or_si128(_mm_cmpeq_epi32(slots, _mm_set1_epi32(int(r0))), _mm_cmpeq_epi32(slots, _mm_set1_epi32(int(r1)))));
  // Written out corner by corner, so that every value stays in a register.
  const __m128 before0 = packed(vertices.Position3(int(corners[0])));
  const __m128 before1 = packed(vertices.Position3(int(corners[1])));
  const __m128 before2 = packed(vertices.Position3(int(corners[2])));
  const auto after = [&](__m128 before, __m128 lane) {
    return _mm_or_ps(_mm_and_ps(lane, to), _mm_andnot_ps(lane, before));
  };
  const __m128 after0 = after(before0, _mm_shuffle_ps(moving, moving, _MM_SHUFFLE(0, 0, 0, 0)));
  const __m128 after1 = after(before1, _mm_shuffle_ps(moving, moving, _MM_SHUFFLE(1, 1, 1, 1)));
  const __m128 after2 = after(before2, _mm_shuffle_ps(moving, moving, _MM_SHUFFLE(2, 2, 2, 2)));
  const __m128 normalBefore = packedCross(_mm_sub_ps(before1, before0), _mm_sub_ps(before2, before0));
  const __m128 normalAfter = packedCross(_mm_sub_ps(after1, after0), _mm_sub_ps(after2, after0));
  return packedDot(normalBefore, normalAfter) < 0.0f;
}

} // namespace

Wm4::Vector4<float> Metric::place(std::uint32_t r0, std::uint32_t r1, const qz::qzVertexBuffer& vertices,
                                  tVector3f& position) const {
  using qz::meshlib::packed;
  // The placement system, its spatial rows scaled by their mean diagonal;
  // its last row is (0, 0, 0, 1). Each lane takes Wm4's operations on its
  // entry in their order.
  const float* quadric0 = placementQuadrics[r0];
  const float* quadric1 = placementQuadrics[r1];
  __m128 row0 = _mm_add_ps(_mm_loadu_ps(quadric0), _mm_loadu_ps(quadric1));
  __m128 row1 = _mm_add_ps(_mm_loadu_ps(quadric0 + 4), _mm_loadu_ps(quadric1 + 4));
  __m128 row2 = _mm_add_ps(_mm_loadu_ps(quadric0 + 8), _mm_loadu_ps(quadric1 + 8));
  const float trace = (_mm_cvtss_f32(row0) + _mm_cvtss_f32(_mm_shuffle_ps(row1, row1, _MM_SHUFFLE(1, 1, 1, 1))) +
                       _mm_cvtss_f32(_mm_shuffle_ps(row2, row2, _MM_SHUFFLE(2, 2, 2, 2)))) *
                      0.333333f;
  if (trace > 0.0f) {
    const __m128 scale = _mm_set1_ps(1.0f / trace);
    row0 = _mm_mul_ps(row0, scale);
    row1 = _mm_mul_ps(row1, scale);
    row2 = _mm_mul_ps(row2, scale);
  }
  // The weight on the diagonal: -0 added to the other entries leaves them
  // as they are, zeros' signs included.
  const __m128 weight = _mm_move_ss(_mm_set1_ps(-0.0f), _mm_set_ss(regularization));
  row0 = _mm_add_ps(row0, weight);
  row1 = _mm_add_ps(row1, _mm_shuffle_ps(weight, weight, _MM_SHUFFLE(1, 1, 0, 1)));
  row2 = _mm_add_ps(row2, _mm_shuffle_ps(weight, weight, _MM_SHUFFLE(1, 0, 1, 1)));
  // ((p0 + p1) * 0.5 - center) / halfExtent, the division by Wm4's
  // reciprocal, which a zero extent makes the largest float.
  const __m128 middle = _mm_sub_ps(
      _mm_mul_ps(_mm_set1_ps(0.5f),
                 _mm_add_ps(packed(vertices.Position3(int(r0))), packed(vertices.Position3(int(r1))))),
      packed(center));
  const __m128 midpoint = halfExtent != 0.0f ? _mm_mul_ps(_mm_set1_ps(1.0f / halfExtent), middle)
                                             : _mm_set1_ps(Wm4::Math<float>::MAX_REAL);
  const __m128 pull = _mm_mul_ps(_mm_set1_ps(regularization), midpoint);
  const __m128 one = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
  // The last lane 1: (pull, 1), and for a singular system (in practice: no
  // quadric and a small weight, whose determinant falls under the inverse's
  // tolerance) the regularised system's own answer, the midpoint.
  const __m128 lastOne = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  __m128 x;
  if (!qz::meshlib::solvePlacement(row0, row1, row2, _mm_or_ps(_mm_and_ps(lastOne, pull), one), x))
    x = _mm_or_ps(_mm_and_ps(lastOne, midpoint), one);
  alignas(16) float solved[4], placed[4];
  _mm_store_ps(solved, x);
  _mm_store_ps(placed, _mm_add_ps(_mm_mul_ps(_mm_set1_ps(halfExtent), x), packed(center)));
  position = tVector3f(placed[0], placed[1], placed[2]);
  return Wm4::Vector4<float>(solved[0], solved[1], solved[2], solved[3]);
}

tVector3f Metric::placeEdge(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                            const std::vector<std::uint32_t>& vertexRepresentatives) const {
  tVector3f position;
  place(representative(vertexRepresentatives, edges[edge].vertex0),
        representative(vertexRepresentatives, edges[edge].vertex1), *mesh.getVertexBuffer(), position);
  return position;
}

float Metric::evaluate(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                       const std::vector<std::uint32_t>& vertexRepresentatives, const tFaceCorners* faces,
                       const tFaceRing& ring0, const tFaceRing& ring1, tVector3f* wanted, tPlacement* kept) const {
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  const tEdge& record = edges[edge];
  const std::uint32_t r0 = representative(vertexRepresentatives, record.vertex0);
  const std::uint32_t r1 = representative(vertexRepresentatives, record.vertex1);
  if (kept) *kept = tPlacement{};

  // Either veto gives +infinity. The placement is computed only where the
  // cost or the caller needs it: a collapse vetoed by its faces' count never
  // reads the quadrics.
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  tVector3f position;
  tSurroundingFaces around;
  if (!around.gather(record, ring0, ring1)) {
    if (kept) kept->crowded = true;
    if (wanted) {
      place(r0, r1, vertices, position);
      *wanted = position;
    }
    return kInfinity;
  }

  // The error quadrics are read last, after the placement and the face
  // tests: asked for now, they come meanwhile.
  for (const std::uint32_t end : {r0, r1}) {
    __builtin_prefetch(&errorQuadrics[end]);
    __builtin_prefetch(reinterpret_cast<const char*>(&errorQuadrics[end]) + 63);
  }
  const Wm4::Vector4<float> x = place(r0, r1, vertices, position);
  if (wanted) *wanted = position;
  for (std::uint32_t left = around.kept; left != 0; left &= left - 1) {
    const std::uint32_t t = around.table[std::countr_zero(left)];
    tCornerSlots read;
    const std::uint32_t* corners = faces ? cornersOf(t, faces[t], indices, vertexRepresentatives, read)
                                         : cornersOf(t, indices, vertexRepresentatives, read);
    if (turnsOver(corners, vertices, r0, r1, position)) {
      if (kept) kept->vetoingFace = t;
      return kInfinity;
    }
  }

  tMatrix4f error(true);
  addRows(errorQuadrics[r0], errorQuadrics[r1], 4, error);
  const float quadratic = quadraticForm(error, x);
  const float cost = std::isnan(quadratic) ? kInfinity : quadratic;
  if (kept) *kept = tPlacement{position, cost, true};
  return cost;
}

float Metric::reestimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                                 const std::vector<std::uint32_t>& vertexRepresentatives,
                                 const std::vector<tFaceCorners>& faces, const tFaceRing& ring0,
                                 const tFaceRing& ring1, const std::vector<std::uint32_t>& movedIn,
                                 std::uint32_t since, tPlacement& placement) const {
  // The quadrics and the positions the placement read are those it was made
  // from, and every face none of whose corners moved passed with it then.
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const tEdge& record = edges[edge];
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  // Whether face t, whose record says that it moved after since, did, its
  // corners read into corners: a record that keeps its corners says when
  // they last moved; one that keeps none (kNotKept, later than every
  // iteration) leaves it to the corners' representatives.
  const auto cornersMovedSince = [&](std::uint32_t t, tCornerSlots& read, const std::uint32_t*& corners) {
    corners = cornersOf(t, faces[t], indices, vertexRepresentatives, read);
    return faces[t].movedIn != tFaceCorners::kNotKept || movedIn[corners[0]] > since ||
           movedIn[corners[1]] > since || movedIn[corners[2]] > since;
  };
  tSurroundingFaces around;
  if (!placement.unvetoed) {
    // The vetoing face, unmoved, turns over as it did, at the same
    // placement, whatever the other faces do; the count veto comes first
    // and gives the same cost.
    const std::uint32_t face = placement.vetoingFace;
    placement.crowded = !around.gather(record, ring0, ring1);
    if (placement.crowded) return kInfinity;
    tCornerSlots read;
    const std::uint32_t* corners;
    if (around.holds(face) && (faces[face].movedIn <= since || !cornersMovedSince(face, read, corners)))
      return kInfinity;
    return evaluate(edge, mesh, edges, vertexRepresentatives, faces.data(), ring0, ring1, nullptr, &placement);
  }
  if (!around.gather(record, ring0, ring1)) {
    placement = tPlacement{};
    placement.crowded = true;
    return kInfinity;
  }
  // Most faces have not moved: their records alone pass them.
  std::uint32_t moved = 0;
  for (std::uint32_t left = around.kept; left != 0; left &= left - 1) {
    const int k = std::countr_zero(left);
    moved |= std::uint32_t(faces[around.table[k]].movedIn > since) << k;
  }
  if (moved == 0) return placement.surfaceCost;
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const std::uint32_t r0 = representative(vertexRepresentatives, record.vertex0);
  const std::uint32_t r1 = representative(vertexRepresentatives, record.vertex1);
  for (; moved != 0; moved &= moved - 1) {
    const std::uint32_t t = around.table[std::countr_zero(moved)];
    tCornerSlots read;
    const std::uint32_t* corners;
    if (cornersMovedSince(t, read, corners) && turnsOver(corners, vertices, r0, r1, placement.position)) {
      placement = tPlacement{};
      placement.vetoingFace = t;
      return kInfinity;
    }
  }
  return placement.surfaceCost;
}

void Metric::collapseEdge(const tEdge& edge) {
  const tMatrix4f error = errorQuadrics[edge.vertex0] + errorQuadrics[edge.vertex1];
  const tMatrix4f placement = placementQuadrics[edge.vertex0] + placementQuadrics[edge.vertex1];
  errorQuadrics[edge.vertex0] = errorQuadrics[edge.vertex1] = error;
  placementQuadrics[edge.vertex0] = placementQuadrics[edge.vertex1] = placement;
}
