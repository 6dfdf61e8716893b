#include <qzInverseKinematicsLib/qzDistantContacts.h>

#include "DistantContactsTestAccess.h"

#include <qzInverseKinematicsLib/qzSinglePartDisassemblyProcedure.h>

#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using assemblytest::box;
using assemblytest::MeshAssembly;
using assemblytest::MeshData;
using assemblytest::V3;
using V3d = Wm4::Vector3<double>;
using Edge = qzDisassemblyHierarchyBuilder::tDynamicEdgeData;
constexpr std::uint32_t kOpposite = 0x80000000u;

/// A pin (group 0) standing in a plate (group 1), free along +z and -z,
/// under a cover (group 2) given by its lower corner and size; more parts
/// follow the cover.
MeshAssembly pinPlateCover(const V3& coverLow, const V3& coverSize,
                           std::vector<MeshData> more = {}) {
  std::vector<MeshData> parts = {box(V3(-0.5f, -0.5f, -0.5f), V3(1, 1, 2)),
                                 box(V3(-2, -2, 0), V3(4, 4, 1)), box(coverLow, coverSize)};
  parts.insert(parts.end(), more.begin(), more.end());
  MeshAssembly assembly(parts);
  assembly.contact(0, 1, {V3d(0, 0, 1), V3d(0, 0, -1)});
  return assembly;
}

/// The distant edges pushed into the builder, after its contacts.
std::vector<Edge> distantEdges(const qzDisassemblyHierarchyBuilder& builder) {
  std::vector<Edge> edges;
  for (std::uint32_t i = 0; i < builder.getNoEdges(); ++i)
    if (builder.getEdgeData(i).mDistant) edges.push_back(builder.getEdgeData(i));
  return edges;
}

const Edge* find(const std::vector<Edge>& edges, std::uint32_t a, std::uint32_t b) {
  for (const Edge& e : edges)
    if (e.mGroupA == a && e.mGroupB == b) return &e;
  return nullptr;
}

TEST(qzDistantContacts, APinUnderACoverIsBlockedAlongItsFreeDirection) {
  MeshAssembly a = pinPlateCover(V3(-2, -2, 4), V3(4, 4, 0.5f));
  qzDisassemblyHierarchyBuilder& builder = a.build();
  const std::uint32_t contacts = builder.getNoEdges();
  qz::qzProgressNotifier notifier;
  qzDistantContacts(builder).computeDistantContacts(2, &notifier);

  double progress = 0.0, maximum = 0.0;
  notifier.getCurrentStepProgress(progress, maximum);
  EXPECT_EQ(maximum, 3.0);
  EXPECT_EQ(progress, 3.0);

  // The pin and the plate both run into the cover; the cover has no
  // contact and so no direction of its own; the pin leaves the plate.
  const std::vector<Edge> edges = distantEdges(builder);
  EXPECT_EQ(builder.getNoEdges(), contacts + edges.size());
  ASSERT_EQ(edges.size(), 2u);
  const std::uint32_t up = a.diagram->getDirectionFromId(0).Z() > 0.0 ? 0u : kOpposite;
  const Edge* pin = find(edges, 0, 2);
  ASSERT_NE(pin, nullptr);
  ASSERT_EQ(pin->mAllowedIds, (std::vector<std::uint32_t>{up}));
  const std::uint32_t penalty = pin->mIdsOrPenalties[0];
  EXPECT_EQ(penalty & 0xC0000000u, 0x80000000u) << "blocking, beyond the travel out of the plate";
  // The pin's top (1.5, 0.1 % of its depth inside) is 2.502 below the cover.
  const double diagonal = (V3(2, 2, 4.5f) - V3(-2, -2, -0.5f)).Length();
  EXPECT_NEAR(double(penalty & 0x3FFFFFFFu), (1.0 - 2.502 / diagonal) * 1073741824.0, 2000.0);
  EXPECT_NE(find(edges, 1, 2), nullptr);

  // The planner takes them: the cover has to go before the pin can leave.
  builder.initSolver();
  testing::internal::CaptureStdout();
  builder.computeGroupsHierarchy(0, nullptr);
  qzSinglePartDisassemblyProcedure procedure(builder);
  procedure.buildProcedure(a.hierarchy->getLeafNodeIndexFromGroupId(0));
  testing::internal::GetCapturedStdout();
  const std::vector<std::uint32_t>& order = procedure.getNodeOrder();
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), a.hierarchy->getLeafNodeIndexFromGroupId(0));
  const auto cover =
      std::find(order.begin(), order.end(), a.hierarchy->getLeafNodeIndexFromGroupId(2));
  EXPECT_NE(cover, order.end()) << "the cover is a step of its own";
}

