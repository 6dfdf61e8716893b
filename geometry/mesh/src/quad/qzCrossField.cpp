/*
 * Computes a cross field on a triangle mesh: one angle per triangle, measured from its first edge
 * and meaningful up to quarter turns. Angles of neighbouring triangles are compared through a
 * transport angle and a whole number of quarter turns, the jump, on each interior edge. compute()
 * runs the stages in a fixed order over working data that lives only for that call: curvature
 * fixes some angles, a mixed-integer solve finds the rest along with the jumps, and singular
 * vertices are found, shifted where that lowers the cost, and found again. Last, a cut graph is
 * built and the angles are turned to agree across the edges that are not cut.
 */
#include "qzCrossFieldData.h"

#include <qzMeshLib/qzMatrixInterface.h>
#include <qzMeshLib/qzMatrixStatic.h>
#include <qzMeshLib/qzMixedIntegerSolver.h>
#include <qzMeshLib/qzSparseCholesky.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <deque>
#include <iostream>
#include <limits>
#include <list>
#include <tuple>
#include <utility>

using namespace qz::meshlib::crossfield;
using tVector = Wm4::Vector3<float>;

namespace {

/// The vertex and triangle counts of a mesh; 0 and 0 without one or without
/// buffers.
std::pair<std::uint32_t, std::uint32_t> countsOf(const qz::qzTriMesh* mesh) {
  // Negative quantities count as 0, and an incomplete last triple of indices is dropped: 11
  // indices give 3 triangles.
  if (!mesh || !mesh->getVertexBuffer() || !mesh->getIndexBuffer()) return {0, 0};
  return {std::uint32_t(std::max(mesh->getVertexBuffer()->GetVertexQuantity(), 0)),
          std::uint32_t(std::max(mesh->getIndexBuffer()->GetIndexQuantity(), 0) / 3)};
}

} // namespace

