// The triangle rasteriser as a whole: transform records, the leaf vertex
// setup, object-space clip planes, node tests and the tiled traversal over
// real flat scenes.

#include "RasterSceneSupport.h"
#include "RasterTestSupport.h"

#include <qzCommonAddOns/qzGenericBVH.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using srtest::Access;
using srtest::RasterScene;
using srtest::tVec;
using tData = sr::srRasterizer::tRasterizerData;
using tTransform = sr::srRasterizer::tInstanceTransform;

// ------------------------------------------------------------------ transform records

TEST(RasterizerTransforms, RootRecordDepthRowFollowsTheProjection) {
  for (const bool perspective : {true, false}) {
    RasterScene scene(64, 48);
    scene.add(srtest::boxGeometry());
    scene.lookDownZ(tVec(0, 0, 5), perspective, perspective ? 40.0f : 2.0f);
    scene.update();
    scene.render(1);
    tData& data = Access::data(scene.rasterizer);
    ASSERT_NE(data.rootTransform, nullptr);
    // Points are row vectors here, so a column of the camera matrix holds the coefficients of one
    // projected coordinate. With perspective the depth is the divisor w, column 3; without it
    // there is no division and depth comes from z, column 2.
    const int column = perspective ? 3 : 2;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(data.rootTransform->depthRowScalar[i], data.cameraMatrix(i, column)) << perspective << " " << i;
      EXPECT_EQ(data.rootTransform->xRowScalar[i], data.cameraMatrix(i, 0));
      // The SIMD row has to repeat its scalar in all four lanes, because one register serves four
      // vertices at a time. A lane that differed would move just one vertex in each group of four.
      float lanes[4];
      _mm_storeu_ps(lanes, data.rootTransform->depthRow[i]);
      for (float lane : lanes) EXPECT_EQ(lane, data.rootTransform->depthRowScalar[i]);
    }
  }
}

TEST(RasterizerTransforms, SubPixelOffsetMovesEveryVertexByItself) {
  RasterScene scene(64, 48);
  scene.add(srtest::boxGeometry());
  scene.lookDownZ(tVec(0, 0, 5), true);
  scene.update();
  tData& data = Access::data(scene.rasterizer);
  // Projects an object point the way the vertex setup does: three dot products with the scalar
  // rows, then a multiplication by 1/w. It reads the root record through data when called, so the
  // same lambda gives the old position before the second render and the new one after it.
  auto screen = [&](const tVec& p) {
    const float* x = data.rootTransform->xRowScalar;
    const float* y = data.rootTransform->yRowScalar;
    const float* w = data.rootTransform->depthRowScalar;
    const float iw = 1.0f / (w[0] * p[0] + w[1] * p[1] + w[2] * p[2] + w[3]);
    return std::pair{(x[0] * p[0] + x[1] * p[1] + x[2] * p[2] + x[3]) * iw,
                     (y[0] * p[0] + y[1] * p[1] + y[2] * p[2] + y[3]) * iw};
  };
  // The points lie at different distances from the camera. An offset added without regard to the
  // later division by w would move them by different amounts, and at least one of them would miss
  // the expected shift.
  const tVec points[] = {{0, 0, 0}, {1, -1, 1}, {-0.5f, 0.7f, -2}};
  scene.render(1);
  std::vector<std::pair<float, float>> centred;
  for (const tVec& p : points) centred.push_back(screen(p));
  scene.rasterizer.setSubPixelOffset(Wm4::Vector2<float>(0.875f, 0.125f));
  scene.render(1);
  for (std::size_t i = 0; i < std::size(points); ++i) {
    const auto moved = screen(points[i]);
    // The expected shift is the new offset minus the pixel centre of 0.5: 0.875 - 0.5 = 0.375 in x
    // and 0.125 - 0.5 = -0.375 in y. It is in pixels, after the division, hence the same for each
    // point.
    EXPECT_NEAR(moved.first - centred[i].first, 0.375f, 1e-4f);
    EXPECT_NEAR(moved.second - centred[i].second, -0.375f, 1e-4f);
  }
}

TEST(RasterizerTransforms, InstanceJobsCoverTheirChunks) {
  RasterScene scene(32, 32);
  for (int i = 0; i < 10; ++i) scene.add(srtest::boxGeometry(), tVec(float(3 * i), 0, 0));
  scene.lookDownZ(tVec(0, 0, 50), true);
  scene.update();
  ASSERT_EQ(scene.flat.getNoInstances(), 10u);
  scene.render(4);
  tData& data = Access::data(scene.rasterizer);
  // Ten instances on four threads give chunks of 10 / 4 rounded up, that is 3. Rounding down to 2
  // would cover only eight instances and leave the last two without records.
  EXPECT_EQ(data.transformChunk, 3u);
  // Job by job, on a cleared set of records: 0-2, 3-5, 6-8, 9.
  const std::uint32_t expected[4][2] = {{0, 3}, {3, 6}, {6, 9}, {9, 10}};
  // Keeps the records the render built as the reference, since the loop below wipes the live array
  // before each job.
  std::vector<tTransform> built(data.instanceTransforms, data.instanceTransforms + 10);
  for (std::uint32_t job = 0; job < 4; ++job) {
    std::memset(static_cast<void*>(data.instanceTransforms), 0, 10 * sizeof(tTransform));
    sr::impl::transformInstances(data, job);
    for (std::uint32_t i = 0; i < 10; ++i) {
      const bool mine = i >= expected[job][0] && i < expected[job][1];
      // The x row's translation is not zero in any record of this scene, so a zero left by the
      // memset marks a record the job did not touch. This catches a job that writes into its
      // neighbour's range as well as one that skips part of its own.
      EXPECT_EQ(data.instanceTransforms[i].xRowScalar[3] != 0.0f, mine) << "job " << job << " instance " << i;
      if (mine) {
        // The fields, not the padding after them.
        const std::size_t fields = offsetof(tTransform, normalMatrixScalar) + sizeof built[i].normalMatrixScalar;
        EXPECT_EQ(std::memcmp(&data.instanceTransforms[i], &built[i], fields), 0);
      }
    }
  }
  // Instance i at x = 3i: its record is M = H x C.
  Wm4::Matrix4<float> h;
  // The world matrix comes first and the camera matrix second, as row vectors need. The comparison
  // is exact, so swapping the factors, or adding up the products in another order, can fail this
  // test.
  scene.flat.getInstance(4).worldTransformation->GetHomogeneous(h);
  const Wm4::Matrix4<float> m = h * data.cameraMatrix;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(built[4].depthRowScalar[i], m(i, 3));

  // Two instances on four threads: jobs 2 and 3 have nothing to do.
  data.noInstanceTransforms = 2;
  // Two instances on four threads give chunks of one. Job 2 then starts right at the count and job
  // 3 past it, so a job has to treat a start beyond the end as an empty range; an unsigned end
  // minus start would wrap round to a huge number.
  data.transformChunk = 1;
  std::memset(static_cast<void*>(data.instanceTransforms), 0, 10 * sizeof(tTransform));
  sr::impl::transformInstances(data, 2);
  sr::impl::transformInstances(data, 3);
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(data.instanceTransforms[i].xRowScalar[3], 0.0f);
}

