#include "MeshProcessingTestMeshes.h"
#include "ProgressLog.h"

#include "core/qzRandomDraw.h"

#include <qzMeshLib/qzIsotropicSurfaceSampler.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using meshtest::makeMesh;
using tVector = Wm4::Vector3<float>;
constexpr float kPi = 3.14159265358979f;

qz::qzPointer<qz::qzTriMesh> unitSquare() {
  return makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
}

/// The unit cube centred on the origin, facing out.
qz::qzPointer<qz::qzTriMesh> unitCube() {
  meshtest::tSoup soup = meshtest::cubeSphere(1, false);
  for (tVector& p : soup.positions) p *= 0.5f;
  return makeMesh(soup.positions, soup.triangles);
}

std::vector<tVector> positionsOf(const qz::qzVertexBuffer& buffer) {
  std::vector<tVector> out;
  for (int i = 0; i < buffer.GetVertexQuantity(); ++i) out.push_back(buffer.Position3(i));
  return out;
}

std::vector<tVector> sampled(qzSurfaceSampler& sampler) {
  const std::unique_ptr<qz::qzVertexBuffer> buffer(sampler.sample(meshtest::positionsOnly()));
  return positionsOf(*buffer);
}

std::string digestOf(const std::vector<tVector>& points) {
  std::string out = std::to_string(points.size());
  for (const tVector& p : points)
    for (int a = 0; a < 3; ++a) out += " " + std::to_string(p[a]);
  return out;
}

} // namespace

TEST(SurfaceSampler, DensityFromTheMeshBox) {
  const auto mesh = makeMesh({{0, 0, 0}, {1, 2, 3}, {1, 0, 3}}, {{0, 1, 2}});
  qzIsotropicSurfaceSampler sampler(mesh.get());
  EXPECT_EQ(sampler.getDensity(), 0.0f);
  sampler.setDensityOnMeshExtent(1000.0f);
  EXPECT_FLOAT_EQ(sampler.getDensity(), 1000.0f / 11.0f);
  // Copies keep the density and their own reference on the mesh.
  const int references = mesh->GetReferences();
  {
    qzIsotropicSurfaceSampler copy(sampler);
    EXPECT_FLOAT_EQ(copy.getDensity(), 1000.0f / 11.0f);
    EXPECT_EQ(mesh->GetReferences(), references + 2);
  }
  EXPECT_EQ(mesh->GetReferences(), references);
}

TEST(SurfaceSampler, DensitiesThatSampleNothing) {
  const auto mesh = unitSquare();
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    bool set;
    float density;
  };
  for (const Case& c : {Case{"never set", false, 0.0f}, Case{"zero", true, 0.0f}, Case{"negative", true, -5.0f},
                        Case{"NaN", true, std::nanf("")}, Case{"infinite", true, kInf},
                        Case{"more than 2^32 cells", true, 1e12f}}) {
    qzIsotropicSurfaceSampler sampler(mesh.get());
    if (c.set) sampler.setDensity(c.density);
    EXPECT_TRUE(sampled(sampler).empty()) << c.name;
  }
  // A mesh without triangles, and no mesh at all.
  const auto bare = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
  for (const qz::qzTriMesh* m : {static_cast<const qz::qzTriMesh*>(bare.get()), static_cast<const qz::qzTriMesh*>(nullptr)}) {
    qzIsotropicSurfaceSampler sampler(m);
    sampler.setDensity(100.0f);
    EXPECT_TRUE(sampled(sampler).empty());
  }
}

