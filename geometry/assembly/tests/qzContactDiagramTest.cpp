#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzContactFaces.h>
#include <qzInverseKinematicsLib/qzContactPoints.h>
#include <qzInverseKinematicsLib/qzMeshAndBVH.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include "AssemblyTestMeshes.h"

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using assemblytest::V3;
using V3d = Wm4::Vector3<double>;

constexpr float kPi = 3.14159265f;

/// Meshes (without vertex normals, as many loaders give them) under one
/// group node, whose placement moves the whole assembly.
struct Assembly {
  explicit Assembly(const std::vector<assemblytest::MeshData>& parts) {
    for (const assemblytest::MeshData& part : parts) {
      meshes.push_back(assemblytest::makeMesh(part));
      root->attachChild(meshes.back().get());
      pointers.push_back(meshes.back().get());
    }
    root->UpdateGS(true);
  }
  void place(float scale, const V3& shift) {
    qz::qzGenericTransformation<float>& local = root->editLocalTransform(true);
    local.SetUniformScale(scale);
    local.SetTranslate(shift);
    root->UpdateGS(true);
  }
  qzContactDiagram diagram(unsigned threads, const std::vector<std::uint32_t>* groupIds = nullptr,
                           qz::qzProgressNotifierInterface* notifier = nullptr) {
    groups.emplace(pointers, groupIds);
    return qzContactDiagram(*groups, threads, notifier);
  }
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  std::vector<qz::qzPointer<qz::qzTriMesh>> meshes;
  std::vector<qz::qzTriMesh*> pointers;
  std::optional<qzMeshGroups> groups;
};

const assemblytest::MeshData kLeftCube = assemblytest::cube(V3(0, 0, 0));
const assemblytest::MeshData kRightCube = assemblytest::cube(V3(1, 0, 0));

bool hasDirection(const std::vector<V3d>& directions, const V3d& wanted, double tolerance = 0.02) {
  for (const V3d& d : directions)
    if ((d - wanted).Length() < tolerance) return true;
  return false;
}

/// A pin of radius 0.2 along z through a plate's hole of the same radius
/// (the hole's wall, 0.5 high).
std::vector<assemblytest::MeshData> pinInPlate() {
  const auto shiftZ = [](float z) { return [z](const V3& p) { return p + V3(0, 0, z); }; };
  return {assemblytest::tube(0.2f, 2.0f, 48, 0.0f, 2 * kPi, false, shiftZ(-1.0f)),
          assemblytest::tube(0.2f, 0.5f, 48, 0.0f, 2 * kPi, true, shiftZ(-0.25f))};
}

/// A shaft of radius 0.2 along x through at, lying in the lower half of a
/// bearing shell of the same radius (1 long).
std::vector<assemblytest::MeshData> shaftInBearing(const V3& at) {
  const auto alongX = [at](float x) {
    return [at, x](const V3& p) { return at + V3(p[2] + x, p[0], p[1]); };
  };
  return {assemblytest::tube(0.2f, 2.0f, 64, 0.0f, 2 * kPi, false, alongX(-1.0f)),
          assemblytest::tube(0.2f, 1.0f, 32, kPi, 2 * kPi, true, alongX(-0.5f))};
}

TEST(qzContactDiagram, TouchingPartsGiveOneContact) {
  Assembly assembly({kLeftCube, kRightCube});
  qz::qzProgressNotifier notifier;
  const qzContactDiagram diagram = assembly.diagram(2, nullptr, &notifier);
  ASSERT_EQ(diagram.getNoContacts(), 1u);
  const qzContactDiagram::tContactEdge& edge = diagram.getEdgeData(0);
  EXPECT_EQ(std::vector<std::uint32_t>(
                {edge.mFirstMeshId, edge.mSecondMeshId, edge.mFirstGroupId, edge.mSecondGroupId}),
            std::vector<std::uint32_t>({0, 1, 0, 1}));
  const std::vector<V3d>& directions = diagram.getDisassemblyDirections(0);
  ASSERT_GE(directions.size(), 1u);
  ASSERT_LE(directions.size(), 6u);
  for (const V3d& d : directions) EXPECT_NEAR(d.Length(), 1.0, 1e-9);
  // The left cube comes away to the left; it cannot move into the right one.
  EXPECT_TRUE(hasDirection(directions, V3d(-1, 0, 0)));
  EXPECT_FALSE(hasDirection(directions, V3d(1, 0, 0), 0.5));
  EXPECT_EQ(diagram.getDisassemblyDirectionIds(0),
            std::vector<std::uint32_t>(directions.size(), 0));
  EXPECT_EQ(diagram.getNoDirections(), 0u);
  EXPECT_LT((diagram.getContactPoint(0) - V3(1.0f, 0.5f, 0.5f)).Length(), 0.02f);
  // One step of one pair.
  double progress = 0.0, maximum = 0.0;
  notifier.getCurrentStepProgress(progress, maximum);
  EXPECT_EQ(maximum, 1.0);
  EXPECT_EQ(progress, 1.0);
}

