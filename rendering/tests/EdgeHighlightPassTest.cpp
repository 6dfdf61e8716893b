// The edge-highlight pass in a pipeline on llvmpipe: its program key and
// defines, the uniforms it sends, and silhouettes, creases and depth jumps of
// a synthetic surface against a CPU port of the program.
#include "PostEffectTestSupport.h"

#include <qzRendering/EdgeHighlightPass.h>


#include <Wm4/Vector3.h>

#include <algorithm>
#include <cmath>

namespace {

using V3 = Wm4::Vector3<float>;
// The tests name fixed pixels such as (32, 40), so kSize must leave those inside the border.
constexpr int kSize = qztest::GLTestContext::kSize;

/// Positions and normals per pixel: background (z = 0) left of x = 8; a
/// wall at z = -10 facing the eye; in the right half a tilted normal below
/// row 32 and, above it, the wall set back to z = -14.
struct Surface {
  // Stored row by row: pixel (x, y) sits at y * kSize + x, the order in which frame() uploads
  // them.
  std::vector<V3> positions, normals;
  Surface() {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Pixel centres mapped to -1..1. Multiplying by -z below gives the point that projects
        // back to that pixel: u = 0.5 at z = -10 gives x = 5, and 5 / 10 is 0.5 again.
        const float u = (float(x) + 0.5f) / kSize * 2 - 1, v = (float(y) + 0.5f) / kSize * 2 - 1;
        float z = x < 8 ? 0.0f : (x >= 32 && y >= 32 ? -14.0f : -10.0f);
        positions.emplace_back(u * -z, v * -z, z);
        // Values that half floats hold exactly.
        normals.push_back(x >= 32 && y < 32 ? V3(0.5f, 0.0f, 0.75f) : V3(0.0f, 0.0f, 1.0f));
      }
  }
  // Clamping repeats the border pixel for neighbours outside the image.
  V3 position(int x, int y) const { return positions[std::size_t(std::clamp(y, 0, kSize - 1) * kSize + std::clamp(x, 0, kSize - 1))]; }
  V3 normal(int x, int y) const {
    V3 n = normals[std::size_t(std::clamp(y, 0, kSize - 1) * kSize + std::clamp(x, 0, kSize - 1))];
    n.Normalize();
    // Turns normals towards negative z. The wall's (0, 0, 1) becomes (0, 0, -1), and the tilted
    // normal about (-0.55, 0, -0.83).
    return n[2] > 0 ? -n : n;
  }
  /// The program's edge test at pixel (x, y).
  bool edge(int x, int y, float pixelAtNear, float nearDistance) const {
    // Tests run from cheapest to dearest, and background comes first: a pixel without surface is
    // no edge itself, so a silhouette is drawn on the surface side only, at x = 8 and not x = 7.
    const V3 C = position(x, y), L = position(x - 1, y), R = position(x + 1, y), U = position(x, y + 1),
             D = position(x, y - 1);
    if (C[2] == 0) return false;
    if (L[2] == 0 || R[2] == 0 || U[2] == 0 || D[2] == 0) return true;
    const V3 NC = normal(x, y);
    // 0.866 is the cosine of 30 degrees. Wall against tilted normal gives about 0.83, hence a
    // crease. Only the left and upper neighbours are compared, so the crease at x = 32 marks that
    // column and not x = 31 as well.
    if (std::min(NC.Dot(normal(x - 1, y)), NC.Dot(normal(x, y + 1))) <= 0.866f) return true;
    // One pixel's extent at C's depth, negative because z is: -20 / kSize at z = -10 with the
    // arguments used here.
    const float s = pixelAtNear * C[2] / nearDistance;
    // Meets the ray through the offset point with the plane through C, and takes e as that point's
    // distance from C. The real neighbour is a jump when it lies at least 2e / |NC.z| away. On the
    // flat wall d equals e, so no edge; at (32, 40) d is at least 4 against a limit of 56 / kSize.
    const auto jumps = [&](V3 offset, float d) {
      offset.Normalize();
      const float facing = NC.Dot(offset);
      // The ray runs parallel to the plane, so there is no intersection to divide for.
      if (facing == 0) return false;
      const float e = (offset * (NC.Dot(C) / facing) - C).Length();
      return std::abs(NC[2]) > 0 && d >= e * 2 / std::abs(NC[2]);
    };
    return jumps(C + V3(-s, 0, 0), (L - C).Length()) || jumps(C + V3(0, s, 0), (U - C).Length());
  }
};