TEST(qzDistantContacts, PenaltyForms) {
  // A cover over a corner of the pin: a few of its samples hit, a partial
  // penalty of that fraction.
  {
    MeshAssembly a = pinPlateCover(V3(0.2f, 0.2f, 4), V3(1, 1, 0.5f));
    qzDisassemblyHierarchyBuilder& builder = a.build();
    qzDistantContacts(builder).computeDistantContacts(1, nullptr);
    const std::vector<Edge> edges = distantEdges(builder);
    const Edge* pin = find(edges, 0, 2);
    ASSERT_NE(pin, nullptr);
    const std::uint32_t penalty = pin->mIdsOrPenalties[0];
    EXPECT_EQ(penalty & kOpposite, 0u);
    EXPECT_GT(penalty, 0u);
    EXPECT_LT(penalty, std::uint32_t(0.33333 * 2147483648.0));
  }
  // A cover whose underside meets the pin's samples at distance 0 within
  // the clearance, in a scene whose diagonal (a far part) makes the
  // closeness reach its cap: the largest penalty there is, still reported.
  {
    MeshAssembly a =
        pinPlateCover(V3(-2, -2, 1.498f), V3(4, 4, 0.5f), {box(V3(1e6f, 1e6f, 1e6f), V3(1, 1, 1))});
    qzDisassemblyHierarchyBuilder& builder = a.build();
    qzDistantContacts(builder).computeDistantContacts(1, nullptr);
    const std::vector<Edge> edges = distantEdges(builder);
    const Edge* pin = find(edges, 0, 2);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->mIdsOrPenalties[0], 0xFFFFFFFFu);
  }
}

TEST(qzDistantContacts, AnObstacleNeedsTwoSamples) {
  // Small obstacles above the pin, over one of its top samples and over two
  // neighbouring ones.
  const MeshData pinMesh = box(V3(-0.5f, -0.5f, -0.5f), V3(1, 1, 2));
  const std::vector<V3> top = qzDistantContactsTestAccess::sample(pinMesh, V3(0, 0, 1));
  ASSERT_GT(top.size(), 100u);
  const V3 first = top[top.size() / 2];
  const auto distance = [&](const V3& p) {
    return p == first ? 1e9f : (p - first).SquaredLength();
  };
  const V3 next = *std::min_element(
      top.begin(), top.end(), [&](const V3& a, const V3& b) { return distance(a) < distance(b); });
  const auto over = [](const V3& p, const V3& q) {
    const V3 low(std::min(p.X(), q.X()) - 0.002f, std::min(p.Y(), q.Y()) - 0.002f, 3.0f);
    const V3 high(std::max(p.X(), q.X()) + 0.002f, std::max(p.Y(), q.Y()) + 0.002f, 3.5f);
    return box(low, high - low);
  };
  struct Case {
    MeshData obstacle;
    bool constrains;
  };
  const Case cases[] = {{over(first, first), false}, {over(first, next), true}};
  for (const Case& c : cases) {
    MeshAssembly a({pinMesh, box(V3(-2, -2, 0), V3(4, 4, 1)), c.obstacle});
    a.contact(0, 1, {V3d(0, 0, 1), V3d(0, 0, -1)});
    qzDisassemblyHierarchyBuilder& builder = a.build();
    qzDistantContacts(builder).computeDistantContacts(1, nullptr);
    const std::vector<Edge> edges = distantEdges(builder);
    const Edge* pin = find(edges, 0, 2);
    ASSERT_EQ(pin != nullptr, c.constrains);
    if (pin) {
      const std::uint32_t partial = std::uint32_t(2.0 / double(top.size()) * 2147483648.0);
      EXPECT_EQ(pin->mIdsOrPenalties, (std::vector<std::uint32_t>{partial}));
    }
  }
}

TEST(qzDistantContacts, DirectionsLessThanADegreeApartCountOnce) {
  // The pin's contact lists +z twice, the second time tilted: within a
  // degree the tilted vector is the same direction and changes nothing;
  // beyond it, the pair keeps the smaller penalty of the two.
  const auto penalty = [](std::vector<V3d> directions) {
    MeshAssembly a({box(V3(-0.5f, -0.5f, -0.5f), V3(1, 1, 2)), box(V3(-2, -2, 0), V3(4, 4, 1)),
                    box(V3(-2, -2, 4), V3(4, 4, 0.5f))});
    directions.push_back(V3d(0, 0, -1));
    a.contact(0, 1, directions);
    qzDisassemblyHierarchyBuilder& builder = a.build();
    qzDistantContacts(builder).computeDistantContacts(1, nullptr);
    const std::vector<Edge> edges = distantEdges(builder);
    const Edge* pin = find(edges, 0, 2);
    EXPECT_NE(pin, nullptr);
    return pin ? pin->mIdsOrPenalties : std::vector<std::uint32_t>{};
  };
  const auto tilted = [](double degrees) {
    const double r = degrees * 3.14159265358979 / 180.0;
    return V3d(std::sin(r), 0.0, std::cos(r));
  };
  const std::vector<std::uint32_t> alone = penalty({V3d(0, 0, 1)});
  EXPECT_EQ(penalty({V3d(0, 0, 1), tilted(0.5)}), alone);
  const std::vector<std::uint32_t> apart = penalty({V3d(0, 0, 1), tilted(3.0)});
  ASSERT_EQ(apart.size(), alone.size());
  EXPECT_LT(apart[0], alone[0]);
}

