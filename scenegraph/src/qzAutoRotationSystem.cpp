// The auto-rotation frame search.
//
// Moments: for a face of unit normal n and weight w (twice its area), the
// record keeps, in the monomial order q(n) = (x², xy, xz, y², yz, z²),
// C = sum w q(n) and T_i = sum w s_i(n) q(n) with s(n) the squared
// projections of n on X, Y, Z, X+Y, X+Z, Y+Z. Since for any d
// sum_i c_i(d) s_i(n) = (d.n)² with c(d) = (x²-xy-xz, y²-xy-yz, z²-xz-yz,
// xy, xz, yz), the objective F(d) = dᵀCd - sum_i c_i(d) dᵀT_i d is
// sum w (d.n)² (1 - (d.n)²), a homogeneous quartic in d: it is expanded once
// per search into 6 quadratic and 15 quartic coefficients and evaluated four
// directions at a time over the shared sample arrays.
//
// Rotating a system: a symmetric matrix A (6-vector a) is
// sum_k beta_k e_k e_kᵀ over the six directions e_k, so R A Rᵀ is
// sum_k beta_k q(R e_k); the weights s_i(R n) = (Rᵀe_i . n)² are recombined
// from the old rows with c(Rᵀ e_i).

#include <qzSceneGraph/qzAutoRotationSystem.h>

#include <qzSceneGraph/qzAutoRotationSystemMD.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriangles.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzLogObject.h>

#include "geometry/qzGeometryAccess.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace qz {

static_assert(sizeof(qzAutoRotationSystem) == 42 * sizeof(float),
              "the record is 42 contiguous floats and nothing else");
static_assert(std::is_trivially_copyable_v<qzAutoRotationSystem>);

qzAutoRotationSystem::SampleDirectionSet* qzAutoRotationSystem::sGlobalSamples = nullptr;

qzAutoRotationSystem::qzAutoRotationSystem() : mQuarticMoments{}, mQuadraticMoments{} {}

bool qzAutoRotationSystem::operator==(const qzAutoRotationSystem& other) const {
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 6; ++j)
      if (!(mQuarticMoments[k][j] == other.mQuarticMoments[k][j])) return false;
  for (int j = 0; j < 6; ++j)
    if (!(mQuadraticMoments[j] == other.mQuadraticMoments[j])) return false;
  return true;
}

namespace {

using tVector = qzAutoRotationSystem::tVector;
using geometry::IndexView;
using geometry::VertexView;

// Indices read between two looks at the cancel flag: a chunk takes the
// triangles whose first index lies in its 1000 positions.
constexpr int kChunkIndices = 1000;

template <class Real> void monomials(Real x, Real y, Real z, Real (&q)[6]) {
  q[0] = x * x;
  q[1] = x * y;
  q[2] = x * z;
  q[3] = y * y;
  q[4] = y * z;
  q[5] = z * z;
}

// The objective's coefficients: F(d) = sum a_j m_j(d) - sum b_l u_l(d), with
// m the monomials of degree 2 (order q) and u those of degree 4 in the order
// of quartics() below.
struct Objective {
  float a[6];
  float b[15];
};

// The degree-4 monomials as products of two degree-2 ones: x⁴, x³y, x³z,
// x²y², x²yz, x²z², xy³, xy²z, xyz², xz³, y⁴, y³z, y²z², yz³, z⁴.
constexpr int kQuarticFactors[15][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4},
                                        {1, 5}, {2, 5}, {3, 3}, {3, 4}, {3, 5}, {4, 5}, {5, 5}};
// Exponents of x, y and z in each degree-2 monomial.
constexpr int kExponents[6][3] = {{2, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1}, {0, 0, 2}};

int quarticIndex(int k, int j) {
  for (int l = 0; l < 15; ++l) {
    const int* f = kQuarticFactors[l];
    bool same = true;
    for (int e = 0; e < 3; ++e)
      same = same && kExponents[k][e] + kExponents[j][e] == kExponents[f[0]][e] + kExponents[f[1]][e];
    if (same) return l;
  }
  return -1; // unreachable: every product of two degree-2 monomials is listed
}

