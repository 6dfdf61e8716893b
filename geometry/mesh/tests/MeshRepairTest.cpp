/*
 * Runs the mesh repair and component operations of qzMeshProcessing, and the radix sorts and the
 * hash, on small inputs with known results. Most tests build a mesh from positions and triangles,
 * let the operation change it in place, then read both lists back and compare them in order. The
 * numbering of vertices, the order of triangles and the corner a triangle starts with are
 * therefore part of what is checked. The sorts are compared with the standard library's on a
 * million values from a fixed seed.
 */
#include "MeshProcessingTestMeshes.h"

#include <qzMeshLib/qzDefaultHash.h>
#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzRadixSort.h>

#include <qzSceneGraph/qzGeometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace meshtest;

namespace {

std::vector<tVector3f> positionsOf(const qz::qzTriMesh& mesh) {
  std::vector<tVector3f> positions;
  for (int v = 0; v < mesh.getVertexBuffer()->GetVertexQuantity(); ++v)
    positions.push_back(mesh.getVertexBuffer()->Position3(v));
  return positions;
}

// One weld: the mesh going in, the two arguments passed to WeldSimilarVertices, and the exact
// positions and triangles expected back.
struct WeldCase {
  const char* name;
  std::vector<tVector3f> positions;
  tTriangles triangles;
  float tolerance;
  bool relative;
  std::vector<tVector3f> weldedPositions;
  tTriangles welded;
};

// A fan of 20 triangles around vertex 0 on a circle, then rotated repeats
// of every second one and reversed twins of every third: more triangles
// share their smallest corner than a pairwise comparison handles.
WeldCase fanWithRepeats() {
  // Point i of the circle is vertex i + 1. The mesh has 20 triangles, 10 repeats and 6 twins, all
  // with 0 as smallest corner; 26 stay. {3, 0, 2} is {0, 2, 3} started elsewhere and goes, while
  // {3, 0, 4} turns into {0, 4, 3}, the reverse of {0, 3, 4}, and stays.
  WeldCase c{"fan with repeats and twins", {tVector3f(0, 0, 0)}, {}, 0.0f, true, {}, {}};
  for (int i = 0; i <= 20; ++i) c.positions.emplace_back(std::cos(0.1f * float(i)), std::sin(0.1f * float(i)), 0.0f);
  c.weldedPositions = c.positions;
  for (std::uint32_t i = 1; i <= 20; ++i) c.triangles.push_back({0, i, i + 1});
  // Taken before the repeats are added, so they are not expected back.
  c.welded = c.triangles;
  for (std::uint32_t i = 2; i <= 20; i += 2) c.triangles.push_back({i + 1, 0, i});
  for (std::uint32_t i = 3; i <= 20; i += 3) {
    c.triangles.push_back({i, 0, i + 1});
    c.welded.push_back({0, i + 1, i});
  }
  return c;
}

TEST(MeshRepair, WeldsByGridCell) {
  const tVector3f o(0, 0, 0), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  // Vertices merge when they share a grid cell, not by distance: in the second case the pair is
  // only 3e-8 apart with a tolerance of 1e-6, yet the boundary keeps it apart. A merged vertex
  // gets the mean position, as 0 and 1e-7 give 0.5e-7. Triangles come back with their smallest
  // corner first and in input order, and later repeats are dropped. A triangle whose corners all
  // merge is kept as {0, 0, 0}.
  const WeldCase cases[] = {
      // 1e-7 of the extent lies inside the smallest cell (2^-21).
      {"tolerance 0 merges one cell", {o, x, tVector3f(1e-7f, 0, 0), y}, {{0, 1, 3}, {2, 1, 3}}, 0.0f, true,
       {tVector3f(0.5e-7f, 0, 0), x, y}, {{0, 1, 2}}},
      // Cells of 2^13 grid units: 3.80e-6 and 3.83e-6 sit on both sides of
      // the boundary at 16384 / (2^32 - 1).
      {"close pair across a boundary stays", {o, x, tVector3f(3.80e-6f, 0, 0), tVector3f(3.83e-6f, 0, 0)},
       {{0, 2, 3}}, 1e-6f, false, {o, x, tVector3f(3.80e-6f, 0, 0), tVector3f(3.83e-6f, 0, 0)}, {{0, 2, 3}}},
      {"rotated repeats keep the first, reverse stays", {o, x, y, z},
       {{3, 1, 2}, {2, 3, 1}, {1, 3, 2}, {1, 2, 3}}, 0.0f, true, {o, x, y, z}, {{1, 2, 3}, {1, 3, 2}}},
      {"all positions equal give one vertex", {x, x, x}, {{2, 0, 1}, {1, 2, 0}}, 0.0f, true, {x}, {{0, 0, 0}}},
      // (0, 2, 5) and (0, 3, 5) share a key: each repeat still goes.
      {"repeats of two triangles sharing a key", {o, x, y, z, x + y, y + z},
       {{0, 2, 5}, {0, 3, 5}, {0, 2, 5}, {0, 3, 5}}, 0.0f, true, {o, x, y, z, x + y, y + z},
       {{0, 2, 5}, {0, 3, 5}}},
      fanWithRepeats(),
  };
  for (const WeldCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = makeMesh(c.positions, c.triangles);
    qzMeshProcessing::WeldSimilarVertices(*mesh, c.tolerance, c.relative);
    EXPECT_EQ(positionsOf(*mesh), c.weldedPositions);
    EXPECT_EQ(trianglesOf(*mesh), c.welded);
  }
}

TEST(MeshRepair, WeldsASoupBackIntoItsMesh) {
  // 16,200 vertices in 2,402 cells: enough to outgrow the first cell
  // table.
  const tSoup sphere = cubeSphere(20);
  // Each of the 4,800 triangles gets three vertices of its own, so welding has to find every
  // shared corner again by position.
  tSoup soup;
  for (const auto& t : sphere.triangles) {
    const auto first = std::uint32_t(soup.positions.size());
    for (const std::uint32_t v : t) soup.positions.push_back(sphere.positions[v]);
    soup.triangles.push_back({first, first + 1, first + 2});
  }
  // The sphere's vertices numbered as the soup first meets them.
  std::vector<std::uint32_t> number(sphere.positions.size(), ~0u);
  std::vector<tVector3f> expectedPositions;
  tTriangles expected;
  // Taken by value, since the corners are renumbered and rotated here while the sphere must stay
  // as it is.
  for (auto t : sphere.triangles) {
    for (std::uint32_t& v : t) {
      if (number[v] == ~0u) {
        number[v] = std::uint32_t(expectedPositions.size());
        expectedPositions.push_back(sphere.positions[v]);
      }
      v = number[v];
    }
    // Rotating puts the smallest number first, as the weld does, without changing the facing: {7,
    // 2, 5} becomes {2, 5, 7}.
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    expected.push_back(t);
  }
  const auto mesh = makeMesh(soup.positions, soup.triangles);
  qzMeshProcessing::WeldSimilarVertices(*mesh, 0.0f, true);
  EXPECT_EQ(trianglesOf(*mesh), expected);
  const std::vector<tVector3f> welded = positionsOf(*mesh);
  ASSERT_EQ(welded.size(), expectedPositions.size());
  for (std::size_t v = 0; v < welded.size(); ++v)
    ASSERT_LT((welded[v] - expectedPositions[v]).Length(), 1e-6f) << "vertex " << v;
}

TEST(MeshRepair, WeldBoxLeavesOutNonFiniteCoordinates) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The bad vertex sits in a far cell of its own; the others stay apart.
  for (const float bad : {nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    // If the bad coordinate counted towards the extent, the grid would have no finite scale to
    // tell 0 from 1, and the three good vertices could not be kept apart. The triangle using the
    // bad vertex stays as well.
    const auto mesh = makeMesh({tVector3f(bad, 5, 5), tVector3f(0, 0, 0), tVector3f(1, 0, 0), tVector3f(0, 1, 0)},
                               {{1, 2, 3}, {0, 1, 2}});
    qzMeshProcessing::WeldSimilarVertices(*mesh, 0.0f, true);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 4);
    EXPECT_EQ(trianglesOf(*mesh), (tTriangles{{1, 2, 3}, {0, 1, 2}}));
    // Only a good vertex is compared, because NaN is not equal even to itself.
    EXPECT_EQ(mesh->getVertexBuffer()->Position3(2), tVector3f(1, 0, 0));
  }
}

