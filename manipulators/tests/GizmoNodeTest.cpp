/*
 * Exercises the gizmo node without a controller: which of its lines are drawn and in what colour,
 * where its centre and rotation pivot lie, how a drag moves the referenced objects, and how it is
 * placed, sized and turned for a camera. A drag has a fixed order: set the references, store their
 * original transforms, then apply world transforms measured from that start. World transforms are
 * refreshed with UpdateGS, so the tests call it after editing a local one and before reading the
 * world result. The last test uploads generated geometry through a recording renderer.
 */
#include <qz3DManipulation/qzGizmoNode.h>
#include <qz3DManipulation/qzGizmoNodeBase.h>

#include "EngineTestSupport.h"
#include "QzLogCapture.h"

#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qz::qzGizmoNode;
using qz::qzSpatial;
using V3 = Wm4::Vector3<float>;

void expectNear(const V3& actual, const V3& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// Looks at the culling mode of this one spatial only; a hidden parent is not considered.
bool drawn(const qzSpatial& spatial) { return spatial.getCullingMode() == qzSpatial::CULL_DYNAMIC; }

// The object has no parent yet, so after the update its world position equals the given one.
// Attached to a parent later, the same value becomes an offset from that parent.
qz::qzPointer<qz::qzNode> objectAt(const V3& position) {
  qz::qzPointer<qz::qzNode> object(new qz::qzNode);
  object->editLocalTransform(true).SetTranslate(position);
  object->UpdateGS(true);
  return object;
}

TEST(GizmoNode, NewNodeIsHiddenWithItsLinesInAttachOrder) {
  qz::qzPointer<qzGizmoNode> gizmo(new qzGizmoNode);
  EXPECT_STREQ(qzGizmoNode::TYPE.GetName(), "qzCore.qzGizmoNode");
  EXPECT_EQ(qzGizmoNode::TYPE.GetBaseType(), &qz::qzNode::TYPE);
  EXPECT_EQ(gizmo->getCullingMode(), qzSpatial::CULL_ALWAYS);
  EXPECT_EQ(gizmo->getMode(), qz::GIZMO_NONE);
  EXPECT_FALSE(gizmo->shouldUseUniformScale() || gizmo->shouldSnapRotationToAxis() ||
               gizmo->shouldRestrictPositionBetweenNearFar());
  EXPECT_EQ(gizmo->getExpectedPixelSize(), 60.0f);
  expectNear(gizmo->getScaleReference(), V3(1, 1, 1));

  const auto& t = gizmo->getTranslateKind();
  const auto& r = gizmo->getRotateKind();
  const auto& s = gizmo->getScaleKind();
  // The order in which the children are expected, with axes and arrows alternating. Code that
  // finds a line by child index depends on it, so a new line put in between shifts the later ones.
  const qz::qzLine* order[] = {t.mAxes[0], t.mArrows[0], t.mAxes[1], t.mArrows[1], t.mAxes[2],   t.mArrows[2],
                               r.mRings[0], r.mRings[1], r.mRings[2], s.mAxes[0],  s.mSquares[0], s.mAxes[1],
                               s.mSquares[1], s.mAxes[2], s.mSquares[2], s.mPlanes[0], s.mPlanes[1], s.mPlanes[2],
                               s.mCenter};
  ASSERT_EQ(gizmo->getNbChildren(), 19);
  for (int i = 0; i < 19; ++i) {
    EXPECT_EQ(gizmo->getChild(i), order[i]) << "child " << i;
    EXPECT_FALSE(drawn(*order[i])) << "child " << i;
  }
  // The ring strip closes from vertex 62 back to 0; vertex 63 is never drawn.
  const qz::qzIndexBuffer* ring = r.mRings[2]->getIndexBuffer();
  ASSERT_EQ(ring->GetIndexQuantity(), 64);
  EXPECT_EQ((*ring)[62], 62);
  EXPECT_EQ((*ring)[63], 0);
}

TEST(GizmoNode, ModesAndEnabledAxesChooseTheVisibleLines) {
  qz::qzPointer<qzGizmoNode> gizmo(new qzGizmoNode);
  const auto& t = gizmo->getTranslateKind();
  const auto& s = gizmo->getScaleKind();

  gizmo->setMode(qz::GIZMO_TRANSLATE);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(drawn(*t.mAxes[i]) && drawn(*t.mArrows[i]));

  // The second argument is a bit mask with bit 0 for the first axis. Enabling axes of another mode
  // switches the visible lines to that mode, while getMode still returns the old one.
  gizmo->setEnabledAxis(qz::GIZMO_SCALE, 1);
  EXPECT_EQ(gizmo->getMode(), qz::GIZMO_TRANSLATE);
  EXPECT_EQ(gizmo->getEnabledAxis(qz::GIZMO_SCALE), 1);
  EXPECT_EQ(gizmo->getEnabledAxis(qz::GIZMO_NONE), 0);
  EXPECT_TRUE(drawn(*s.mAxes[0]) && drawn(*s.mSquares[0]) && drawn(*s.mCenter));
  for (int i = 1; i < 3; ++i) EXPECT_FALSE(drawn(*s.mAxes[i]) || drawn(*s.mSquares[i]));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(drawn(*t.mAxes[i]) || drawn(*s.mPlanes[i]));

  // With no axis bit the centre line keeps whatever it had.
  gizmo->setEnabledAxis(qz::GIZMO_SCALE, 0);
  EXPECT_TRUE(drawn(*s.mCenter));
  EXPECT_FALSE(drawn(*s.mAxes[0]));
}

TEST(GizmoNode, HighlightAndDefaultColours) {
  qz::qzPointer<qzGizmoNode> gizmo(new qzGizmoNode);
  gizmo->setMode(qz::GIZMO_TRANSLATE);
  // The argument is an axis index. Highlighting another axis gives the previous one its normal
  // colour back, so at most one of the two stays highlighted.
  gizmo->highlight(1);
  const auto& t = gizmo->getTranslateKind();
  const Wm4::ColorRGB& hot = qzGizmoNode::csColorsHighlight[1];
  EXPECT_EQ(t.mArrows[1]->getColor(), Wm4::ColorRGBA(hot[0], hot[1], hot[2], 1.0f));
  gizmo->highlight(2);
  const Wm4::ColorRGB& normal = qzGizmoNode::csColors[1];
  EXPECT_EQ(t.mAxes[1]->getColor(), Wm4::ColorRGBA(normal[0], normal[1], normal[2], 1.0f));
  gizmo->applyDefaultColors();
  const Wm4::ColorRGB& z = qzGizmoNode::csColors[2];
  EXPECT_EQ(t.mAxes[2]->getColor(), Wm4::ColorRGBA(z[0], z[1], z[2], 1.0f));
}

// The controller sets the offset (it is protected); the node's own arithmetic
// is shown without a controller.
struct OffsetGizmo : qzGizmoNode {
  using qzGizmoNode::setCenterOffset;
};

TEST(GizmoNode, CentreOfReferences) {
  qz::qzPointer<OffsetGizmo> gizmo(new OffsetGizmo);
  auto a = objectAt(V3(4, 2, 0));
  auto b = objectAt(V3(0, 2, 4));
  struct Case {
    const char* name;
    std::vector<qzSpatial*> objects;
    V3 expected;
  };
  // Null entries are left out of the divisor as well as the sum: {a, null} gives (4,2,0), not
  // (2,1,0). For {a, b} the mean is (2,2,2), and with the offset (1,-3,0.5) the centre becomes
  // (3,-1,2.5).
  const Case cases[] = {
      {"empty", {}, V3(0, 0, 0)},
      {"only null", {nullptr}, V3(0, 0, 0)},
      {"null does not pull to the origin", {a, nullptr}, V3(4, 2, 0)},
      {"mean of two", {a, b}, V3(2, 2, 2)},
  };
  // The offset is added after the mean, never averaged with the objects.
  for (const V3& offset : {V3(0, 0, 0), V3(1, -3, 0.5f)}) {
    gizmo->setCenterOffset(offset);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      gizmo->setReferenceObjects(c.objects);
      expectNear(gizmo->getCenterReferences(), c.expected + offset);
    }
  }
  // The loop leaves its last offset set, which would shift the pivots checked below.
  gizmo->setCenterOffset(V3::ZERO);

  // Entering rotation freezes the pivot until the references change.
  gizmo->setReferenceObject(a);
  gizmo->setMode(qz::GIZMO_ROTATE);
  // Moves the object behind the gizmo's back: the pivot must stay where it was when rotation mode
  // was entered.
  a->editLocalTransform(true).SetTranslate(V3(9, 9, 9));
  a->UpdateGS(true);
  expectNear(gizmo->getCenterRotationPosition(), V3(4, 2, 0));
  // Setting the same object again is enough to take a new pivot, although it does not restart a
  // drag.
  gizmo->setReferenceObject(a);
  expectNear(gizmo->getCenterRotationPosition(), V3(9, 9, 9));
  // A new offset in rotation moves the pivot at once.
  gizmo->setCenterOffset(V3(0, 0, -2));
  expectNear(gizmo->getCenterRotationPosition(), V3(9, 9, 7));
}

