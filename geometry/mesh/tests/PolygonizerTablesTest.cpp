/*
 * Checks the case tables that qzSurfacePolygonizer hands out for cubes, squares and tetrahedra,
 * without building a surface. A row is picked by a pattern with one bit per corner or side, and
 * names its triangles as slots in threes. The cube tests take the corner pairs of the edges from
 * the lookup itself, while the square and tetrahedron tests bring their own geometry. Literal rows
 * and counts are compared first; the turn of the triangles is then worked out from positions, so a
 * triangle listed in reverse fails even if it names the right edges.
 */
#include <qzMeshLib/qzSurfacePolygonizer.h>

#include <gtest/gtest.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

using tVector = Wm4::Vector3<float>;
using tTriangles = std::vector<std::vector<std::uint32_t>>;

// Reads one cube row as a list of triangles. The count starts at 99, so a lookup that leaves it
// unset cannot pass for an empty row.
tTriangles cubeRow(std::uint32_t configuration) {
  std::uint32_t count = 99;
  const std::uint32_t* edges = nullptr;
  const std::uint32_t* row = qzSurfacePolygonizer::GetCubePolygonConfiguration(configuration, count, edges);
  EXPECT_NE(edges, nullptr);
  tTriangles triangles;
  for (std::uint32_t t = 0; t < count; ++t) triangles.push_back({row[3 * t], row[3 * t + 1], row[3 * t + 2]});
  // A row with fewer than five triangles must hold 0xFFFFFFFF right after its last one: for 0x01,
  // with one triangle, that is slot 3. Five triangles take slots 0 to 14, and nothing is read
  // after them.
  if (count < 5) EXPECT_EQ(row[3 * count], 0xFFFFFFFFu);
  return triangles;
}

TEST(PolygonizerTablesTest, CubeTellingRows) {
  // 0x01 and 0xFE are complements: they cut the same three edges with inside and outside swapped,
  // so {0, 3, 8} becomes {0, 8, 3}. 0x1FF lies beyond the 256 patterns and is expected to give no
  // triangles.
  const std::pair<std::uint32_t, tTriangles> cases[] = {
      {0xFF, {}},
      {0x00, {}},
      {0x1FF, {}},
      {0x01, {{0, 3, 8}}},
      {0xFE, {{0, 8, 3}}},
      {0x04, {{3, 2, 11}}},
      {0x08, {{1, 10, 2}}},
      {0x0F, {{9, 10, 8}, {10, 11, 8}}},
  };
  for (const auto& [configuration, triangles] : cases) EXPECT_EQ(cubeRow(configuration), triangles) << configuration;
}

// Every row names exactly the edges whose corners differ, and the rows
// hold 820 triangles in the classic distribution.
TEST(PolygonizerTablesTest, CubeRowsCrossTheirSignChanges) {
  std::map<std::size_t, int> rowsByCount;
  std::size_t total = 0;
  for (std::uint32_t configuration = 0; configuration < 256; ++configuration) {
    const tTriangles triangles = cubeRow(configuration);
    std::uint32_t count = 0;
    const std::uint32_t* edges = nullptr;
    qzSurfacePolygonizer::GetCubePolygonConfiguration(configuration, count, edges);
    std::vector<bool> used(12, false);
    for (const auto& triangle : triangles)
      for (std::uint32_t e : triangle) used[e] = true;
    for (std::uint32_t e = 0; e < 12; ++e) {
      // Edge e has its corner numbers at 2e and 2e + 1, and a corner's number is also its bit in
      // the configuration. The comparison below works both ways: an edge with equal ends must not
      // be used, one with differing ends must be.
      const bool crossed = ((configuration >> edges[2 * e]) & 1u) != ((configuration >> edges[2 * e + 1]) & 1u);
      EXPECT_EQ(used[e], crossed) << configuration << " edge " << e;
    }
    ++rowsByCount[triangles.size()];
    total += triangles.size();
  }
  // 2 + 16 + 50 + 80 + 76 + 32 makes the 256 rows; 16 + 100 + 240 + 304 + 160 makes the 820
  // triangles.
  EXPECT_EQ(rowsByCount, (std::map<std::size_t, int>{{0, 2}, {1, 16}, {2, 50}, {3, 80}, {4, 76}, {5, 32}}));
  EXPECT_EQ(total, 820u);
}

// Every triangle faces from the set corners (inside) to the clear ones:
// its right-hand normal, with vertices at the edge midpoints, has a positive
// dot product with the sum of its edges' set-to-clear directions, and within
// a row no edge is walked twice the same way (neighbours turn alike).
TEST(PolygonizerTablesTest, CubeRowsTurnOutwards) {
  // The bits of a corner's number are its coordinates, x lowest: corner 5 is (1, 0, 1).
  const auto corner = [](std::uint32_t c) { return tVector(float(c & 1u), float((c >> 1) & 1u), float((c >> 2) & 1u)); };
  for (std::uint32_t configuration = 0; configuration < 256; ++configuration) {
    std::uint32_t count = 0;
    const std::uint32_t* edges = nullptr;
    const std::uint32_t* row = qzSurfacePolygonizer::GetCubePolygonConfiguration(configuration, count, edges);
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> walked;
    for (std::uint32_t t = 0; t < count; ++t) {
      const std::uint32_t* triangle = row + 3 * t;
      tVector m[3], outwards(0, 0, 0);
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t a = edges[2 * triangle[k]], b = edges[2 * triangle[k] + 1];
        m[k] = (corner(a) + corner(b)) * 0.5f;
        outwards += ((configuration >> a) & 1u) ? corner(b) - corner(a) : corner(a) - corner(b);
        const std::pair<std::uint32_t, std::uint32_t> side(triangle[k], triangle[(k + 1) % 3]);
        // Neighbours that turn alike walk their shared side in opposite directions. In row 0x0F
        // the first triangle goes 10 to 8 and the second 8 to 10, so both counts stay at 1.
        EXPECT_EQ(++walked[side], 1) << configuration << " triangle " << t;
      }
      // For 0x01 the midpoints are (0.5, 0, 0), (0, 0.5, 0) and (0, 0, 0.5); the normal (0.25,
      // 0.25, 0.25) and the direction sum (1, 1, 1) give 0.75.
      EXPECT_GT((m[1] - m[0]).Cross(m[2] - m[0]).Dot(outwards), 0.0f) << configuration << " triangle " << t;
    }
  }
}