// SetUp builds a pipeline of a descriptor source and the pass under test; frame() feeds it
// textures by name and reads the result back, which the tests compare with Surface::edge.
class EdgeHighlight : public qztest::PostEffectTest {
protected:
  void SetUp() override {
    qztest::PostEffectTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so this one has to stop by
    // itself.
    if (HasFatalFailure()) return;
    lookDownZ(mCamera);
    mContext.setCamera(&mCamera);
    mPass = new qz::FX::EdgeHighlightPass("edges");
    // Red differs from the incoming image in all three colour channels, so a painted edge cannot
    // be mistaken for an untouched pixel.
    mPass->setEdgeColor(Wm4::ColorRGB(1.0f, 0.0f, 0.0f));
    mPipeline = std::make_unique<qz::qzGenericPassPipeline>();
    qz::qzGenericPassPipeline::Configuration configuration("test", "");
    // Pushed ahead of the pass under test, which reads the descriptor this one publishes.
    configuration.pushPass(new qztest::GBufferDescriptorSource({"GB_NORMAL"}));
    configuration.pushPass(mPass);
    ASSERT_TRUE(mPipeline->addConfiguration(configuration));
    ASSERT_TRUE(mPipeline->activateConfiguration("test", true));
  }
  void TearDown() override {
    mPipeline.reset();
    qztest::PostEffectTest::TearDown();
  }
  /// The surface's textures, the incoming image in one colour, one frame;
  /// the result.
  std::vector<float> frame(const Surface& surface) {
    std::vector<float> positions, normals, image;
    for (std::size_t i = 0; i < surface.positions.size(); ++i) {
      positions.insert(positions.end(), {surface.positions[i][0], surface.positions[i][1], surface.positions[i][2]});
      normals.insert(normals.end(), {surface.normals[i][0], surface.normals[i][1], surface.normals[i][2], 0.0f});
      image.insert(image.end(), {0.25f, 0.5f, 0.75f, 1.0f});
    }
    fillNamed("RECONSTRUCTED_DEPTH", floatDescriptor(qz::TM_STATIC, GL_RGB32F, GL_RGB), GL_RGB, positions);
    fillNamed("GB_NORMAL", floatDescriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA), GL_RGBA, normals);
    // The incoming image and the result share this name: the pass reads it here, and the read-back
    // after the draw gets what the pass wrote.
    fillNamed("OUT_TEXTURE", floatDescriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA), GL_RGBA, image);
    mPipeline->draw(&mContext, true);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return readNamed("OUT_TEXTURE", floatDescriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA));
  }

  qz::qzCamera mCamera;
  qz::FX::EdgeHighlightPass* mPass = nullptr; // owned by the pipeline
  std::unique_ptr<qz::qzGenericPassPipeline> mPipeline;
};

TEST_F(EdgeHighlight, EdgesMatchTheCpuPort) {
  const Surface surface;
  const auto out = frame(surface);
  ASSERT_NE(mPass->getShader(), nullptr);
  // The near plane at distance 1 spans 2 units over kSize pixels.
  const float pixelAtNear = 2.0f / kSize;
  int edges = 0;
  // The border is left out, so no compared pixel has a neighbour outside the image.
  for (int y = 1; y < kSize - 1; ++y)
    for (int x = 1; x < kSize - 1; ++x) {
      const bool edge = surface.edge(x, y, pixelAtNear, 1.0f);
      const float* p = &out[std::size_t((y * kSize + x) * 4)];
      const float expected[4] = {edge ? 1.0f : 0.25f, edge ? 0.0f : 0.5f, edge ? 0.0f : 0.75f, 1.0f};
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(p[c], expected[c], 1e-3f) << x << ", " << y << " channel " << c;
      edges += edge;
    }
  // Each kind shows where the surface has it, and the plain wall has none.
  struct Case {
    const char* what;
    int x, y;
    bool edge;
  };
  for (const Case& c : {Case{"silhouette", 8, 10, true}, Case{"crease", 32, 10, true}, Case{"depth jump", 32, 40, true},
                        Case{"wall", 20, 10, false}, Case{"background", 4, 10, false}}) {
    EXPECT_EQ(surface.edge(c.x, c.y, pixelAtNear, 1.0f), c.edge) << c.what;
    // Untouched pixels have red 0.25, so an exact 1 can only be the edge colour.
    EXPECT_EQ(out[std::size_t((c.y * kSize + c.x) * 4)] == 1.0f, c.edge) << c.what;
  }
  // The silhouette column at x = 8 alone contributes kSize - 2 pixels.
  EXPECT_GT(edges, 60);
}