TEST(GizmoNode, DragMovesReferencesRelativeToTheirStart) {
  qz::qzPointer<qzGizmoNode> gizmo(new qzGizmoNode);
  qz::qzPointer<qz::qzNode> parent = objectAt(V3(10, 0, 0));
  auto child = objectAt(V3(1, 0, 0));
  parent->attachChild(child);
  // The child's world position must be (11,0,0) before the original transforms are stored, because
  // the drag starts from it.
  parent->UpdateGS(true);
  gizmo->setReferenceObjects({child, nullptr});
  gizmo->storeOriginalTransform();

  qz::qzGenericTransformation<float> drag;
  // Each step is the whole offset since the start, not an addition to the last one: after 1 and
  // then 3 the child stands at y = 3, not 4. The world result (11,3,0) is turned back into the
  // parent's frame, which gives the local (1,3,0).
  for (float step : {1.0f, 3.0f}) {
    drag.SetTranslate(V3(0, step, 0));
    gizmo->applyWorldTransformForReferencedObjects(drag);
  }
  expectNear(child->getWorldTransform().GetTranslate(), V3(11, 3, 0));
  expectNear(child->getLocalTransform().GetTranslate(), V3(1, 3, 0));
}

// One step of a translation drag, relative to the stored start.
void dragBy(qzGizmoNode& gizmo, const V3& offset) {
  qz::qzGenericTransformation<float> drag;
  drag.SetTranslate(offset);
  gizmo.applyWorldTransformForReferencedObjects(drag);
}