// On a flat square every grid cell is one group (its two pieces share the
// diagonal); samples keep r from every sample of a face or edge neighbour
// cell.
TEST(SurfaceSampler, SamplesKeepTheirSpacingOnePerCell) {
  const auto mesh = unitSquare();
  qzIsotropicSurfaceSampler sampler(mesh.get());
  meshtest::ProgressLog progress;
  sampler.setProgressNotifier(&progress);
  const float density = 200.0f;
  sampler.setDensity(density);
  const std::vector<tVector> points = sampled(sampler);
  ASSERT_GT(points.size(), 50u);
  EXPECT_EQ(progress.resets, 1);
  ASSERT_FALSE(progress.values.empty());
  EXPECT_FLOAT_EQ(float(progress.values.back()), 1.0f);

  const float r = 1.0f / std::sqrt(kPi * density), h = r / std::sqrt(3.0f);
  const float grown = 0.0001f;
  std::set<std::array<int, 3>> cells;
  std::vector<std::array<int, 3>> cellOf;
  for (const tVector& p : points) {
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_TRUE(p[0] >= 0.0f && p[0] <= 1.0f && p[1] >= 0.0f && p[1] <= 1.0f);
    const std::array<int, 3> cell{int((p[0] + grown) / h), int((p[1] + grown) / h), int((p[2] + grown) / h)};
    cellOf.push_back(cell);
    EXPECT_TRUE(cells.insert(cell).second) << "two samples in one cell";
  }
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      if ((points[i] - points[j]).SquaredLength() >= r * r) continue;
      int largest = 0, zeros = 0;
      for (int a = 0; a < 3; ++a) {
        const int d = std::abs(cellOf[i][std::size_t(a)] - cellOf[j][std::size_t(a)]);
        largest = std::max(largest, d);
        zeros += d == 0;
      }
      EXPECT_TRUE(largest >= 2 || zeros == 0) << "samples " << i << " and " << j << " too close";
    }
}

TEST(SurfaceSampler, NormalsAreTheTrianglesNormals) {
  const auto mesh = unitCube();
  qzIsotropicSurfaceSampler sampler(mesh.get());
  sampler.setDensity(50.0f);
  qz::qzAttributes layout = meshtest::positionsOnly();
  layout.SetNormalChannels(3);
  const std::unique_ptr<qz::qzVertexBuffer> buffer(sampler.sample(layout));
  ASSERT_GT(buffer->GetVertexQuantity(), 20);
  for (int i = 0; i < buffer->GetVertexQuantity(); ++i) {
    const tVector p = buffer->Position3(i), n = buffer->Normal3(i);
    // The face a sample lies on is the axis where it sits at +-0.5.
    int on = -1;
    for (int a = 0; a < 3; ++a)
      if (std::fabs(std::fabs(p[a]) - 0.5f) < 1e-5f) on = a;
    ASSERT_GE(on, 0) << "sample off the cube";
    tVector expected(0, 0, 0);
    expected[on] = p[on] > 0 ? 1.0f : -1.0f;
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(n[a], expected[a], 1e-6f) << "sample " << i;
  }
}

// Meshes from files: 16-bit indices are read as such, a triangle naming no
// vertex and one with a NaN corner give no sample.
TEST(SurfaceSampler, BadTrianglesAreSkipped) {
  const float nan = std::nanf("");
  auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 5}}, {});
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(9, qz::qzIndexBuffer::IBT_16);
  const std::uint16_t corners[9] = {0, 1, 2, 0, 1, 99, 0, 3, 2};
  for (int i = 0; i < 9; ++i) indices->GetShortData()[i] = corners[i];
  mesh = new qz::qzTriMesh(mesh->getVertexBuffer().get(), indices.get());
  qzIsotropicSurfaceSampler sampler(mesh.get());
  sampler.setDensity(100.0f);
  const std::vector<tVector> points = sampled(sampler);
  ASSERT_GT(points.size(), 5u);
  for (const tVector& p : points) {
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_TRUE(p[0] >= 0.0f && p[1] >= 0.0f && p[0] + p[1] <= 1.0001f);
  }
}

namespace {

// Runs in a fresh copy of the test program (death-test style "threadsafe"),
// where nothing has drawn yet. A triangle of no area draws two numbers for
// each of its max(floor(L sqrt(lambda)), 1) points and keeps none.
void drawsOfAZeroAreaTriangle() {
  const auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}}, {{0, 1, 2}});
  qzIsotropicSurfaceSampler sampler(mesh.get());
  const double density = 1.0;
  sampler.setDensity(float(density));
  if (!sampled(sampler).empty()) std::exit(2);
  const int points = int(std::floor(std::sqrt(1500.0 * 3.14159265358979 * density)));
  std::uint32_t state = 14973945u;
  for (int i = 0; i < 2 * points + 1; ++i) state = state * 214013u + 2531011u;
  std::exit(qz::impl::randomDraw() == int((state >> 16) & 0x7FFFu) ? 0 : 1);
}