TEST(qzContactDiagram, PairsWithoutAContactGiveNone) {
  struct Case {
    const char* what;
    std::vector<assemblytest::MeshData> parts;
    std::optional<std::vector<std::uint32_t>> groups;
  };
  const Case cases[] = {
      {"one group", {kLeftCube, kRightCube}, std::vector<std::uint32_t>{0, 0}},
      {"apart", {kLeftCube, assemblytest::cube(V3(1.5f, 0, 0))}, std::nullopt},
      {"no mesh", {}, std::nullopt},
      // Facing triangles within the tolerance, side by side: contact faces
      // but no sample of either faces the other.
      {"no contact points",
       {assemblytest::singleTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)),
        assemblytest::singleTriangle(V3(1.0002f, 0, 0.0001f), V3(1.0002f, 1, 0.0001f),
                                     V3(2, 0, 0.0001f))},
       std::nullopt},
  };
  for (const Case& c : cases) {
    Assembly assembly(c.parts);
    EXPECT_EQ(assembly.diagram(1, c.groups ? &*c.groups : nullptr).getNoContacts(), 0u) << c.what;
  }
  // The last fixture does have contact faces.
  Assembly sideBySide(cases[3].parts);
  std::vector<qzMeshAndBVH> list;
  qzContactFaces::InitializeBVHList(sideBySide.pointers, list);
  std::vector<qzContactFaces::tContactFacesData> contacts;
  qzContactFaces::ProcessParts(list, contacts);
  EXPECT_EQ(contacts.size(), 1u);
}

TEST(qzContactDiagram, SameContactsOnAnyNumberOfThreads) {
  std::vector<assemblytest::MeshData> parts = pinInPlate();
  parts.push_back(kLeftCube);
  parts.push_back(kRightCube);
  parts.push_back(assemblytest::cube(V3(0, 1, 0)));
  Assembly assembly(parts);
  const qzContactDiagram one = assembly.diagram(1);
  ASSERT_EQ(one.getNoContacts(), 3u);
  for (unsigned threads : {0u, 8u}) {
    const qzContactDiagram other = assembly.diagram(threads);
    ASSERT_EQ(other.getNoContacts(), one.getNoContacts()) << threads;
    for (std::uint32_t i = 0; i < one.getNoContacts(); ++i) {
      EXPECT_EQ(other.getEdgeData(i).mFirstMeshId, one.getEdgeData(i).mFirstMeshId);
      EXPECT_EQ(other.getEdgeData(i).mSecondMeshId, one.getEdgeData(i).mSecondMeshId);
      EXPECT_EQ(other.getDisassemblyDirections(i), one.getDisassemblyDirections(i))
          << threads << " " << i;
      EXPECT_EQ(other.getContactPoint(i), one.getContactPoint(i)) << threads << " " << i;
    }
  }
}

// The analysis runs on copies scaled into the cube from -1 to 1 around the
// placed assembly: far from the origin and a thousand times larger, it
// finds the same contacts. (Round contacts: the free directions of a flat
// one are any basis of its plane.)
TEST(qzContactDiagram, PlacementDoesNotChangeTheContacts) {
  std::vector<assemblytest::MeshData> parts = pinInPlate();
  const std::vector<assemblytest::MeshData> shaft = shaftInBearing(V3(0, 2, 0));
  parts.insert(parts.end(), shaft.begin(), shaft.end());
  Assembly assembly(parts);
  const qzContactDiagram here = assembly.diagram(4);
  const float scale = 1000.0f;
  const V3 shift(2.0e5f, -1.5e5f, 1.0e5f);
  assembly.place(scale, shift);
  const qzContactDiagram there = assembly.diagram(4);
  ASSERT_EQ(here.getNoContacts(), 2u);
  ASSERT_EQ(there.getNoContacts(), here.getNoContacts());
  for (std::uint32_t i = 0; i < here.getNoContacts(); ++i) {
    EXPECT_EQ(there.getEdgeData(i).mFirstMeshId, here.getEdgeData(i).mFirstMeshId);
    const std::vector<V3d>& a = here.getDisassemblyDirections(i);
    const std::vector<V3d>& b = there.getDisassemblyDirections(i);
    ASSERT_EQ(a.size(), b.size()) << i;
    for (std::size_t k = 0; k < a.size(); ++k)
      EXPECT_LT((a[k] - b[k]).Length(), 1e-4) << i << " " << k;
    // The samples cut as outliers follow rounding noise: within 0.3 % of
    // the size.
    const V3 expected = here.getContactPoint(i) * scale + shift;
    EXPECT_LT((there.getContactPoint(i) - expected).Length(), 0.003f * scale) << i;
  }
}

