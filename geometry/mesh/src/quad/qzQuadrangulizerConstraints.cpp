// The quadrangulizer's cut: vertex instances along the cross field's cut
// graph, and the constraints that tie the instances' coordinates to sharp
// edges, to the seams of the cut and to the singular vertices.

#include <qzMeshLib/qzTriMeshQuadrangulizer.h>

#include <qzMeshLib/SafeNormalize.h>
#include <qzMeshLib/qzCrossField.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

using tVector = Wm4::Vector3<float>;
using tEdgeProperty = qzMeshProperties::tEdgeProperty;
using tRow = std::map<std::uint32_t, float>;
constexpr std::uint32_t kNoTriangle = tEdgeProperty::kNoTriangle;
constexpr float kPi = 3.14159265f;
/// Coefficients below this are taken for cancelled.
constexpr float kCoefficientTolerance = 1e-4f;

/// The row's entries in increasing variable order; exact zeros dropped.
std::vector<qzMatrixVectors<float>::tIndexedRowElement> emitted(const tRow& row) {
  // Walking the map is what gives the increasing order. When one variable is added and subtracted
  // with equal weight, its sum is exactly 0 and it drops out here; small rounding residues stay
  // unless the caller erased them first.
  std::vector<qzMatrixVectors<float>::tIndexedRowElement> form;
  for (const auto& [index, value] : row)
    if (value != 0.0f) form.push_back({index, value});
  return form;
}

/// An edge whose two sides are two distinct triangles.
bool twoSided(const tEdgeProperty::tEdge& edge) {
  // Both tests are needed: a border edge holds kNoTriangle as its second triangle, and an edge may
  // also name one triangle twice. Neither has a second side to compare or tie.
  return edge.triangle1 != kNoTriangle && edge.triangle1 != edge.triangle0;
}

// Adds or removes one full turn at most, which is enough for the difference of two atan2 results,
// since that lies within two half turns of zero either way. Example: 3.5 becomes about -2.783.
float wrapped(float angle) {
  if (angle > kPi) return angle - 2.0f * kPi;
  if (angle < -kPi) return angle + 2.0f * kPi;
  return angle;
}

} // namespace

// Rotates the triangle's reference direction by the field angle about the normal. The cross
// product supplies the second in-plane axis, so the formula relies on a unit normal perpendicular
// to the basis. The result is one of the four directions of the cross; callers handle the other
// three by symmetry.
tVector qzTriMeshQuadrangulizer::fieldDirection(std::uint32_t t) {
  const tVector& basis = mCrossField->getTriangleBasis(t);
  const tVector& normal = mMeshProperties.triangleNormals().values[t];
  const float theta = mCrossField->getTriangleAngle(t);
  tVector x = std::cos(theta) * basis + std::sin(theta) * normal.Cross(basis);
  SafeNormalize(x);
  return x;
}

// Finds the number under which triangle t sees vertex v. Unknowns are addressed from it as 2 *
// instance for u and 2 * instance + 1 for v. It reads mCornerInstances, so computeVertexInstances
// must have run. If t has no corner at v, the result is v itself, the number of the vertex's first
// instance.
std::uint32_t qzTriMeshQuadrangulizer::instanceAt(std::uint32_t t, std::uint32_t v) const {
  const qz::qzIndexBuffer& indices = *mMesh->getIndexBuffer();
  for (std::uint32_t k = 0; k < 3; ++k)
    if (std::uint32_t(indices[int(3 * t + k)]) == v) return mCornerInstances[3 * t + k];
  return v;
}