TEST(qzDistantContacts, PenaltyWords) {
  MeshAssembly a = pinPlateCover(V3(-2, -2, 4), V3(4, 4, 0.5f));
  qzDistantContacts contacts(a.build());
  struct Case {
    std::uint32_t hits, samples;
    float nearest, clearance;
    std::uint32_t penalty;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {2, 500, 1.0f, inf, std::uint32_t(0.004 * 2147483648.0)},   // partial: the fraction
      {166, 500, 1.0f, inf, std::uint32_t(0.332 * 2147483648.0)}, // still below a third
      {167, 500, 5.0f, 4.0f, 0x80000000u | (1u << 29)},           // blocking at half the diagonal
      {500, 500, 5.0f, 6.0f, 0xC0000000u | (1u << 29)},           // within the clearance
      {500, 500, 20.0f, inf, 0xC0000000u}, // beyond the diagonal: closeness 0
      {500, 500, 0.0f, inf, 0xFFFFFFFFu},  // touching: the cap
  };
  for (const Case& c : cases)
    EXPECT_EQ(qzDistantContactsTestAccess::penalty(contacts, 10.0f, c.hits, c.samples, c.nearest,
                                                   c.clearance),
              c.penalty)
        << c.hits << " of " << c.samples << " at " << c.nearest;
}

TEST(qzDistantContacts, BothViewsOfAPairKeepTheLargerPenalty) {
  // The cover now rests on a fourth part, free along z too: the pin, moving
  // up, hits it with most of its samples; the cover, moving down, hits the
  // pin with few. Both name one signed id.
  MeshAssembly a =
      pinPlateCover(V3(-2, -2, 4), V3(4, 4, 0.5f), {box(V3(-2, -2, 4.5f), V3(4, 4, 1))});
  a.contact(2, 3, {V3d(0, 0, 1), V3d(0, 0, -1)});
  qzDisassemblyHierarchyBuilder& builder = a.build();
  qzDistantContacts(builder).computeDistantContacts(2, nullptr);
  const std::vector<Edge> edges = distantEdges(builder);
  const Edge* pin = find(edges, 0, 2);
  ASSERT_NE(pin, nullptr);
  const std::uint32_t up = a.diagram->getDirectionFromId(0).Z() > 0.0 ? 0u : kOpposite;
  ASSERT_EQ(pin->mAllowedIds, (std::vector<std::uint32_t>{up}));
  EXPECT_NE(pin->mIdsOrPenalties[0] & 0x80000000u, 0u);
}

TEST(qzDistantContacts, NothingIsPushed) {
  // Beside the pin and the plate: the rectangles across z never overlap.
  {
    MeshAssembly a = pinPlateCover(V3(10, 10, 4), V3(4, 4, 0.5f));
    qzDisassemblyHierarchyBuilder& builder = a.build();
    qzDistantContacts(builder).computeDistantContacts(2, nullptr);
    EXPECT_TRUE(distantEdges(builder).empty());
  }
  // No worker thread: no job runs.
  {
    MeshAssembly a = pinPlateCover(V3(-2, -2, 4), V3(4, 4, 0.5f));
    qzDisassemblyHierarchyBuilder& builder = a.build();
    qzDistantContacts(builder).computeDistantContacts(0, nullptr);
    EXPECT_TRUE(distantEdges(builder).empty());
  }
  // No contact, no direction: nothing happens.
  {
    MeshAssembly a({box(V3(0, 0, 0), V3(1, 1, 1)), box(V3(0, 0, 3), V3(1, 1, 1))});
    qzDisassemblyHierarchyBuilder& builder = a.build();
    qzDistantContacts(builder).computeDistantContacts(2, nullptr);
    EXPECT_EQ(builder.getNoEdges(), 0u);
  }
}

TEST(qzDistantContacts, ACopySharesTheHierarchiesAndGivesTheSameConstraints) {
  MeshAssembly a = pinPlateCover(V3(-2, -2, 4), V3(4, 4, 0.5f));
  MeshAssembly b = pinPlateCover(V3(-2, -2, 4), V3(4, 4, 0.5f));
  auto original = std::make_unique<qzDistantContacts>(a.build());
  qzDistantContacts copy(*original);
  original->computeDistantContacts(1, nullptr);
  original.reset();
  copy.computeDistantContacts(4, nullptr);
  // The copy ran over a's builder; b's run from scratch agrees with it.
  qzDistantContacts(b.build()).computeDistantContacts(3, nullptr);
  const std::vector<Edge> first = distantEdges(*a.builder), second = distantEdges(*b.builder);
  ASSERT_EQ(first.size(), 4u) << "twice the two pairs";
  ASSERT_EQ(second.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(first[i + 2].mAllowedIds, second[i].mAllowedIds);
    EXPECT_EQ(first[i + 2].mIdsOrPenalties, second[i].mIdsOrPenalties);
  }
}

} // namespace
