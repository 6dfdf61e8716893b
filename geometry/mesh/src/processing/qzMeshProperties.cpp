// Derived properties of a triangle mesh. The curvature is a per-vertex
// least-squares fit of a quadratic height function over the tangent plane
// to the slopes of the surrounding triangles, sampled at 64 random points of
// each triangle's sector within the vertex's shortest incident side.

#include <qzMeshLib/qzMeshProperties.h>

#include "core/qzRandomDraw.h"
#include "processing/qzTriangleList.h"

#include <qzMeshLib/SafeNormalize.h>

#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Matrix3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

using tVector3f = Wm4::Vector3<float>;

namespace {

constexpr const char* kOperation = "qzMeshProperties";

float uniformDraw() { return float(qz::impl::randomDraw()) / float(qz::impl::kRandomDrawMax); }

/// acos of a cosine that rounding may have pushed out of [-1, 1].
float cornerAngle(float cosine) { return std::acos(std::clamp(cosine, -1.0f, 1.0f)); }

/// (x, y) scaled to length r, or (0, 0) when it has no length.
void scaleTo(float& x, float& y, float r) {
  const float length = std::sqrt(x * x + y * y);
  // (3, 4) with r = 10 has length 5 and factor 2, giving (6, 8). The zero factor avoids a division
  // by zero.
  const float factor = length > 0.0f ? r / length : 0.0f;
  x *= factor;
  y *= factor;
}

/// The inverse by cofactors, the determinant expanded along the first row;
/// a determinant of exactly zero gives the zero matrix.
Wm4::Matrix3<float> cofactorInverse(const Wm4::Matrix3<float>& m) {
  const Wm4::Matrix3<float> adjoint = m.Adjoint();
  // The adjoint is the transposed cofactor matrix, so the first row of m pairs with its first
  // column.
  const float determinant = m(0, 0) * adjoint(0, 0) + m(0, 1) * adjoint(1, 0) + m(0, 2) * adjoint(2, 0);
  if (determinant == 0.0f) return Wm4::Matrix3<float>(true);
  return adjoint * (1.0f / determinant);
}

} // namespace

// Runs over the triangles twice: first to number the distinct sides and count them at each vertex,
// then, once the lists have their exact sizes, to link triangles and edges. If the triangle list
// can't be read, it returns before touching any result.
void qzMeshPropertyRecords::tEdgeProperty::compute(const qz::qzTriMesh& mesh) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, kOperation, list)) return;
  triangleEdges.assign(list.triangles, {});
  vertexEdges.assign(list.vertices, {});
  const std::uint32_t* corners = list.corners;

  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> numbers;
  std::vector<std::uint32_t> counters(list.vertices, 0);
  // The smaller index comes first, so two triangles that run along a side in opposite directions
  // find the same key.
  const auto side = [&](std::uint32_t t, int s) {
    const std::uint32_t a = corners[3 * t + std::uint32_t(s)], b = corners[3 * t + std::uint32_t(s + 1) % 3];
    return std::make_pair(std::min(a, b), std::max(a, b));
  };
  for (std::uint32_t t = 0; t < list.triangles; ++t)
    for (int s = 0; s < 3; ++s) {
      const auto pair = side(t, s);
      // Edges are numbered in order of first appearance: triangles (0, 1, 2) and (2, 1, 3) give
      // (0, 1) = 0, (1, 2) = 1, (0, 2) = 2, (1, 3) = 3 and (2, 3) = 4. A side whose two corners
      // are equal counts twice at its vertex, and the fill below uses both places.
      if (numbers.emplace(pair, std::uint32_t(numbers.size())).second) {
        ++counters[pair.first];
        ++counters[pair.second];
      }
    }
  for (std::uint32_t v = 0; v < list.vertices; ++v) vertexEdges[v].resize(counters[v]);
  records.resize(numbers.size());
  // Filled from the back in ascending pair order: each list ends up ordered
  // by decreasing index of the other end.
  for (const auto& [pair, e] : numbers) {
    records[e] = {pair.first, pair.second, kNoTriangle, kNoTriangle};
    vertexEdges[pair.first][--counters[pair.first]] = e;
    vertexEdges[pair.second][--counters[pair.second]] = e;
  }
  counters = {};
  for (std::uint32_t t = 0; t < list.triangles; ++t)
    for (int s = 0; s < 3; ++s) {
      const std::uint32_t e = numbers.find(side(t, s))->second;
      triangleEdges[t][std::size_t(s)] = e;
      tEdge& edge = records[e];
      // Relies on kNoTriangle comparing greater than every triangle index, so that the first
      // triangle lands in triangle0. As t ascends, later ones go to triangle1, each replacing the
      // one before: triangles 4, 7 and 9 on one edge leave 4 and 9.
      if (t < edge.triangle0) {
        edge.triangle1 = edge.triangle0;
        edge.triangle0 = t;
      } else {
        edge.triangle1 = t;
      }
    }
  computed = true;
}

