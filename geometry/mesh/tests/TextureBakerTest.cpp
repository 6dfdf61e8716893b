#include "BakerTestMeshes.h"

#include <qzMeshLib/qzTextureBaker.h>

#include <qzSceneGraph/qzImage.h>
#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bakertest;
using meshtest::tVector3f;

// A shader that records every call and answers the low texture point of the
// sample and 0.25; the low meshes here map triangle k's vertices to the
// texture points in gLowUV.
struct tCall {
  unsigned lowTriangle;
  tVector2f st;
};
std::vector<tCall> gCalls;
std::vector<std::array<tVector2f, 3>> gLowUV;

void recordingShader(const qz::qzTriMesh&, unsigned, float, float,
                     const qzTextureBaker::tNativeTriangleData& data, unsigned channels,
                     float* out) {
  const auto& uv = gLowUV[data.mTriangle];
  const tVector2f st = uv[0] * data.mU + uv[1] * data.mV + uv[2] * (1.0f - data.mU - data.mV);
  gCalls.push_back({data.mTriangle, st});
  const float values[3] = {st[0], st[1], 0.25f};
  for (unsigned c = 0; c < channels && c < 3; ++c) out[c] = values[c];
}

// A constant shader for the channel maps: (0.25, 0.75, 0.5).
void constantShader(const qz::qzTriMesh&, unsigned, float, float,
                    const qzTextureBaker::tNativeTriangleData&, unsigned channels, float* out) {
  const float values[3] = {0.25f, 0.75f, 0.5f};
  for (unsigned c = 0; c < channels && c < 3; ++c) out[c] = values[c];
}

// 0.2 for low triangle 0, 0.6 for the others.
void perTriangleShader(const qz::qzTriMesh&, unsigned, float, float,
                       const qzTextureBaker::tNativeTriangleData& data, unsigned channels,
                       float* out) {
  for (unsigned c = 0; c < channels; ++c) out[c] = data.mTriangle == 0 ? 0.2f : 0.6f;
}

struct tBytes {
  std::vector<unsigned char> bytes;
  unsigned width = 0;
  const unsigned char* texel(unsigned x, unsigned y) const {
    return bytes.data() + (y * width + x) * 3;
  }
};

tBytes imageOf(const qzTextureBaker& baker) {
  const std::unique_ptr<qz::qzImage> image(baker.getImage());
  tBytes out;
  out.width = unsigned(image->GetBound(0));
  out.bytes.assign(image->GetData(), image->GetData() + image->GetByteSize());
  return out;
}

// A low triangle in z = 0 whose positions equal its texture points.
qz::qzPointer<qz::qzTriMesh> lowTriangles(const std::vector<std::array<tVector2f, 3>>& triangles) {
  std::vector<tVector3f> positions;
  std::vector<tVector2f> uv;
  meshtest::tTriangles indices;
  for (const auto& t : triangles) {
    const std::uint32_t first = std::uint32_t(positions.size());
    for (const tVector2f& p : t) {
      positions.emplace_back(p[0], p[1], 0.0f);
      uv.push_back(p);
    }
    indices.push_back({first, first + 1, first + 2});
  }
  gLowUV = triangles;
  return texturedMesh(positions, indices, uv);
}

std::vector<tCall> callsIn(unsigned x, unsigned y, unsigned size) {
  std::vector<tCall> in;
  for (const tCall& c : gCalls)
    if (unsigned(c.st[0] * float(size)) == x && unsigned(c.st[1] * float(size)) == y)
      in.push_back(c);
  return in;
}

