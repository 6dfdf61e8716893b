// The rasteriser against Embree's primary rays, cast through the same
// pixel mapping (pixel (X, Y) sampled at screen position (X, Y), the
// viewport shifted by the sub-pixel offset (0.5, 0.5)): identifiers and
// reciprocal depths of every pixel away from identifier edges.

#include "RasterSceneSupport.h"
#include "RasterTestSupport.h"

#include <embree3/rtcore.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

namespace {

using srtest::RasterScene;
using srtest::tVec;

/// The flat scene's instances as world-space Embree triangles; a hit on the
/// removed side of the cut plane is stepped over.
class RayOracle {
public:
  // Bakes each instance's vertices into world space, so the rays need no per-instance transform.
  // The triangles are copies taken here, so the flat scene must be up to date before construction.
  // The scene and the cut plane are only referenced and must outlive the oracle.
  RayOracle(const RasterScene& scene, const Wm4::Vector4<float>* cut) : scene(scene), cut(cut) {
    device = rtcNewDevice("threads=1");
    rtcScene = rtcNewScene(device);
    for (std::uint32_t i = 0; i < scene.flat.getNoInstances(); ++i) {
      const sr::srSceneHierarchy::tInstanceData& instance = scene.flat.getInstance(i);
      const auto& model = scene.flat.getSrcModel(instance.srcModel);
      const int noVertices = model.vertexBuffer->GetVertexQuantity();
      const int noTriangles = model.indexBuffer->GetIndexQuantity() / 3;
      RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
      auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                            3 * sizeof(float), std::size_t(noVertices)));
      for (int k = 0; k < noVertices; ++k) {
        const tVec p = instance.worldTransformation->ApplyForward(model.vertexBuffer->Position3(k), true);
        for (int a = 0; a < 3; ++a) v[3 * k + a] = p[a];
      }
      auto* t = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                               3 * sizeof(unsigned), std::size_t(noTriangles)));
      const int* indices = model.indexBuffer->getData();
      for (int k = 0; k < 3 * noTriangles; ++k) t[k] = unsigned(indices[k]);
      rtcCommitGeometry(geometry);
      // The scene holds its own reference once the geometry is attached, so the local one is
      // released straight away. The returned id is what a hit later reports as geomID, which makes
      // it the index into identifiers.
      const unsigned id = rtcAttachGeometry(rtcScene, geometry);
      rtcReleaseGeometry(geometry);
      if (identifiers.size() <= id) identifiers.resize(id + 1);
      identifiers[id] = instance.identifier;
    }
    // Embree needs the commit before any ray is cast, as it builds the acceleration structure from
    // the attached geometries.
    rtcCommitScene(rtcScene);
  }
  ~RayOracle() {
    rtcReleaseScene(rtcScene);
    rtcReleaseDevice(device);
  }

  /// Identifier (0: nothing) and reciprocal depth of pixel (x, y).
  std::pair<std::uint32_t, float> cast(std::uint32_t x, std::uint32_t y) const {
    const qz::qzCamera& camera = *scene.camera;
    // Pixel x samples screen position x in a viewport shifted by half a pixel, hence the minus. At
    // width 320, pixel 160 gives 159.5 / 320 = 0.4984 and pixel 0 falls just left of the frustum's
    // edge.
    const double fx = (double(x) - 0.5) / double(scene.buffer.getScreenWidth());
    const double fy = (double(y) - 0.5) / double(scene.buffer.getScreenHeight());
    const double r = (1 - fx) * camera.GetRMin() + fx * camera.GetRMax();
    const double u = (1 - fy) * camera.GetUMin() + fy * camera.GetUMax();
    double origin[3], direction[3];
    for (int a = 0; a < 3; ++a) {
      // Vector from the eye to the sample's point on the near plane. A perspective ray uses it
      // unnormalised, so t = 1 lies on that plane.
      const double toNear = double(camera.GetDVector()[a]) * camera.GetDMin() + double(camera.GetRVector()[a]) * r +
                            double(camera.GetUVector()[a]) * u;
      if (camera.isPerspective()) {
        origin[a] = camera.GetLocation()[a];
        direction[a] = toNear;
      } else {
        // Takes the forward part out again. Parallel rays therefore start in the plane through the
        // eye and differ only in their sideways offset.
        origin[a] = camera.GetLocation()[a] + toNear - double(camera.GetDVector()[a]) * camera.GetDMin();
        direction[a] = camera.GetDVector()[a];
      }
    }
    float tNear = 0.0f;
    // Without a cut the first hit is returned. With one, each pass steps over one removed surface;
    // after 16 of them the pixel counts as empty.
    for (int step = 0; step < 16; ++step) {
      RTCIntersectContext context;
      rtcInitIntersectContext(&context);
      RTCRayHit hit{};
      hit.ray.org_x = float(origin[0]);
      hit.ray.org_y = float(origin[1]);
      hit.ray.org_z = float(origin[2]);
      hit.ray.dir_x = float(direction[0]);
      hit.ray.dir_y = float(direction[1]);
      hit.ray.dir_z = float(direction[2]);
      hit.ray.tnear = tNear;
      hit.ray.tfar = INFINITY;
      hit.ray.mask = 0xFFFFFFFFu;
      hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(rtcScene, &context, &hit);
      if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID) return {0, 0.0f};
      double p[3];
      for (int a = 0; a < 3; ++a) p[a] = origin[a] + double(hit.ray.tfar) * direction[a];
      // Points with a value of zero or more are removed. For the plane (1, 0.25, 0, -0.5), the
      // point (1, 0, 0) gives 0.5 and is skipped, while the origin gives -0.5 and is kept.
      if (cut && (*cut)[0] * p[0] + (*cut)[1] * p[1] + (*cut)[2] * p[2] + (*cut)[3] >= 0) {
        // The next float after the hit distance keeps the following cast from finding the same
        // surface again.
        tNear = std::nextafter(hit.ray.tfar, INFINITY);
        continue;
      }
      // Points are row vectors here, with the translation in row 3. Column 3 yields w for
      // perspective and column 2 the projected z for orthographic. The orthographic value is 1 /
      // (z + 1), so z = 0 gives 1 and z = 1 gives 0.5.
      const Wm4::Matrix4<float>& m = camera.getViewProjection();
      const int column = camera.isPerspective() ? 3 : 2;
      double d = m(3, column);
      for (int a = 0; a < 3; ++a) d += p[a] * double(m(a, column));
      return {identifiers[hit.hit.geomID], float(camera.isPerspective() ? 1.0 / d : 1.0 / (d + 1.0))};
    }
    return {0, 0.0f};
  }