// A null mesh may be held, copied and destroyed, but the compute methods require a mesh. The
// reference taken here is given back in the destructor.
qzMeshProperties::qzMeshProperties(const qz::qzTriMesh* mesh)
    : qzMeshPropertiesPublicInterface<qzMeshProperties>(mesh), mMesh(mesh) {
  if (mMesh) mMesh->IncrementReferences();
}

qzMeshProperties::qzMeshProperties(const qzMeshProperties& other)
    : qzMeshPropertiesPublicInterface<qzMeshProperties>(other), mMesh(other.mMesh), mEdges(other.mEdges),
      mVertexNormals(other.mVertexNormals), mVertexValency(other.mVertexValency),
      mTriangleNormals(other.mTriangleNormals), mCurvature(other.mCurvature) {
  if (mMesh) mMesh->IncrementReferences();
}

qzMeshProperties& qzMeshProperties::operator=(const qzMeshProperties& other) {
  if (this == &other) return *this;
  if (other.mMesh != mMesh) {
    // The new mesh is referenced before the old one is released, so a release that destroys the
    // old mesh cannot take the new one with it.
    if (other.mMesh) other.mMesh->IncrementReferences();
    if (mMesh) mMesh->DecrementReferences();
    mMesh = other.mMesh;
  }
  mEdges = other.mEdges;
  mVertexNormals = other.mVertexNormals;
  mVertexValency = other.mVertexValency;
  mTriangleNormals = other.mTriangleNormals;
  mCurvature = other.mCurvature;
  return *this;
}

qzMeshProperties::~qzMeshProperties() {
  // Members are destroyed after this body, so without these resets the stored values would outlive
  // the reference to the mesh.
  mCurvature = {};
  mTriangleNormals = {};
  mVertexValency = {};
  mVertexNormals = {};
  mEdges = {};
  if (mMesh) mMesh->DecrementReferences();
}

void qzMeshProperties::computeEdgesImplemented() {
  assert(mMesh && "no property of a null mesh");
  mEdges.compute(*mMesh);
}

void qzMeshProperties::computeTriangleNormalsImplemented() {
  assert(mMesh && "no property of a null mesh");
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(*mMesh, kOperation, list)) return;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  std::vector<tVector3f>& normals = mTriangleNormals.values;
  normals.resize(list.triangles);
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    const tVector3f p0 = vertices.Position3(int(list.corners[3 * t]));
    tVector3f n = (vertices.Position3(int(list.corners[3 * t + 1])) - p0)
                      .Cross(vertices.Position3(int(list.corners[3 * t + 2])) - p0);
    SafeNormalize(n);
    normals[t] = n;
  }
  mTriangleNormals.computed = true;
}