TEST(TextureBaker, SamplesFollowCoverageAndMissesCountAsZero) {
  // Texel (0, 0) of 4 x 4 lies inside the triangle; the high square above
  // it reaches over all of it, or only over its left half.
  const qz::qzPointer<qz::qzTriMesh> low = lowTriangles({{{{0, 0}, {1, 0}, {0, 1}}}});
  for (const float highRight : {2.0f, 0.125f}) {
    SCOPED_TRACE(highRight);
    const qz::qzPointer<qz::qzTriMesh> high =
        flatSquare(-1, highRight, -1, 2, 0.05f, {0, 0}, {1, 1});
    gCalls.clear();
    qzTextureBaker baker(4, 4, 3, 0, recordingShader, "baked");
    baker.setCurrentMeshPair(high.get(), low.get());
    baker.bakeCurrentMesh();
    // Every sample lies inside the texel it was drawn for: the texels its
    // point falls in sum up to all calls.
    std::size_t found = 0;
    for (unsigned x = 0; x < 4; ++x)
      for (unsigned y = 0; y < 4; ++y) found += callsIn(x, y, 4).size();
    EXPECT_EQ(found, gCalls.size());

    const std::vector<tCall> inTexel = callsIn(0, 0, 4);
    if (highRight > 1.0f)
      EXPECT_EQ(inTexel.size(), 8u);
    else
      EXPECT_LT(inTexel.size(), 8u);
    for (const tCall& c : inTexel) EXPECT_LT(c.st[0], highRight);
    EXPECT_FALSE(inTexel.empty());
    baker.finalizeTexture(false, nullptr);
    const tBytes image = imageOf(baker);
    // Weight 2 over 8 samples: each hit adds 2 / 8 of its value.
    float meanS = 0.0f;
    for (const tCall& c : inTexel) meanS += c.st[0] / 8.0f;
    EXPECT_NEAR(image.texel(0, 0)[0], std::trunc(256.0f * meanS), 1.0);
    EXPECT_EQ(image.texel(0, 0)[2], unsigned(256.0f * 0.25f * float(inTexel.size()) / 8.0f));
  }
}

class tProgressRecorder : public qz::qzProgressNotifier {
public:
  void setCurrentStepProgress(double progress) override { values.push_back(progress); }
  std::vector<double> values;
};

TEST(TextureBaker, TexelOnASharedEdgeTakesBothTrianglesWeights) {
  // The unit square cut along its diagonal: texel (1, 1) of 4 x 4 is half
  // in each triangle.
  const qz::qzPointer<qz::qzTriMesh> low =
      lowTriangles({{{{0, 0}, {1, 0}, {1, 1}}}, {{{0, 0}, {1, 1}, {0, 1}}}});
  const qz::qzPointer<qz::qzTriMesh> high = flatSquare(-1, 2, -1, 2, 0.05f, {0, 0}, {1, 1});
  gCalls.clear();
  qzTextureBaker baker(4, 4, 3, 0, recordingShader, "baked");
  tProgressRecorder progress;
  baker.setProgressNotifier(&progress);
  baker.setCurrentMeshPair(high.get(), low.get());
  baker.bakeCurrentMesh();
  // One report a low triangle, before its texels.
  EXPECT_EQ(progress.values, (std::vector<double>{0.0, 0.5}));
  int fromTriangle[2] = {0, 0};
  for (const tCall& c : callsIn(1, 1, 4)) ++fromTriangle[c.lowTriangle];
  EXPECT_EQ(fromTriangle[0], 4);
  EXPECT_EQ(fromTriangle[1], 4);
  baker.finalizeTexture(false, nullptr);
  // (1 x 0.25 + 1 x 0.25) / (1 + 1); one weight alone would give 0.5.
  EXPECT_EQ(imageOf(baker).texel(1, 1)[2], 64);
}

TEST(TextureBaker, ChannelMapsPickAndInvertChannels) {
  // Texel (0, 0) of 4 x 4 is wholly covered (exact sums), texel (3, 3) is
  // not covered at all.
  const qz::qzPointer<qz::qzTriMesh> low = lowTriangles({{{{0, 0}, {0.6f, 0}, {0, 0.6f}}}});
  const qz::qzPointer<qz::qzTriMesh> high = flatSquare(-1, 2, -1, 2, 0.05f, {0, 0}, {1, 1});
  const struct {
    std::array<int, 3> map;
    std::array<int, 3> covered;
  } cases[] = {
      {{1, 2, 3}, {64, 192, 128}},
      {{1, -2, 3}, {64, 64, 128}},
      {{3, 1, -1}, {128, 64, 192}},
      // No such channel: 0, or 1 inverted.
      {{4, -4, 0}, {0, 255, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.map[0] << " " << c.map[1] << " " << c.map[2]);
    qzTextureBaker baker(4, 4, 3, 0, constantShader, "baked");
    baker.setCurrentMeshPair(high.get(), low.get());
    baker.bakeCurrentMesh();
    baker.finalizeTexture(false, c.map.data());
    const tBytes image = imageOf(baker);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(image.texel(0, 0)[k], c.covered[std::size_t(k)]);
      EXPECT_EQ(image.texel(3, 3)[k], 0);
    }
  }
}