// Rows 0 to 15 have one bit per side midpoint and 2 triangles plus one per set bit; row 16 is the
// extra one that uses the centre. Slots 0 to 7 run round the ring, corners even and midpoints odd.
TEST(PolygonizerTablesTest, SquareRows) {
  std::uint32_t count = 0;
  const std::uint32_t* base = qzSurfacePolygonizer::GetSquarePolygonConfiguration(0, count);
  const std::uint32_t starts[17] = {0, 6, 15, 24, 36, 45, 57, 69, 84, 93, 105, 117, 132, 144, 159, 174, 192};
  std::uint32_t slots = 0;
  for (std::uint32_t configuration = 0; configuration <= 16; ++configuration) {
    const std::uint32_t* row = qzSurfacePolygonizer::GetSquarePolygonConfiguration(configuration, count);
    // The rows must lie in one array for this subtraction to mean anything. Row 3 starts at 24 and
    // has 4 triangles, so row 4 starts at 36.
    EXPECT_EQ(std::uint32_t(row - base), starts[configuration]);
    slots += 3 * count;
    // With absent midpoints filled by the following corner the triangles
    // turn like the ring and tile the unit square exactly.
    const float at[9][2] = {{0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}, {0.5f, 0.5f}};
    const auto filled = [&](std::uint32_t s) {
      if (s == 8) EXPECT_EQ(configuration, 16u);
      // Midpoint s belongs to bit s / 2, so a clear bit 1 moves slot 3 to corner 4, and slot 7
      // wraps round to corner 0. Row 16 is exempt because its low four bits are clear although its
      // midpoints are present.
      const bool absent = s % 2 == 1 && configuration != 16 && ((configuration >> (s / 2)) & 1u) == 0;
      return absent ? (s + 1) % 8 : s;
    };
    float area = 0.0f;
    for (std::uint32_t t = 0; t < count; ++t) {
      const float* a = at[filled(row[3 * t])];
      const float* b = at[filled(row[3 * t + 1])];
      const float* c = at[filled(row[3 * t + 2])];
      const float doubled = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
      EXPECT_GT(doubled, 0.0f) << configuration << " triangle " << t;
      area += doubled / 2.0f;
    }
    // Positive areas alone would allow gaps or overlaps; the sum of 1 is the second half of the
    // tiling check.
    EXPECT_FLOAT_EQ(area, 1.0f) << configuration;
    if (configuration == 0) EXPECT_EQ(count, 2u);
    if (configuration == 15) EXPECT_EQ(count, 6u);
    if (configuration == 16) EXPECT_EQ(count, 8u);
  }
  EXPECT_EQ(slots, 216u);
}

// On a tetrahedron with det(p1 - p0, p2 - p0, p3 - p0) > 0 every triangle's
// right-hand normal points from the clear corner to the set corner of each
// of its edges.
TEST(PolygonizerTablesTest, TetrahedronRowsFaceTheSetCorners) {
  const tVector p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::uint32_t ends[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};
  for (std::uint32_t configuration = 0; configuration < 16; ++configuration) {
    std::uint32_t count = 99;
    const std::uint32_t* row = qzSurfacePolygonizer::GetTetrahedronPolygonConfiguration(configuration, count);
    const int setCorners = __builtin_popcount(configuration);
    // One corner cut off from the other three needs one triangle; two against two leave a
    // four-sided section, hence two.
    EXPECT_EQ(count, setCorners == 0 || setCorners == 4 ? 0u : (setCorners == 2 ? 2u : 1u)) << configuration;
    for (std::uint32_t t = 0; t < count; ++t) {
      tVector m[3];
      for (int k = 0; k < 3; ++k) m[k] = (p[ends[row[3 * t + k]][0]] + p[ends[row[3 * t + k]][1]]) * 0.5f;
      const tVector normal = (m[1] - m[0]).Cross(m[2] - m[0]);
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t i = ends[row[3 * t + k]][0], j = ends[row[3 * t + k]][1];
        // Stops the test on an uncrossed edge, since the direction below has no meaning when both
        // ends are equal.
        ASSERT_NE((configuration >> i) & 1u, (configuration >> j) & 1u) << configuration;
        const tVector towardsSet = ((configuration >> i) & 1u) ? p[i] - p[j] : p[j] - p[i];
        // Unlike the cube test, which uses the sum of the directions, this holds for each edge
        // separately.
        EXPECT_GT(normal.Dot(towardsSet), 0.0f) << configuration << " triangle " << t;
      }
    }
  }
}

} // namespace