Objective expand(const qzAutoRotationSystem& system) {
  // dᵀAd = sum_j D_j a_j m_j(d): the off-diagonal entries count twice.
  constexpr double kTwice[6] = {1, 2, 2, 1, 2, 1};
  // c_i(d) = sum_k kC[i][k] m_k(d).
  constexpr double kC[6][6] = {{1, -1, -1, 0, 0, 0}, {0, -1, 0, 1, -1, 0}, {0, 0, -1, 0, -1, 1},
                               {0, 1, 0, 0, 0, 0},   {0, 0, 1, 0, 0, 0},   {0, 0, 0, 0, 1, 0}};
  Objective objective{};
  double b[15] = {};
  for (int j = 0; j < 6; ++j) objective.a[j] = float(kTwice[j] * system.mQuadraticMoments[j]);
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 6; ++j) {
      double p = 0.0;
      for (int i = 0; i < 6; ++i) p += kC[i][k] * system.mQuarticMoments[i][j];
      b[quarticIndex(k, j)] += p * kTwice[j];
    }
  for (int l = 0; l < 15; ++l) objective.b[l] = float(b[l]);
  return objective;
}

// One evaluation per lane; the scalar form does the same operations in the
// same order, so that both searches rank directions alike.
template <class Real, class Scale, class Add, class Sub>
Real evaluateWith(const Objective& o, Real x, Real y, Real z, Scale&& scale, Add&& add, Sub&& sub) {
  Real m[6];
  monomials(x, y, z, m);
  Real quadratic = scale(o.a[0], m[0]);
  for (int j = 1; j < 6; ++j) quadratic = add(quadratic, scale(o.a[j], m[j]));
  Real quartic = scale(o.b[0], m[0] * m[0]);
  for (int l = 1; l < 15; ++l)
    quartic = add(quartic, scale(o.b[l], m[kQuarticFactors[l][0]] * m[kQuarticFactors[l][1]]));
  return sub(quadratic, quartic);
}

float evaluateScalar(const Objective& o, const tVector& d) {
  return evaluateWith<float>(
      o, d[0], d[1], d[2], [](float c, float v) { return c * v; }, [](float a, float b) { return a + b; },
      [](float a, float b) { return a - b; });
}

__m128 evaluateFour(const Objective& o, __m128 x, __m128 y, __m128 z) {
  return evaluateWith<__m128>(
      o, x, y, z, [](float c, __m128 v) { return _mm_mul_ps(_mm_set1_ps(c), v); },
      [](__m128 a, __m128 b) { return _mm_add_ps(a, b); }, [](__m128 a, __m128 b) { return _mm_sub_ps(a, b); });
}

// The sample with the smallest objective: per lane the earliest strict
// minimum, then the lowest lane among equal lane minima.
std::uint32_t bestSample(const Objective& o, const qzAutoRotationSystem::SampleDirectionSet& samples) {
  __m128 best = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128i bestGroup = _mm_setzero_si128();
  const std::uint32_t groups = samples.mCount / 4;
  for (std::uint32_t g = 0; g < groups; ++g) {
    const __m128 f = evaluateFour(o, _mm_load_ps(samples.mX + 4 * g), _mm_load_ps(samples.mY + 4 * g),
                                  _mm_load_ps(samples.mZ + 4 * g));
    const __m128 better = _mm_cmplt_ps(f, best);
    best = _mm_or_ps(_mm_and_ps(better, f), _mm_andnot_ps(better, best));
    const __m128i mask = _mm_castps_si128(better);
    bestGroup = _mm_or_si128(_mm_and_si128(mask, _mm_set1_epi32(int(g))), _mm_andnot_si128(mask, bestGroup));
  }
  alignas(16) float values[4];
  alignas(16) std::int32_t group[4];
  _mm_store_ps(values, best);
  _mm_store_si128(reinterpret_cast<__m128i*>(group), bestGroup);
  int lane = 0;
  for (int l = 1; l < 4; ++l)
    if (values[l] < values[lane]) lane = l;
  return std::uint32_t(group[lane]) * 4 + std::uint32_t(lane);
}

// The triangles of a buffer pair in chunks, the cancel flag read after each.
template <class Add>
void forEachIndexedTriangle(const qzVertexBuffer* vertices, const qzIndexBuffer* indices, const bool* cancel,
                            Add&& add) {
  if (!vertices || !indices) return;
  // Read only: the views take the buffers as they take writable ones.
  const VertexView view(const_cast<qzVertexBuffer*>(vertices));
  const IndexView list(indices);
  if (view.count() == 0 || list.count() == 0) return;
  const std::int64_t triangles = list.count() / 3;
  std::int64_t t = 0;
  for (std::int64_t start = 0; t < triangles; start = 3 * t) {
    for (; t < triangles && 3 * t < start + kChunkIndices; ++t) {
      int corner[3];
      if (list.read(int(3 * t), 3, view, corner))
        add(view.position(corner[0]), view.position(corner[1]), view.position(corner[2]));
    }
    if (cancel && *cancel) return;
  }
}

