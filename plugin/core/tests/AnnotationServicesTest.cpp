// The GUI services' annotation calls over a started viewer on the software
// engine: the views that task contents hand them reach the plug-in's
// annotation view manager and its renderer, are selected and focused there,
// and are dragged in the view by real mouse events on the view's event
// handler, which the picking behaviour watches too.

#include "PickingViewer.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/NavigationPickListener.h>

#include <QzLogCapture.h>

#include <KalKernel/KalArcballDevice.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/TypedId.h>
#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QFile>
#include <QSignalSpy>
#include <QUndoStack>
#include <QVector3D>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using lumerisplugintest::PickingViewer;
using V3 = Wm4::Vector3<float>;

// A view of one text annotation at `position`, with a leader to `leader`
// when it differs.
qz::qzPointer<qz::qzAnnotationView> TextView(const char* name, const V3& position, const V3& leader) {
  qz::qzPointer<qz::qzAnnotationView> view(new qz::qzAnnotationView);
  qz::qzPointer<qz::qzAnnotationText> text(new qz::qzAnnotationText);
  text->SetName(name);
  text->setText(name);
  text->mPosition = position;
  if (leader != position) text->mLeaders.emplace_back(leader);
  view->mAnnotations.push_back(text);
  return view;
}

QVariantMap StoredForm(const qz::qzAnnotationView& view) {
  qz::qzVariant::qzVariantMapImpl map;
  view.toVariantMap(map);
  QVariantMap stored;
  map.toQVariantMap(stored);
  return stored;
}