TEST(MeshRepair, WeldKeepsTheRepresentativesOtherChannels) {
  qz::qzAttributes layout = positionsOnly();
  layout.SetColorChannels(0, 3);
  // Vertices 0 and 2 coincide, and vertex 0 has the zero colour makeMesh leaves. The merged vertex
  // keeps that colour, not the mean of 0.125 that averaging would give.
  const auto mesh = makeMesh({tVector3f(0, 0, 0), tVector3f(1, 1, 1), tVector3f(0, 0, 0)}, {{0, 1, 2}}, layout);
  mesh->getVertexBuffer()->Color3(0, 1) = Wm4::ColorRGB(0.5f, 0.5f, 0.5f);
  mesh->getVertexBuffer()->Color3(0, 2) = Wm4::ColorRGB(0.25f, 0.25f, 0.25f);
  qzMeshProcessing::WeldSimilarVertices(*mesh, 0.0f, true);
  ASSERT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 2);
  EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, 0), Wm4::ColorRGB(0, 0, 0));
  EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, 1), Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(trianglesOf(*mesh), (tTriangles{{0, 1, 0}}));
}

TEST(MeshRepair, RemovesDuplicateTriangles) {
  // All positions are equal because only the indices decide here. Each triangle starts at its
  // smallest corner, so {5, 2, 9} equals {2, 9, 5}. Unlike the weld, the result is sorted: {0, 8,
  // 3} comes before {1, 4, 7} although it was given second. Without keepTwins a reversed triangle
  // counts as a repeat too.
  const std::vector<tVector3f> positions(10, tVector3f(0, 0, 0));
  const struct {
    tTriangles input;
    bool keepTwins;
    tTriangles expected;
  } cases[] = {
      {{{5, 2, 9}, {2, 9, 5}}, true, {{2, 9, 5}}},
      {{{2, 9, 5}, {2, 5, 9}}, false, {{2, 9, 5}}},
      {{{2, 9, 5}, {2, 5, 9}}, true, {{2, 5, 9}, {2, 9, 5}}},
      {{{7, 1, 4}, {3, 0, 8}}, false, {{0, 8, 3}, {1, 4, 7}}},
  };
  for (const auto& c : cases) {
    const auto mesh = makeMesh(positions, c.input);
    qzMeshProcessing::RemoveDuplicateTriangles(*mesh, c.keepTwins);
    EXPECT_EQ(trianglesOf(*mesh), c.expected);
  }
}