// A source model on its own, without a flat scene around it. The model record holds raw pointers
// into geometry and remap, so both must live as long as it does. Entries of remap may be changed
// in place, but growing the vector could move its storage and leave the model with a stale
// pointer.
struct OneModel {
  explicit OneModel(int noVertices) : geometry(srtest::sphereGeometry(4, 8)) {
    // The remap starts as the identity, slot i naming vertex i, and must be filled before its data
    // pointer is taken for the model.
    for (int i = 0; i < noVertices; ++i) remap.push_back(std::uint32_t(i));
    model = {geometry->getVertexBuffer().get(), geometry->getIndexBuffer().get(), nullptr, nullptr,
             remap.data(), nullptr, nullptr};
  }
  qz::qzPointer<qz::qzGeometry> geometry;
  std::vector<std::uint32_t> remap;
  sr::srSceneHierarchy::tSrcModelData model;
};

TEST(RasterizerVertexSetup, ProjectsInGroupsOfFourAndGrowsByFours) {
  OneModel source(30);
  tTransform record;
  // Read by columns this gives x' = 2x + 10, y' = 3y + 20 and w = 0.5z + 4. Each output depends on
  // one input coordinate alone, so the expected values below can be written out by hand.
  Wm4::Matrix4<float> m(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0.5f, 10, 20, 0, 4);
  sr::impl::buildTransformRecord(record, m, Wm4::Matrix3<float>::IDENTITY, false);
  srtest::OneTile tile;
  tile.context.tileOriginX = _mm_set1_ps(32.0f);
  ASSERT_EQ(tile.context.vertexCapacity, 24u);
  // The range is half open: 3 to 8 sets up five vertices, and slot s of the output belongs to
  // remap entry 3 + s. The second template argument asks for the normals too, which viewNz shows
  // below.
  ASSERT_TRUE((sr::impl::setupVertices<false, true>(source.model, nullptr, record, tile.context, 3, 8)));
  EXPECT_EQ(tile.context.vertexCapacity, 24u);
  const qz::qzVertexBuffer& vb = *source.model.vertexBuffer;
  for (std::uint32_t s = 0; s < 5; ++s) {
    const tVec p = vb.Position3(int(3 + s));
    const float w = 0.5f * p[2] + 4.0f;
    EXPECT_EQ(tile.context.x[s], p[0]);
    EXPECT_FLOAT_EQ(tile.context.depth[s], w);
    // Screen x is stored relative to the tile's origin, here 32, which is taken off after the
    // division. Only x has an origin set in this test, so y keeps its plain projected value.
    EXPECT_FLOAT_EQ(tile.context.screenX[s], (2 * p[0] + 10) / w - 32.0f);
    EXPECT_FLOAT_EQ(tile.context.screenY[s], (3 * p[1] + 20) / w);
    // The normal matrix is the identity, so the view-space z of the normal is the vertex's own.
    EXPECT_FLOAT_EQ(tile.context.viewNz[s], vb.Normal3(int(3 + s))[2]);
    // The screen record holds the same values.
    const float* record = tile.context.screenRecords + 4 * s;
    EXPECT_EQ(record[0], tile.context.screenX[s]);
    EXPECT_EQ(record[1], tile.context.screenY[s]);
    EXPECT_EQ(record[2], tile.context.depth[s]);
    EXPECT_EQ(record[3], tile.context.inverseDepth[s]);
  }
  // Twenty-four vertices fill the arrays exactly, and that must not make them grow.
  ASSERT_TRUE((sr::impl::setupVertices<false, true>(source.model, nullptr, record, tile.context, 0, 24)));
  EXPECT_EQ(tile.context.vertexCapacity, 24u);
  // The 25th vertex needs a seventh group of four, so the capacity goes to 28 and not to 25: the
  // loop writes whole groups, and the last one needs room for its unused lanes.
  ASSERT_TRUE((sr::impl::setupVertices<true, false>(source.model, nullptr, record, tile.context, 0, 25)));
  EXPECT_EQ(tile.context.vertexCapacity, 28u);
  // An empty range reports false, which tells the caller there is nothing to rasterise.
  EXPECT_FALSE((sr::impl::setupVertices<true, false>(source.model, nullptr, record, tile.context, 5, 5)));

  // Positions in remap order (here a reversed remap) give the vertices the
  // remap gives, whatever the range's length and start.
  std::reverse(source.remap.begin(), source.remap.end());
  std::vector<float> positions;
  for (const std::uint32_t index : source.remap)
    for (int k = 0; k < 3; ++k) positions.push_back(vb.Position3(int(index))[k]);
  srtest::OneTile remapped;
  remapped.context.tileOriginX = tile.context.tileOriginX;
  // The ranges include a single vertex, lengths that are and are not multiples of four, starts
  // within a group and ends at or close to the table's last entry, where a load of a whole group
  // has to stop short of the end.
  for (const auto& [start, end] : {std::pair{0u, 30u}, {1u, 2u}, {3u, 9u}, {7u, 15u}, {5u, 24u}, {2u, 29u}}) {
    ASSERT_TRUE((sr::impl::setupVertices<false, false>(source.model, positions.data(), record, tile.context, start,
                                                       end)));
    ASSERT_TRUE(
        (sr::impl::setupVertices<false, false>(source.model, nullptr, record, remapped.context, start, end)));
    const std::uint32_t count = end - start;
    // Sixteen bytes are the four floats of one screen record. Comparing bytes asks for the very
    // same results and not just close ones, so both sources of positions have to go through the
    // same arithmetic.
    EXPECT_EQ(std::memcmp(tile.context.screenRecords, remapped.context.screenRecords, count * 16), 0)
        << start << " to " << end;
    for (std::uint32_t s = 0; s < count; ++s)
      EXPECT_TRUE(tile.context.x[s] == remapped.context.x[s] && tile.context.y[s] == remapped.context.y[s] &&
                  tile.context.z[s] == remapped.context.z[s])
          << "vertex " << s << " of " << start << " to " << end;
  }
  // Back to the identity, so that slot 2 below is again an ordinary vertex before its entry is
  // replaced.
  std::reverse(source.remap.begin(), source.remap.end());

  // A remap entry past the vertex buffer gives a vertex without a position.
  source.remap[2] = 100000;
  ASSERT_TRUE((sr::impl::setupVertices<false, true>(source.model, nullptr, record, tile.context, 0, 4)));
  // The vertex must come out as NaN, not as a zero or a position left over from an earlier call.
  // The call itself still succeeds, because the other vertices of the group are good.
  EXPECT_TRUE(std::isnan(tile.context.screenX[2]));
}