private:
  const RasterScene& scene;
  const Wm4::Vector4<float>* cut;
  RTCDevice device;
  RTCScene rtcScene;
  std::vector<std::uint32_t> identifiers;
};

/// Spheres and boxes at several depths, hiding one another.
void populate(RasterScene& scene) {
  // The fixed seed makes every run of one build place the same objects.
  std::mt19937 random(23);
  std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
  // Even i gives spheres of scale 0.5 or 0.8, odd i boxes of 0.65 or 0.95.
  for (int i = 0; i < 24; ++i)
    scene.add(i % 2 ? srtest::boxGeometry() : srtest::sphereGeometry(12, 24),
              tVec(coordinate(random), coordinate(random) * 0.7f, coordinate(random)), 0.5f + 0.15f * float(i % 4));
}

// Each counter is a subset of the one before it: depthOff <= depthChecked <= sameId <= compared.
// oracleIds is row by row, y * width + x, unlike the draw buffer's own pixel order.
struct Comparison {
  int compared = 0, sameId = 0, depthChecked = 0, depthOff = 0;
  std::vector<std::uint32_t> oracleIds;
};

/// Pixels whose oracle identifier equals its eight neighbours'.
Comparison compare(const RasterScene& scene, const RayOracle& oracle) {
  const std::uint32_t w = scene.buffer.getScreenWidth(), h = scene.buffer.getScreenHeight();
  Comparison c;
  // Rays for the whole image are cast first, because the edge test below needs the identifiers of
  // later pixels too.
  std::vector<float> depths(std::size_t(w) * h);
  c.oracleIds.resize(std::size_t(w) * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto [id, depth] = oracle.cast(x, y);
      c.oracleIds[std::size_t(y) * w + x] = id;
      depths[std::size_t(y) * w + x] = depth;
    }
  // The outermost rows and columns lack eight neighbours and are left out.
  for (std::uint32_t y = 1; y + 1 < h; ++y)
    for (std::uint32_t x = 1; x + 1 < w; ++x) {
      const std::uint32_t id = c.oracleIds[std::size_t(y) * w + x];
      bool interior = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) interior &= c.oracleIds[std::size_t(int(y) + dy) * w + std::uint32_t(int(x) + dx)] == id;
      if (!interior) continue;
      ++c.compared;
      if (scene.id(x, y) != id) continue;
      ++c.sameId;
      // Matching background counts as agreement but has no depth to check.
      if (id == 0) continue;
      ++c.depthChecked;
      const float expected = depths[std::size_t(y) * w + x];
      // The tolerance is relative: an expected 0.1 may be off by 0.00001.
      if (std::fabs(scene.depth(x, y) - expected) > 1e-4f * expected) ++c.depthOff;
    }
  return c;
}