TEST(MeshRepair, RadixSortsAreStable) {
  std::mt19937_64 random(7);
  const std::size_t n = 1000000;
  std::vector<std::uint64_t> keys(n);
  // Few distinct values in the low bytes, so equal keys are common.
  for (auto& k : keys) k = random() & 0xFF00FF000000F0FFull;
  std::vector<std::uint32_t> order(n), scratch(n), expected(n);
  RadixSortIndicesByKey64(keys.data(), n, order.data(), scratch.data());
  for (std::uint32_t i = 0; i < n; ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  EXPECT_EQ(order, expected);

  // The low 32 bits are the key and the high ones a payload. The mask leaves 20 random key bits,
  // about as many values as records, so ties are frequent and the payload shows whether they kept
  // their order.
  std::vector<std::uint64_t> records(n), other(n);
  for (auto& r : records) r = random() & 0xFFFFFFFF00FFF0FFull;
  std::vector<std::uint64_t> sorted = records;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](std::uint64_t a, std::uint64_t b) { return std::uint32_t(a) < std::uint32_t(b); });
  // The call returns the buffer that holds the result; it must be records itself, which the next
  // line compares.
  EXPECT_EQ(RadixSortByKey32(records.data(), n, other.data()), records.data());
  EXPECT_EQ(records, sorted);

  // Whole values, with bytes every value shares (their passes left out).
  for (auto& k : keys) k = random() & 0x00FFF0FF0000FFFFull;
  std::vector<std::uint64_t> ascending = keys;
  // Equal whole values cannot be told apart, so a sort that is not stable will do as reference.
  std::sort(ascending.begin(), ascending.end());
  RadixSortKeys64(keys.data(), n, other.data());
  EXPECT_EQ(keys, ascending);
}