TEST(TextureBaker, DilationFillsAnEmptyTexelWithItsNeighboursMean) {
  // Columns 0 and 2 of a 3 x 1 texture each hold a thin triangle; column 1
  // none.
  const qz::qzPointer<qz::qzTriMesh> low =
      lowTriangles({{{{0.01f, 0.1f}, {0.3f, 0.1f}, {0.01f, 0.9f}}},
                    {{{0.7f, 0.1f}, {0.99f, 0.1f}, {0.7f, 0.9f}}}});
  const qz::qzPointer<qz::qzTriMesh> high = flatSquare(-1, 2, -1, 2, 0.05f, {0, 0}, {1, 1});
  for (const bool fill : {false, true}) {
    SCOPED_TRACE(fill);
    qzTextureBaker baker(3, 1, 3, 0, perTriangleShader, "baked");
    baker.setCurrentMeshPair(high.get(), low.get());
    baker.bakeCurrentMesh();
    baker.finalizeTexture(fill, nullptr);
    const tBytes image = imageOf(baker);
    EXPECT_EQ(image.texel(0, 0)[0], unsigned(256.0f * 0.2f));
    EXPECT_EQ(image.texel(2, 0)[0], unsigned(256.0f * 0.6f));
    EXPECT_EQ(image.texel(1, 0)[0], fill ? unsigned(256.0f * 0.4f) : 0u);
  }
}

// The same flat square as high and low mesh, texture points over the middle
// of an 8 x 8 texture.
tBytes bakeFlatSquareOntoItself() {
  const qz::qzPointer<qz::qzTriMesh> square =
      flatSquare(0, 1, 0, 1, 0, {0.25f, 0.25f}, {0.75f, 0.75f});
  qzTextureBaker baker(8, 8, 3, 0, qzTextureBaker::NormalMapShaderWorldSpace, "normals");
  baker.setCurrentMeshPair(square.get(), square.get());
  baker.bakeCurrentMesh();
  baker.finalizeTexture(false, nullptr);
  return imageOf(baker);
}

TEST(TextureBaker, FlatSquareOntoItselfGivesItsNormalEverywhereItCovers) {
  const tBytes image = bakeFlatSquareOntoItself();
  for (unsigned y = 0; y < 8; ++y)
    for (unsigned x = 0; x < 8; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const bool covered = x >= 2 && x < 6 && y >= 2 && y < 6;
      const std::array<int, 3> expected =
          covered ? std::array<int, 3>{128, 128, 255} : std::array<int, 3>{0, 0, 0};
      for (int k = 0; k < 3; ++k) EXPECT_EQ(image.texel(x, y)[k], expected[std::size_t(k)]);
    }
}

[[noreturn]] void writeFreshBake(const std::string& path) {
  const tBytes image = bakeFlatSquareOntoItself();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.bytes.data()),
             std::streamsize(image.bytes.size()));
  std::exit(0);
}

std::vector<char> contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples draw from the library's sequence, which starts anew in each
// process: the thread-safe death-test style runs each bake in a fresh copy
// of the test program.
TEST(TextureBaker, SameBakeInTwoFreshProcessesIsByteIdentical) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string folder = testing::TempDir();
  const std::string first = folder + "qzBakeFirst.bin", second = folder + "qzBakeSecond.bin";
  EXPECT_EXIT(writeFreshBake(first), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(writeFreshBake(second), testing::ExitedWithCode(0), "");
  const std::vector<char> a = contentsOf(first), b = contentsOf(second);
  std::remove(first.c_str());
  std::remove(second.c_str());
  EXPECT_EQ(a.size(), 8u * 8u * 3u);
  EXPECT_TRUE(a == b);
}