struct OracleCase {
  const char* name;
  bool perspective;
  bool cutScaled;
};

// GoogleTest would otherwise print the record's bytes, padding included.
void PrintTo(const OracleCase& c, std::ostream* out) { *out << c.name; }

class RasterizerOracle : public ::testing::TestWithParam<OracleCase> {};

// Renders once in exact mode and holds the result against the oracle, then renders again with
// estimates and looks only for holes against the first image.
TEST_P(RasterizerOracle, AgreesWithPrimaryRays) {
  const OracleCase& param = GetParam();
  RasterScene scene(320, 200, 64);
  Wm4::Vector4<float> plane(1, 0.25f, 0, -0.5f);
  const std::uint32_t mask = 0, group = 1;
  if (param.cutScaled) {
    scene.add(srtest::sphereGeometry(32, 64), tVec(0, 0, 0), 2.0f);
    scene.add(srtest::boxGeometry(), tVec(0.5f, 0, -4), 1.5f);
    scene.rasterizer.setClipPlanes(&plane, &mask, &group, 1, 1);
  } else {
    populate(scene);
  }
  // The eye at z = 14 keeps the objects about 8 to 20 units away, well between the planes at 1 and
  // 40. Near and far clipping therefore can't cause differences from the rays.
  scene.lookDownZ(tVec(0, 0, 14), param.perspective, param.perspective ? 45.0f : 6.0f, 1.0f, 40.0f);
  scene.update();
  {
    // The guard ends with this block, so exact mode is off again by the second render.
    srtest::ExactMode exact;
    // Culling is off for the cut scene because the opening shows the inner sides of the meshes,
    // which the rays hit as well.
    scene.render(4, !param.cutScaled);
  }
  const RayOracle oracle(scene, param.cutScaled ? &plane : nullptr);
  const Comparison exact = compare(scene, oracle);
  // These two floors, 32000 and 1280 pixels, keep the ratios below from passing on a nearly empty
  // comparison.
  ASSERT_GT(exact.compared, 320 * 200 / 2);
  ASSERT_GT(exact.depthChecked, 320 * 200 / 50);
  EXPECT_GE(double(exact.sameId), 0.999 * double(exact.compared)) << param.name;
  std::printf("%s: %d of %d identifiers, %d of %d depths beyond 1e-4\n", param.name, exact.sameId, exact.compared,
              exact.depthOff, exact.depthChecked);
  EXPECT_LE(double(exact.depthOff), 0.001 * double(exact.depthChecked)) << param.name;

  // With the processor's estimates, no pixel away from silhouettes that
  // the exact mode covers is left empty.
  const std::vector<std::uint32_t> exactIds(scene.buffer.getIdentifierChannel(),
                                            scene.buffer.getIdentifierChannel() + scene.noWords());
  // Rendering clears and refills the identifier channel, which is why the exact identifiers were
  // copied out first.
  scene.render(4, !param.cutScaled);
  int holes = 0;
  const std::uint32_t w = 320;
  for (std::uint32_t y = 1; y + 1 < 200; ++y)
    for (std::uint32_t x = 1; x + 1 < w; ++x) {
      const std::uint32_t id = exactIds[scene.buffer.getPixelIndex(x, y)];
      if (id == 0) continue;
      bool interior = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          interior &= exactIds[scene.buffer.getPixelIndex(std::uint32_t(int(x) + dx), std::uint32_t(int(y) + dy))] == id;
      // Only an empty pixel is a hole; a different identifier passes here.
      if (interior && scene.id(x, y) == 0) ++holes;
    }
  EXPECT_EQ(holes, 0) << param.name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, RasterizerOracle,
                         ::testing::Values(OracleCase{"perspective", true, false},
                                           OracleCase{"orthographic", false, false},
                                           OracleCase{"scaled instance cut by a plane", true, true}),
                         [](const ::testing::TestParamInfo<OracleCase>& info) {
                           // GoogleTest allows no spaces in these names, so they are built from
                           // the flags instead of the readable name. The third case becomes
                           // PerspectiveCutScaled.
                           return std::string(info.param.perspective ? "Perspective" : "Orthographic") +
                                  (info.param.cutScaled ? "CutScaled" : "");
                         });

} // namespace