// The file both runs share: named by the parent process, which hands it to
// its children through the environment (a child re-runs the test body up to
// its own statement, so it must not start the file afresh).
constexpr const char* kDigestVariable = "QZ_SAMPLER_TEST_DIGEST";

std::string digestFile() {
  const char* named = std::getenv(kDigestVariable);
  return named ? named : "";
}

// The first sample of a fresh process, written by the first run and
// compared by the second; a second call continues the sequence.
void firstSamplesOfAProcess() {
  const auto mesh = unitCube();
  qzIsotropicSurfaceSampler sampler(mesh.get());
  sampler.setDensity(30.0f);
  const std::string first = digestOf(sampled(sampler));
  const std::string second = digestOf(sampled(sampler));
  if (first == second) std::exit(3);
  if (!std::filesystem::exists(digestFile())) {
    std::ofstream(digestFile()) << first;
    std::exit(0);
  }
  std::ifstream in(digestFile());
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::exit(stored == first ? 0 : 1);
}

} // namespace

TEST(SurfaceSamplerRandom, ZeroAreaTriangleDrawsAlongItsLength) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(drawsOfAZeroAreaTriangle(), testing::ExitedWithCode(0), "");
}

TEST(SurfaceSamplerRandom, FirstCallsOfTwoProcessesAgree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (digestFile().empty()) {
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("qz_sampler_digest_" + std::to_string(::getpid()) + ".txt")).string();
    std::filesystem::remove(name);
    ::setenv(kDigestVariable, name.c_str(), 1);
  }
  EXPECT_EXIT(firstSamplesOfAProcess(), testing::ExitedWithCode(0), "");
  ASSERT_TRUE(std::filesystem::exists(digestFile()));
  EXPECT_EXIT(firstSamplesOfAProcess(), testing::ExitedWithCode(0), "");
  std::filesystem::remove(digestFile());
  ::unsetenv(kDigestVariable);
}

// Corners 10^19 apart: the squared area overflows a float, which made the
// point count the largest 32-bit number.
TEST(SurfaceSampler, FarApartCornersDrawAFewPoints) {
  const auto mesh = makeMesh({{0, 0, 0}, {1e19f, 0, 0}, {0, 1e19f, 0}}, {{0, 1, 2}});
  qzIsotropicSurfaceSampler sampler(mesh.get());
  sampler.setDensity(6.8e-38f);
  const std::vector<tVector> points = sampled(sampler);
  ASSERT_FALSE(points.empty());
  EXPECT_LT(points.size(), 64u);
  for (const tVector& p : points) EXPECT_TRUE(p[0] >= 0.0f && p[1] >= 0.0f && p[2] == 0.0f);
}

// 16-bit indices join the pieces across the square's diagonal as 32-bit
// ones do: one sample per cell at most, and nothing said about the indices.
TEST(SurfaceSampler, SixteenBitIndicesJoinPiecesAcrossEdges) {
  const auto square = unitSquare();
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(6, qz::qzIndexBuffer::IBT_16);
  const std::uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) indices->GetShortData()[i] = corners[i];
  const qz::qzPointer<qz::qzTriMesh> mesh = new qz::qzTriMesh(square->getVertexBuffer().get(), indices.get());
  testing::internal::CaptureStdout();
  qzIsotropicSurfaceSampler sampler(mesh.get());
  const float density = 400.0f;
  sampler.setDensity(density);
  const std::vector<tVector> points = sampled(sampler);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_GT(points.size(), 100u);
  const float h = 1.0f / std::sqrt(kPi * density) / std::sqrt(3.0f), grown = 0.0001f;
  std::set<std::array<int, 2>> cells;
  for (const tVector& p : points)
    EXPECT_TRUE(cells.insert({int((p[0] + grown) / h), int((p[1] + grown) / h)}).second) << "two samples in one cell";
}