TEST(GizmoNode, ReferencesReplacedDuringADragAreNotMovedByIt) {
  qz::qzPointer<qzGizmoNode> gizmo(new qzGizmoNode);
  auto a = objectAt(V3(4, 0, 0));
  auto b = objectAt(V3(0, 0, 7));
  gizmo->setReferenceObject(a);
  gizmo->storeOriginalTransform();
  dragBy(*gizmo, V3(0, 1, 0));
  // Setting the same list again keeps the drag going.
  gizmo->setReferenceObject(a);
  dragBy(*gizmo, V3(0, 2, 0));
  expectNear(a->getWorldTransform().GetTranslate(), V3(4, 2, 0));
  // Another object never takes the start transform of the one it replaced.
  gizmo->setReferenceObject(b);
  // No start is stored for b yet, so this step leaves it alone. It moves only after
  // storeOriginalTransform has been called again.
  dragBy(*gizmo, V3(0, 2, 0));
  expectNear(b->getWorldTransform().GetTranslate(), V3(0, 0, 7));
  gizmo->storeOriginalTransform();
  dragBy(*gizmo, V3(0, 2, 0));
  expectNear(b->getWorldTransform().GetTranslate(), V3(0, 2, 7));
}

// Moving the parent already carries its descendants. If the child were moved as well, it would
// travel twice, to a world y of 2 instead of 1.
TEST(GizmoNode, AReferenceBelowAnotherFollowsItOnlyOnce) {
  qz::qzPointer<qzGizmoNode> gizmo(new qzGizmoNode);
  qz::qzPointer<qz::qzNode> parent = objectAt(V3(10, 0, 0));
  auto child = objectAt(V3(1, 0, 0));
  auto grandchild = objectAt(V3(0, 0, 1));
  parent->attachChild(child);
  child->attachChild(grandchild);
  parent->UpdateGS(true);
  // Listed in either order: the descendants ride along with the parent.
  for (const std::vector<qzSpatial*>& objects :
       {std::vector<qzSpatial*>{parent, grandchild, child}, std::vector<qzSpatial*>{grandchild, child, parent}}) {
    // The previous pass left the parent at y = 1, so both orders begin from the same place.
    parent->editLocalTransform(true).SetTranslate(V3(10, 0, 0));
    parent->UpdateGS(true);
    gizmo->setReferenceObjects(objects);
    gizmo->storeOriginalTransform();
    dragBy(*gizmo, V3(0, 1, 0));
    // Passes the parent's new position down to the child and grandchild before their world
    // transforms are read.
    parent->UpdateGS(true);
    expectNear(parent->getWorldTransform().GetTranslate(), V3(10, 1, 0));
    expectNear(child->getLocalTransform().GetTranslate(), V3(1, 0, 0));
    // The local offsets add up along the chain: (10,1,0) + (1,0,0) + (0,0,1) = (11,1,1).
    expectNear(grandchild->getWorldTransform().GetTranslate(), V3(11, 1, 1));
  }
}

