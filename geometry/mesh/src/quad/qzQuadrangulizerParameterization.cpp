// The quadrangulizer's global parameterisation: per triangle, the gradients
// of u and v are drawn towards the field's two directions at one unit per
// quad, and the constrained mixed-integer solver rounds the seams, the sharp
// edges and the singular vertices to integers.

#include <qzMeshLib/qzTriMeshQuadrangulizer.h>

#include <qzMeshLib/SafeNormalize.h>
#include <qzMeshLib/qzConstrainedMixedIntegerSolver.h>
#include <qzMeshLib/qzCrossField.h>
#include <qzMeshLib/qzMatrixStatic.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using tVector = Wm4::Vector3<float>;

// The gradient of one corner's linear hat function (1 at that corner, 0 at the other two), written
// in the triangle's field frame.
struct tGradient {
  float x;
  float y;
};

bool finite(const tGradient& g) { return std::isfinite(g.x) && std::isfinite(g.y); }

} // namespace

// Builds the normal equations of the area-weighted squared error between s times the gradients of
// u and v and the field directions x and y. Unknown 2i is u and 2i + 1 is v of corner instance i;
// no entry written here couples the two.
void qzTriMeshQuadrangulizer::assembleSystem(tMapMatrix& a, std::vector<float>& b) {
  const std::uint32_t n = mNoUnknowns;
  a = tMapMatrix(n, n);
  b.assign(n, 0.0f);
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mMesh->getIndexBuffer();
  const std::vector<tVector>& normals = mMeshProperties.triangleNormals().values;
  const float s = mQuadSize;
  const auto triangles = std::uint32_t(indices.GetIndexQuantity() / 3);
  for (std::uint32_t t = 0; t < triangles; ++t) {
    const tVector p0 = vertices.Position3(indices[int(3 * t)]), p1 = vertices.Position3(indices[int(3 * t + 1)]),
                  p2 = vertices.Position3(indices[int(3 * t + 2)]);
    const std::array<std::uint32_t, 3> instance = {mCornerInstances[3 * t], mCornerInstances[3 * t + 1],
                                                   mCornerInstances[3 * t + 2]};
    const tVector e1 = p1 - p0, e2 = p2 - p0;
    // Half the length of e1 x e2 by Lagrange's identity. On a sliver, rounding can make the
    // difference slightly negative; the clamp keeps the root from giving NaN.
    const float area =
        0.5f * std::sqrt(std::max(0.0f, e1.SquaredLength() * e2.SquaredLength() - e1.Dot(e2) * e1.Dot(e2)));
    const tVector& basis = mCrossField->getTriangleBasis(t);
    const float theta = mCrossField->getTriangleAngle(t);
    const tVector across = normals[t].Cross(basis);
    const tVector x = fieldDirection(t);
    tVector y = std::sin(theta) * basis - std::cos(theta) * across;
    SafeNormalize(y);
    // Both edges in the field frame. det keeps its sign, so the gradients come out right whichever
    // way x and y turn against the corner order.
    const float x1 = x.Dot(e1), y1 = y.Dot(e1), x2 = x.Dot(e2), y2 = y.Dot(e2);
    const float det = x1 * y2 - x2 * y1;
    // A flat triangle has no gradient: it would spread 0 * infinity over
    // the whole system, so it contributes nothing.
    if (det == 0.0f || !std::isfinite(area)) continue;
    // With e1 = (2, 0) and e2 = (0, 1), det is 2, g1 is (0.5, 0) and g2 is (0, 1): each rises by 1
    // along its own edge and by 0 along the other.
    const tGradient g1{y2 / det, -x2 / det}, g2{-y1 / det, x1 / det};
    // The three hat functions sum to 1, so their gradients sum to zero.
    const std::array<tGradient, 3> g = {tGradient{-(g1.x + g2.x), -(g1.y + g2.y)}, g1, g2};
    // A tiny det passes the test above and can still overflow the divisions, so the triangle is
    // dropped before any of its entries is added.
    if (!finite(g[0]) || !finite(g[1]) || !finite(g[2])) continue;
    for (std::uint32_t i = 0; i < 3; ++i) {
      for (std::uint32_t j = 0; j < 3; ++j) {
        const float w = s * s * area * (g[i].x * g[j].x + g[i].y * g[j].y);
        a.row(2 * instance[i])[2 * instance[j]] += w;
        a.row(2 * instance[i] + 1)[2 * instance[j] + 1] += w;
      }
      // The target is (1, 0) for u and (0, 1) for v, which leaves one component of each product: a
      // step of length s along x should raise u by 1.
      b[2 * instance[i]] += s * area * g[i].x;
      b[2 * instance[i] + 1] += s * area * g[i].y;
    }
  }
  double trace = 0.0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto it = a.row(i).find(i);
    if (it != a.row(i).end()) trace += double(it->second);
  }
  // Nothing to scale when no triangle contributed.
  if (!(trace > 0.0) || !std::isfinite(trace)) return;
  // Brings the mean diagonal entry to 1: n = 4 with a trace of 8 gives k = 0.5. Both sides are
  // scaled, so the solution does not move.
  const auto k = float(double(n) / trace);
  for (auto& row : a.rows())
    for (auto& entry : row) entry.second *= k;
  for (float& value : b) value *= k;
}

