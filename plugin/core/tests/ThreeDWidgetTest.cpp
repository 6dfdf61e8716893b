/*
 * Checks the 3D widget on its own, then inside a viewer that has been brought up to its 3D view.
 * The viewer tests each build their own ViewerWith3DView and go on only if its ok flag is set.
 * They act through one route, the widget or the plug-in, and read the result from the engine or
 * its collector, which these routes share.
 */
#include "ViewerWith3DView.h"

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <KalKernel/qzDMRenderer.h>
#include <KalViewer/PluginManager.h>

#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSystem/qzSystemInit.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Level = qz::qzStatisticsCollector::InfoLevel;

using lumerisplugintest::ViewerWith3DView;

TEST(LumerisPlugin3DWidget, WithoutNavigationEventsPassUnfiltered) {
  kv::client::kv3DWidget widget(nullptr, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // False lets Qt deliver the event to its target; with no navigation manager there is nobody to
  // consume a mouse press.
  EXPECT_FALSE(widget.eventFilter(&widget, &press));
  EXPECT_EQ(widget.getNavigationManager(), nullptr);
  widget.initializeCameraAndNavigation(); // no engine: nothing to set up
  EXPECT_EQ(widget.getNavigationManager(), nullptr);
}

TEST(LumerisPlugin3DWidget, GetsCameraNavigationAndNoFrame) {
  ViewerWith3DView v;
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.widget->frameShape(), QFrame::NoFrame);
  ASSERT_NE(v.plugin->getNavigationManager(), nullptr);
  EXPECT_EQ(v.plugin->getGraphicsView(), v.widget);
  qz::qzEngineInterface* engine = v.manager->getDMRenderer()->getEngine();
  ASSERT_NE(engine->getCameraNode(), nullptr);
  EXPECT_EQ(engine->getCameraNode()->GetName(), "defaultCameraNode_createdAtRuntime");
  // A second set-up makes another camera but keeps the navigation manager.
  const qz::qzCameraNode* first = engine->getCameraNode();
  kal::KalNavigationManager* navigation = v.plugin->getNavigationManager();
  v.widget->initializeCameraAndNavigation();
  // The old camera pointer is only compared, never dereferenced, so the check doesn't rely on that
  // node still being alive.
  EXPECT_NE(engine->getCameraNode(), first);
  EXPECT_EQ(v.plugin->getNavigationManager(), navigation);
}

TEST(LumerisPlugin3DWidget, StatisticsCycleFromTheWidgetAndThePlugin) {
  ViewerWith3DView v;
  ASSERT_TRUE(v.ok);
  qz::qzStatisticsCollector* collector = v.collector();
  ASSERT_NE(collector, nullptr);
  // A known start makes the sequence predictable: four steps from off give 1, 2 and 3, then wrap
  // to 0.
  collector->setInfoLevel(qz::qzStatisticsCollector::LEVEL_OFF);
  std::vector<int> levels;
  for (int i = 0; i < 4; ++i) {
    v.widget->triggerStats();
    levels.push_back(collector->getInfoLevel());
  }
  EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 0}));

  collector->setInfoLevel(qz::qzStatisticsCollector::LEVEL_PASSES);
  // Unlike the widget's four-step cycle, the plug-in's toggle drops from LEVEL_PASSES straight to
  // off, and from off jumps to LEVEL_DETAILS.
  v.plugin->toggleQzStats();
  EXPECT_EQ(collector->getInfoLevel(), qz::qzStatisticsCollector::LEVEL_OFF);
  v.plugin->toggleQzStats();
  EXPECT_EQ(collector->getInfoLevel(), qz::qzStatisticsCollector::LEVEL_DETAILS);

  // Control+X cycles only in diagnostic mode, and only with Control alone.
  collector->setInfoLevel(qz::qzStatisticsCollector::LEVEL_OFF);
  QTest::keyClick(v.widget, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(collector->getInfoLevel(), qz::qzStatisticsCollector::LEVEL_OFF);
  // Set while the widget already exists, so diagnostic mode must take effect without building the
  // widget again.
  v.manager->getSettings().setValue(QStringLiteral("enablediag"), true);
  QTest::keyClick(v.widget, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(collector->getInfoLevel(), qz::qzStatisticsCollector::LEVEL_OFF);
  QTest::keyClick(v.widget, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(collector->getInfoLevel(), qz::qzStatisticsCollector::LEVEL_FRAME);
}

TEST(LumerisPlugin3DWidget, TheCentreProjectsOntoThePlaneThroughTheLookedAtPoint) {
  ViewerWith3DView v;
  ASSERT_TRUE(v.ok);
  qz::qzEngineInterface* engine = v.manager->getDMRenderer()->getEngine();
  // Both sides are cast before dividing, since an integer quotient would lose the fraction of the
  // aspect ratio.
  engine->setCameraFrustum(40.0f, float(v.widget->width()) / float(v.widget->height()), 1.0f, 100.0f, true);
  // From (2, 3, 20) looking down -Z at (2, 3, 0).
  engine->setCameraFrame(Wm4::Vector3<float>(2.0f, 3.0f, 20.0f), Wm4::Vector3<float>(0.0f, 0.0f, -1.0f),
                         Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), Wm4::Vector3<float>(1.0f, 0.0f, 0.0f), false, true);
  // A frame brings the camera's matrices up to date.
  v.plugin->updateOneFrame();
  Wm4::Vector3<float> world;
  const QPointF centre(v.widget->width() / 2.0, v.widget->height() / 2.0);
  // The plane has normal +Z and constant 0, so it is z = 0. The ray through the centre starts at
  // (2, 3, 20) and meets it 20 units further on, at (2, 3, 0).
  v.plugin->projectFromScreenF(centre, Wm4::Vector4<float>(0.0f, 0.0f, 1.0f, 0.0f), world);
  EXPECT_NEAR(world[0], 2.0f, 1e-3f);
  EXPECT_NEAR(world[1], 3.0f, 1e-3f);
  EXPECT_NEAR(world[2], 0.0f, 1e-3f);
  // And back: the point lands in the centre of the widget.
  QPointF pixel;
  EXPECT_TRUE(v.plugin->projectToScreenF(Wm4::Vector3<float>(2.0f, 3.0f, 0.0f), pixel));
  // Half a pixel of tolerance absorbs float rounding on the way back, yet still catches a shift by
  // a whole pixel.
  EXPECT_NEAR(pixel.x(), centre.x(), 0.5);
  EXPECT_NEAR(pixel.y(), centre.y(), 0.5);
}

} // namespace