// ------------------------------------------------------------------ clip planes

TEST(RasterizerClipPlanes, ObjectSpacePlanesUseTheWholeLinearPart) {
  // Rotation, uneven scale and translation together: a plane carried over with the rotation alone
  // would pass for a rigid instance but fails here.
  qz::qzGenericTransformation<float> t;
  Wm4::Matrix3<float> rotation;
  rotation.FromAxisAngle(Wm4::Vector3<float>(0.0f, 0.6f, 0.8f), 0.7f);
  t.SetRotate(rotation);
  t.SetScale(tVec(2.0f, 0.5f, 3.0f));
  t.SetTranslate(tVec(1.0f, -2.0f, 0.25f));
  const Wm4::Vector4<float> planes[3] = {{1, 0, 0, -1}, {0.6f, 0.8f, 0, 0.5f}, {0, 0, 1, 2}};
  // The first group holds planes 0 and 1, the second plane 2 alone. The instance's flags, passed
  // below as 4, share a bit with mask 4 only, so plane 2 drops out and plane 1 with mask 2 stays.
  const std::uint32_t masks[3] = {0, 2, 4}, groups[2] = {2, 1};
  srtest::OneTile tile;
  // The object-space arrays must have room for the planes before transformClipPlanes writes into
  // them.
  tile.context.allocateClipArrays(3);
  sr::impl::transformClipPlanes(tile.context, &t, planes, masks, groups, 3, 2, 4);
  // The third plane is masked out: its group contributes nothing.
  ASSERT_EQ(tile.context.noObjectPlanes, 2);
  ASSERT_EQ(tile.context.noObjectGroups, 1);
  EXPECT_EQ(tile.context.objectGroupSizes[0], 2u);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
  for (int i = 0; i < 50; ++i) {
    const tVec p(coordinate(random), coordinate(random), coordinate(random));
    const tVec world = t.ApplyForward(p, true);
    for (int k = 0; k < 2; ++k) {
      const Wm4::Vector4<float>& o = tile.context.objectPlanes[k];
      const float object = o[0] * p[0] + o[1] * p[1] + o[2] * p[2] + o[3];
      const float expected = planes[k][0] * world[0] + planes[k][1] * world[1] + planes[k][2] * world[2] + planes[k][3];
      // An object plane has to give the same value at an object point as the world plane gives at
      // its world position. Comparing values, not just signs, also fixes the length of the normal:
      // a plane rescaled to unit length in object space would fail, although it cuts at the same
      // place.
      EXPECT_NEAR(object, expected, 1e-4f);
    }
  }
}

// Fills in just the clip part of the rasteriser's data. The three arrays are borrowed, so they
// must outlive the result. Masks go with planes, while group sizes count consecutive planes and
// should add up to noPlanes.
tData clipData(const Wm4::Vector4<float>* planes, const std::uint32_t* masks, const std::uint32_t* groups,
               std::uint32_t noPlanes, std::uint32_t noGroups) {
  tData data;
  data.clipPlanes = planes;
  data.planeMasks = masks;
  data.groupSizes = groups;
  data.noPlanes = noPlanes;
  data.noGroups = noGroups;
  return data;
}