struct AnnotationViewer : PickingViewer {
  AnnotationViewer() {
    if (!ok) return;
    services = plugin->editGuiServices();
    manager = plugin->editAnnotationViewManager();
    ok = services && manager && manager->getRenderer();
  }
  // Where the annotation is drawn once a frame placed it: the first point
  // of a 4-pixel grid where the view's picker finds it; (-1, -1) when none.
  QPoint whereShown(std::uint32_t annotation) const {
    engine->updateEngine();
    kv::client::ScreenPicker* picker = plugin->getKevraneDisplay()->getScreenPicker();
    for (int y = 0; y < height; y += 4)
      for (int x = 0; x < width; x += 4) {
        kv::tGeometryInstanceId id;
        V3 point;
        picker->pickPoint(x, y, id, point);
        if (id.isValid() && id.type() == kv::TertiarySource && id.value() == annotation) return {x, y};
      }
    return {-1, -1};
  }
  // As the view's own event handler gets it: every filter on it sees it.
  void deliver(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) const {
    QMouseEvent event(type, at, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(plugin->getBackgroundEventHandler(), &event);
    if (type == QEvent::MouseMove) bandSeen = bandSeen || rectangle->isVisible();
  }
  // The one selected annotation id, 0 when none or several.
  std::uint32_t selectedAnnotation() const {
    kv::client::AnnotationViewManager::tIds ids;
    manager->getSelectedAnnotations(ids);
    return ids.size() == 1 ? ids.front() : 0;
  }

  kv::client::GuiServices* services = nullptr;
  kv::client::AnnotationViewManager* manager = nullptr;
};

TEST(LumerisGuiServicesAnnotations, ViewsGoToTheManagerAndItsRenderer) {
  AnnotationViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::GuiServices& gui = *v.services;
  const unsigned first = gui.addAnnotationView(TextView("a", V3(0, 0, 0), V3(0, 0, 0)));
  const unsigned second = gui.addAnnotationView(TextView("b", V3(10, 0, 0), V3(10, 0, 0)));
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  const std::vector<unsigned> ids = gui.getAnnotationIdsOfView(first);
  ASSERT_EQ(ids.size(), 1u);
  ASSERT_NE(v.manager->getRenderer()->getAnnotationIdsOfView(first), nullptr);
  EXPECT_TRUE(gui.getAnnotationIdsOfView(12345).empty());

  // Selection, and its signal to a content that listens.
  kv::client::AnnotationModel listener;
  QSignalSpy changes(&listener, &kv::client::AnnotationModel::annotationSelectionChanged);
  EXPECT_TRUE(gui.listenAnnotationSelection(&listener, true));
  gui.selectAnnotationViews({first}, true);
  EXPECT_TRUE(gui.isAnnotationDisplaySelected(first));
  EXPECT_FALSE(gui.isAnnotationDisplaySelected(second));
  EXPECT_TRUE(v.manager->isSelected(ids.front()));
  EXPECT_EQ(changes.count(), 1);
  gui.clearAnnotationSelection(false);
  EXPECT_TRUE(gui.isAnnotationDisplaySelected(first)) << "the application's own views keep theirs";
  gui.clearAnnotationSelection(true);
  EXPECT_FALSE(gui.isAnnotationDisplaySelected(first));
  EXPECT_TRUE(gui.listenAnnotationSelection(&listener, false));
  const int heard = changes.count();
  gui.selectAnnotationViews({second}, true);
  EXPECT_EQ(changes.count(), heard);

  // A view's camera move, then its removal; its id is given again first.
  gui.moveToAnnotationView(second, 350, false);
  EXPECT_FALSE(v.navigation->getMoveQueue().empty());
  gui.removeAnnotationView(first);
  EXPECT_TRUE(gui.getAnnotationIdsOfView(first).empty());
  EXPECT_EQ(gui.addAnnotationView(TextView("c", V3(0, 0, 0), V3(0, 0, 0))), first);

  // Editing follows the services, and the pictures are the manager's.
  gui.setAnnotationEditingEnabled(true);
  EXPECT_TRUE(v.manager->isAnnotationEditingEnabled());
  gui.setAnnotationEditingEnabled(false);
  EXPECT_FALSE(v.manager->isAnnotationEditingEnabled());
  EXPECT_TRUE(gui.areAnnotationsUpToDate());
  kv::asset::Container* task = v.addTask();
  ASSERT_NE(task, nullptr);
  const QByteArray picture = "a picture of our own, 36 bytes long.";
  ASSERT_TRUE(task->addResource("sheet.png", picture));
  v.plugin->editContext()->setActiveTask(task->getContainerId());
  QByteArray bytes;
  std::string extension;
  gui.getRasterData("sheet.png", bytes, extension);
  EXPECT_EQ(bytes, picture);
  EXPECT_EQ(extension, "png");
  QFile missing(QStringLiteral(":/rendering/raster_missing.png"));
  ASSERT_TRUE(missing.open(QIODevice::ReadOnly));
  qztest::LogCapture log;
  gui.getRasterData("nowhere", bytes, extension);
  EXPECT_EQ(bytes, missing.readAll());
  EXPECT_EQ(extension, "png");
  EXPECT_TRUE(log.has(qz::WARNING, "", "Unknown raster name 'nowhere'"));
}

// An annotation task's content with two views: displayed, both are in the
// 3D view; the first is dragged by the mouse, which holds the camera and
// the picking behaviour's rubber band off, and the move comes back to the
// content as one undo step.
TEST(LumerisGuiServicesAnnotations, ATaskShowsItsTwoViewsAndOneIsDraggedWithoutRubberBand) {
  AnnotationViewer v;
  ASSERT_TRUE(v.ok);
  kv::asset::Container* task = v.addTask();
  ASSERT_NE(task, nullptr);
  auto* model = new kv::client::AnnotationModel();
  ASSERT_TRUE(task->addContent(model, nullptr, false));
  model->initializeWithServices(v.plugin->editServicesInterface());
  // Both where the camera looks.
  const V3 here = v.navigation->getTargetCoi();
  const V3 there = here + V3(0.5f, 0.5f, 0.0f);
  ASSERT_EQ(model->addAnnotation(StoredForm(*TextView("a", here, here)), 0), 0);
  ASSERT_EQ(model->addAnnotation(StoredForm(*TextView("b", there, there)), 1), 1);
  model->setDisplayIn3D(true);
  model->setAnnotationSelected({0, 1}, true, false);
  EXPECT_EQ(model->getAnnotationSelectedCount(), 2) << "both views are in the 3D view";
  model->setAnnotationSelected({1}, false, false);
  const std::uint32_t dragged = v.selectedAnnotation();
  ASSERT_NE(dragged, 0u);
  v.services->clearAnnotationSelection(true);

  QSignalSpy moved(v.services, &kv::client::GuiServices::annotationMoved);
  QUndoStack* undo = &v.plugin->getApplication().getActionManager()->editUndoStack();
  const int steps = undo->count();
  v.services->setAnnotationEditingEnabled(true);
  const QPoint grab = v.whereShown(dragged);
  ASSERT_NE(grab, QPoint(-1, -1));
  const QPoint drop = grab + QPoint(40, 20);
  v.deliver(QEvent::MouseMove, grab, Qt::NoButton, Qt::NoButton);
  v.deliver(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(v.navigation->getArcballDevice()->isEnabled());
  EXPECT_FALSE(v.behavior->isSelectionRectangleEnabled());
  v.deliver(QEvent::MouseMove, drop, Qt::NoButton, Qt::LeftButton);
  v.deliver(QEvent::MouseButtonRelease, drop, Qt::LeftButton, Qt::NoButton);

  EXPECT_FALSE(v.bandSeen);
  EXPECT_TRUE(v.navigation->getArcballDevice()->isEnabled());
  EXPECT_TRUE(v.behavior->isSelectionRectangleEnabled());
  ASSERT_EQ(moved.count(), 1);
  const auto world = [&model](std::size_t index) {
    QVector3D position;
    model->getAnnotationWorldPosition(index, position);
    return V3(position.x(), position.y(), position.z());
  };
  EXPECT_GT((world(0) - here).Length(), 0.0f) << "the dragged view moved";
  const QVector3D reported = moved.first().at(1).value<QVector3D>();
  EXPECT_EQ(world(0), V3(reported.x(), reported.y(), reported.z()));
  EXPECT_EQ(world(1), there) << "the other stays";
  EXPECT_EQ(undo->count(), steps + 1);
  undo->undo();
  EXPECT_LT((world(0) - here).Length(), 1e-4f);

  // Editing switched off in the middle of a drag gives the camera and the
  // rubber band back at once.
  v.deliver(QEvent::MouseMove, grab, Qt::NoButton, Qt::NoButton);
  v.deliver(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
  ASSERT_FALSE(v.navigation->getArcballDevice()->isEnabled());
  v.services->setAnnotationEditingEnabled(false);
  EXPECT_TRUE(v.navigation->getArcballDevice()->isEnabled());
  EXPECT_TRUE(v.behavior->isSelectionRectangleEnabled());
  v.deliver(QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(moved.count(), 1);
  model->setDisplayIn3D(false);
}

// A navigation fit on annotations alone goes to the first one picked (to
// its leader's point with the anchor flag), whatever instances are
// selected; without the flag to the annotation itself.
TEST(LumerisGuiServicesAnnotations, AFitOnAnAnnotationAloneGoesToIt) {
  AnnotationViewer v;
  ASSERT_TRUE(v.ok);
  const unsigned view = v.services->addAnnotationView(TextView("a", V3(1, 2, 3), V3(7, 2, 3)));
  const std::vector<unsigned> ids = v.services->getAnnotationIdsOfView(view);
  ASSERT_EQ(ids.size(), 1u);
  kv::tGIIDVector ten;
  for (std::uint32_t id = 1; id <= 10; ++id) ten.insert(kv::BuildSource, id);
  v.selection->setSelection(ten, kv::client::Selection::Replace, nullptr);
  struct Row {
    bool anchor;
    V3 target;
  };
  for (const Row& row : {Row{false, V3(1, 2, 3)}, Row{true, V3(7, 2, 3)}}) {
    SCOPED_TRACE(row.anchor ? "to the anchor" : "to the annotation");
    kv::client::NavigationPickListener listener(&v.viewer);
    listener.setFit(true);
    listener.setAnchor(row.anchor);
    listener.onPick({{kv::tGeometryInstanceId(ids.front(), kv::TertiarySource), V3(0, 0, 0)}},
                    kv::client::PickRequest{});
    ASSERT_FALSE(v.navigation->getMoveQueue().empty());
    v.finishMoves();
    EXPECT_LT((v.navigation->getTargetCoi() - row.target).Length(), 1e-3f);
  }
}

} // namespace
