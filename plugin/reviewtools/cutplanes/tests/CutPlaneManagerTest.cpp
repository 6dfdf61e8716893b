/*
 * Checks how a cut-plane manager keeps its display objects in step with the session, run on the
 * test host with an engine that does not draw. The objects form a list by position: the first
 * stands for the consultation plane, the following ones for the planes of the active list in their
 * order. Tests change the task, the lists, the editing id or a plane's matrix and then read the
 * objects. Binding and visibility follow those changes without a further call, while projecting
 * the handles takes a call to updateController.
 */
#include "CutPlaneTestHost.h"

#include <LumerisPlugin/CutPlaneGraphicsElement.h>
#include <LumerisPlugin/CutPlaneLookup.h>
#include <LumerisPlugin/CutPlaneManager.h>
#include <LumerisPlugin/CutPlaneObject.h>

#include <qzSceneGraph/qzCutPlane.h>

#include <QGraphicsLineItem>

#include <gtest/gtest.h>

namespace {

using cutplanetest::CutPlaneTestHost;
using kv::client::CutPlaneManager;
using kv::client::CutPlaneObject;

// The manager's environment holds lambdas that capture the host, so the host is declared first: it
// is built before the manager and destroyed after it.
struct CutPlaneManagerTest : ::testing::Test {
  CutPlaneTestHost host;
  std::unique_ptr<CutPlaneManager> manager = std::make_unique<CutPlaneManager>(nullptr, host.environment());