TEST(GizmoNode, FrameFollowsTheObjectAtConstantPixelSize) {
  qz::qzCamera camera;
  camera.SetFrame(V3(0, 0, 10), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0));
  camera.SetFrustum(-2, 2, -1, 1, 1, 100);
  qz::qzPointer<qzGizmoNode> gizmo(new qzGizmoNode);

  qz::qzGenericTransformation<float> frame;
  frame.SetTranslate(V3(1, 2, 0));
  gizmo->calculateFrameFromObjectWorldTranform(frame, camera, 60, 200);
  expectNear(gizmo->getGizmoPosition(), V3(1, 2, 0));
  // The frustum is 2 units high at the near distance 1, so 60 of 200 pixels are 0.6 units there
  // and 6 at the object's depth of 10.
  EXPECT_NEAR(gizmo->getLocalTransform().GetUniformScale(), 6.0f, 1e-4f);

  qztest::LogCapture log;
  qz::qzGenericTransformation<float> sheared;
  // A shear cannot be split into a rotation and a scale. The call logs a critical message and
  // returns with the earlier frame intact, which is why the position below is still (1,2,0).
  sheared.SetMatrix(Wm4::Matrix3<float>(1, 1, 0, 0, 1, 0, 0, 0, 1));
  sheared.SetTranslate(V3(5, 5, 5));
  gizmo->calculateFrameFromObjectWorldTranform(sheared, camera, 60, 200);
  EXPECT_EQ(log.count("The gizmo must have an RS matrix (zGizmoNode::calculateFrameFromObjectWorldTranform)"), 1);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "RS matrix"));
  expectNear(gizmo->getGizmoPosition(), V3(1, 2, 0));
}

TEST(GizmoNode, ArrowheadsOpenAcrossTheViewRay) {
  qz::qzCamera camera;
  camera.SetFrame(V3(0, 0, 10), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0));
  camera.SetFrustum(-2, 2, -1, 1, 1, 100);
  qz::qzPointer<qzGizmoNode> gizmo(new qzGizmoNode);
  // With a turned and scaled gizmo the camera has to be brought into the gizmo's own frame; facing
  // worked out in world axes would fail here.
  gizmo->editLocalTransform(true).SetRotate(Wm4::Matrix3<float>(V3(0, 0, 1), 0.5f));
  gizmo->editLocalTransform(true).SetUniformScale(3.0f);
  gizmo->UpdateGS(true);
  gizmo->updateCameraFacing(camera);
  // updateCameraFacing changes the local rotations of the arrows, so a second update is needed
  // before their world rotations are read.
  gizmo->UpdateGS(true);
  const V3 centre = gizmo->getWorldTransform().GetTranslate();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const qz::qzLine& arrow = *gizmo->getTranslateKind().mArrows[i];
    const Wm4::Matrix3<float>& world = arrow.getWorldTransform().GetRotate();
    V3 axis = arrow.getWorldTransform().GetTranslate() - centre;
    axis.Normalize();
    // For the Z arrow this ray is parallel to the axis, so its product with column 1 would be zero
    // for whatever turn about that axis. The camera's right vector takes its place to make the
    // check mean something.
    V3 view = arrow.getWorldTransform().GetTranslate() - camera.GetLocation();
    view.Normalize();
    // The Z axis points along the view: the view direction stands in.
    if (i == 2) view = camera.GetRVector();
    expectNear(world.GetColumn(0), axis);
    EXPECT_NEAR(world.GetColumn(1).Dot(view), 0.0f, 1e-5f);
    // A determinant of +1 shows that the arrow was turned and not mirrored to face the camera.
    EXPECT_NEAR(arrow.getLocalTransform().GetRotate().Determinant(), 1.0f, 1e-5f);
  }
}