// A rotation and the mean scale of a transformation.
void splitTransformation(const qzGenericTransformation<float>& transformation, double (&r)[3][3], double& scale) {
  const auto& m = transformation.GetMatrix();
  if (transformation.IsRSMatrix()) {
    const auto& s = transformation.GetScale();
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) r[row][column] = m(row, column);
    scale = (double(s[0]) + double(s[1]) + double(s[2])) / 3.0;
    return;
  }
  double columns[3][3];
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) columns[c][row] = m(row, c);
  double lengths = 0.0;
  for (int c = 0; c < 3; ++c) {
    for (int previous = 0; previous < c; ++previous) {
      double dot = 0.0;
      for (int row = 0; row < 3; ++row) dot += columns[c][row] * columns[previous][row];
      for (int row = 0; row < 3; ++row) columns[c][row] -= dot * columns[previous][row];
    }
    const double length =
        std::sqrt(columns[c][0] * columns[c][0] + columns[c][1] * columns[c][1] + columns[c][2] * columns[c][2]);
    lengths += length;
    for (int row = 0; row < 3; ++row) columns[c][row] = length > 0.0 ? columns[c][row] / length : 0.0;
  }
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) r[row][c] = columns[c][row];
  scale = lengths / 3.0;
}

// The six directions X, Y, Z, X+Y, X+Z, Y+Z.
constexpr double kDirections[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};

} // namespace

void qzAutoRotationSystem::accumulate(const tVector& p0, const tVector& p1, const tVector& p2) {
  const tVector normal = (p1 - p0).Cross(p2 - p0);
  const float w = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  if (!(w > 0.0f)) return;
  const float x = normal[0] / w, y = normal[1] / w, z = normal[2] / w;
  float q[6];
  monomials(x, y, z, q);
  for (float& value : q) value *= w;
  const float s[6] = {x * x, y * y, z * z, (x + y) * (x + y), (x + z) * (x + z), (y + z) * (y + z)};
  for (int j = 0; j < 6; ++j) mQuadraticMoments[j] += q[j];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) mQuarticMoments[i][j] += s[i] * q[j];
}

void qzAutoRotationSystem::pushTriangles(const qzVertexBuffer* vertices, const qzIndexBuffer* indices,
                                         const bool* cancel) {
  forEachIndexedTriangle(vertices, indices, cancel,
                         [this](const tVector& a, const tVector& b, const tVector& c) { accumulate(a, b, c); });
}

void qzAutoRotationSystem::pushTriangles(const qzTriangles* geometry, const bool* cancel) {
  if (geometry) pushTriangles(geometry->getVertexBuffer().get(), geometry->getIndexBuffer().get(), cancel);
}

void qzAutoRotationSystem::pushTransformedTriangles(const qzVertexBuffer* vertices, const qzIndexBuffer* indices,
                                                    const qzGenericTransformation<float>& transformation,
                                                    const bool* cancel) {
  forEachIndexedTriangle(vertices, indices, cancel, [&](const tVector& a, const tVector& b, const tVector& c) {
    accumulate(transformation.ApplyForward(a, true), transformation.ApplyForward(b, true),
               transformation.ApplyForward(c, true));
  });
}

void qzAutoRotationSystem::pushTransformedTriangles(const qzTriangles* geometry,
                                                    const qzGenericTransformation<float>& transformation) {
  if (!geometry || !geometry->getVertexBuffer()) return;
  const VertexView view(geometry->getVertexBuffer().get());
  const int triangles = geometry->GetTriangleQuantity();
  for (int t = 0; t < triangles; ++t) {
    int i0, i1, i2;
    if (!geometry->GetTriangle(t, i0, i1, i2) || !view.contains(i0) || !view.contains(i1) || !view.contains(i2))
      continue;
    accumulate(transformation.ApplyForward(view.position(i0), true), transformation.ApplyForward(view.position(i1), true),
               transformation.ApplyForward(view.position(i2), true));
  }
}