  // Lists the ids in object order, so one comparison checks number, order and binding together. An
  // object without a plane contributes an empty id.
  std::vector<QByteArray> boundIds() const {
    std::vector<QByteArray> ids;
    for (const CutPlaneObject* object : manager->getObjects()) ids.push_back(object->getContentId());
    return ids;
  }
};

TEST_F(CutPlaneManagerTest, ObjectsFollowTheConsultationPlaneAndTheActiveListByPosition) {
  // The largest 32-bit signed value, so no int priority can rank above it.
  EXPECT_EQ(manager->getPriority(), 2147483647);
  kv::client::CutPlanes* list = host.addActiveTask(3);
  // Copied before the list changes, because the removed id is still needed below to show that the
  // lookup no longer finds it.
  const std::vector<QByteArray> listed(list->getContentList().begin(), list->getContentList().end());
  const QByteArray consultation = host.consultationPlane()->getContentId();
  EXPECT_EQ(boundIds(), (std::vector<QByteArray>{consultation, listed[0], listed[1], listed[2]}));
  for (const CutPlaneObject* object : manager->getObjects()) EXPECT_TRUE(object->hasCutPlane());

  // Taking out index 1 moves listed[2] from object 3 to object 2. Object 3 has nothing left to
  // show and reports an empty id, but it is not deleted.
  ASSERT_TRUE(list->remove(1));
  ASSERT_EQ(manager->getObjects().size(), 4u) << "objects are kept";
  EXPECT_EQ(boundIds(), (std::vector<QByteArray>{consultation, listed[0], listed[2], QByteArray()}));
  const CutPlaneObject* unbound = manager->getObjects()[3];
  // An object without a plane must leave no trace on the display: it does not cut, its node is
  // culled and its handle is hidden.
  EXPECT_FALSE(unbound->getCutPlane()->isCutPlaneEnabled());
  EXPECT_EQ(unbound->getCutPlane()->getCullingMode(), qz::qzSpatial::CULL_ALWAYS);
  EXPECT_FALSE(unbound->getHandle()->isVisible());
  EXPECT_EQ(manager->findCutPlaneObject(listed[2]), manager->getObjects()[2]);
  EXPECT_EQ(manager->findCutPlaneObject(listed[1]), nullptr);

  // A plane added to the list is bound at once; lookups find it in the task.
  kv::client::CutPlaneModel* added = host.addPlane(list);
  // The new plane goes to the end of the list, at index 2, and so takes over object 3, which the
  // removal had freed.
  EXPECT_EQ(manager->getObjects()[3]->getContentId(), added->getContentId());
  EXPECT_EQ(kv::client::findCutPlaneModel(&host.context, host.session.get(), added->getContentId()), added);
  EXPECT_EQ(kv::client::findCutPlaneContainer(&host.context, host.session.get(), consultation), host.consultation());
  EXPECT_EQ(kv::client::findCutPlaneModel(&host.context, host.session.get(), QByteArray()), nullptr);
}

TEST_F(CutPlaneManagerTest, TheConsultationPlaneCutsFromTheStart) {
  // As after a loading whose active task has no cut-plane list: no list or
  // consultation-task change reaches the manager.
  kv::client::CutPlaneModel* plane = host.consultationPlane();
  // Built by hand, because addActiveTask would also create a list and make it active.
  auto* task = new kv::asset::Container();
  host.session->editAssetSession()->addContainer(task, -1);
  host.context.setActiveTask(task->getContainerId());
  ASSERT_FALSE(manager->getObjects().empty());
  const CutPlaneObject* first = manager->getObjects()[0];
  EXPECT_EQ(first->getContentId(), plane->getContentId());
  // Cutting and editing are separate states: the cutting flag enables the plane, the editing id
  // brings up the handle.
  plane->setIsCutting(true);
  EXPECT_TRUE(first->getCutPlane()->isCutPlaneEnabled());
  host.context.setEditingCutPlaneId(plane->getContentId());
  EXPECT_TRUE(first->getHandle()->isVisible());
}

TEST_F(CutPlaneManagerTest, SwitchingTasksClearsTheEditingIdAndForTheConsultationTheList) {
  kv::client::CutPlanes* list = host.addActiveTask(2);
  // Saved now, since the next addActiveTask replaces host.task.
  const QByteArray firstTask = host.task->getContainerId();
  host.context.setEditingCutPlaneId(list->getContentList().front());
  host.addActiveTask(0);
  // The second task made its own empty list active. Putting the first list back gives the switch
  // below a list id that it must leave alone.
  host.context.setActiveCutPlanesId(list->getContentId());
  host.context.setEditingCutPlaneId(list->getContentList().front());
  host.context.setActiveTask(firstTask);
  EXPECT_TRUE(host.context.getEditingCutPlaneId().isEmpty());
  EXPECT_EQ(host.context.getActiveCutPlanesId(), list->getContentId()) << "another task keeps the list id";

  host.context.setEditingCutPlaneId(host.consultationPlane()->getContentId());
  host.context.setActiveTask(host.session->getConsultationTask()->getContainerId());
  EXPECT_TRUE(host.context.getEditingCutPlaneId().isEmpty());
  // The two objects made for the list stay behind unbound, which gives 1 + 2 entries.
  EXPECT_EQ(boundIds(), (std::vector<QByteArray>{host.consultationPlane()->getContentId(), QByteArray(), QByteArray()}));
}

TEST_F(CutPlaneManagerTest, ObjectsBeyondTheSixteenDisplayPlanesStayInert) {
  kv::client::CutPlanes* list = host.addActiveTask(16);
  // The consultation plane takes one of the sixteen display planes, so 1 + 16 objects leave the
  // one at index 16 without any. It still carries its content id.
  ASSERT_EQ(manager->getObjects().size(), 17u);
  CutPlaneObject* last = manager->getObjects()[16];
  EXPECT_FALSE(last->hasCutPlane());
  EXPECT_EQ(last->getHandle(), nullptr);
  EXPECT_EQ(last->getContentId(), list->getContentList().back());
  // Every path that uses the plane, the handle or the lines skips it.
  host.context.setEditingCutPlaneId(last->getContentId());
  last->setLinkedToCamera(true);
  last->setTranslation(Wm4::Vector3<float>(1, 2, 3));
  manager->updateController(host.engine.getRenderingContext() ? const_cast<qz::qzGenericRenderingContext*>(
                                                                    host.engine.getRenderingContext())
                                                              : nullptr);
  // There is no state to compare here: the test passes when the calls above return.
  SUCCEED();
}

TEST_F(CutPlaneManagerTest, TheEditedPlaneShowsItsHandleUnlessLinkedToTheCamera) {
  kv::client::CutPlanes* list = host.addActiveTask(1);
  kv::client::CutPlaneModel* model = host.task->getContent<kv::client::CutPlaneModel>(list->getContentList().front());
  model->setIsCutting(true);
  // Object 0 belongs to the consultation plane, so the list's single plane is at index 1.
  CutPlaneObject* object = manager->getObjects()[1];
  EXPECT_TRUE(object->getCutPlane()->isCutPlaneEnabled());
  EXPECT_EQ(object->getCutPlane()->getCullingMode(), qz::qzSpatial::CULL_DYNAMIC);
  EXPECT_FALSE(object->getHandle()->isVisible());

  host.context.setEditingCutPlaneId(model->getContentId());
  EXPECT_TRUE(object->getHandle()->isVisible());
  EXPECT_TRUE(object->getHandle()->isActive());
  EXPECT_TRUE(object->getCutPlane()->isCutPlaneRenderable());
  // The editing id picks out one object, so the consultation plane's handle stays inactive.
  EXPECT_FALSE(manager->getObjects()[0]->getHandle()->isActive());

  // Linked first and moved afterwards, to show that the node still follows the model's matrix
  // while handle and outline are off. QMatrix4x4 takes its values row by row, so the 5 is the x
  // translation.
  object->setLinkedToCamera(true);
  model->setTransformation(QMatrix4x4(1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  EXPECT_TRUE(object->getCutPlane()->isCutPlaneEnabled()) << "a linked plane still cuts";
  EXPECT_FALSE(object->getHandle()->isVisible());
  EXPECT_FALSE(object->getCutPlane()->isCutPlaneRenderable());
  EXPECT_FLOAT_EQ(object->getNode()->getLocalTransform().GetTranslate()[0], 5.0f);
}

TEST_F(CutPlaneManagerTest, EachFrameProjectsTheHandleFacingTheCamera) {
  kv::client::CutPlanes* list = host.addActiveTask(1);
  kv::client::CutPlaneModel* model = host.task->getContent<kv::client::CutPlaneModel>(list->getContentList().front());
  CutPlaneObject* object = manager->getObjects()[1];
  auto* context = const_cast<qz::qzGenericRenderingContext*>(host.engine.getRenderingContext());
  ASSERT_NE(context, nullptr);
  struct Case {
    const char* what;
    float normalZ;
    // Expected stacking value of the handle. With D = (0, 0, -1), the normal (0, 0, 1) gives D . n
    // = -1 and the value 1; the normal (0, 0, -1) gives 1 and the value 2.
    double z;
  };
  // The camera looks along -z: D . n > 0 for a normal along -z.
  for (const Case& c : {Case{"normal towards the camera", 1.0f, 1.0}, Case{"normal away", -1.0f, 2.0}}) {
    // Normal along z, in-plane axes x and y (a rotation of determinant 1).
    model->setTransformation(
        QMatrix4x4(0, 1, 0, 0, 0, 0, c.normalZ, 0, c.normalZ, 0, 0, 0, 0, 0, 0, 1));
    // Column 0 of the matrix is the normal (0, 0, normalZ). Columns 1 and 2 are (1, 0, 0) and (0,
    // normalZ, 0), which keeps the axes right-handed for both signs.
    manager->updateController(context);
    EXPECT_EQ(object->getHandle()->zValue(), c.z) << c.what;
  }
  // The square is centred on the projected centre, 95 pixels a side.
  const QPolygonF square = object->getHandle()->polygon();
  ASSERT_EQ(square.size(), 4);
  const QRectF bounds = square.boundingRect();
  // The plane's centre is the origin, straight ahead of the camera, so it lands in the middle of
  // the 800 x 600 viewport.
  EXPECT_NEAR(bounds.center().x(), 400.0, 0.5);
  EXPECT_NEAR(bounds.center().y(), 300.0, 0.5);
  EXPECT_NEAR(bounds.width(), 95.0, 1.0);
  EXPECT_NEAR(bounds.height(), 95.0, 1.0);
  EXPECT_FALSE(object->getSolidGuideLine()->isVisible()) << "guide lines only while dragging";

  // No camera or an empty viewport: the frame leaves the handles alone.
  host.engine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(800, 0));
  // The emptied polygon serves as a marker: a frame that projected the handle would fill it again.
  object->getHandle()->setPolygon(QPolygonF());
  manager->updateController(context);
  EXPECT_TRUE(object->getHandle()->polygon().isEmpty());
  // The viewport is valid again, so the missing camera is the one reason left for the next frame
  // to do nothing.
  host.engine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(800, 600));
  host.engine.setCameraNode(nullptr);
  manager->updateController(context);
  EXPECT_TRUE(object->getHandle()->polygon().isEmpty());
}

} // namespace