qzCrossField::qzCrossField(const qz::qzTriMesh* mesh) : mMesh(mesh) {
  std::tie(mNoVertices, mNoTriangles) = countsOf(mMesh);
  mTriangleBasis.resize(mNoTriangles, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
  mTriangleAngles.assign(mNoTriangles, 0.0f);
}

qzCrossField::qzCrossField(const qzCrossField& other) = default;

// The source loses only its result vectors; it keeps its mesh, counts and thresholds, so compute()
// can still be run on it.
qzCrossField::qzCrossField(qzCrossField&& other) noexcept
    : qz::qzProgressMonitorable(other), mWorkingData(other.mWorkingData), mNoVertices(other.mNoVertices),
      mNoTriangles(other.mNoTriangles), mCurvatureThreshold(other.mCurvatureThreshold),
      mAnisotropyThreshold(other.mAnisotropyThreshold), mMesh(other.mMesh),
      mTriangleBasis(std::exchange(other.mTriangleBasis, {})),
      mTriangleAngles(std::exchange(other.mTriangleAngles, {})),
      mSingularVertices(std::exchange(other.mSingularVertices, {})),
      mEdgeJumps(std::exchange(other.mEdgeJumps, {})), mCutGraph(std::exchange(other.mCutGraph, {})) {}

qzCrossField& qzCrossField::operator=(const qzCrossField& other) = default;

qzCrossField& qzCrossField::operator=(qzCrossField&& other) noexcept {
  if (this == &other) return *this;
  qz::qzProgressMonitorable::operator=(other);
  mWorkingData = other.mWorkingData;
  mNoVertices = other.mNoVertices;
  mNoTriangles = other.mNoTriangles;
  mCurvatureThreshold = other.mCurvatureThreshold;
  mAnisotropyThreshold = other.mAnisotropyThreshold;
  mMesh = other.mMesh;
  mTriangleBasis = std::exchange(other.mTriangleBasis, {});
  mTriangleAngles = std::exchange(other.mTriangleAngles, {});
  mSingularVertices = std::exchange(other.mSingularVertices, {});
  mEdgeJumps = std::exchange(other.mEdgeJumps, {});
  mCutGraph = std::exchange(other.mCutGraph, {});
  return *this;
}

qzCrossField::~qzCrossField() = default;

// Both values are read by the next compute(). The curvature threshold is divided by the largest
// side of the mesh's bounding box, which makes it independent of the model's scale; the anisotropy
// is the margin by which the larger curvature must exceed the smaller.
void qzCrossField::setCurvatureConstraintThresholds(float curvature, float anisotropy) {
  mCurvatureThreshold = curvature;
  mAnisotropyThreshold = anisotropy;
}

namespace {

// Also serves as the "no edge found" value in refineSingularities().
constexpr std::uint32_t kNoTriangle = qzMeshProperties::tEdgeProperty::kNoTriangle;
// As a triangle angle it means "not constrained"; the stages test for it with isfinite.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// v / |v|, or the zero vector when |v| is 0 or its reciprocal is not finite.
tVector normalised(const tVector& v) {
  const float length = v.Length();
  // A tiny length such as 1e-39 is not 0, yet its reciprocal overflows a float. A NaN length also
  // ends here, so callers get either a usable direction or zeros.
  if (length == 0.0f || !std::isfinite(1.0f / length)) return tVector(0.0f, 0.0f, 0.0f);
  return v / length;
}

std::array<std::uint32_t, 3> corners(const qz::qzIndexBuffer& indices, std::uint32_t t) {
  return {std::uint32_t(indices[int(3 * t)]), std::uint32_t(indices[int(3 * t + 1)]),
          std::uint32_t(indices[int(3 * t + 2)])};
}

/// x reduced into [0, m) (m itself where rounding lands there).
float wrapped(float x, float m) { return x - m * std::floor(x / m); }

/// The k in 0..3 whose rotation of angle by k quarter turns lies nearest to
/// target on the unit circle; the smallest k on ties.
int bestQuarterTurn(float angle, float target) {
  // Comparing points on the unit circle makes whole turns irrelevant. For angle 0 and target 3.0
  // the candidates are 0, 1.57, 3.14 and 4.71, and k = 2 wins. With a NaN angle no comparison
  // succeeds and 0 is returned.
  int best = 0;
  float nearest = kInfinity;
  for (int k = 0; k < 4; ++k) {
    const float turned = angle + float(k) * kHalfPi;
    const float dx = std::cos(turned) - std::cos(target), dy = std::sin(turned) - std::sin(target);
    if (dx * dx + dy * dy < nearest) {
      nearest = dx * dx + dy * dy;
      best = k;
    }
  }
  return best;
}

using tMapMatrix = qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorMap>;
using tCSRMatrix = qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>;

/// The Cholesky factors L L^T of the refinement's matrix in its minimum-
/// degree numbering; one solve is a forward and a back substitution.
struct tFactors {
  tCSRMatrix lower;
  tCSRMatrix upper;
  /// The elimination order, then its inverse.
  std::vector<std::uint32_t> ordering;

  // r must have one entry per row of the factors. The result is in the caller's numbering; the
  // permutation stays inside.
  std::vector<float> solve(const std::vector<float>& r) const {
    const std::uint32_t n = std::uint32_t(r.size());
    std::vector<float> y(n), x(n);
    // The second half of ordering maps a variable to its place in the elimination order. For the
    // order 2, 0, 1 it holds {2, 0, 1, 1, 2, 0}, so r[2] goes to y[0], and the last loop brings
    // y[0] back to x[2].
    for (std::uint32_t j = 0; j < n; ++j) y[ordering[n + j]] = r[j];
    // Row i of a triangular factor, its diagonal being its entry in column i.
    const auto substitute = [&](const tCSRMatrix& factor, std::uint32_t i) {
      float diagonal = 1.0f;
      // The diagonal is only remembered here and divided out after the loop, so the entries of a
      // row may come in any order.
      for (const auto& entry : factor.row(i))
        if (entry.index == i)
          diagonal = entry.value;
        else
          y[i] -= entry.value * y[entry.index];
      y[i] /= diagonal;
    };
    // The substitution works in place, so each row needs the other unknowns it refers to already
    // solved: ascending for the lower factor, descending for the upper.
    for (std::uint32_t i = 0; i < n; ++i) substitute(lower, i);
    for (std::uint32_t i = n; i-- > 0;) substitute(upper, i);
    for (std::uint32_t j = 0; j < n; ++j) x[ordering[j]] = y[j];
    return x;
  }
};

} // namespace

// The view is a separate mesh object over the same buffers. mProperties is built on it, so mView
// has to be initialised first.
qzCrossField::tFieldMeshData::tFieldMeshData(const qz::qzTriMesh& mesh)
    : mView(new qz::qzTriMesh(mesh.getVertexBuffer().get(), mesh.getIndexBuffer().get())),
      mProperties(mView.get()) {}

// The triangle on the other side of edge e from t; kNoTriangle for an edge that is not interior,
// and also when t does not border e.
std::uint32_t qzCrossField::tFieldMeshData::across(std::uint32_t e, std::uint32_t t) const {
  if (!interior(e)) return kNoTriangle;
  const tEdge& record = edge(e);
  if (t == record.triangle0) return record.triangle1;
  if (t == record.triangle1) return record.triangle0;
  return kNoTriangle;
}

// The order of the stages matters. The first search for singular vertices gives
// refineSingularities() its starting list; that step changes angles and jumps, so the list is
// rebuilt before computeCutGraph() joins its vertices to the cut, and propagateOrientation() needs
// the finished cut. Without a mesh or buffers nothing happens.
void qzCrossField::compute() {
  if (!mMesh || !mMesh->getVertexBuffer() || !mMesh->getIndexBuffer()) return;
  assert(countsOf(mMesh) == std::pair(mNoVertices, mNoTriangles) &&
         "the mesh changed its counts since the field was made");
  // The working data never outlives the call, also when a step throws (a
  // failed allocation, or the progress notifier).
  struct tRelease {
    qzCrossField& field;
    ~tRelease() { field.clean(); }
  } release{*this};
  init();
  // Still unset when init() could not get an edge table; the stages are then skipped and results
  // of an earlier run stay as they were.
  if (mWorkingData->mEdges) {
    computeConstraints();
    createAndSolveSystem();
    computeSingularVertices();
    refineSingularities();
    computeSingularVertices();
    computeCutGraph();
    propagateOrientation();
  }
}

// Prepares what the later stages share: reference directions, unconstrained angles, and a variable
// number and transport angle for each interior edge. The directions must be complete before the
// edge loop, which reads those of both neighbours.
void qzCrossField::init() {
  assert(!mWorkingData && "working data left from another computation");
  mWorkingData = new tFieldMeshData(*mMesh);
  tFieldMeshData& work = *mWorkingData;
  const qzMeshProperties::tEdgeProperty& edges = work.mProperties.edges();
  // An index that names no vertex leaves the table unbuilt (the properties
  // say so on standard output): there is nothing to compute on.
  if (!edges.computed) return;
  work.mEdges = &edges;
  work.mNormals = &work.mProperties.triangleNormals().values;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mMesh->getIndexBuffer();
  const auto position = [&](std::uint32_t v) { return tVector(vertices.Position3(int(v))); };

  // Sized afresh: a field whose results were moved out has empty vectors.
  mTriangleBasis.resize(mNoTriangles);
  mTriangleAngles.assign(mNoTriangles, kInfinity);
  for (std::uint32_t t = 0; t < mNoTriangles; ++t) {
    const auto c = corners(indices, t);
    // The zero direction of the angle is the edge from the first to the second corner. If these
    // coincide it is the zero vector, and the atan2 calls below then yield an angle without
    // failing.
    mTriangleBasis[t] = normalised(position(c[1]) - position(c[0]));
  }
  work.mEdgeCount = std::uint32_t(edges.records.size());
  work.mEdgeData.assign(work.mEdgeCount, tEdgeData{});
  work.mSeed.assign(mNoTriangles, false);
  const std::vector<tVector>& normals = *work.mNormals;
  std::uint32_t interior = 0;
  for (std::uint32_t e = 0; e < work.mEdgeCount; ++e) {
    const auto& record = edges.records[e];
    // A triangle that meets an edge twice (a repeated corner) is not its
    // own neighbour: such an edge has no jump, like a boundary edge.
    if (record.triangle1 == kNoTriangle || record.triangle1 == record.triangle0) continue;
    tEdgeData& data = work.mEdgeData[e];
    // Unknowns 0 to mNoTriangles - 1 are the triangle angles and the jumps follow: with 4
    // triangles the first interior edge gets variable 4. Subtracting mNoTriangles therefore gives
    // the index into mEdgeJumps.
    data.mVariable = mNoTriangles + interior++;
    const tVector along = normalised(position(record.vertex0) - position(record.vertex1));
    // The signed angle from the shared edge to the triangle's reference direction. The difference
    // of the two sides is the transport: a direction at angle x in triangle0 has angle x +
    // mTransport in triangle1.
    const auto angleFrom = [&](std::uint32_t t) {
      const tVector& b = mTriangleBasis[t];
      return std::atan2(normals[t].Cross(along).Dot(b), b.Dot(along));
    };
    float kappa = angleFrom(record.triangle0) - angleFrom(record.triangle1);
    // Both angles lie within -pi to pi, so their difference is at most one full turn off: 3.0 -
    // (-2.0) = 5.0 becomes about -1.28.
    if (kappa > kPi)
      kappa -= kTwoPi;
    else if (kappa < -kPi)
      kappa += kTwoPi;
    data.mTransport = kappa;
  }
  work.mInteriorEdgeCount = interior;
}

// Fixes the angles of triangles beside edges whose two ends are strongly curved in one direction
// and agree on that direction. Without usable curvature values it sets nothing, and
// createAndSolveSystem() pins each connected part by a seed instead.
void qzCrossField::computeConstraints() {
  tFieldMeshData& work = *mWorkingData;
  qzMeshProperties curvatureProperties(work.mView.get());
  const auto& curvature = curvatureProperties.curvature();
  if (!curvature.computed || curvature.values.size() < mNoVertices) return;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  qzBBox box;
  for (std::uint32_t v = 0; v < mNoVertices; ++v) box.selfExpand(vertices.Position3(int(v)));
  qzBBox::tAxis axis;
  const float extent = box.getMaxExtent(axis);

  std::vector<bool> curved(mNoVertices);
  for (std::uint32_t v = 0; v < mNoVertices; ++v) {
    const float k1 = std::fabs(curvature.values[v].minCurvature),
                k2 = std::fabs(curvature.values[v].maxCurvature);
    // With a curvature threshold of 2, an extent of 10 and an anisotropy of 1, curvatures 0.5 and
    // 0.1 pass, as 0.5 exceeds both 0.2 and 0.2; 0.5 and 0.3 fail, as 0.6 would have to be
    // exceeded.
    curved[v] = std::max(k1, k2) > std::max(mCurvatureThreshold / extent,
                                            (mAnisotropyThreshold + 1.0f) * std::min(k1, k2));
  }
  const std::vector<tVector>& normals = *work.mNormals;
  for (std::uint32_t e = 0; e < work.mEdgeCount; ++e) {
    if (!work.interior(e)) continue;
    const auto& record = work.edge(e);
    if (!curved[record.vertex0] || !curved[record.vertex1]) continue;
    const tVector d0 = normalised(curvature.values[record.vertex0].maxDirection);
    const tVector d1 = normalised(curvature.values[record.vertex1].maxDirection);
    // The absolute value treats opposite directions as equal, since a principal direction has no
    // sign. The limit allows about 5.7 degrees. The negated test also rejects NaN, and a zero
    // direction gives 0 and is rejected too.
    if (!(std::fabs(d0.Dot(d1)) >= 0.995f)) continue;
    const tVector c = normalised(d1 * 0.5f);
    // The direction is expressed in each triangle's own frame, spanned by b and normal x b. A
    // triangle beside several such edges keeps the angle of the last one visited.
    for (const std::uint32_t t : {record.triangle0, record.triangle1}) {
      const tVector& b = mTriangleBasis[t];
      mTriangleAngles[t] = std::atan2(c.Dot(normals[t].Cross(b)), c.Dot(b));
    }
    // refineSingularities() holds both triangles of a marked edge fixed.
    work.mEdgeData[e].mFeature = 1;
  }
}

// Minimises the sum over interior edges of (angle0 - angle1 + transport + jump * pi/2) squared,
// with the jumps restricted to whole numbers. The matrix and right side are the conditions that
// the derivatives by each angle and each jump vanish.
void qzCrossField::createAndSolveSystem() {
  tFieldMeshData& work = *mWorkingData;
  const std::uint32_t n = mNoTriangles, m = work.mInteriorEdgeCount, N = n + m;
  mEdgeJumps.resize(m, 0.0f);
  if (N == 0) return;

  // The lowest triangle of every connected part without a constrained
  // triangle is held at 0: otherwise nothing pins the part's rotation and
  // the system is singular.
  std::vector<bool> visited(n, false);
  for (std::uint32_t start = 0; start < n; ++start) {
    if (visited[start]) continue;
    std::vector<std::uint32_t> part{start};
    visited[start] = true;
    bool constrained = false;
    // part is both the queue and the list of members: it grows while the loop walks it, so the
    // loop ends when the connected part is exhausted.
    for (std::size_t k = 0; k < part.size(); ++k) {
      const std::uint32_t t = part[k];
      constrained = constrained || std::isfinite(mTriangleAngles[t]);
      for (const std::uint32_t e : work.mEdges->triangleEdges[t]) {
        const std::uint32_t u = work.across(e, t);
        if (u != kNoTriangle && !visited[u]) {
          visited[u] = true;
          part.push_back(u);
        }
      }
    }
    if (!constrained) {
      work.mSeed[start] = true;
      mTriangleAngles[start] = 0.0f;
    }
  }

  tMapMatrix A(N, N);
  std::vector<float> r(N, 0.0f);
  for (std::uint32_t i = 0; i < n; ++i) {
    float count = 0.0f;
    for (const std::uint32_t e : work.mEdges->triangleEdges[i]) {
      const std::uint32_t j = work.across(e, i);
      if (j == kNoTriangle) continue;
      // The sign tells which side of the edge's difference this triangle's angle stands on; jump
      // and transport enter the two rows with opposite signs.
      const float s = i == work.edge(e).triangle0 ? 1.0f : -1.0f;
      A.row(i)[j] = -2.0f;
      A.row(i)[work.mEdgeData[e].mVariable] = s * kPi;
      r[i] -= 2.0f * s * work.mEdgeData[e].mTransport;
      count += 1.0f;
    }
    // A triangle without neighbours gets a 0 here, but it forms a part of its own and is therefore
    // held as a seed.
    A.row(i)[i] = 2.0f * count;
  }
  for (std::uint32_t e = 0; e < work.mEdgeCount; ++e) {
    if (!work.interior(e)) continue;
    const std::uint32_t p = work.mEdgeData[e].mVariable;
    // These entries mirror the jump column written in the triangle rows above, which keeps the
    // matrix symmetric.
    A.row(p)[work.edge(e).triangle0] = kPi;
    A.row(p)[work.edge(e).triangle1] = -kPi;
    A.row(p)[p] = kHalfPiSquared;
    r[p] = -kPi * work.mEdgeData[e].mTransport;
  }

  qzMixedIntegerSolver solver(N);
  solver.setProgressNotifier(mProgressNotifier);
  solver.matrix = qzMatrixStatic::ToCSR(A);
  solver.rightHandSide = std::move(r);
  const auto fix = [&](std::uint32_t variable, float value) {
    solver.fixed[variable] = true;
    solver.solution[variable] = value;
  };
  // Between two known angles the jump is no longer free, so the nearest whole number is taken. For
  // a = 0, b = 1.6 and transport 0, 1.6 * 2 / pi is about 1.02 and the jump is 1.
  for (std::uint32_t e = 0; e < work.mEdgeCount; ++e) {
    if (!work.interior(e)) continue;
    const auto& record = work.edge(e);
    const float a = mTriangleAngles[record.triangle0], b = mTriangleAngles[record.triangle1];
    if (std::isfinite(a) && std::isfinite(b))
      fix(work.mEdgeData[e].mVariable,
          std::floor((b - a - work.mEdgeData[e].mTransport) * 2.0f / kPi + 0.5f));
  }
  // Turning a free triangle by a quarter turn and adjusting the jumps around it leaves the cost
  // unchanged, so one jump per free triangle can be set to 0 without loss. The growth from the
  // fixed triangles picks the edge by which each is first reached; it never touches a jump fixed
  // above, because both sides of such an edge are reached from the start.
  std::vector<bool> reached(n, false);
  for (std::uint32_t t = 0; t < n; ++t)
    if (std::isfinite(mTriangleAngles[t])) {
      fix(t, mTriangleAngles[t]);
      reached[t] = true;
    }
  for (bool grew = true; grew;) {
    grew = false;
    for (std::uint32_t e = 0; e < work.mEdgeCount; ++e) {
      if (!work.interior(e)) continue;
      const auto& record = work.edge(e);
      for (const auto& [from, to] : {std::pair(record.triangle1, record.triangle0),
                                     std::pair(record.triangle0, record.triangle1)})
        if (reached[from] && !reached[to]) {
          reached[to] = true;
          fix(work.mEdgeData[e].mVariable, 0.0f);
          grew = true;
        }
    }
  }

  std::list<std::uint32_t> integers;
  for (std::uint32_t k = n; k < N; ++k) integers.push_back(k);
  // On failure the constrained and seed angles remain and the others stay infinite;
  // computeSingularVertices() skips edges with such angles.
  if (!solver.solve(integers)) return;
  std::copy_n(solver.solution.begin(), n, mTriangleAngles.begin());
  std::copy_n(solver.solution.begin() + n, m, mEdgeJumps.begin());
}

// Adds up, around each vertex, the quarter turns by which the field differs across its edges. They
// are measured from the angles themselves, not read from mEdgeJumps. A vertex is singular if its
// sum is not a multiple of four.
void qzCrossField::computeSingularVertices() {
  const tFieldMeshData& work = *mWorkingData;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mMesh->getIndexBuffer();
  const auto position = [&](std::uint32_t v) { return tVector(vertices.Position3(int(v))); };
  // The list is replaced, also the one an earlier computation left.
  mSingularVertices.clear();
  std::vector<int> sum(mNoVertices, 0);
  for (std::uint32_t e = 0; e < work.mEdgeCount; ++e) {
    if (!work.interior(e)) continue;
    const auto& record = work.edge(e);
    const float q = (mTriangleAngles[record.triangle1] - mTriangleAngles[record.triangle0] -
                     work.mEdgeData[e].mTransport) *
                    2.0f / kPi;
    // An angle the solve left free turns by nothing measurable.
    if (!std::isfinite(q)) continue;
    // q = -1.02 wraps to 2.98 and rounds to 3, which equals -1 modulo 4. A result of 4, from q =
    // 3.9 for example, counts like 0 in the final test.
    const int turns = int(std::floor(wrapped(q, 4.0f) + 0.5f));
    const auto c = corners(indices, record.triangle0);
    const std::uint32_t* third = std::find_if(c.begin(), c.end(), [&](std::uint32_t v) {
      return v != record.vertex0 && v != record.vertex1;
    });
    // A triangle with a repeated corner may have no third vertex, and then the edge has no side to
    // tell.
    if (third == c.end()) continue;
    const tVector p0 = position(record.vertex0);
    // True if, seen from the side the normal points to, the third corner lies to the right of the
    // way from vertex0 to vertex1. Crossing the edge from triangle0 to triangle1 circles its two
    // ends in opposite senses, hence the opposite signs below.
    const bool along = (position(*third) - p0)
                           .Cross(position(record.vertex1) - p0)
                           .Dot((*work.mNormals)[record.triangle0]) > 0.0f;
    sum[record.vertex0] += along ? turns : -turns;
    sum[record.vertex1] -= along ? turns : -turns;
  }
  for (std::uint32_t v = 0; v < mNoVertices; ++v)
    if (sum[v] % 4 != 0) mSingularVertices.push_back(v);
}

// Tries to lower the cost by moving singular vertices along single edges. The jumps are now given
// numbers, so only the angles are unknown and the matrix does not depend on the jumps: it is
// factored once, and each trial needs just a new right side. Feature and seed triangles keep their
// angles.
void qzCrossField::refineSingularities() {
  const tFieldMeshData& work = *mWorkingData;
  const std::uint32_t n = mNoTriangles;
  if (n == 0) return;
  std::vector<bool> fixed(work.mSeed);
  for (std::uint32_t e = 0; e < work.mEdgeCount; ++e)
    if (work.mEdgeData[e].mFeature)
      fixed[work.edge(e).triangle0] = fixed[work.edge(e).triangle1] = true;

  // Valid for interior edges only, as others have no jump variable.
  const auto jump = [&](std::uint32_t e) -> float& {
    return mEdgeJumps[work.mEdgeData[e].mVariable - n];
  };
  tMapMatrix A(n, n);
  std::vector<float> r(n, 0.0f);
  for (std::uint32_t i = 0; i < n; ++i) {
    // A fixed triangle gets an identity row, and its neighbours take its known angle to their
    // right side: an angle of 0.5 adds 1.0 there. No column refers to it from another row, so the
    // matrix stays symmetric as the Cholesky factorisation requires.
    if (fixed[i]) {
      A.row(i)[i] = 1.0f;
      r[i] = mTriangleAngles[i];
      continue;
    }
    float count = 0.0f;
    for (const std::uint32_t e : work.mEdges->triangleEdges[i]) {
      const std::uint32_t j = work.across(e, i);
      if (j == kNoTriangle) continue;
      if (fixed[j])
        r[i] += 2.0f * mTriangleAngles[j];
      else
        A.row(i)[j] = -2.0f;
      const float s = i == work.edge(e).triangle0 ? 1.0f : -1.0f;
      r[i] -= (2.0f * work.mEdgeData[e].mTransport + kPi * jump(e)) * s;
      count += 1.0f;
    }
    A.row(i)[i] = 2.0f * count;
  }

  tFactors factors;
  tCSRMatrix csr = qzMatrixStatic::ToCSR(A);
  qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorList> factor;
  // If the factorisation fails, the angles and jumps of the first solve stand.
  if (!csr.computeCholesky(factor, &factors.ordering, mProgressNotifier)) return;
  factors.upper = qzMatrixStatic::ToCSR(factor);
  factors.upper.transposeTo(factors.lower);

  const auto energy = [&](const std::vector<float>& theta) {
    float sum = 0.0f;
    for (std::uint32_t e = 0; e < work.mEdgeCount; ++e) {
      if (!work.interior(e)) continue;
      const float d = theta[work.edge(e).triangle0] - theta[work.edge(e).triangle1] +
                      work.mEdgeData[e].mTransport + kHalfPi * jump(e);
      sum += d * d;
    }
    return sum;
  };
  float best = energy(factors.solve(r));
  std::cout << "cost = " << best << std::endl;

  // A change of one jump by L moves only the right side of its two
  // triangles; each candidate is answered by the same factors.
  const auto change = [&](std::uint32_t e, float L) {
    // Keeps r in step with the jump, matching the -pi * jump * s term above. Neither triangle may
    // be fixed, since the right side of a fixed row is its angle; the search below skips such
    // edges.
    jump(e) += L;
    r[work.edge(e).triangle0] -= L * kPi;
    r[work.edge(e).triangle1] += L * kPi;
  };
  std::vector<bool> done(mSingularVertices.size(), false);
  for (int pass = 0; pass < 5; ++pass) {
    bool moved = false;
    for (std::size_t i = 0; i < mSingularVertices.size(); ++i) {
      // A vertex for which no trial helped is not tried again in later passes.
      if (done[i]) continue;
      const std::uint32_t v = mSingularVertices[i];
      std::uint32_t bestEdge = kNoTriangle;
      float bestChange = 0.0f;
      for (const std::uint32_t e : work.mEdges->getVertexEdges(v)) {
        if (!work.interior(e) || fixed[work.edge(e).triangle0] || fixed[work.edge(e).triangle1])
          continue;
        for (const float L : {-1.0f, 1.0f, -2.0f, 2.0f}) {
          const auto& record = work.edge(e);
          // Saved and put back rather than undone by subtraction, which could leave rounding
          // errors in r after many trials.
          const float savedJump = jump(e), savedA = r[record.triangle0],
                      savedB = r[record.triangle1];
          change(e, L);
          const float cost = energy(factors.solve(r));
          // best is shared by all vertices and passes, so a move is accepted only if it is
          // strictly cheaper than the cheapest state so far, and the vertices cannot wander back
          // and forth.
          if (cost < best) {
            best = cost;
            bestEdge = e;
            bestChange = L;
          }
          jump(e) = savedJump;
          r[record.triangle0] = savedA;
          r[record.triangle1] = savedB;
        }
      }
      if (bestEdge == kNoTriangle) {
        done[i] = true;
        continue;
      }
      change(bestEdge, bestChange);
      const auto& record = work.edge(bestEdge);
      // The vertex is assumed to have moved to the far end of the edge, from where the next pass
      // goes on. compute() later rebuilds the list from the angles.
      mSingularVertices[i] = record.vertex0 == v ? record.vertex1 : record.vertex0;
      moved = true;
    }
    if (!moved) break;
  }
  // The last trial solved may have been a rejected one; r holds just the accepted changes, so the
  // angles are solved from it once more.
  const std::vector<float> theta = factors.solve(r);
  std::cout << "new cost = " << best << std::endl;
  std::copy(theta.begin(), theta.end(), mTriangleAngles.begin());
}

// Walks breadth-first from triangle 0 and turns each newly reached triangle by whole quarter turns
// to line up with the one it was reached from. The cross itself stays the same; only which arm the
// angle names changes. Triangles that cannot be reached without crossing the cut keep their
// angles.
void qzCrossField::propagateOrientation() {
  const tFieldMeshData& work = *mWorkingData;
  if (mNoTriangles == 0) return;
  std::vector<bool> reached(mNoTriangles, false);
  std::deque<std::uint32_t> queue{0};
  reached[0] = true;
  while (!queue.empty()) {
    const std::uint32_t g = queue.front();
    queue.pop_front();
    for (const std::uint32_t e : work.mEdges->triangleEdges[g]) {
      const std::uint32_t h = work.across(e, g);
      if (mCutGraph[e] || h == kNoTriangle || reached[h]) continue;
      // Marked when queued, so a triangle is turned once and its angle is final before its own
      // neighbours are aligned to it.
      reached[h] = true;
      queue.push_back(h);
      const float kappa = work.mEdgeData[e].mTransport;
      // The transport is added going from triangle0 to triangle1 and subtracted the other way.
      // With a target of 0.1 and a neighbour at 1.7, three quarter turns give 6.41, which is 0.13
      // past a full turn; the angle is not reduced afterwards.
      const float target =
          g == work.edge(e).triangle0 ? mTriangleAngles[g] + kappa : mTriangleAngles[g] - kappa;
      mTriangleAngles[h] += float(bestQuarterTurn(mTriangleAngles[h], target)) * kHalfPi;
    }
  }
}

// The reset to null is what the assertion in init() relies on at the next compute().
void qzCrossField::clean() {
  delete mWorkingData;
  mWorkingData = nullptr;
}