TEST(RasterizerClipPlanes, BoxTestsPerGroupAndMask) {
  srtest::OneTile tile;
  const qzBBox box = qzBBox::Make(Wm4::Vector3<float>(0, 0, 0), Wm4::Vector3<float>(1, 1, 1));
  // The results are -1 for a box wholly removed, 0 for one that is cut and 1 for one wholly kept.
  // The positive side of a plane is the removed one: x + 1 runs from 1 to 2 over the unit box and
  // removes it, x - 2 runs from -2 to -1 and keeps it.
  struct Case {
    const char* name;
    std::vector<Wm4::Vector4<float>> planes;
    std::vector<std::uint32_t> masks, groups;
    // A plane is left out when its own mask shares a bit with this one. With all bits set every
    // plane with a non-zero mask is left out, so at scene level only planes that hold for all
    // instances may reject a box.
    std::uint32_t mask;
    int expected;
  } cases[] = {
      {"wholly on the removed side", {{1, 0, 0, 1}}, {0}, {1}, 0, -1},
      {"straddling", {{1, 0, 0, -0.5f}}, {0}, {1}, 0, 0},
      {"wholly kept", {{1, 0, 0, -2}}, {0}, {1}, 0, 1},
      {"excluded by the instance's flags", {{1, 0, 0, 1}}, {2}, {1}, 2, 1},
      {"mask sharing no bit applies", {{1, 0, 0, 1}}, {2}, {1}, 4, -1},
      {"scene level: only mask-0 planes", {{1, 0, 0, 1}, {1, 0, 0, 2}}, {1, 0}, {1, 1}, 0xFFFFFFFFu, -1},
      {"scene level ignores masked planes", {{1, 0, 0, 1}}, {1}, {1}, 0xFFFFFFFFu, 1},
      {"a kept plane makes the group harmless", {{1, 0, 0, 1}, {-1, 0, 0, -2}}, {0, 0}, {2}, 0, 1},
      {"one group of two removes", {{1, 0, 0, 1}, {0, 1, 0, 3}}, {0, 0}, {2}, 0, -1},
      {"second group removes", {{1, 0, 0, -0.5f}, {0, 0, 1, 5}}, {0, 0}, {1, 1}, 0, -1},
      {"two straddling groups", {{1, 0, 0, -0.5f}, {0, 1, 0, -0.5f}}, {0, 0}, {1, 1}, 0, 0},
  };
  // A group removes only what lies on the removed side of all its planes, while different groups
  // remove independently. So one kept plane disarms its group: -x - 2 runs from -3 to -2 and saves
  // the box from x + 1. In separate groups, x + 1 would have removed it.
  for (const Case& c : cases) {
    const tData data = clipData(c.planes.data(), c.masks.data(), c.groups.data(), std::uint32_t(c.planes.size()),
                                std::uint32_t(c.groups.size()));
    // Without a transformation the box is tested as it stands against the world planes.
    EXPECT_EQ(sr::impl::testClipGroups(data, tile.context, box, nullptr, c.mask), c.expected) << c.name;
  }
  // Without planes a box is wholly kept, so no cutting is needed further down.
  const tData none = clipData(nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(sr::impl::testClipGroups(none, tile.context, box, nullptr, 0), 1);
}

TEST(RasterizerClipPlanes, ScaledInstanceIsCutWhereTheWorldPlaneIs) {
  // World plane x = 1 removes x >= 1; the instance is scaled by 2, so its
  // object-space cut is at x = 0.5.
  qz::qzGenericTransformation<float> t;
  t.SetUniformScale(2.0f);
  const Wm4::Vector4<float> plane(1, 0, 0, -1);
  const std::uint32_t mask = 0, group = 1;
  const tData data = clipData(&plane, &mask, &group, 1, 1);
  srtest::OneTile tile;
  // Scaled by 2, this box spans world x 1.2 to 1.8 and the next one 0.2 to 0.8, on either side of
  // the plane at 1. Without the scale both would lie below 1 and count as kept.
  const qzBBox beyond = qzBBox::Make(Wm4::Vector3<float>(0.6f, -1, -1), Wm4::Vector3<float>(0.9f, 1, 1));
  const qzBBox before = qzBBox::Make(Wm4::Vector3<float>(0.1f, -1, -1), Wm4::Vector3<float>(0.4f, 1, 1));
  EXPECT_EQ(sr::impl::testClipGroups(data, tile.context, beyond, &t, 0), -1);
  EXPECT_EQ(sr::impl::testClipGroups(data, tile.context, before, &t, 0), 1);
  tile.context.allocateClipArrays(1);
  sr::impl::transformClipPlanes(tile.context, &t, &plane, &mask, &group, 1, 1, 0);
  const Wm4::Vector4<float>& o = tile.context.objectPlanes[0];
  // The object plane is 2x - 1, which is zero at x = 0.5.
  EXPECT_FLOAT_EQ(o[0] * 0.5f + o[3], 0.0f);
}

// ------------------------------------------------------------------ node tests

/// A record that maps object x, y to screen x, y and z to D.
tTransform screenRecord() {
  tTransform record;
  const Wm4::Matrix4<float> m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);
  sr::impl::buildTransformRecord(record, m, Wm4::Matrix3<float>::IDENTITY, true);
  return record;
}

TEST(RasterizerNodeTest, RectanglesMustHoldASamplePosition) {
  srtest::OneTile tile(32);
  const tData data;
  const tTransform record = screenRecord();
  struct Case {
    // Samples lie at whole coordinates within the tile. The rectangle runs from the left end
    // rounded up to the right end rounded down, limited to 0 to 31. 10.2 to 10.9 gives 11 to 10
    // and is empty; 31.5 to 40 would start at 32, outside the tile.
    float x0, x1;
    bool passes;
    std::uint32_t left, right;
  } cases[] = {
      {10.2f, 10.9f, false, 0, 0}, {10.0f, 11.0f, true, 10, 11}, {-5.0f, 3.5f, true, 0, 3},
      {20.0f, 50.0f, true, 20, 31}, {31.5f, 40.0f, false, 0, 0}, {-9.0f, -0.5f, false, 0, 0},
  };
  for (const Case& c : cases) {
    const qzBBox box = qzBBox::Make(Wm4::Vector3<float>(c.x0, 2.0f, 0.5f), Wm4::Vector3<float>(c.x1, 20.0f, 0.7f));
    std::uint32_t node = 5, packed = 0;
    float key = 0;
    const bool passes = sr::impl::testNode<true>(data, tile.context, box, node, record, 0, nullptr, key, packed);
    EXPECT_EQ(passes, c.passes) << c.x0 << ".." << c.x1;
    // The rectangle and the key mean something only for a box that passed. A wrong verdict has
    // already been reported above, so the case ends here instead of adding follow-on failures.
    if (!passes || !c.passes) continue;
    EXPECT_EQ(packed & 0xFF, c.left);
    EXPECT_EQ((packed >> 8) & 0xFF, c.right);
    // The four inclusive bounds take one byte each: left, right, top and bottom from the lowest
    // byte up. The shift binds tighter than the or, so this is top 2 with bottom 20 in the byte
    // above it.
    EXPECT_EQ(packed >> 16, 2u | 20u << 8);
    // The key comes from the box's nearest depth: D = 0.5 gives 1 / (1 + 0.5). A nearer box thus
    // has a larger key.
    EXPECT_FLOAT_EQ(key, 1.0f / 1.5f);
    EXPECT_EQ(node, 5u);
  }
  // Reaching the near plane (D <= -1): nearest of all.
  const qzBBox nearPlane = qzBBox::Make(Wm4::Vector3<float>(4, 4, -3), Wm4::Vector3<float>(9, 9, 1));
  std::uint32_t node = 1, packed;
  float key;
  ASSERT_TRUE(sr::impl::testNode<true>(data, tile.context, nearPlane, node, record, 0, nullptr, key, packed));
  EXPECT_EQ(key, INFINITY);
  // The farthest depth of this box is exactly -1, so nothing of it lies beyond the near plane and
  // it is rejected, although its rectangle would hold samples.
  const qzBBox beforeNear = qzBBox::Make(Wm4::Vector3<float>(4, 4, -3), Wm4::Vector3<float>(9, 9, -1));
  EXPECT_FALSE(sr::impl::testNode<true>(data, tile.context, beforeNear, node, record, 0, nullptr, key, packed));
}