TEST(MeshRepair, DefaultHashMatchesIndependentValues) {
  // Values from a separate script of the byte mixing.
  const std::pair<unsigned int, unsigned int> cases[] = {
      {0u, 0x17e19u}, {1u, 0x2352a18bu}, {0x12345678u, 0x71e29e3u}, {0xFFFFFFFFu, 0x11b76u}};
  for (const auto& [key, hash] : cases) EXPECT_EQ(tDefaultHash<unsigned int>::hash(key), hash) << key;
}

TEST(MeshComponents, ChecksSanity) {
  const std::vector<tVector3f> three(3, tVector3f(0, 0, 0));
  EXPECT_TRUE(qzMeshProcessing::CheckMeshSanity(*makeMesh(three, {{0, 1, 2}})));
  EXPECT_FALSE(qzMeshProcessing::CheckMeshSanity(*makeMesh(three, {{0, 1, 3}})));
  const auto two = makeMesh(three, {{0, 1, 2}});
  // Two indices make no whole triangle, even though both name existing vertices.
  two->getIndexBuffer()->SetIndexQuantity(2);
  EXPECT_FALSE(qzMeshProcessing::CheckMeshSanity(*two));
  // 16-bit indices are read as such, not two to a 32-bit value.
  const auto narrow = makeMesh(three, {{0, 1, 2}, {2, 1, 0}});
  // Read as 32-bit values, the shorts 0 and 1 would become 65536 on a little-endian machine and a
  // good mesh would be refused.
  ASSERT_TRUE(narrow->getIndexBuffer()->ConvertToShort());
  EXPECT_TRUE(qzMeshProcessing::CheckMeshSanity(*narrow));
  // The last of the six indices, so the check has to read all of them to find it.
  narrow->getIndexBuffer()->GetShortData()[5] = 3;
  EXPECT_FALSE(qzMeshProcessing::CheckMeshSanity(*narrow));
}