// Splits the vertices on the cut so that triangles on opposite sides of a seam get separate
// coordinates. A vertex with two cut edges that divide its fan in two has two instances; one at
// the loose end of a cut has a single group and is not split. With 100 vertices and one split into
// two, the new instance is 100 and there are 202 unknowns.
void qzTriMeshQuadrangulizer::computeVertexInstances() {
  const qz::qzIndexBuffer& indices = *mMesh->getIndexBuffer();
  const auto vertexCount = std::uint32_t(mMesh->getVertexBuffer()->GetVertexQuantity());
  // Corners start out with their plain vertex numbers, and vertices off the cut keep them.
  mCornerInstances.assign(indices.getData(), indices.getData() + indices.GetIndexQuantity());
  const tEdgeProperty& edges = mMeshProperties.edges();
  const std::vector<bool>& cut = mCrossField->getCutGraph();

  // A vertex can split only where a cut edge ends, so the grouping below is limited to these. An
  // edge beyond the end of the cut flags counts as uncut.
  std::vector<bool> marked(vertexCount, false);
  for (std::uint32_t e = 0; e < edges.records.size() && e < cut.size(); ++e)
    if (cut[e]) marked[edges.records[e].vertex0] = marked[edges.records[e].vertex1] = true;

  std::uint32_t next = vertexCount;
  for (std::uint32_t j = 0; j < vertexCount; ++j) {
    if (!marked[j]) continue;
    // Triangles around j joined through edges off the cut share a group; an
    // edge of one triangle only gives that triangle a group and joins nothing.
    std::vector<std::vector<std::uint32_t>> groups;
    std::map<std::uint32_t, std::size_t> groupOf;
    const auto grouped = [&](std::uint32_t t) {
      // The index argument is taken before the group is appended, so it equals the position the
      // new group is about to get.
      auto [it, added] = groupOf.try_emplace(t, groups.size());
      if (added) groups.push_back({t});
      return it->second;
    };
    for (const std::uint32_t e : edges.getVertexEdges(j)) {
      const tEdgeProperty::tEdge& edge = edges.records[e];
      // Both triangles are entered before the cut is tested: a triangle whose edges at j are all
      // cut still needs a group of its own.
      const std::size_t g0 = grouped(edge.triangle0);
      if (edge.triangle1 == kNoTriangle) continue;
      const std::size_t g1 = grouped(edge.triangle1);
      // The test for equal groups also keeps a group from being appended to itself and then
      // cleared, which would lose its triangles. This happens when the last edge of a closed fan
      // is reached.
      if (cut[e] || g0 == g1) continue;
      // The members are renumbered while the list is still whole. The emptied slot stays in place,
      // because erasing it would shift the positions stored in groupOf.
      for (const std::uint32_t t : groups[g1]) groupOf[t] = g0;
      groups[g0].insert(groups[g0].end(), groups[g1].begin(), groups[g1].end());
      groups[g1].clear();
    }
    bool first = true;
    for (std::vector<std::uint32_t>& group : groups) {
      if (group.empty()) continue;
      // The first surviving group keeps the number j, so the original numbers remain in use and
      // fresh ones are spent on the further groups alone.
      if (first) {
        first = false;
        continue;
      }
      std::sort(group.begin(), group.end());
      for (const std::uint32_t t : group)
        for (std::uint32_t k = 0; k < 3; ++k)
          if (std::uint32_t(indices[int(3 * t + k)]) == j) mCornerInstances[3 * t + k] = next;
      ++next;
    }
  }
  // Instance i owns unknown 2i for u and 2i + 1 for v; gaps do not occur because numbers are
  // handed out consecutively.
  mNoUnknowns = 2 * next;
}