TEST(RasterizerNodeTest, PerspectiveBoxAcrossTheCameraPlaneOpensAwayFromItsBackCorners) {
  srtest::OneTile tile(32);
  const tData data;
  tTransform record;
  // Screen x = x / w, y = y / w with w = z.
  const Wm4::Matrix4<float> m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0);
  sr::impl::buildTransformRecord(record, m, Wm4::Matrix3<float>::IDENTITY, false);
  const qzBBox box = qzBBox::Make(Wm4::Vector3<float>(4, 4, -1), Wm4::Vector3<float>(8, 8, 2));
  std::uint32_t node = 0, packed;
  float key;
  ASSERT_TRUE(sr::impl::testNode<false>(data, tile.context, box, node, record, 0, nullptr, key, packed));
  EXPECT_EQ(key, INFINITY);
  // The front corners project to 2..4; the back ones to negative x and y,
  // so the rectangle opens towards larger x and y: up to the tile's end.
  EXPECT_EQ(packed & 0xFF, 2u);
  EXPECT_EQ((packed >> 8) & 0xFF, 31u);
  EXPECT_EQ((packed >> 16) & 0xFF, 2u);
  EXPECT_EQ(packed >> 24, 31u);
  // Here all corners have a negative w. There is no part in front of the camera to open a
  // rectangle from, so the box is rejected rather than drawn over the whole tile.
  const qzBBox behind = qzBBox::Make(Wm4::Vector3<float>(4, 4, -3), Wm4::Vector3<float>(8, 8, -1));
  EXPECT_FALSE(sr::impl::testNode<false>(data, tile.context, behind, node, record, 0, nullptr, key, packed));
}

TEST(RasterizerNodeTest, EstimatedRectanglesMatchExactOnesAwayFromSamplePositions) {
  // At x = 1900 the bare reciprocal estimate is off by up to 0.7 pixel; the
  // node test refines it like the vertex setup, so that rectangles whose
  // ends lie 0.01 pixel or more from a sample position agree.
  srtest::OneTile tile(128);
  const tData data;
  tTransform record;
  const Wm4::Matrix4<float> m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0);
  sr::impl::buildTransformRecord(record, m, Wm4::Matrix3<float>::IDENTITY, false);
  // The 128-pixel tile starts at 1856 and so covers x up to 1984. A relative error in the
  // reciprocal grows with the coordinate, which makes the right part of a wide screen the hardest
  // place.
  tile.context.tileOriginX = _mm_set1_ps(1856.0f);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> w(1.0f, 40.0f), x(1856.0f, 1984.0f), fraction(0.01f, 0.99f);
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    const float depth = w(random);
    // The width is below one pixel, so both verdicts occur: 1900.4 to 1900.7 holds no sample,
    // 1900.4 to 1901.2 holds 1901. Rectangles several pixels wide would always pass and would not
    // test the verdict.
    const float left = std::floor(x(random)) + fraction(random), right = left + fraction(random);
    // The ends are multiplied by the depth, so the division by w brings them back to left and
    // right. The box has no extent in z, which keeps one w for all corners. In y it always covers
    // samples 11 to 30, so x alone decides.
    const qzBBox box = qzBBox::Make(Wm4::Vector3<float>(left * depth, 10.5f * depth, depth),
                     Wm4::Vector3<float>(right * depth, 30.5f * depth, depth));
    std::uint32_t packed[2] = {0, 0}, node = 0;
    bool passes[2];
    float key;
    for (int mode = 0; mode < 2; ++mode) {
      tile.context.exactArithmetic = mode == 1;
      passes[mode] = sr::impl::testNode<false>(data, tile.context, box, node, record, 0, nullptr, key, packed[mode]);
    }
    // The projected ends in exact arithmetic, away from sample positions.
    const float l = left * depth / depth, r = right * depth / depth;
    // The left end keeps its distance from whole numbers by construction, but the right end is a
    // sum of two fractions and may land on one, as 0.4 + 0.6 does. There the two modes may rightly
    // differ by rounding, so such pairs are skipped.
    if (l - std::floor(l) < 0.005f || r - std::floor(r) < 0.005f || std::ceil(l) - l < 0.005f ||
        std::ceil(r) - r < 0.005f)
      continue;
    ++compared;
    ASSERT_EQ(passes[0], passes[1]) << left << ".." << right << " at w " << depth;
    ASSERT_EQ(packed[0], packed[1]);
  }
  // Makes sure the filter above did not skip so many pairs that the agreement means little.
  EXPECT_GT(compared, 10000);
}

// ------------------------------------------------------------------ traversal

TEST(RasterizerTraversal, HeapPopsTheNearestFirst) {
  sr::impl::tTraversalHeap heap;
  // Keys grow towards the viewer, so nearest first means largest first. Infinity, the key of a box
  // reaching the near or camera plane, has to leave the heap before all the others.
  const float keys[] = {3, 1, 4, 1.5f, 9, 2, 6, INFINITY, 0.5f};
  for (std::uint32_t i = 0; i < 9; ++i) heap.pushEntry({i, 0, 0, keys[i]});
  float last = INFINITY;
  for (int i = 0; i < 9; ++i) {
    const auto entry = heap.popEntry();
    EXPECT_LE(entry.key, last);
    last = entry.key;
  }
  EXPECT_TRUE(heap.empty());
  for (std::uint32_t i = 0; i < 70000; ++i) heap.pushEntry({i, 0, 0, float(i % 1000)});
  // The size of entries is the storage and not the number of live entries: 70000 do not fit into
  // 65536, and a further 16384 bring it to 81920, which is enough.
  EXPECT_EQ(heap.entries.size(), 65536u + 16384u);
}

/// Four boxes in a row in front of a camera, and a sphere behind them.
struct RowScene : RasterScene {
  RowScene() : RasterScene(160, 96, 32) {
    // The boxes stand at x = -4.5, -1.5, 1.5 and 4.5, which leaves gaps between them through which
    // the sphere can show.
    for (int i = 0; i < 4; ++i) add(srtest::boxGeometry(), tVec(-4.5f + 3.0f * float(i), 0, 0));
    sphere = add(srtest::sphereGeometry(16, 32), tVec(0, 0, -6), 3.0f);
    lookDownZ(tVec(0, 0, 12), true, 40.0f);
    update();
  }
  qz::qzGeometry* sphere = nullptr;
  // Counts the pixels with an identifier; 0 stands for a pixel nothing was drawn to.
  int drawn() const {
    int n = 0;
    for (std::uint32_t y = 0; y < 96; ++y)
      for (std::uint32_t x = 0; x < 160; ++x) n += id(x, y) != 0;
    return n;
  }
};