void qzMeshProperties::computeVertexNormalsImplemented() {
  assert(mMesh && "no property of a null mesh");
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(*mMesh, kOperation, list)) return;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  std::vector<tVector3f>& sums = mVertexNormals.values;
  // A recomputation must restart from zero, as the loop below adds to these entries; a resize
  // would keep the old sums.
  sums.assign(list.vertices, tVector3f(0.0f, 0.0f, 0.0f));
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    const std::uint32_t* c = list.corners + 3 * t;
    const tVector3f p0 = vertices.Position3(int(c[0])), p1 = vertices.Position3(int(c[1])),
                    p2 = vertices.Position3(int(c[2]));
    tVector3f e01 = p1 - p0, e12 = p2 - p1, e20 = p0 - p2;
    SafeNormalize(e01);
    SafeNormalize(e12);
    SafeNormalize(e20);
    tVector3f n = e01.Cross(e12);
    SafeNormalize(n);
    // Each triangle's unit normal is weighted by its angle at the corner, so splitting a flat face
    // differently does not tilt the result: a square's corner counts 90 degrees whole or as 45 +
    // 45. One side runs into the corner and the other out of it, hence the minus sign before the
    // dot product.
    sums[c[0]] += n * cornerAngle(-e20.Dot(e01));
    sums[c[1]] += n * cornerAngle(-e01.Dot(e12));
    sums[c[2]] += n * cornerAngle(-e12.Dot(e20));
  }
  for (tVector3f& n : sums) SafeNormalize(n);
  mVertexNormals.computed = true;
}

void qzMeshProperties::computeVertexValencyImplemented() {
  assert(mMesh && "no property of a null mesh");
  // Valency is the number of edges at a vertex, not of triangles: a closed fan of 6 triangles
  // gives 6, an open fan of 2 gives 3. If the edges can't be computed, the valencies stay
  // uncomputed too.
  if (!mEdges.computed) mEdges.compute(*mMesh);
  if (!mEdges.computed) return;
  std::vector<std::uint32_t>& valencies = mVertexValency.values;
  valencies.resize(mEdges.vertexEdges.size());
  for (std::size_t v = 0; v < valencies.size(); ++v) valencies[v] = std::uint32_t(mEdges.vertexEdges[v].size());
  mVertexValency.computed = true;
}