TEST(MeshComponents, LabelsEdgeConnectedComponents) {
  // Triangles are joined by a shared edge, and labels follow the order in which components first
  // appear. In the last case {0, 1, 2} and {1, 0, 3} share edge 0-1 and both get label 1.
  const std::vector<tVector3f> positions(6, tVector3f(0, 0, 0));
  const struct {
    tTriangles triangles;
    unsigned int count;
    std::vector<unsigned int> labels;
  } cases[] = {
      {{}, 0, {}},
      {{{0, 1, 2}, {2, 3, 4}}, 2, {0, 1}},                 // one shared vertex only
      {{{0, 1, 2}, {3, 4, 5}, {2, 1, 3}, {3, 2, 4}}, 1, {0, 0, 0, 0}}, // joined by the last one
      {{{3, 4, 5}, {0, 1, 2}, {1, 0, 3}}, 2, {0, 1, 1}},
  };
  for (const auto& c : cases) {
    // Starts with the wrong size and contents: the call must replace both, down to an empty list
    // for no triangles.
    std::vector<unsigned int> labels(3, 99);
    EXPECT_EQ(qzMeshProcessing::ClusterizeConnectedComponents(*makeMesh(positions, c.triangles), labels), c.count);
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(MeshComponents, KeepsTheLargestComponentEarliestOnTies) {
  qz::qzAttributes layout = positionsOnly();
  layout.SetColorChannels(0, 3);
  layout.SetTCoordChannels(0, 2);
  const std::vector<tVector3f> positions{tVector3f(9, 0, 0), tVector3f(1, 0, 0), tVector3f(2, 0, 0),
                                         tVector3f(3, 0, 0), tVector3f(4, 0, 0), tVector3f(5, 0, 0),
                                         tVector3f(6, 0, 0)};
  // The first case is a tie, so the component of the first triangle stays and its vertices 4, 5, 6
  // become 0, 1, 2. In the second the kept vertices follow their old numbers, not the order of
  // first use, which would put vertex 1 before vertex 0.
  const struct {
    tTriangles triangles;
    std::vector<tVector3f> positions;
    tTriangles kept;
  } cases[] = {
      {{{4, 5, 6}, {1, 2, 3}}, {positions[4], positions[5], positions[6]}, {{0, 1, 2}}},
      {{{4, 5, 6}, {1, 2, 3}, {3, 2, 0}}, {positions[0], positions[1], positions[2], positions[3]},
       {{1, 2, 3}, {3, 2, 0}}},
  };
  for (const auto& c : cases) {
    const auto mesh = geometryOf(positions, c.triangles, layout);
    // Values that differ from the ones expected below, so that a channel carried over would show:
    // only positions survive, and the rest is set to zero coordinates and white.
    for (int v = 0; v < 7; ++v) {
      mesh->getVertexBuffer()->TCoordTuple(0, v)[0] = 0.5f;
      mesh->getVertexBuffer()->Color3(0, v) = Wm4::ColorRGB(0.1f, 0.2f, 0.3f);
    }
    qzMeshProcessing::KeepSingleConnectedComponent(*mesh);
    EXPECT_EQ(positionsOf(*mesh), c.positions);
    EXPECT_EQ(trianglesOf(*mesh), c.kept);
    for (int v = 0; v < mesh->getVertexBuffer()->GetVertexQuantity(); ++v) {
      EXPECT_EQ(mesh->getVertexBuffer()->TCoordTuple(0, v)[0], 0.0f);
      EXPECT_EQ(mesh->getVertexBuffer()->Color3(0, v), Wm4::ColorRGB(1, 1, 1));
    }
  }
}

TEST(MeshComponents, ErasesComponentsFacingInwards) {
  const tVector3f o(0, 0, 0), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  // A component is judged at its leftmost vertex, where the normal of a surface facing out cannot
  // point to +x. It goes only if the x sum of the normals there is above 0. Each component has its
  // own leftmost vertex: in the last case the second one, at x = 5, faces -x and stays, its
  // vertices 3, 5, 4 renumbered to 0, 2, 1.
  const struct {
    const char* name;
    std::vector<tVector3f> positions;
    tTriangles triangles;
    tTriangles kept;
  } cases[] = {
      {"normal +x is erased", {o, y, z}, {{0, 1, 2}}, {}},
      {"normal -x stays", {o, y, z}, {{0, 2, 1}}, {{0, 2, 1}}},
      {"normal +z stays", {o, x, y}, {{0, 1, 2}}, {{0, 1, 2}}},
      // Normals (1, 0, -1) and (-1, 0, -1), normalised, at the leftmost
      // vertex: an x sum of exactly 0.
      {"x sum 0 stays", {o, y, tVector3f(1, 0, 1), tVector3f(1, 0, -1)}, {{0, 1, 2}, {1, 3, 0}},
       {{0, 1, 2}, {1, 3, 0}}},
      {"only the inward one goes", {o, y, z, tVector3f(5, 0, 0), tVector3f(5, 1, 0), tVector3f(5, 0, 1)},
       {{0, 1, 2}, {3, 5, 4}}, {{0, 2, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = makeMesh(c.positions, c.triangles);
    qzMeshProcessing::EraseComponentsWithInvertedNormals(*mesh);
    EXPECT_EQ(trianglesOf(*mesh), c.kept);
  }
}

} // namespace