TEST(GizmoNode, GeneratedPrimitivesUploadVerticesThenIndicesUntilOneFails) {
  struct Renderer : NullDrawingRenderer {
    void initializeHardwareRenderer() override {}
    bool loadGPUData(qz::qzDynamicLoadingResource* resource, bool) override {
      // Recorded before the result is decided, so the load that fails is in the list too.
      loaded.push_back(resource);
      // failAt counts from 1; with 0 the comparison never matches and no load fails.
      return int(loaded.size()) != failAt;
    }
    bool deleteGPUData(qz::qzDynamicLoadingResource*) override { return true; }
    std::vector<qz::qzDynamicLoadingResource*> loaded;
    int failAt = 0;
  };
  auto triangle = [] {
    qz::qzAttributes layout;
    layout.SetPositionChannels(3);
    return qz::qzPointer<qz::qzGeometry>(
        new qz::qzGeometry(new qz::qzVertexBuffer(layout, 3), new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32)));
  };
  // The null in the middle must be skipped without ending the upload.
  const std::vector<qz::qzPointer<qz::qzGeometry>> geometries{triangle(), nullptr, triangle()};
  // The expected order for one geometry, vertex buffer first. The casts give pointers to the same
  // base type that loadGPUData receives, so the two lists can be compared directly.
  auto buffers = [&](std::size_t i) {
    return std::vector<qz::qzDynamicLoadingResource*>{
        static_cast<qz::qzDynamicLoadingResource*>(geometries[i]->getVertexBuffer().get()),
        static_cast<qz::qzDynamicLoadingResource*>(geometries[i]->getIndexBuffer().get())};
  };
  // With no hardware renderer set there is nothing to upload to, and that counts as success.
  EXPECT_TRUE(qz::qzGizmoNodeBase::PrepareGeneratedPrimitives(geometries)) << "no renderer";
  struct Case {
    int failAt;
    bool result;
    std::size_t loads;
  };
  // Two real geometries with two buffers each make 4 loads. Failing at 2 stops on the first index
  // buffer, failing at 3 on the second geometry's vertex buffer, and nothing is loaded after that.
  for (const Case& c : {Case{0, true, 4}, Case{2, false, 2}, Case{3, false, 3}}) {
    SCOPED_TRACE(c.failAt);
    Renderer renderer;
    renderer.failAt = c.failAt;
    qz::qzRendererInterface::SetHardwareRenderer(&renderer);
    EXPECT_EQ(qz::qzGizmoNodeBase::PrepareGeneratedPrimitives(geometries), c.result);
    // An empty list succeeds even after a failed upload and must add no load, which the comparison
    // below would show.
    EXPECT_TRUE(qz::qzGizmoNodeBase::PrepareGeneratedPrimitives({}));
    // The renderer is a local of this pass, so the global pointer is cleared before it goes out of
    // scope.
    qz::qzRendererInterface::SetHardwareRenderer(nullptr);
    std::vector<qz::qzDynamicLoadingResource*> expected = buffers(0);
    for (qz::qzDynamicLoadingResource* resource : buffers(2)) expected.push_back(resource);
    // Cuts the full list of four down to the loads made up to and including the failing one.
    expected.resize(c.loads);
    EXPECT_EQ(renderer.loaded, expected);
  }
}

} // namespace