TEST(TextureBaker, ShadersOnAFlatHighSquare) {
  // The high square carries normals +z and tangents +x; its texture points
  // cover the whole input image, whose every pixel is the same.
  const qz::qzPointer<qz::qzTriMesh> low = lowTriangles({{{{0, 0}, {1, 0}, {0, 1}}}});
  const qz::qzPointer<qz::qzTriMesh> high = flatSquare(-1, 2, -1, 2, 0.05f, {0, 0}, {1, 1});
  const unsigned char tangentX[] = {255, 128, 128, 255, 128, 128, 255, 128, 128, 255, 128, 128};
  const unsigned char colour[] = {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
  const struct {
    const char* name;
    qzTextureBaker::tShaderFunction shader;
    const unsigned char* pixels;
    std::array<int, 3> expected;
  } cases[] = {
      {"tangent space, no image", qzTextureBaker::NormalMapShader, nullptr, {128, 128, 255}},
      {"tangent space, map along +x", qzTextureBaker::NormalMapShader, tangentX, {255, 128, 128}},
      {"world space", qzTextureBaker::NormalMapShaderWorldSpace, nullptr, {128, 128, 255}},
      {"colour", qzTextureBaker::RGBTextureShader, colour, {10, 20, 30}},
      {"colour, no image", qzTextureBaker::RGBTextureShader, nullptr, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qzTextureBaker baker(4, 4, 3, 0, c.shader, "baked");
    if (c.pixels) baker.setInputImageData({c.pixels, 2, 2, 3, 1});
    baker.setCurrentMeshPair(high.get(), low.get());
    baker.bakeCurrentMesh();
    baker.finalizeTexture(false, nullptr);
    const tBytes image = imageOf(baker);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(image.texel(0, 0)[k], c.expected[std::size_t(k)], 1);
  }
}

TEST(TextureBaker, LowNormalsAreRecomputedFromZero) {
  // Flat in z = 0 with slivers and a triangle with a repeated index; the
  // normals on entry point anywhere, and vertex 6 belongs to no triangle.
  // Vertex 5 lies only on a sliver, where its angle rounds to 0: it may
  // stay 0. Vertices 7, 8 and 9 lie on one slanted line: the cosine of the
  // sliver's corner at 7 rounds past 1, which must not zero 7's normal (8,
  // in the middle, takes the sliver's straight angle and is not checked).
  const tVector3f s0(0.3f, 0.2f, 0.0f), along(0.013f * 5.0f, 0.7f, 0.0f);
  const qz::qzPointer<qz::qzTriMesh> low =
      texturedMesh({{0, 0, 0},
                    {1, 0, 0},
                    {0, 1, 0},
                    {2, 0, 0},
                    {3, 1e-7f, 0},
                    {4, 0, 0},
                    {9, 9, 9},
                    s0,
                    s0 + along,
                    s0 + along * 2.5f,
                    {-0.7f, 5.2f, 0.0f}},
                   {{0, 1, 2}, {1, 3, 4}, {3, 5, 4}, {0, 0, 1}, {7, 8, 9}, {7, 9, 10}},
                   {{0, 0},
                    {0.5f, 0},
                    {0, 0.5f},
                    {0.6f, 0},
                    {0.7f, 0.1f},
                    {0.8f, 0},
                    {0, 0},
                    {0, 0},
                    {0, 0},
                    {0, 0},
                    {0, 0}},
                   {5.0f, -3.0f, 0.0f});
  const qz::qzPointer<qz::qzTriMesh> high = flatSquare(-1, 5, -1, 2, 0.05f, {0, 0}, {1, 1});
  qzTextureBaker baker(4, 4, 3, 0, qzTextureBaker::NormalMapShaderWorldSpace, "baked");
  baker.setCurrentMeshPair(high.get(), low.get());
  baker.bakeCurrentMesh();
  const qz::qzVertexBuffer& vertices = *low->getVertexBuffer();
  for (const int v : {0, 1, 2, 3, 4, 7, 9, 10}) {
    SCOPED_TRACE(v);
    const tVector3f n = vertices.Normal3(v);
    EXPECT_FLOAT_EQ(n[0], 0.0f);
    EXPECT_FLOAT_EQ(n[1], 0.0f);
    EXPECT_FLOAT_EQ(n[2], 1.0f);
  }
  EXPECT_TRUE(std::isfinite(vertices.Normal3(5)[2]));
  const tVector3f unused = vertices.Normal3(6);
  EXPECT_EQ(unused, tVector3f(0.0f, 0.0f, 0.0f));
}

TEST(TextureBaker, MissingHighMeshOrHighDataIsReported) {
  const qz::qzPointer<qz::qzTriMesh> low = lowTriangles({{{{0, 0}, {1, 0}, {0, 1}}}});
  const qz::qzPointer<qz::qzTriMesh> empty = new qz::qzTriMesh(nullptr, nullptr);
  const struct {
    const qz::qzTriMesh* high;
    const char* error;
  } cases[] = {
      {nullptr, "error: invalid HD mesh\n"},
      {empty.get(), "error : HQ mesh has no data\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    qzTextureBaker baker(2, 2, 3, 0, constantShader, "baked");
    baker.setCurrentMeshPair(c.high, low.get());
    testing::internal::CaptureStderr();
    baker.bakeCurrentMesh();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
    baker.finalizeTexture(false, nullptr);
    for (const unsigned char byte : imageOf(baker).bytes) EXPECT_EQ(byte, 0);
  }
}

TEST(TextureBaker, CoordinatesOutsideTheTextureAndOneChannelStayInTheirBuffers) {
  // Low and high texture points from -0.5 to 1.5, a one-channel input
  // image, a triangle with a NaN texture point, every shader at one
  // channel: the sanitizer presets check that nothing reads or writes
  // outside the arrays.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const qz::qzPointer<qz::qzTriMesh> low = texturedMesh(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}},
      {{-0.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 1.5f}, {-0.5f, 1.5f}, {nan, 0}, {1, 0}, {0, 1}});
  const qz::qzPointer<qz::qzTriMesh> high =
      flatSquare(-1, 2, -1, 2, 0.05f, {-0.5f, -0.5f}, {1.5f, 1.5f});
  const unsigned char grey[] = {200, 100, 50, 25};
  for (const auto shader : {qzTextureBaker::RGBTextureShader, qzTextureBaker::NormalMapShader,
                            qzTextureBaker::NormalMapShaderWorldSpace}) {
    qzTextureBaker baker(4, 4, 1, 0, shader, "one channel");
    baker.setInputImageData({grey, 2, 2, 1, 1});
    baker.setCurrentMeshPair(high.get(), low.get());
    baker.bakeCurrentMesh();
    const int map[] = {-1};
    baker.finalizeTexture(true, map);
    const tBytes image = imageOf(baker);
    EXPECT_EQ(image.bytes.size(), 4u * 4u * 3u);
  }
  // The colour shader reads the corner pixels for texels on the border.
  qzTextureBaker baker(4, 4, 1, 0, qzTextureBaker::RGBTextureShader, "one channel");
  baker.setInputImageData({grey, 2, 2, 1, 1});
  baker.setCurrentMeshPair(high.get(), low.get());
  baker.bakeCurrentMesh();
  baker.finalizeTexture(false, nullptr);
  const tBytes image = imageOf(baker);
  EXPECT_EQ(image.bytes[0], 200); // texel (0, 0), pixel (0, 0)
  EXPECT_EQ(image.bytes[15], 25); // texel (3, 3), pixel (1, 1)
}

TEST(TextureBaker, CoordinatesTooLargeForTheirEdgeLinesClipNoTexel) {
  // The second triangle's edge lines overflow (their values at the texel
  // corners turn NaN): it adds nothing, and the clip of its texels walks no
  // further than their corners (checked by the sanitizer presets).
  const qz::qzPointer<qz::qzTriMesh> low =
      texturedMesh({{0, 0, 0}, {0.6f, 0, 0}, {0, 0.6f, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                   {{0, 1, 2}, {3, 4, 5}},
                   {{0, 0}, {0.6f, 0}, {0, 0.6f}, {-0.5f, 1e20f}, {-0.5f, 3.4e38f}, {0, -1e38f}});
  const qz::qzPointer<qz::qzTriMesh> high = flatSquare(-1, 2, -1, 2, 0.05f, {0, 0}, {1, 1});
  qzTextureBaker baker(4, 4, 3, 0, constantShader, "baked");
  baker.setCurrentMeshPair(high.get(), low.get());
  baker.bakeCurrentMesh();
  baker.finalizeTexture(false, nullptr);
  const tBytes image = imageOf(baker);
  const std::array<int, 3> covered = {64, 192, 128};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(image.texel(0, 0)[k], covered[std::size_t(k)]);
    EXPECT_EQ(image.texel(3, 3)[k], 0);
  }
}

TEST(TextureBaker, TextureTooLargeForAnImageIsRefused) {
  // Nothing is allocated first (the sanitizer presets would see a leak),
  // and the size does not wrap into a small array.
  const struct {
    unsigned width, height, channels;
  } cases[] = {{65536, 32768, 3}, {0xFFFFFFFFu, 0xFFFFFFFFu, 3}, {0x7FFFFFFFu, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_THROW(qzTextureBaker(c.width, c.height, c.channels, 0, constantShader, "huge"),
                 std::length_error);
  }
}

} // namespace