// For each vertex, fits a symmetric 2x2 matrix to the slopes of the incident triangles in a
// tangent frame, then takes its eigenvalues and eigenvectors as curvatures and directions. Needs
// the vertex normals and computes them first when they are missing.
void qzMeshProperties::computeCurvatureImplemented() {
  assert(mMesh && "no property of a null mesh");
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(*mMesh, kOperation, list)) return;
  if (!mVertexNormals.computed) computeVertexNormalsImplemented();
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  const std::uint32_t* corners = list.corners;

  // Incident triangles (ascending, each once) and shortest incident side.
  std::vector<std::vector<std::uint32_t>> incident(list.vertices);
  std::vector<float> shortest(list.vertices, std::numeric_limits<float>::infinity());
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    const std::uint32_t* c = corners + 3 * t;
    // Since t ascends, comparing with the last entry is enough to catch a triangle that names the
    // same vertex twice.
    for (int k = 0; k < 3; ++k)
      if (incident[c[k]].empty() || incident[c[k]].back() != t) incident[c[k]].push_back(t);
    const tVector3f a = vertices.Position3(int(c[0])), b = vertices.Position3(int(c[1])),
                    cc = vertices.Position3(int(c[2]));
    const float ab = (b - a).Length(), bc = (cc - b).Length(), ca = (a - cc).Length();
    // A vertex without triangles keeps infinity here, which does no harm: its incident list is
    // empty, so the radius is not used.
    shortest[c[0]] = std::min({shortest[c[0]], ab, ca});
    shortest[c[1]] = std::min({shortest[c[1]], bc, ab});
    shortest[c[2]] = std::min({shortest[c[2]], ca, bc});
  }

  std::vector<tCurvature>& curvatures = mCurvature.values;
  curvatures.resize(list.vertices, tCurvature{tVector3f(0, 0, 0), 0.0f, tVector3f(0, 0, 0), 0.0f});
  for (std::uint32_t v = 0; v < list.vertices; ++v) {
    const tVector3f p = vertices.Position3(int(v));
    // Normals kept from an earlier, smaller mesh do not cover every vertex:
    // the others have none, and so no curvature.
    const tVector3f n = v < mVertexNormals.values.size() ? mVertexNormals.values[v] : tVector3f(0.0f, 0.0f, 0.0f);
    const float r = shortest[v];
    // The helper axis is kept away from n: for a unit normal the cross product is at least 0.5
    // long, so normalizing it is well conditioned. n = (0, 0, 1) gives t1 = (0, 1, 0) and t2 = (1,
    // 0, 0).
    tVector3f t1 = n.Cross(std::abs(n[0]) > 0.5f ? tVector3f(0, 1, 0) : tVector3f(1, 0, 0));
    SafeNormalize(t1);
    const tVector3f t2 = t1.Cross(n);

    Wm4::Matrix3<float> m(true);
    float rhs[3] = {0.0f, 0.0f, 0.0f};
    for (const std::uint32_t t : incident[v]) {
      const std::uint32_t* c = corners + 3 * t;
      // The other two corners in stored order, not winding order: c = {4, 7, 9} at v = 7 gives a =
      // 4, b = 9, which reverses the cross product. The flip towards n below makes the order
      // irrelevant.
      const std::uint32_t a = c[0] == v ? c[1] : c[0];
      const std::uint32_t b = c[0] == v || c[1] == v ? c[2] : c[1];
      const tVector3f pa = vertices.Position3(int(a)) - p, pb = vertices.Position3(int(b)) - p;
      tVector3f slope = pa.Cross(pb);
      SafeNormalize(slope);
      if (slope.Dot(n) < 0.0f) slope = -slope;
      // Height gradient of the triangle's plane along t1 and t2. The weight w equals the cosine
      // between the triangle's normal and n, so steep triangles count less: a normal with
      // components (-0.6, 0, 0.8) along t1, t2 and n gives g1 = 0.75, g2 = 0 and w = 0.8.
      const float g1 = -slope.Dot(t1) / slope.Dot(n), g2 = -slope.Dot(t2) / slope.Dot(n);
      const float w = 1.0f / std::sqrt(1.0f + g1 * g1 + g2 * g2);
      const tVector3f qa = pa - n * n.Dot(pa), qb = pb - n * n.Dot(pb);
      float a1 = t1.Dot(qa), a2 = t2.Dot(qa), b1 = t1.Dot(qb), b2 = t2.Dot(qb);
      // Both sides get the same length before they are mixed, so that the longer one does not pull
      // the sample directions towards itself.
      scaleTo(a1, a2, r);
      scaleTo(b1, b2, r);
      for (int sample = 0; sample < 64; ++sample) {
        // The square root spreads samples evenly over the area: a draw of 0.25 gives half the
        // radius, and the inner half of a disc holds a quarter of its area. The radius is drawn
        // before the direction; swapping the draws changes the points obtained from the same
        // random sequence.
        const float rho = std::sqrt(uniformDraw()) * r;
        const float s = uniformDraw();
        float x = s * a1 + (1.0f - s) * b1, y = s * a2 + (1.0f - s) * b2;
        scaleTo(x, y, rho);
        // Normal equations of two conditions a sample, g2 = u0 * y + u1 * x and g1 = u1 * y + u2 *
        // x, with x along t1 and y along t2. No condition holds both u0 and u2, so m(0, 2) and
        // m(2, 0) stay zero.
        m(0, 0) += w * (y * y);
        m(0, 1) += w * (x * y);
        m(1, 0) += w * (x * y);
        m(1, 1) += w * (x * x + y * y);
        m(1, 2) += w * (x * y);
        m(2, 1) += w * (x * y);
        m(2, 2) += w * (x * x);
        rhs[0] += w * (y * g2);
        rhs[1] += w * (y * g1 + x * g2);
        rhs[2] += w * (x * g1);
      }
    }

    // Scaled to a unit determinant before the solve, which keeps the
    // cofactors of small neighbourhoods in range; u = M^-1 b all the same.
    const float determinant = m.Determinant();
    float u[3] = {0.0f, 0.0f, 0.0f};
    if (determinant != 0.0f) {
      // Scaling a 3x3 matrix by c multiplies its determinant by c cubed, so a determinant of 8
      // gives a scale of 0.5. One that rounding has pushed below zero makes pow return NaN, which
      // ends as zero curvature below.
      const float scale = 1.0f / std::pow(determinant, 0.33333334f);
      const Wm4::Matrix3<float> inverse = cofactorInverse(m * scale);
      for (int i = 0; i < 3; ++i)
        u[i] = inverse(i, 0) * (scale * rhs[0]) + inverse(i, 1) * (scale * rhs[1]) + inverse(i, 2) * (scale * rhs[2]);
    }

    // The halves are the coefficients of the height function itself, h = s00 * y^2 + 2 * s01 * x *
    // y + s11 * x^2, so the stored values are half its second derivatives. For h = x^2 / 2, u is
    // (0, 0, 1), high is 0.5 and low is 0.
    const float s00 = u[0] / 2.0f, s01 = u[1] / 2.0f, s11 = u[2] / 2.0f;
    const float delta = s00 - s11;
    const float q = std::sqrt(4.0f * s01 * s01 + delta * delta);
    float high = (s00 + s11 + q) / 2.0f, low = (s00 + s11 - q) / 2.0f;
    // Eigenvector of low, with ep along t2 and er along t1. Either matrix row yields one; the
    // branch subtracts the larger diagonal entry from low, which avoids cancellation between
    // nearly equal numbers.
    float ep = delta >= 0.0f ? s01 : low - s11;
    float er = delta >= 0.0f ? low - s00 : s01;
    // A zero or undefined eigenvector (a plane, an umbilic point) gives the
    // zero direction.
    const double inverseLength = 1.0 / std::sqrt(double(ep) * ep + double(er) * er);
    if (std::isfinite(inverseLength)) {
      ep = float(ep * inverseLength);
      er = float(er * inverseLength);
    } else {
      ep = er = 0.0f;
    }
    const tVector3f lowDirection = t2 * ep + t1 * er;
    // The matrix is symmetric, so the other eigenvector is a quarter turn of the first within the
    // tangent plane.
    const tVector3f highDirection = t1 * ep - t2 * er;
    // NaN arrives here, for example, from a triangle perpendicular to the tangent plane, whose
    // gradient divides by zero.
    if (std::isnan(low)) low = 0.0f;
    if (std::isnan(high)) high = 0.0f;
    tCurvature& out = curvatures[v];
    // The value of smaller magnitude is stored first, whatever its sign: low = -3 and high = 1 are
    // stored as 1, then -3.
    if (std::abs(low) > std::abs(high))
      out = {highDirection, high, lowDirection, low};
    else
      out = {lowDirection, low, highDirection, high};
  }
  mCurvature.computed = true;
}

// The accessors compute on first use and then return the stored values. After a failed read
// computed is still false, so the next call tries again. Recomputing one property does not refresh
// those derived from it: new edges leave an already computed valency as it was.
qzMeshProperties::tEdgeProperty& qzMeshProperties::edgesImplemented() {
  if (!mEdges.computed) computeEdgesImplemented();
  return mEdges;
}

qzMeshProperties::tGenericProperty<tVector3f>& qzMeshProperties::triangleNormalsImplemented() {
  if (!mTriangleNormals.computed) computeTriangleNormalsImplemented();
  return mTriangleNormals;
}

qzMeshProperties::tGenericProperty<tVector3f>& qzMeshProperties::vertexNormalsImplemented() {
  if (!mVertexNormals.computed) computeVertexNormalsImplemented();
  return mVertexNormals;
}

qzMeshProperties::tGenericProperty<std::uint32_t>& qzMeshProperties::vertexValencyImplemented() {
  if (!mVertexValency.computed) computeVertexValencyImplemented();
  return mVertexValency;
}

qzMeshProperties::tGenericProperty<qzMeshProperties::tCurvature>& qzMeshProperties::curvatureImplemented() {
  if (!mCurvature.computed) computeCurvatureImplemented();
  return mCurvature;
}
