#include "DualOctreeTestFields.h"

#include "dualoctree/qzBlockVertexFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace octreetest;

namespace {

/// A cell's n^3 samples of a field, taken as the construction takes them.
struct Grid {
  std::uint32_t n;
  std::vector<float> potentials;
  tBatch gradients;
  tBlockSamples samples;

  Grid(const tField& field, std::uint32_t count, tVector cellMin, tVector cellMax,
       float precision = 1e-4f)
      : n(count), potentials(std::size_t(count) * count * count), gradients(potentials.size()) {
    const float t = 1.0f / float(n - 1);
    for (std::uint32_t i = 0; i < potentials.size(); ++i) {
      const float s[3] = {float(i % n) * t, float((i / n) % n) * t, float(i / (n * n)) * t};
      tVector p, g;
      for (int a = 0; a < 3; ++a) p[a] = (1.0f - s[a]) * cellMin[a] + s[a] * cellMax[a];
      potentials[i] = field.samplePotentialAndGradient(p, g);
      gradients.set(i, g);
    }
    samples.n = n;
    samples.potentials = potentials.data();
    samples.gradients = &gradients;
    samples.cellMin = cellMin;
    samples.cellMax = cellMax;
    samples.precision = precision;
    samples.normalisedTarget = field.getTargetPotentialValue();
  }
};

tBlockRange whole(std::uint32_t n) { return tBlockRange{{0, 0, 0}, {n - 1, n - 1, n - 1}}; }

} // namespace