// Prefers an instance of the first singular vertex, looked up through the first triangle of its
// first edge; without singular vertices instance 0 serves.
std::uint32_t qzTriMeshQuadrangulizer::anchorInstance() {
  const std::vector<std::uint32_t>& singular = mCrossField->getSingularVertices();
  if (singular.empty()) return 0;
  const std::uint32_t s = singular.front();
  const std::vector<std::uint32_t>& incident = mMeshProperties.edges().getVertexEdges(s);
  if (incident.empty()) return s;
  return instanceAt(mMeshProperties.edges().records[incident.front()].triangle0, s);
}

void qzTriMeshQuadrangulizer::computeParameterization() {
  const std::uint32_t n = mNoUnknowns;
  tMapMatrix a;
  std::vector<float> b;
  assembleSystem(a, b);
  const std::uint32_t anchor = anchorInstance();
  // Gradients ignore a constant added to every u or v, so two unknowns are singled out. This
  // follows the scaling, which would otherwise change the 1, and the bound keeps an empty system
  // from being indexed.
  if (2 * anchor + 1 < n) a.row(2 * anchor)[2 * anchor] = a.row(2 * anchor + 1)[2 * anchor + 1] = 1.0f;
  // A variable no triangle reaches (an unused vertex, a corner of flat
  // triangles only) is held at 0 rather than left singular.
  for (std::uint32_t i = 0; i < n; ++i) {
    float& diagonal = a.row(i)[i];
    if (diagonal == 0.0f) diagonal = 1.0f;
  }

  qzConstrainedMixedIntegerSolver solver(n);
  solver.setProgressNotifier(mProgressNotifier);
  solver.matrix = qzMatrixStatic::ToCSR(a);
  solver.rightHandSide = std::move(b);

  std::list<tForm> integerForms, applied;
  std::list<tEquality> equalities;
  computeSalientEdgeConstraints(integerForms, equalities);
  computeCutGraphConstraints(integerForms, equalities);
  computeSingularVerticesConstraints(integerForms);
  qzMatrixStatic::tCSR<float> m(std::uint32_t(equalities.size()), 0);
  std::vector<float> values;
  values.reserve(equalities.size());
  std::uint32_t k = 0;
  for (tEquality& equality : equalities) {
    // Row k and value k belong to the same equality, so both are filled in one pass.
    m.row(k++) = std::move(equality.first);
    values.push_back(equality.second);
  }
  equalities.clear();
  solver.constraints = qzMatrixStatic::ToList(m);
  solver.constraintValues = std::move(values);
  solver.solve(integerForms, applied);
  mInstanceUV = solver.solution;
}