TEST(RasterizerTraversal, DrawsTheSceneIntoEveryChannel) {
  srtest::ExactMode exact;
  RowScene scene;
  ASSERT_EQ(scene.flat.getNoInstances(), 5u);
  scene.render(4);
  EXPECT_GT(scene.drawn(), 160 * 96 / 5);
  // The middle of the second box faces the camera: its normal points back
  // along -D, (0, 0, -1) in view space: code (2047, 2047).
  const std::uint32_t x = 80 - 13, y = 48;
  const std::uint32_t word = scene.buffer.getPixelIndex(x, y);
  const std::uint32_t id = scene.id(x, y);
  ASSERT_NE(id, 0u);
  EXPECT_NE(scene.updater.getObjectFromId(id), scene.sphere) << "the box hides the sphere";
  // The depth channel holds the reciprocal of the distance. The camera is at z = 12 and the box's
  // front face at z = 1, hence 11.
  EXPECT_NEAR(1.0f / scene.depth(x, y), 11.0f, 0.01f);
  // The two normal components take 12 bits each in the low 24 bits; the byte above them is masked
  // off because it is not part of the normal.
  const std::uint32_t normal = scene.buffer.getNormalChannel()[word] & 0xFFFFFFu;
  EXPECT_NEAR(double(normal >> 12), 2047.0, 1.0);
  EXPECT_NEAR(double(normal & 0xFFF), 2047.0, 1.0);
  EXPECT_EQ(scene.buffer.getSurfaceColorChannel()[word], scene.flat.getMaterial(0).words[0]);
  EXPECT_EQ(scene.buffer.getFaceNormalChannel()[word], 32767u << 16 | 32767u);
}

TEST(RasterizerTraversal, WithoutTheFaceNormalChannelTheOtherMembersDraw) {
  srtest::ExactMode exact;
  RowScene full;
  full.render(3);
  RowScene plain;
  plain.buffer.setContents(15);
  ASSERT_EQ(plain.buffer.getFaceNormalChannel(), nullptr);
  plain.render(3);
  // The same depth, colour and normal words (identifiers follow the
  // updater's order, which differs between the two scenes).
  const auto n = std::ptrdiff_t(full.noWords());
  // The channels follow one another, n words each: depth first, identifiers second, then colour
  // and normal. The second block is left out of the comparison, and the count of drawn pixels
  // below covers it instead.
  const auto a = full.channels(), b = plain.channels();
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + n, b.begin()));
  EXPECT_TRUE(std::equal(a.begin() + 2 * n, a.begin() + 4 * n, b.begin() + 2 * n));
  EXPECT_EQ(full.drawn(), plain.drawn());
}

TEST(RasterizerTraversal, NothingIsDrawnWithoutItsInputs) {
  RowScene scene;
  scene.clear();
  const auto cleared = scene.channels();
  // noThreads 0 before the first setNoThreads.
  scene.rasterizer.setCamera(scene.camera.get());
  scene.rasterizer.setDrawBuffer(&scene.buffer);
  scene.rasterizer.setSceneHierarchy(&scene.flat);
  scene.rasterizer.renderScene();
  EXPECT_EQ(scene.channels(), cleared);

  // An instance whose flags lack the drawn bit.
  for (auto& instance : scene.flat.editInstances()) instance.flags &= ~sr::srSceneHierarchy::tInstanceData::drawn;
  scene.render(2);
  EXPECT_EQ(scene.channels(), cleared);

  // A scene hierarchy without instances.
  RasterScene empty(64, 64);
  empty.lookDownZ(tVec(0, 0, 5), true);
  empty.update();
  ASSERT_EQ(empty.flat.getNoInstances(), 0u);
  empty.clear();
  const auto before = empty.channels();
  empty.render(2);
  EXPECT_EQ(empty.channels(), before);

  // A draw buffer without the normal channel.
  RowScene missing;
  // Depth, identifier and colour could be written without the normal channel, but the frame must
  // be left out as a whole: a partly filled buffer would look like a valid one to its reader.
  missing.buffer.setContents(sr::srScreenBuffer::DEPTH | sr::srScreenBuffer::IDENTIFIER |
                             sr::srScreenBuffer::SURFACE_COLOR);
  missing.render(2);
  EXPECT_EQ(missing.drawn(), 0);
}

TEST(RasterizerTraversal, IndicesPastTheFlatScenesArraysAreSkipped) {
  srtest::ExactMode exact;
  RowScene scene;
  scene.render(2);
  const auto reference = scene.channels();
  // A scene hierarchy naming instances the flat scene lacks, and an
  // instance naming a source model it lacks: both are left out, the rest
  // is drawn as before.
  qzGenericBVH broken = *scene.flat.getSceneBVH();
  for (std::uint32_t& primitive : broken.editPrimitives())
    if (primitive == 4) primitive = 1000;
  scene.flat.setSceneBVH(&broken);
  scene.render(2);
  const auto withoutOne = scene.channels();
  // Instance 4 must have visible pixels, otherwise leaving it out would change nothing and the
  // test would prove nothing.
  EXPECT_NE(withoutOne, reference);
  // The hierarchy is valid again before the model index is spoiled, so the last render can lose
  // the instance only through that index.
  for (std::uint32_t& primitive : broken.editPrimitives())
    if (primitive == 1000) primitive = 4;
  scene.flat.editInstances()[4].srcModel = 77;
  scene.render(2);
  EXPECT_EQ(scene.channels(), withoutOne);
}

TEST(RasterizerTraversal, CutPlaneOnAScaledInstanceCutsAtTheWorldPlane) {
  srtest::ExactMode exact;
  RasterScene scene(128, 128, 32);
  scene.add(srtest::sphereGeometry(24, 48), tVec(0, 0, 0), 2.0f);
  scene.lookDownZ(tVec(0, 0, 10), false, 2.5f);
  scene.update();
  // x >= 1 removed.
  const Wm4::Vector4<float> plane(1, 0, 0, -1);
  const std::uint32_t mask = 0, group = 1;
  scene.rasterizer.setClipPlanes(&plane, &mask, &group, 1, 1);
  scene.render(3, false);
  // Screen x of world x: 128 / 5 pixels per unit around x = 64.5.
  for (std::uint32_t x = 0; x < 128; ++x) {
    // Reduces to (x - 64) / 25.6. Column 87 is at 0.898 and must be drawn, column 93 at 1.133 must
    // be empty. Columns 88 to 92 lie within 0.1 of the cut and are skipped, as are those near the
    // outline of the sphere of radius 2.
    const float world = (float(x) - 64.5f) / 25.6f + 0.5f / 25.6f;
    if (std::fabs(world - 1.0f) < 0.1f || std::fabs(world) > 1.9f) continue;
    // If the plane were applied in object space without the scale, the cut would fall at world x =
    // 2 and the columns between 1.1 and 1.9 would still be drawn.
    EXPECT_EQ(scene.id(x, 64) != 0, world < 1.0f) << "column " << x << " at world x " << world;
  }
}