void qzAutoRotationSystem::addTransformedSystem(const qzAutoRotationSystem& other,
                                                const qzGenericTransformation<float>& transformation) {
  double r[3][3], scale = 1.0;
  splitTransformation(transformation, r, scale);
  const double factor = scale * scale;
  bool identity = true;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) identity = identity && r[row][column] == (row == column ? 1.0 : 0.0);
  if (identity) {
    // No rotation: the moments only scale (exactly, for powers of two).
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) mQuarticMoments[i][j] += float(factor * other.mQuarticMoments[i][j]);
    for (int j = 0; j < 6; ++j) mQuadraticMoments[j] += float(factor * other.mQuadraticMoments[j]);
    return;
  }
  // q(R e_k) of the six directions.
  double rotated[6][6];
  for (int k = 0; k < 6; ++k) {
    double v[3];
    for (int row = 0; row < 3; ++row)
      v[row] = r[row][0] * kDirections[k][0] + r[row][1] * kDirections[k][1] + r[row][2] * kDirections[k][2];
    monomials(v[0], v[1], v[2], rotated[k]);
  }
  const auto rotate = [&](const float (&a)[6], double (&out)[6]) {
    const double beta[6] = {double(a[0]) - a[1] - a[2], double(a[3]) - a[1] - a[4], double(a[5]) - a[2] - a[4],
                            a[1], a[2], a[4]};
    for (int j = 0; j < 6; ++j) {
      out[j] = 0.0;
      for (int k = 0; k < 6; ++k) out[j] += beta[k] * rotated[k][j];
    }
  };
  double rows[6][6], quadratic[6];
  for (int k = 0; k < 6; ++k) rotate(other.mQuarticMoments[k], rows[k]);
  rotate(other.mQuadraticMoments, quadratic);
  for (int i = 0; i < 6; ++i) {
    // d = Rᵀ e_i and its weights c(d).
    double d[3];
    for (int column = 0; column < 3; ++column)
      d[column] = r[0][column] * kDirections[i][0] + r[1][column] * kDirections[i][1] + r[2][column] * kDirections[i][2];
    const double c[6] = {d[0] * d[0] - d[0] * d[1] - d[0] * d[2], d[1] * d[1] - d[0] * d[1] - d[1] * d[2],
                         d[2] * d[2] - d[0] * d[2] - d[1] * d[2], d[0] * d[1], d[0] * d[2], d[1] * d[2]};
    for (int j = 0; j < 6; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 6; ++k) sum += c[k] * rows[k][j];
      mQuarticMoments[i][j] += float(factor * sum);
    }
  }
  for (int j = 0; j < 6; ++j) mQuadraticMoments[j] += float(factor * quadratic[j]);
}

float qzAutoRotationSystem::evaluate(const tVector& direction) const {
  return evaluateScalar(expand(*this), direction);
}

void qzAutoRotationSystem::computeBestFrame(tVector& first, tVector& second, tVector& third) const {
  if (!sGlobalSamples || sGlobalSamples->mCount == 0) {
    first = tVector(1.0f, 0.0f, 0.0f);
    second = tVector(0.0f, 1.0f, 0.0f);
    third = tVector(0.0f, 0.0f, 1.0f);
    return;
  }
  const Objective objective = expand(*this);
  const std::uint32_t best = bestSample(objective, *sGlobalSamples);
  const tVector a(sGlobalSamples->mX[best], sGlobalSamples->mY[best], sGlobalSamples->mZ[best]);

  const tVector fromZ = tVector(0.0f, 0.0f, 1.0f).Cross(a);
  const tVector fromX = tVector(1.0f, 0.0f, 0.0f).Cross(a);
  tVector u = fromZ.Length() >= fromX.Length() ? fromZ : fromX;
  u.Normalize();
  const tVector v = a.Cross(u);

  float bestValue = std::numeric_limits<float>::infinity();
  tVector b = u;
  for (int i = 0; i < 2000; ++i) {
    const float theta = float(i) * 3.1415927f / 2000.0f;
    const tVector d = std::cos(theta) * u + std::sin(theta) * v;
    const float value = evaluateScalar(objective, d);
    if (value < bestValue) {
      bestValue = value;
      b = d;
    }
  }
  first = a;
  second = b;
  third = a.Cross(b);
}