TEST_F(EdgeHighlight, FlatModeKeysItsProgramAndPaintsOverGrey) {
  mPass->setHighlightMode(qz::FX::EdgeHighlightPass::EH_EDGE_AND_FLAT);
  const auto out = frame(Surface());
  const qz::qzShader* shader = mPass->getShader();
  ASSERT_NE(shader, nullptr);
  // The key carries the mode's name, so the two modes cannot share one cached program.
  EXPECT_EQ(shader, mRenderer->getShaderManager()->get(
                        "edgeHighlightEH_EDGE_AND_FLATOutTexturergbaReconstructedDepthrgbNormalrgb"));
  const std::string& source = shader->getFragmentSource();
  const std::size_t define = source.find("#define EH_EDGE_AND_FLAT\n");
  ASSERT_NE(define, std::string::npos);
  // If the text is missing, rfind returns npos, the largest value, and the comparison fails too.
  EXPECT_LT(source.rfind("LIGHTING_DATA", define), define);
  // Pixel (20, 10) is plain wall, so its colour comes from the flat mode and not from an edge.
  const float* wall = &out[std::size_t((10 * kSize + 20) * 4)];
  EXPECT_NEAR(wall[0], 0.85f, 1e-3f);
  EXPECT_NEAR(wall[1], 0.83f, 1e-3f);
}

TEST_F(EdgeHighlight, SendsTheCameraAndViewportValues) {
  struct Case {
    const char* what;
    bool camera;
    int width, height;
    float nearFar[2], viewportInv[2], pixelAtNear;
  };
  // The case without a camera must come first: a program keeps its uniforms, and after a draw with
  // a camera pixelViewSizeAtNear would no longer be 0. Width and height differ in the second case
  // to show that the pixel size follows the height: 2 / 500 = 0.004.
  const Case cases[] = {
      {"no camera", false, kSize, kSize, {1.0f, 2.0f}, {1.0f / kSize, 1.0f / kSize}, 0.0f},
      {"camera, 1000 x 500", true, 1000, 500, {1.0f, 100.0f}, {0.001f, 0.002f}, 2.0f / 500.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mContext.setCamera(c.camera ? &mCamera : nullptr);
    mContext.setViewport(Wm4::Vector2<int>(c.width, c.height), true, Wm4::Vector2<int>(0, 0));
    mContext.setContextSize(Wm4::Vector2<int>(c.width, c.height));
    mPipeline->draw(&mContext, true);
    const qz::qzShader* shader = mPass->getShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_FLOAT_EQ(uniformOf(shader, "nearFar", 0), c.nearFar[0]);
    EXPECT_FLOAT_EQ(uniformOf(shader, "nearFar", 1), c.nearFar[1]);
    EXPECT_FLOAT_EQ(uniformOf(shader, "viewportInv", 0), c.viewportInv[0]);
    EXPECT_FLOAT_EQ(uniformOf(shader, "viewportInv", 1), c.viewportInv[1]);
    // Never sent without a camera: the fresh program's 0 stays.
    EXPECT_FLOAT_EQ(uniformOf(shader, "pixelViewSizeAtNear"), c.pixelAtNear);
  }
}

} // namespace