/// Boxes and spheres of several sizes scattered in front of a camera at z = 14.
void scatterParts(RasterScene& scene, unsigned seed, int count) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-6.0f, 6.0f);
  for (int i = 0; i < count; ++i)
    scene.add(i % 3 ? srtest::boxGeometry() : srtest::sphereGeometry(8, 16),
              tVec(coordinate(random), coordinate(random) * 0.6f, coordinate(random)), 0.3f + 0.1f * float(i % 5));
}

TEST(RasterizerTraversal, ChannelsDoNotDependOnTheThreadCount) {
  // Neither side is a multiple of 32: 300 by 200 pixels need 10 by 7 tiles, the last column and
  // row only partly used.
  RasterScene scene(300, 200, 32);
  scatterParts(scene, 17, 60);
  scene.lookDownZ(tVec(0, 0, 14), true, 45.0f);
  scene.update();
  scene.render(1);
  const auto one = scene.channels();
  for (const std::uint32_t threads : {2u, 4u, 15u}) {
    scene.render(threads);
    // Compared inside EXPECT_TRUE, so a failure reports the thread count and does not print the
    // channels word by word.
    EXPECT_TRUE(scene.channels() == one) << threads << " threads";
  }
}

TEST(RasterizerTraversal, PositionsInRemapOrderDrawWhatTheRemapDraws) {
  RasterScene scene(300, 200, 32);
  scatterParts(scene, 23, 40);
  scene.update();
  // The tables are read by the leaves without vertex normals.
  for (auto& instance : scene.flat.editInstances()) instance.flags |= sr::srSceneHierarchy::tInstanceData::flatNormals;
  std::vector<std::vector<float>> tables;
  for (const auto& model : scene.flat.editSrcModels()) {
    const std::size_t noTriangles = std::size_t(model.indexBuffer->GetIndexQuantity()) / 3;
    std::vector<float>& table = tables.emplace_back();
    // The entry after the last triangle's corners holds the number of vertex slots, so the table
    // gets one position per slot, in slot order.
    for (std::uint32_t slot = 0; slot < model.corners[3 * noTriangles]; ++slot) {
      const tVec p = model.vertexBuffer->Position3(int(model.vertexRemap[slot]));
      table.insert(table.end(), {p[0], p[1], p[2]});
    }
  }
  // Entries naming the models, or naming another remap, with the model's
  // positions or with positions that would draw nothing.
  const auto setEntries = [&](bool named, bool right) {
    std::vector<sr::srSceneHierarchy::tSrcModelPositions>& entries = scene.flat.editSrcModelPositions();
    entries.clear();
    for (std::size_t m = 0; m < tables.size(); ++m) {
      const auto& model = scene.flat.getSrcModel(std::uint32_t(m));
      if (!right) std::fill(tables[m].begin(), tables[m].end(), 0.0f);
      entries.push_back({named ? model.vertexRemap : model.corners, model.vertexBuffer, tables[m].data()});
    }
  };
  std::vector<std::uint32_t> throughRemap;
  for (const bool perspective : {true, false}) {
    SCOPED_TRACE(perspective ? "perspective" : "orthographic");
    scene.lookDownZ(tVec(0, 0, 14), perspective, perspective ? 45.0f : 6.0f);
    scene.flat.editSrcModelPositions().clear();
    scene.render();
    throughRemap = scene.channels();
    // An empty picture would equal any other empty picture, so there must be enough drawn pixels
    // before the comparison counts.
    ASSERT_GT(std::count_if(throughRemap.begin(), throughRemap.begin() + std::ptrdiff_t(scene.noWords()),
                            [](std::uint32_t depth) { return depth != 0; }),
              1000);
    setEntries(true, true);
    scene.render();
    EXPECT_TRUE(scene.channels() == throughRemap);
  }
  // The reference is now the orthographic picture from the last pass of the loop, and the camera
  // still stands as that pass left it.
  setEntries(false, false);
  scene.render();
  EXPECT_TRUE(scene.channels() == throughRemap) << "an entry naming another remap is not read";
  setEntries(true, false);
  scene.render();
  // With zero positions all triangles shrink to a point. The picture has to change, which shows
  // that the matching tables in the loop above were really read and not passed over in favour of
  // the remap.
  EXPECT_FALSE(scene.channels() == throughRemap) << "an entry naming its model is read";
}

TEST(RasterizerTileJobs, HeaviestTilesFirst) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> lastWork;
    std::uint32_t noTiles;
    std::vector<std::uint32_t> order;
  };
  const Case cases[] = {
      {"no history: row order", {}, 4, {0, 1, 2, 3}},
      {"heaviest first, ties in row order", {3, 9, 3, 0, 9}, 5, {1, 4, 0, 2, 3}},
      {"counts beyond 32 bits", {5, std::uint64_t(1) << 33, (std::uint64_t(1) << 32) + 1}, 3, {1, 2, 0}},
      {"new tile count: row order", {3, 9, 3, 0, 9}, 3, {0, 1, 2}},
  };
  // Ties keep row order, so the plan is the same on each run. In the 64-bit case the low halves
  // are 5, 0 and 1, which would give the order 0, 2, 1 if the counts were cut to 32 bits. History
  // for another number of tiles is ignored, because its indices belong to other tiles.
  for (const Case& c : cases) {
    tData data;
    data.tileWork = c.lastWork;
    data.planTileJobs(c.noTiles);
    EXPECT_EQ(data.tileOrder, c.order) << c.name;
    // The counters for the coming frame start at zero, one per tile, whatever history there was.
    EXPECT_EQ(data.jobWork, std::vector<std::uint64_t>(c.noTiles, 0)) << c.name;
  }
}

// A sphere of 2 x rings x segments triangles near the middle of the view
// among 40 small boxes, the camera looking at them, flattened.
void sphereAmongBoxes(RasterScene& scene, int rings, int segments) {
  scene.add(srtest::sphereGeometry(rings, segments), tVec(-0.2f, 0.1f, 0.0f), 1.3f);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
  for (int i = 0; i < 40; ++i)
    scene.add(srtest::boxGeometry(), tVec(coordinate(random), coordinate(random) * 0.7f, coordinate(random) - 2.0f),
              0.3f);
  scene.lookDownZ(tVec(0, 0, 12), true, 45.0f);
  scene.update();
}

