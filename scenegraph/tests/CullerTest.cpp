/*
 * Tests the culler against view volumes small enough to work out by hand: the planes it derives,
 * its visibility tests, WhichSide and the walk that gathers visible leaves. Each test aims its
 * camera with lookDownMinusZ and hands it to SetCamera, which builds the first six planes, so a
 * changed camera has to be set again. A point p lies on the inner side of a plane when dot(Normal,
 * p) - Constant is positive. The plane state holds one bit per plane, and a bit that is cleared
 * marks a plane that needs no further test.
 */
#include "GeometryTestSupport.h"
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzLODPolicy.h>
#include <qzSceneGraph/qzNode.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qztest {
namespace {

using qz::qzCamera;
using qz::qzCuller;
using qz::qzLODNode;
using qz::qzNode;
using qz::qzPointer;
using qz::qzSpatial;
using V = Wm4::Vector3<float>;
using Plane = Wm4::Plane3<float>;

// A camera at the origin looking down -Z, up +Y, right +X: the near plane
// at 1, the far plane at 100, the window [-1, 1] on the near plane.
qzCamera& lookDownMinusZ(qzCamera& camera, bool perspective) {
  camera.SetFrame(V(0, 0, 0), V(0, 0, -1), V(0, 1, 0), V(1, 0, 0));
  camera.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
  camera.setPerspective(perspective);
  return camera;
}

qz::qzBoundingVolume box(const V& centre, float extent) {
  qz::qzBoundingVolume bound;
  bound.setCenter(centre);
  bound.setBoxExtent(V(extent, extent, extent));
  return bound;
}

qzPointer<TestLeaf> boundedLeaf(const V& centre) {
  qzPointer<TestLeaf> leaf = new TestLeaf();
  leaf->mModelBound = box(centre, 1.0f);
  return leaf;
}

TEST(Culler, PerspectivePlanesPointInwardsAndOrthographicOnesAreTheAxes) {
  qzCamera camera;
  qzCuller culler;
  culler.SetCamera(&lookDownMinusZ(camera, true));
  ASSERT_EQ(culler.GetPlaneQuantity(), 6);
  // This pointer is read again after PushPlane and the second SetCamera, so the test counts on the
  // planes staying in the same array.
  const Plane* planes = culler.GetPlanes();
  // The window edge is 1 away from the axis at distance 1, so the side planes lean at 45 degrees
  // and their unit normals have components of sqrt(0.5). They pass through the eye at the origin,
  // which makes their constants 0.
  const float s = std::sqrt(0.5f);
  const struct {
    int plane;
    V normal;
    float constant;
  } perspective[] = {{qzCuller::PLANE_NEAR, V(0, 0, -1), 1},   {qzCuller::PLANE_FAR, V(0, 0, 1), -100},
                     {qzCuller::PLANE_BOTTOM, V(0, s, -s), 0}, {qzCuller::PLANE_TOP, V(0, -s, -s), 0},
                     {qzCuller::PLANE_LEFT, V(s, 0, -s), 0},   {qzCuller::PLANE_RIGHT, V(-s, 0, -s), 0}};
  for (const auto& c : perspective) {
    expectNear(planes[c.plane].Normal, c.normal);
    EXPECT_NEAR(planes[c.plane].Constant, c.constant, 1e-5f) << c.plane;
  }
  // Planes pushed before a new camera stay behind the six.
  culler.PushPlane(Plane(V(1, 0, 0), 3));
  culler.SetCamera(&lookDownMinusZ(camera, false));
  ASSERT_EQ(culler.GetPlaneQuantity(), 7);
  EXPECT_EQ(culler.GetPlanes()[6].Constant, 3);
  // Listed in the order of the plane indices: near, far, bottom, top, left, right. The loop below
  // relies on that order.
  const V orthographic[] = {V(0, 0, -1), V(0, 0, 1), V(0, 1, 0), V(0, -1, 0), V(1, 0, 0), V(-1, 0, 0)};
  for (int i = 0; i < 6; ++i) expectNear(planes[i].Normal, orthographic[i]);
  // The normal is (0, -1, 0), so the inner side is -y - (-1) >= 0.
  EXPECT_FLOAT_EQ(planes[qzCuller::PLANE_TOP].Constant, -1.0f);  // y <= 1
  EXPECT_FLOAT_EQ(planes[qzCuller::PLANE_LEFT].Constant, -1.0f); // x >= -1
}

TEST(Culler, VisibilityTestsAndThePlaneState) {
  qzCamera camera;
  lookDownMinusZ(camera, true);
  struct Case {
    const char* what;
    bool (*run)(qzCuller&);
    bool visible;
    // Bit i belongs to plane i. Clearing the six camera planes gives 0xFFFFFFC0; a near plane
    // still undecided leaves bit 0 set (...C1), and a far plane leaves bit 1 (...C2). The rejected
    // cases all end with every bit set.
    std::uint32_t state; // after the test, from all bits set
  };
  const Case cases[] = {
      {"point inside clears every bit", [](qzCuller& c) { return c.IsVisible(V(0, 0, -10)); }, true, 0xFFFFFFC0u},
      {"point on the near plane keeps its bit", [](qzCuller& c) { return c.IsVisible(V(0, 0, -1)); }, true,
       0xFFFFFFC1u},
      {"point behind the eye", [](qzCuller& c) { return c.IsVisible(V(0, 0, 5)); }, false, 0xFFFFFFFFu},
      {"bound inside", [](qzCuller& c) { return c.IsVisible(box(V(0, 0, -50), 1)); }, true, 0xFFFFFFC0u},
      {"bound across the far plane", [](qzCuller& c) { return c.IsVisible(box(V(0, 0, -100), 1)); }, true,
       0xFFFFFFC2u},
      {"bound outside", [](qzCuller& c) { return c.IsVisible(box(V(500, 0, -50), 1)); }, false, 0xFFFFFFFFu},
      {"empty bound straddles everything", [](qzCuller& c) { return c.IsVisible(qz::qzBoundingVolume()); }, true,
       0xFFFFFFFFu},
      {"no points", [](qzCuller& c) { return c.IsVisible(0, nullptr, false); }, false, 0xFFFFFFFFu},
      {"polygon before the near plane",
       [](qzCuller& c) {
         // All three points are at distance 0.5, in front of the near plane at 1, but within the
         // side planes, which allow up to 0.5 sideways there. Only the near plane can reject them,
         // so ignoring it in the next case turns the answer around.
         const V p[3] = {V(0, 0, -0.5f), V(0.1f, 0, -0.5f), V(0, 0.1f, -0.5f)};
         return c.IsVisible(3, p, false);
       },
       false, 0xFFFFFFFFu},
      {"polygon before the near plane, near plane ignored",
       [](qzCuller& c) {
         const V p[3] = {V(0, 0, -0.5f), V(0.1f, 0, -0.5f), V(0, 0.1f, -0.5f)};
         return c.IsVisible(3, p, true);
       },
       true, 0xFFFFFFFFu},
      {"one point of the set inside is enough",
       [](qzCuller& c) {
         // The first point is behind the eye, but (0, 0, -5) is on the inner side of all six
         // planes, so no plane has the whole set outside it.
         const V p[2] = {V(0, 0, 5), V(0, 0, -5)};
         return c.IsVisible(2, p, false);
       },
       true, 0xFFFFFFFFu},
      {"no-hierarchy test ignores a cleared state",
       [](qzCuller& c) {
         // A state of 0 leaves no plane to test, so a test that honoured it would accept this
         // far-off box. The bits are set again afterwards because the loop below checks the state
         // of every case.
         c.SetPlaneState(0);
         const bool visible = c.isVisibleNoHierachy(box(V(500, 0, -50), 1));
         c.SetPlaneState(0xFFFFFFFFu);
         return visible;
       },
       false, 0xFFFFFFFFu},
      {"a pushed plane is tested",
       [](qzCuller& c) {
         c.PushPlane(Plane(V(1, 0, 0), 0.5f)); // keeps x >= 0.5
         return c.IsVisible(V(0, 0, -10));
       },
       false, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    // Each case gets its own culler, since the cases push planes and change the state.
    qzCuller culler;
    culler.SetCamera(&camera);
    EXPECT_EQ(c.run(culler), c.visible) << c.what;
    EXPECT_EQ(culler.GetPlaneState(), c.state) << c.what;
  }
}

TEST(Culler, WhichSideOfTheViewVolume) {
  qzCamera camera;
  qzCuller culler;
  culler.SetCamera(&lookDownMinusZ(camera, true));
  EXPECT_EQ(culler.WhichSide(Plane(V(0, 0, -1), 0)), 1);  // normal D through the eye
  EXPECT_EQ(culler.WhichSide(Plane(V(0, 0, 1), 0)), -1);  // normal -D
  EXPECT_EQ(culler.WhichSide(Plane(V(1, 0, 0), 0)), 0);   // normal R: crosses
  // The corners have z between -100 and -1, so z - 200 is negative for all of them.
  EXPECT_EQ(culler.WhichSide(Plane(V(0, 0, 1), 200)), -1); // far beyond, every corner negative

  // A window edge on the eye (near distance 0, bottom 0) gives finite planes.
  camera.SetFrustum(-1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 100.0f);
  culler.SetCamera(&camera);
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(culler.GetPlanes()[i].Normal[k])) << i;
  // With a near distance of 0 the near corners lie at z = 0, where this plane gives 0 - (-1) = 1.
  // A constant of 0 would put them on the plane itself.
  EXPECT_EQ(culler.WhichSide(Plane(V(0, 0, -1), -1)), 1);
}

// A root with three leaves (the middle one outside), a level-of-detail node
// and a never-culled subtree outside the frustum.
struct Scene {
  Scene() {
    root->attachChild(inside);
    root->attachChild(outside);
    root->attachChild(lod);
    lod->attachLODChild(0, level0);
    lod->attachLODChild(1, level1);
    root->attachChild(never);
    never->attachChild(farAway);
    never->attachChild(culledBelow);
    never->setCullingMode(qzSpatial::CULL_NEVER);
    culledBelow->setCullingMode(qzSpatial::CULL_ALWAYS);
    // Comes last, so that the update sees the finished tree with its bounds and culling modes.
    root->UpdateGS(true);
  }
  qzPointer<qzNode> root = new qzNode(), never = new qzNode();
  // At depth 10 the view reaches 10 to each side, so the leaf at x = 50 is clearly out. farAway
  // and culledBelow sit at the same place behind the eye, so only their culling modes can make a
  // difference between them.
  qzPointer<TestLeaf> inside = boundedLeaf(V(0, 0, -10)), outside = boundedLeaf(V(50, 0, -10)),
                      level0 = boundedLeaf(V(0, 0, -20)), level1 = boundedLeaf(V(0, 0, -20)),
                      farAway = boundedLeaf(V(0, 0, 500)), culledBelow = boundedLeaf(V(0, 0, 500));
  qzPointer<qzLODNode> lod = new qzLODNode();
};

// Picks level 1 always.
class SecondLevel : public qz::qzLODPolicy {
public:
  // Child 1 is level1, the leaf that Scene attached as level 1.
  qzSpatial* selectItem(const qzLODNode& node, const qzCamera*) const override { return node.getChild(1); }
};

TEST(Culler, VisibleSetIsDepthFirstWithTheLevelThePolicyPicks) {
  Scene scene;
  qzCamera camera;
  qzCuller culler;
  // Without a camera nothing is walked.
  culler.Insert(scene.inside);
  // The one leaf comes from Insert: without a camera the call returns before it empties the set.
  culler.ComputeVisibleSet(scene.root, nullptr, false);
  ASSERT_EQ(culler.GetVisibleSet().size(), 1u);

  culler.SetCamera(&lookDownMinusZ(camera, true));
  // With a camera the set is started afresh, so inside is listed once although Insert had already
  // put it there.
  culler.ComputeVisibleSet(scene.root, nullptr, false);
  // No policy: the level-of-detail node adds nothing; the never-culled
  // subtree is added without tests, its always-culled child still skipped.
  EXPECT_EQ(culler.GetVisibleSet(), (std::vector<qz::qzRenderableSpatial*>{scene.inside, scene.farAway}));
  EXPECT_EQ(culler.getLODPolicy(), nullptr);

  const SecondLevel policy;
  culler.ComputeVisibleSet(scene.root, &policy, false);
  // Filled with a leaf that must not appear, to show that GetVisibleSet replaces the contents
  // instead of appending.
  std::vector<qz::qzRenderableSpatial*> copy{scene.outside};
  culler.GetVisibleSet(copy);
  EXPECT_EQ(copy, (std::vector<qz::qzRenderableSpatial*>{scene.inside, scene.level1, scene.farAway}));
  EXPECT_EQ(culler.getLODPolicy(), nullptr); // only during the walk
  // Leaves inside the view clear bits as they are tested, so the walk has to put the state back on
  // its way out.
  EXPECT_EQ(culler.GetPlaneState(), 0xFFFFFFFFu);

  culler.SetCamera(nullptr);
  culler.ComputeVisibleSet(scene.root, nullptr, false);
  EXPECT_EQ(culler.GetVisibleSet().size(), 3u); // kept
}

} // namespace
} // namespace qztest