// Makes isolines run along sharp edges. For a crease aligned with the field on both sides, the
// coordinate that stays constant along it is set equal at both ends and required to be an integer,
// so the crease itself lies on an integer line.
void qzTriMeshQuadrangulizer::computeSalientEdgeConstraints(std::list<tForm>& integerForms,
                                                            std::list<tEquality>& equalities) {
  const tEdgeProperty& edges = mMeshProperties.edges();
  const std::vector<tVector>& normals = mMeshProperties.triangleNormals().values;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  // The limits are about 0.924 (22.5 degrees) and 0.707 (45 degrees).
  const float alongField = std::cos(kPi / 8.0f), acrossField = std::cos(kPi / 4.0f);
  // The coordinate held constant along the edge on one side: 1 (v) when the
  // edge follows the field, 0 (u) when it crosses it, -1 in between.
  const auto choice = [&](std::uint32_t t, const tVector& d) {
    // The absolute value makes the edge's orientation irrelevant. An edge 10 degrees from the
    // field gives 0.985 and holds v; at 80 degrees it gives 0.174 and holds u; at 30 degrees it
    // gives 0.866 and is left undecided.
    const float c = std::fabs(fieldDirection(t).Dot(d));
    return c > alongField ? 1 : (c < acrossField ? 0 : -1);
  };
  // Records a - b = 0 and asks for an integer a; b needs no integer form of its own because the
  // equality passes the property on.
  const auto append = [&](std::uint32_t a, std::uint32_t b) {
    tRow row;
    row[a] += 1.0f;
    row[b] -= 1.0f;
    equalities.emplace_back(emitted(row), 0.0f);
    integerForms.push_back({{a, 1.0f}});
  };
  for (const tEdgeProperty::tEdge& edge : edges.records) {
    if (!twoSided(edge)) continue;
    // With unit normals, a dot product above 0.5 means the surface bends by less than 60 degrees,
    // which is not treated as sharp.
    if (normals[edge.triangle0].Dot(normals[edge.triangle1]) > 0.5f) continue;
    tVector d = vertices.Position3(int(edge.vertex1)) - vertices.Position3(int(edge.vertex0));
    SafeNormalize(d);
    const int c0 = choice(edge.triangle0, d), c1 = choice(edge.triangle1, d);
    // One undecided side drops the whole edge, so a crease is not constrained from one side alone.
    if (c0 < 0 || c1 < 0) continue;
    const std::uint32_t a = 2 * instanceAt(edge.triangle0, edge.vertex0) + std::uint32_t(c0),
                        b = 2 * instanceAt(edge.triangle0, edge.vertex1) + std::uint32_t(c0);
    append(a, b);
    const std::uint32_t c = 2 * instanceAt(edge.triangle1, edge.vertex0) + std::uint32_t(c1),
                        e = 2 * instanceAt(edge.triangle1, edge.vertex1) + std::uint32_t(c1);
    // Off the cut, both triangles see the same instances, and with equal choices the second pair
    // would repeat the first. A seam, or a different choice on the two sides, names other unknowns
    // and needs its own constraint.
    if (c != a || e != b) append(c, e);
  }
}