void qzAutoRotationSystem::Initialize() {
  if (sGlobalSamples) return;
  constexpr int kEdge = 316;
  constexpr float kPhi = 1.618034f;
  const tVector vertex[12] = {{kPhi, 1, 0},  {-kPhi, 1, 0}, {kPhi, -1, 0}, {-kPhi, -1, 0},
                              {1, 0, kPhi},  {1, 0, -kPhi}, {-1, 0, kPhi}, {-1, 0, -kPhi},
                              {0, kPhi, 1},  {0, -kPhi, 1}, {0, kPhi, -1}, {0, -kPhi, -1}};
  constexpr int kFaces[20][3] = {{0, 8, 4},   {0, 5, 10}, {2, 4, 9},  {2, 11, 5}, {1, 6, 8},
                                 {1, 10, 7},  {3, 9, 6},  {3, 7, 11}, {0, 10, 8}, {1, 8, 10},
                                 {2, 9, 11},  {3, 11, 9}, {4, 2, 0},  {5, 0, 2},  {6, 1, 3},
                                 {7, 3, 1},   {8, 6, 4},  {9, 4, 6},  {10, 5, 7}, {11, 7, 5}};
  const std::uint32_t capacity = std::uint32_t(20 * kEdge * (kEdge - 1) / 2 + 30 * kEdge + 18) / 4 * 4;
  void* block = std::aligned_alloc(16, std::size_t(capacity) * 3 * sizeof(float));
  if (!block) {
    // Frames then fall back to the unit axes.
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "qzAutoRotationSystem: no memory for the sample directions";
    return;
  }
  auto* set = new SampleDirectionSet();
  set->mX = static_cast<float*>(block);
  set->mY = set->mX + capacity;
  set->mZ = set->mY + capacity;
  set->mCapacity = capacity;

  std::uint32_t count = 0;
  const auto push = [&](const tVector& direction) {
    if (count == capacity) return;
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    set->mX[count] = direction[0] / length;
    set->mY[count] = direction[1] / length;
    set->mZ[count] = direction[2] / length;
    ++count;
  };
  push(tVector(1, 0, 0));
  push(tVector(0, 1, 0));
  push(tVector(0, 0, 1));
  for (const tVector& v : vertex) push(v);
  const float step = 1.0f / float(kEdge + 1);
  for (const auto& face : kFaces) {
    const tVector& a = vertex[face[0]];
    const tVector& b = vertex[face[1]];
    const tVector& c = vertex[face[2]];
    const tVector* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (const auto& edge : edges) {
      const tVector along = *edge[1] - *edge[0];
      const float largest = std::max({along[0], along[1], along[2]});
      const float largestAbs = std::max({std::fabs(along[0]), std::fabs(along[1]), std::fabs(along[2])});
      // Every edge is shared by two faces that run it in opposite senses.
      if (largest != largestAbs) continue;
      for (int i = 1; i <= kEdge; ++i) push(*edge[0] + (float(i) * step) * along);
    }
    for (int l = 1; l <= kEdge - 1; ++l)
      for (int k = 1; k <= kEdge - l; ++k) {
        const float fl = float(l) * step, fk = float(k) * step;
        push(fl * a + fk * b + (1.0f - fl - fk) * c);
      }
  }
  for (std::uint32_t i = count; i < capacity; ++i) {
    set->mX[i] = set->mX[count - 1];
    set->mY[i] = set->mY[count - 1];
    set->mZ[i] = set->mZ[count - 1];
  }
  set->mCount = capacity;
  sGlobalSamples = set;
}

void qzAutoRotationSystem::Terminate() {
  if (!sGlobalSamples) return;
  std::free(sGlobalSamples->mX);
  delete sGlobalSamples;
  sGlobalSamples = nullptr;
}

void qzAutoRotationSystem::AddAutoRotationSystem(qzSpatial* root, qzAutoRotationSystem& target) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    if (spatial->IsDerived(qzGeometry::TYPE)) {
      qzAutoRotationSystemMD::CheckAndInitMetadata(spatial);
      if (const auto* metadata = qzAutoRotationSystemMD::Find(spatial))
        target.addTransformedSystem(metadata->getAutoRotationSystem(), spatial->getWorldTransform());
    }
    // A level-of-detail node counts its finest level only.
    if (spatial->IsDerived(qzLODNode::TYPE)) walk.limitChildren(1);
  }
}

} // namespace qz