TEST(BlockVertexFit, NoContributingSampleGivesTheCentre) {
  const LinearField field(tVector(1, 0, 0), 0.0f, true, 0.25f);
  Grid grid(field, 3, tVector(0, 0, 0), tVector(1, 1, 1));
  grid.potentials.assign(grid.potentials.size(), std::numeric_limits<float>::infinity());
  grid.samples.potentials = grid.potentials.data();
  tVector vertex;
  float w = 0;
  EXPECT_EQ(fitBlockVertex<double>(whole(3), grid.samples, vertex, w), 0.0);
  EXPECT_EQ(vertex, tVector(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(w, 0.25f);
  // A face block: the centre of that face.
  EXPECT_EQ(fitBlockVertex<float>(tBlockRange{{2, 0, 0}, {2, 2, 2}}, grid.samples, vertex, w), 0.0);
  EXPECT_EQ(vertex, tVector(1.0f, 0.5f, 0.5f));
}

TEST(BlockVertexFit, LinearFieldMeetsItsPlane) {
  // The plane x + 2y - z = 0.3 crosses the unit cell: every sample carries
  // the same plane, so the fit has no error and lands on the plane at the
  // point nearest the cell centre.
  const tVector normal(1, 2, -1);
  const LinearField field(normal, -0.3f);
  for (std::uint32_t n : {2u, 5u}) {
    Grid grid(field, n, tVector(0, 0, 0), tVector(1, 1, 1));
    for (bool single : {true, false}) {
      tVector vertex;
      float w = 1;
      const double error = single ? fitBlockVertex<float>(whole(n), grid.samples, vertex, w)
                                  : fitBlockVertex<double>(whole(n), grid.samples, vertex, w);
      const tVector centre(0.5f, 0.5f, 0.5f);
      const tVector expected = centre - normal * ((normal.Dot(centre) - 0.3f) / normal.Dot(normal));
      EXPECT_LT(error, 1e-10) << n;
      EXPECT_NEAR(w, 0.0f, 1e-6f);
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(vertex[a], expected[a], 1e-5f) << n << " " << single;
    }
  }
}

TEST(BlockVertexFit, FaceAndEdgeVerticesStayOnTheirBlock) {
  const SphereField field(tVector(0.3f, 0.2f, 0.1f), 0.6f);
  Grid grid(field, 5, tVector(0, 0, 0), tVector(1, 1, 1));
  const struct {
    tBlockRange block;
    int flat[2];
    float at[2];
  } cases[] = {{{{0, 0, 4}, {4, 4, 4}}, {2, -1}, {1.0f, 0}},    // face z = 1
               {{{0, 0, 0}, {0, 4, 4}}, {0, -1}, {0.0f, 0}},    // face x = 0
               {{{0, 0, 0}, {4, 0, 0}}, {1, 2}, {0.0f, 0.0f}},  // x edge at y = z = 0
               {{{4, 0, 4}, {4, 4, 4}}, {0, 2}, {1.0f, 1.0f}}}; // y edge at x = z = 1
  for (const auto& c : cases) {
    tVector vertex;
    float w = 0;
    fitBlockVertex<float>(c.block, grid.samples, vertex, w);
    for (int k = 0; k < 2; ++k)
      if (c.flat[k] >= 0) {
        EXPECT_EQ(vertex[c.flat[k]], c.at[k]);
      }
    for (int a = 0; a < 3; ++a) {
      EXPECT_GE(vertex[a], 0.0f);
      EXPECT_LE(vertex[a], 1.0f);
    }
  }
}

TEST(BlockVertexFit, MinimiserOutsideEndsInsideTheShrunkBox) {
  // Every sample says the surface is the plane x = 3, far right of the box
  // [-0.5, 0.5]^3: x is clamped, fixed and the rest re-solved, ending 1 %
  // inside.
  tQuadric<double> q;
  const double row[4] = {1, 0, 0, -1}, d = 3;
  for (int r = 0; r < 4; ++r) {
    for (int c = r; c < 4; ++c) q.A[4 * r + c] = row[r] * row[c];
    q.b[r] = d * row[r];
  }
  q.c = d * d;
  const qzBBox box = qzBBox::Make(tVector(-0.5f, -0.5f, -0.5f), tVector(0.5f, 0.5f, 0.5f));
  const Wm4::Vector4<double> x = solveBoxedQEF(q, Wm4::Vector4<double>(0, 0, 0, 1),
                                               Wm4::Vector4<double>(0, 0, 0, 0), box, 0.01f);
  EXPECT_NEAR(x[0], 0.495, 1e-6);
  for (int a = 0; a < 3; ++a) EXPECT_LE(std::fabs(x[a]), 0.495 + 1e-6);
  EXPECT_EQ(x[3], 0.0);
}

TEST(BlockVertexFit, SmallEigenvaluesContributeNothing) {
  // The quadric only constrains x (a tiny y term below 0.001 of it): the
  // solution moves along x only.
  tQuadric<float> q;
  q.A[0] = 1.0f;
  q.A[5] = 1e-5f;
  q.b = Wm4::Vector4<float>(0.2f, 0.3f, 0, 0);
  const Wm4::Vector4<float> x =
      solveMaskedQEF(q, Wm4::Vector4<float>(0, 0, 0, 1), Wm4::Vector4<float>(0, 0, 0, 0));
  EXPECT_NEAR(x[0], 0.2f, 1e-6f);
  EXPECT_EQ(x[1], 0.0f);
  EXPECT_EQ(x[2], 0.0f);
  // Null-space removal: a direction along (1, 1, 0) leaves v's part
  // orthogonal to it; two directions spanning x and y leave only z.
  const Wm4::Vector4<float> v(1, 0, 2, 0);
  const Wm4::Vector4<float> one = removeNullSpaceComponents(v, {Wm4::Vector4<float>(1, 1, 0, 0)});
  EXPECT_NEAR(one[0] + one[1], 0.0f, 1e-6f);
  const Wm4::Vector4<float> two = removeNullSpaceComponents(
      v, {Wm4::Vector4<float>(1, 1, 0, 0), Wm4::Vector4<float>(1, -1, 0, 0)});
  EXPECT_NEAR(two[0], 0.0f, 1e-6f);
  EXPECT_NEAR(two[1], 0.0f, 1e-6f);
  EXPECT_EQ(two[2], 2.0f);
}

TEST(BlockVertexFit, MismatchedIsoValueFreesThePotential) {
  // A curved field: no point meets all sample planes at the iso value. With
  // a precision no error reaches, w stays pinned; with precision 0 the
  // second solve frees w and its own error is returned (here larger: the
  // free minimiser, the sphere's centre, lies on the cell's corner and is
  // clamped into the shrunk box).
  const SphereField field(tVector(0, 0, 0), 0.5f, 0.05f);
  Grid pinnedGrid(field, 5, tVector(0, 0, 0), tVector(1, 1, 1), 1e9f);
  tVector pinnedVertex, freedVertex;
  float pinnedW = 0, freedW = 0;
  const double pinned = fitBlockVertex<double>(whole(5), pinnedGrid.samples, pinnedVertex, pinnedW);
  EXPECT_EQ(pinnedW, 0.05f);
  EXPECT_GT(pinned, 1e-4);
  Grid freedGrid(field, 5, tVector(0, 0, 0), tVector(1, 1, 1), 0.0f);
  const double freed = fitBlockVertex<double>(whole(5), freedGrid.samples, freedVertex, freedW);
  EXPECT_NE(freedW, 0.05f);
  EXPECT_NE(freed, pinned);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(freedVertex[a], 0.005f, 1e-6f);
  EXPECT_EQ(freed, blockVertexError<double>(whole(5), freedGrid.samples, freedVertex, freedW));
}
