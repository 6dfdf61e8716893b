#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using V3d = Wm4::Vector3<double>;
using V3f = Wm4::Vector3<float>;

constexpr double kDegree = 3.141592653589793 / 180.0;

V3d inPlane(double degrees) {
  return V3d(std::cos(degrees * kDegree), std::sin(degrees * kDegree), 0.0);
}

/// Four one-mesh parts; filling a diagram by hand reads only their group
/// ids, so distinct addresses stand for the meshes.
struct Parts {
  static std::vector<qz::qzTriMesh*> addresses() {
    std::vector<qz::qzTriMesh*> out;
    for (std::uintptr_t i = 0; i < 4; ++i)
      out.push_back(reinterpret_cast<qz::qzTriMesh*>(0x1000 + 16 * i));
    return out;
  }
  std::vector<qz::qzTriMesh*> meshes = addresses();
  std::vector<std::uint32_t> ids{0, 1, 2, 2};
  qzMeshGroups groups{meshes, &ids};
};

/// A diagram of one contact (between meshes 0 and 1) per direction list.
qzContactDiagram diagram(const Parts& parts, const std::vector<std::vector<V3d>>& contacts) {
  qzContactDiagram out(0, std::uint32_t(contacts.size()), parts.groups);
  for (const std::vector<V3d>& directions : contacts)
    out.pushContactEdge(0, 1, directions.data(), std::uint32_t(directions.size()), V3f(1, 2, 3));
  return out;
}

std::vector<std::uint32_t> allIds(const qzContactDiagram& d) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t c = 0; c < d.getNoContacts(); ++c)
    for (std::uint32_t id : d.getDisassemblyDirectionIds(c)) out.push_back(id);
  return out;
}

TEST(qzContactDiagramDirectionSet, MergesDirectionsWithinTheTolerance) {
  struct Case {
    const char* what;
    std::vector<std::vector<V3d>> contacts;
    float tolerance;
    std::vector<V3d> set;
    std::vector<std::uint32_t> ids;
  };
  const Case cases[] = {
      {"opposite senses", {{V3d(1, 0, 0)}, {V3d(-1, 0, 0)}}, 10.0f, {V3d(1, 0, 0)}, {0, 1}},
      {"perpendicular",
       {{V3d(1, 0, 0), V3d(0, 1, 0)}},
       10.0f,
       {V3d(1, 0, 0), V3d(0, 1, 0)},
       {0, 2}},
      {"5 degrees apart, 10 allowed", {{inPlane(0)}, {inPlane(5)}}, 10.0f, {inPlane(2.5)}, {0, 0}},
      {"5 degrees apart, 3 allowed",
       {{inPlane(0)}, {inPlane(5)}},
       3.0f,
       {inPlane(0), inPlane(5)},
       {0, 2}},
      {"order of first appearance",
       {{V3d(0, 0, -1), V3d(1, 0, 0)}, {V3d(-1, 0, 0), V3d(0, 0, 1), V3d(0, 1, 0)}},
       1.0f,
       {V3d(0, 0, -1), V3d(1, 0, 0), V3d(0, 1, 0)},
       {0, 2, 3, 1, 4}},
      {"no contact", {}, 10.0f, {}, {}},
      {"no direction", {{}, {}}, 10.0f, {}, {}},
  };
  const Parts parts;
  for (const Case& c : cases) {
    qzContactDiagram d = diagram(parts, c.contacts);
    d.computeDirectionSet(c.tolerance);
    EXPECT_EQ(d.getAngleTolerance(), c.tolerance) << c.what;
    ASSERT_EQ(d.getNoDirections(), c.set.size()) << c.what;
    for (std::uint32_t k = 0; k < d.getNoDirections(); ++k)
      EXPECT_LT((d.getDirectionFromId(k) - c.set[k]).Length(), 1e-12) << c.what << " member " << k;
    EXPECT_EQ(allIds(d), c.ids) << c.what;
    // The contacts keep their own directions.
    for (std::uint32_t i = 0; i < d.getNoContacts(); ++i)
      EXPECT_EQ(d.getDisassemblyDirections(i), c.contacts[i]);
  }
}

TEST(qzContactDiagramDirectionSet, AnotherCallReplacesTheSetAndEveryId) {
  const Parts parts;
  qzContactDiagram d = diagram(parts, {{inPlane(0)}, {inPlane(5), inPlane(185)}});
  EXPECT_EQ(d.getAngleTolerance(), 0.0f);
  EXPECT_EQ(allIds(d), (std::vector<std::uint32_t>{0, 0, 0}));
  d.computeDirectionSet(10.0f);
  ASSERT_EQ(d.getNoDirections(), 1u);
  EXPECT_EQ(allIds(d), (std::vector<std::uint32_t>{0, 0, 1}));
  d.computeDirectionSet(3.0f);
  EXPECT_EQ(d.getAngleTolerance(), 3.0f);
  ASSERT_EQ(d.getNoDirections(), 2u);
  EXPECT_LT((d.getDirectionFromId(1) - inPlane(5)).Length(), 1e-12);
  EXPECT_EQ(allIds(d), (std::vector<std::uint32_t>{0, 2, 3}));

  // A later contact gets ids 0 until the next call; a pair within one
  // group is not a contact.
  const V3d up(0, 0, 1);
  d.pushContactEdge(2, 3, &up, 1, V3f(0, 0, 0));
  d.pushContactEdge(1, 2, &up, 1, V3f(4, 5, 6));
  ASSERT_EQ(d.getNoContacts(), 3u);
  EXPECT_EQ(d.getDisassemblyDirectionIds(2), std::vector<std::uint32_t>{0});
  const qzContactDiagram::tContactEdge& edge = d.getEdgeData(2);
  EXPECT_EQ(std::vector<std::uint32_t>(
                {edge.mFirstMeshId, edge.mSecondMeshId, edge.mFirstGroupId, edge.mSecondGroupId}),
            std::vector<std::uint32_t>({1, 2, 1, 2}));
  EXPECT_EQ(d.getContactPoint(2), V3f(4, 5, 6));
  d.computeDirectionSet(3.0f);
  EXPECT_EQ(d.getDisassemblyDirectionIds(2), std::vector<std::uint32_t>{4});

  // A copy is independent of the original.
  qzContactDiagram copy(d);
  d.computeDirectionSet(90.0f);
  EXPECT_EQ(copy.getNoDirections(), 3u);
  EXPECT_EQ(copy.getAngleTolerance(), 3.0f);
}

// At a tolerance of 0 a direction need not lie within it of itself (its
// length differs from 1 by a rounding error): every direction must still
// end up in the set, which then has one member per distinct direction.
TEST(qzContactDiagramDirectionSet, ZeroToleranceKeepsEveryDirection) {
  std::vector<V3d> directions;
  for (int i = 1; i <= 12; ++i) {
    V3d d(0.1 * i, 0.37, -0.05 * i * i);
    d.Normalize();
    directions.push_back(d);
  }
  const Parts parts;
  qzContactDiagram d = diagram(parts, {directions});
  d.computeDirectionSet(0.0f);
  ASSERT_EQ(d.getNoDirections(), directions.size());
  std::vector<std::uint32_t> expected;
  for (std::uint32_t k = 0; k < directions.size(); ++k) {
    expected.push_back(2 * k);
    EXPECT_LT((d.getDirectionFromId(k) - directions[k]).Length(), 1e-12);
  }
  EXPECT_EQ(allIds(d), expected);
}

} // namespace