TEST(qzContactDiagram, RoundContactsPlaceTheirPointOnTheAxis) {
  {
    Assembly assembly(pinInPlate());
    const qzContactDiagram diagram = assembly.diagram(1);
    ASSERT_EQ(diagram.getNoContacts(), 1u);
    const std::vector<V3d>& directions = diagram.getDisassemblyDirections(0);
    EXPECT_TRUE(hasDirection(directions, V3d(0, 0, 1)));
    EXPECT_TRUE(hasDirection(directions, V3d(0, 0, -1)));
    const V3 point = diagram.getContactPoint(0);
    EXPECT_LT(std::hypot(point[0], point[1]), 0.01f);
  }
  // The mean of the shaft's contact points lies 2 r / pi below its axis,
  // the centre of their circle on it.
  Assembly assembly(shaftInBearing(V3(0, 0, 0)));
  const qzContactDiagram diagram = assembly.diagram(1);
  ASSERT_EQ(diagram.getNoContacts(), 1u);
  EXPECT_TRUE(hasDirection(diagram.getDisassemblyDirections(0), V3d(1, 0, 0)));
  const V3 point = diagram.getContactPoint(0);
  EXPECT_LT(std::hypot(point[1], point[2]), 0.02f);
}

// Only the second side keeps samples: a large triangle under a tiny one
// facing it. The analysis must still read the first mesh as the one that
// moves: it comes away downwards.
TEST(qzContactDiagram, ContactWithSamplesOnTheSecondSideOnly) {
  const std::vector<assemblytest::MeshData> parts = {
      assemblytest::singleTriangle(V3(-1, -1, 0), V3(1, -1, 0), V3(-1, 1, 0)),
      assemblytest::singleTriangle(V3(-0.3f, -0.3f, 0.0005f), V3(-0.3f, -0.2993f, 0.0005f),
                                   V3(-0.2993f, -0.3f, 0.0005f))};
  Assembly assembly(parts);
  const qzContactDiagram diagram = assembly.diagram(1);
  ASSERT_EQ(diagram.getNoContacts(), 1u);
  const std::vector<V3d>& directions = diagram.getDisassemblyDirections(0);
  EXPECT_TRUE(hasDirection(directions, V3d(0, 0, -1), 0.05));
  EXPECT_FALSE(hasDirection(directions, V3d(0, 0, 1), 0.5));

  // The fixture does what it says: on these meshes (nearly in the cube
  // already) only the tiny triangle's samples find the other side.
  std::vector<qz::qzPointer<qz::qzTriMesh>> meshes;
  std::vector<qz::qzTriMesh*> pointers;
  for (const assemblytest::MeshData& part : parts) {
    meshes.push_back(
        assemblytest::makeMesh(part, {part.positions[0][2] == 0 ? V3(0, 0, 1) : V3(0, 0, -1)}));
    pointers.push_back(meshes.back().get());
  }
  std::vector<qzMeshAndBVH> list;
  qzContactFaces::InitializeBVHList(pointers, list);
  std::vector<qzContactFaces::tContactFacesData> contacts;
  const float tolerance = qzContactFaces::ProcessParts(list, contacts);
  ASSERT_EQ(contacts.size(), 1u);
  qz::qzPointer<qz::qzVertexBuffer> first, second;
  qzContactPoints(list[0], list[1], tolerance)
      .getContactPoints(contacts[0].mFirstFaces, contacts[0].mSecondFaces, first, second);
  EXPECT_EQ(first.get(), nullptr);
  ASSERT_NE(second.get(), nullptr);
}

} // namespace