// Ties the two charts of a seam edge together so that integer lines continue across it. A
// coordinate in t1 must equal a coordinate of t0, possibly swapped and negated by quarter turns,
// plus an integer offset. The equality makes the offset the same at p and q; the integer forms
// make it whole.
void qzTriMeshQuadrangulizer::computeCutGraphConstraints(std::list<tForm>& integerForms,
                                                         std::list<tEquality>& equalities) {
  const tEdgeProperty& edges = mMeshProperties.edges();
  const std::vector<tVector>& normals = mMeshProperties.triangleNormals().values;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  const std::vector<bool>& cut = mCrossField->getCutGraph();
  std::vector<bool> singular(std::size_t(vertices.GetVertexQuantity()), false);
  for (const std::uint32_t v : mCrossField->getSingularVertices())
    if (v < singular.size()) singular[v] = true;
  // Squared chord between two unit vectors 4.5 degrees apart: (2 sin 2.25°)², about 0.0062. It is
  // compared with squared distances, so no root is taken.
  const float smallMismatch = std::pow(2.0f * std::sin(kPi / 80.0f), 2.0f);

  for (std::uint32_t e = 0; e < edges.records.size() && e < cut.size(); ++e) {
    const tEdgeProperty::tEdge& edge = edges.records[e];
    // A border edge has no second chart to meet.
    if (!cut[e] || !twoSided(edge)) continue;
    const std::uint32_t p = edge.vertex0, q = edge.vertex1, t0 = edge.triangle0, t1 = edge.triangle1;
    // Seam edges that touch a singular vertex are left out; computeSingularVerticesConstraints
    // puts integer conditions on that vertex's instances instead.
    if (singular[p] || singular[q]) continue;

    tVector along = vertices.Position3(int(p)) - vertices.Position3(int(q));
    SafeNormalize(along);
    // Measures the triangle's basis direction from the shared edge. Both triangles use the same
    // edge vector, so the difference of their angles is the rotation between the two bases once
    // the triangles are unfolded flat.
    const auto angleFrom = [&](std::uint32_t t) {
      const tVector& b = mCrossField->getTriangleBasis(t);
      return std::atan2(normals[t].Cross(along).Dot(b), along.Dot(b));
    };
    const float kappa = wrapped(angleFrom(t0) - angleFrom(t1));
    // The direction of t0's field expressed in t1's frame, where it can be compared with theta1
    // directly.
    const float transported = mCrossField->getTriangleAngle(t0) + kappa, theta1 = mCrossField->getTriangleAngle(t1);
    int r = 0;
    float mismatch = 0.0f;
    // Looks for the number of quarter turns that brings t1's direction closest to the transported
    // one. Distances between points on the unit circle need no angle wrapping, and on a tie the
    // smaller r stays.
    for (int i = 0; i < 4; ++i) {
      const float du = std::cos(transported) - std::cos(theta1 + float(i) * kPi * 0.5f),
                  dv = std::sin(transported) - std::sin(theta1 + float(i) * kPi * 0.5f);
      const float distance = du * du + dv * dv;
      if (i == 0 || distance < mismatch) {
        r = i;
        mismatch = distance;
      }
    }
    const bool small = mismatch <= smallMismatch;

    // Component 0 is t1's u, 1 its v; each reads t0's coordinate `from`
    // (u or v after r quarter turns) with sign `sign`.
    const std::array<std::uint32_t, 2> from = {std::uint32_t(r % 2), std::uint32_t(1 - r % 2)};
    // For r = 0 both components keep axis and sign; for r = 2 they keep the axis and both signs
    // flip.
    const std::array<float, 2> sign = {r < 2 ? 1.0f : -1.0f, (r == 0 || r == 3) ? 1.0f : -1.0f};
    const std::uint32_t p0 = 2 * instanceAt(t0, p), q0 = 2 * instanceAt(t0, q), p1 = 2 * instanceAt(t1, p),
                        q1 = 2 * instanceAt(t1, q);
    for (std::uint32_t c = 0; c < 2; ++c) {
      // For one component, edgeRow is (p1 - q1) - sign * (p0 - q0), while endP and endQ are the
      // offsets at either end. Accumulating into maps lets terms merge where the two triangles
      // share an instance.
      tRow edgeRow, endP, endQ;
      edgeRow[p1 + c] += 1.0f;
      edgeRow[q1 + c] -= 1.0f;
      edgeRow[p0 + from[c]] -= sign[c];
      edgeRow[q0 + from[c]] += sign[c];
      // At a loose end of the cut both triangles can use one instance, so with r = 0 its +1 and -1
      // cancel and must not be left as an entry.
      std::erase_if(edgeRow, [](const auto& entry) { return std::fabs(entry.second) < kCoefficientTolerance; });
      endP[p1 + c] += 1.0f;
      endP[p0 + from[c]] -= sign[c];
      endQ[q1 + c] += 1.0f;
      endQ[q0 + from[c]] -= sign[c];
      // Nothing is left to tie when all terms cancelled and the field agrees across the edge.
      if (edgeRow.empty() && small) continue;
      // The offset is held constant along the edge just where the fields match within the limit;
      // otherwise the integer conditions at the ends are all that is asked.
      if (small) equalities.emplace_back(emitted(edgeRow), 0.0f);
      // A cancelled leading coefficient means the end is shared unrotated and its offset is
      // trivially 0. With a shared instance and a negative sign the coefficient is 2, and the form
      // is kept.
      if (std::fabs(endP[p1 + c]) > kCoefficientTolerance) integerForms.push_back(emitted(endP));
      if (std::fabs(endQ[q1 + c]) > kCoefficientTolerance) integerForms.push_back(emitted(endQ));
    }
  }
}

// Requires whole u and v at every instance of a singular vertex, so that integer lines of both
// families pass through it in each chart. The set removes repeats, since a triangle around the
// vertex is met through more than one edge.
void qzTriMeshQuadrangulizer::computeSingularVerticesConstraints(std::list<tForm>& integerForms) {
  const tEdgeProperty& edges = mMeshProperties.edges();
  for (const std::uint32_t s : mCrossField->getSingularVertices()) {
    std::set<std::uint32_t> instances;
    for (const std::uint32_t e : edges.getVertexEdges(s)) {
      const tEdgeProperty::tEdge& edge = edges.records[e];
      instances.insert(instanceAt(edge.triangle0, s));
      if (edge.triangle1 != kNoTriangle) instances.insert(instanceAt(edge.triangle1, s));
    }
    for (const std::uint32_t i : instances) {
      integerForms.push_back({{2 * i, 1.0f}});
      integerForms.push_back({{2 * i + 1, 1.0f}});
    }
  }
}