TEST(RasterizerTileJobs, ReorderedFramesDrawTheFirstFrame) {
  // A dense sphere among light boxes: the first frame hands the tiles out
  // in row order, the next ones heaviest first. Every channel must be that
  // of the first frame, and the work counted per tile too (it follows the
  // scene, not the order or the thread count).
  RasterScene scene(256, 192, 32);
  ASSERT_NO_FATAL_FAILURE(sphereAmongBoxes(scene, 96, 192));
  // A reference, so the order and work read after each render are those of the latest frame; the
  // reference work below is a copy for the same reason.
  const tData& data = Access::data(scene.rasterizer);
  scene.render(1);
  ASSERT_TRUE(std::is_sorted(data.tileOrder.begin(), data.tileOrder.end())) << "the first frame in row order";
  const auto channels = scene.channels();
  const std::vector<std::uint64_t> work = data.tileWork;
  ASSERT_EQ(work.size(), scene.buffer.getNoTilesX() * scene.buffer.getNoTilesY());
  // The last pass goes back to one thread after a frame on fifteen, so a work count that depended
  // on the threads would show up as a changed history.
  for (const std::uint32_t threads : {1u, 15u, 1u}) {
    scene.render(threads);
    // Without this the test could pass with the tiles still in row order, and equal channels would
    // say nothing about reordering.
    EXPECT_FALSE(std::is_sorted(data.tileOrder.begin(), data.tileOrder.end())) << threads << " threads";
    EXPECT_TRUE(scene.channels() == channels) << threads << " threads";
    EXPECT_EQ(data.tileWork, work) << threads << " threads";
  }
}

TEST(RasterizerTileJobs, AMissingMaterialIsNoneWhateverRanBefore) {
  // The boxes have a material; the sphere none, by its instance's index
  // (beyond the materials) and either no triangle materials or only ones
  // beyond them too. Its pixels must take no colour, not that of a box
  // drawn before it on the same thread, in this tile or an earlier one,
  // whatever the order of the tiles and the thread count.
  constexpr std::uint32_t kBoxColor = 0xAABBCCDDu;
  for (const bool triangleMaterials : {false, true}) {
    RasterScene scene(256, 192, 32);
    ASSERT_NO_FATAL_FAILURE(sphereAmongBoxes(scene, 48, 96));
    sr::srSceneHierarchy& flat = scene.flat;
    // A single material is left, so index 0 is the only valid one.
    flat.editMaterials().assign(1, {{kBoxColor, 0}});
    const auto triangles = [&](const sr::srSceneHierarchy::tInstanceData& instance) {
      return flat.getSrcModel(instance.srcModel).indexBuffer->GetIndexQuantity() / 3;
    };
    auto& instances = flat.editInstances();
    // The sphere is found by its triangle count, which far exceeds a box's, so the test does not
    // rely on the order of the flattened instances.
    const auto sphere = std::max_element(instances.begin(), instances.end(), [&](const auto& a, const auto& b) {
      return triangles(a) < triangles(b);
    });
    // Index 7 lies beyond the single material. The model borrows this vector's storage, so it has
    // to stay alive through all the renders below.
    std::vector<std::uint32_t> noMaterial(std::size_t(triangles(*sphere)), 7);
    // Without identifiers per triangle all the sphere's pixels carry its instance's identifier, by
    // which the loop below tells them from the boxes.
    ASSERT_EQ(flat.getSrcModel(sphere->srcModel).triangleIdentifiers, nullptr);
    flat.editSrcModels()[sphere->srcModel].triangleMaterials = triangleMaterials ? noMaterial.data() : nullptr;
    for (auto& instance : instances) {
      // Clearing the field gives index 0, the box material. Setting all its bits for the sphere
      // gives the largest index it can hold, far beyond the materials.
      instance.flags &= ~sr::srSceneHierarchy::tInstanceData::materialMask;
      if (&instance == &*sphere) instance.flags |= sr::srSceneHierarchy::tInstanceData::materialMask;
    }
    const std::uint32_t sphereId = sphere->identifier;
    for (const std::uint32_t threads : {1u, 15u, 1u}) {
      scene.render(threads);
      std::size_t sphereWords = 0, wrong = 0;
      for (std::uint32_t y = 0; y < scene.buffer.getScreenHeight(); ++y)
        for (std::uint32_t x = 0; x < scene.buffer.getScreenWidth(); ++x) {
          const std::uint32_t id = scene.id(x, y);
          if (id == 0) continue;
          const std::uint32_t color = scene.buffer.getSurfaceColorChannel()[scene.buffer.getPixelIndex(x, y)];
          sphereWords += id == sphereId;
          wrong += color != (id == sphereId ? 0u : kBoxColor);
        }
      // The sphere has to be in view, otherwise a count of zero wrong pixels would say nothing
      // about a missing material.
      EXPECT_GT(sphereWords, 1000u);
      EXPECT_EQ(wrong, 0u) << threads << " threads, triangle materials " << triangleMaterials;
    }
  }
}

TEST(RasterizerTraversal, TransformRecordsDoNotDependOnWhoBuildsThem) {
  // Small scenes build their records on the owner thread, large ones on
  // the pool: the records must be the same either way.
  for (const int instances : {256, 257, 600}) {
    RasterScene scene(64, 64, 32);
    for (int i = 0; i < instances; ++i)
      scene.add(srtest::boxGeometry(), tVec(float(i % 25) * 0.5f - 6.0f, float(i / 25) * 0.5f - 6.0f, 0.0f), 0.2f);
    scene.lookDownZ(tVec(0, 0, 14), true, 45.0f);
    scene.update();
    scene.render(4);
    tData& data = Access::data(scene.rasterizer);
    ASSERT_EQ(data.noInstanceTransforms, std::uint32_t(instances));
    const std::vector<tTransform> built(data.instanceTransforms, data.instanceTransforms + instances);
    std::memset(static_cast<void*>(data.instanceTransforms), 0, instances * sizeof(tTransform));
    // Runs the four jobs one after another on the test's own thread. Their number must match the
    // thread count of the render above, because the chunk size stored in data was worked out for
    // it; fewer jobs would leave records at zero.
    for (std::uint32_t job = 0; job < 4; ++job) sr::impl::transformInstances(data, job);
    // The comparison stops at the end of the last field, since copying the records into a vector
    // need not carry over the padding bytes.
    const std::size_t fields = offsetof(tTransform, normalMatrixScalar) + sizeof built[0].normalMatrixScalar;
    for (int i = 0; i < instances; ++i)
      ASSERT_EQ(std::memcmp(&data.instanceTransforms[i], &built[i], fields), 0) << instances << " instances, " << i;
  }
}

} // namespace
