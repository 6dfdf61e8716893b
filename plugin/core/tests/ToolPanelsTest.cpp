// The floating tool panels of the main widget over a started viewer with a
// build and the deferred engine: one panel at a time, placed over its
// tool-bar button; the measure panel opened by a click on its button and
// following the camera through the navigation manager.

#include "ViewerWithHub.h"

#include <LumerisPlugin/Behavior.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/MeasureWidget.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/qzDMIApplication.h>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::client::KevraneWidget;
using lumerisplugintest::StartedViewer;

const QVariantMap kDeferred{{"engine", "deferred"}};

QPushButton* toolBarButton(const KevraneWidget* main, const char* name) {
  const QWidget* accordion = main->findChild<QWidget*>(QString::fromLatin1(name));
  return accordion ? accordion->findChild<QPushButton*>() : nullptr;
}

// Where a panel stands over its button: centred on it (to the pixel), but
// never left of the 3D area, its last row 2 pixels above the area's last.
void expectOver(const KevraneWidget* main, const QWidget* panel, const QWidget* button) {
  const QWidget* central = main->getCentralWidget();
  const QRect area(central->mapTo(main, QPoint(0, 0)), central->size());
  const QRect placed(panel->mapTo(main, QPoint(0, 0)), panel->size());
  const int buttonCentre = button->mapTo(main, QPoint(button->width() / 2, 0)).x();
  EXPECT_EQ(placed.bottom(), area.bottom() - 2);
  if (buttonCentre - panel->width() / 2 >= area.left())
    EXPECT_EQ(placed.left() + panel->width() / 2, buttonCentre);
  else
    EXPECT_EQ(placed.left(), area.left());
}

TEST(LumerisToolPanels, OnePanelAtATimePlacedOverItsButton) {
  StartedViewer v(false, kDeferred);
  ASSERT_TRUE(v.ok);
  KevraneWidget* main = v.plugin->editKevraneWidget();
  ASSERT_NE(main, nullptr);
  kv::client::MeasureWidget* measure = main->getMeasureWidget();
  ASSERT_NE(measure, nullptr);
  QPushButton* measureButton = toolBarButton(main, "measureaction");
  ASSERT_NE(measureButton, nullptr);
  // A second panel joins by one call, as any tool panel does; one without
  // a button is placed by nobody.
  auto* other = new QWidget(main);
  other->resize(120, 60);
  auto* free = new QWidget(main);
  free->move(7, 9);
  EXPECT_TRUE(main->addToolPanel(other, QStringLiteral("cutplaneaction")));
  EXPECT_TRUE(main->addToolPanel(free, QString()));
  EXPECT_FALSE(main->addToolPanel(other, QStringLiteral("cutplaneaction"))) << "joined already";
  EXPECT_FALSE(main->addToolPanel(measure, QStringLiteral("measureaction")))
      << "joined with the first build";
  EXPECT_FALSE(main->addToolPanel(nullptr, QString()));

  const kv::client::Behavior* behavior = v.plugin->getBehavior();
  ASSERT_NE(behavior, nullptr);
  other->show();
  EXPECT_TRUE(other->isVisible());
  QTest::mouseClick(measureButton, Qt::LeftButton);
  EXPECT_TRUE(measure->isVisible()) << "the click shows the measure panel";
  EXPECT_FALSE(other->isVisible()) << "and hides the panel that was open";
  EXPECT_EQ(behavior->getPickingMode(), kv::client::Behavior::MeasurePicking);
  expectOver(main, measure, measureButton);
  if (QPushButton* cutButton = toolBarButton(main, "cutplaneaction"))
    expectOver(main, other, cutButton);

  free->show();
  EXPECT_FALSE(measure->isVisible());
  EXPECT_EQ(behavior->getPickingMode(), kv::client::Behavior::SelectionPicking)
      << "hidden by another panel";
  EXPECT_EQ(free->pos(), QPoint(7, 9));
  measure->show();
  EXPECT_FALSE(free->isVisible());
  QTest::mouseClick(measureButton, Qt::LeftButton);
  EXPECT_FALSE(measure->isVisible()) << "a second click hides it";

  // The 3D area resized: the panel follows its button and the area's bottom.
  measure->show();
  const QSize before = main->get3DWidget()->size();
  main->resize(700, 420);
  QCoreApplication::processEvents();
  ASSERT_NE(main->get3DWidget()->size(), before);
  expectOver(main, measure, measureButton);

  // Showing the central widget (the 3D page coming back) hides every panel.
  other->show();
  main->getCentralWidget()->hide();
  main->getCentralWidget()->show();
  EXPECT_FALSE(measure->isVisible());
  EXPECT_FALSE(other->isVisible());
  EXPECT_FALSE(free->isVisible());

  // A destroyed panel is forgotten.
  delete other;
  measure->show();
  free->show();
  EXPECT_FALSE(measure->isVisible());
  EXPECT_TRUE(main->addToolPanel(free = new QWidget(main), QString()));
}

// The panel is a movement listener of the navigation manager from its
// construction to its destruction: a camera movement after it went must not
// reach it (the address checker sees a stale listener).
TEST(LumerisToolPanels, AMeasurePanelListensToTheCameraUntilItGoes) {
  StartedViewer v(false, kDeferred);
  ASSERT_TRUE(v.ok);
  kal::KalNavigationManager* navigation = v.viewer.getNavigationManager();
  ASSERT_NE(navigation, nullptr);
  auto panel =
      std::make_unique<kv::client::MeasureWidget>(&v.viewer, v.plugin->editKevraneWidget());
  navigation->moveToCenterOfInterest(Wm4::Vector3<float>(1.0f, 2.0f, 3.0f), 100, true);
  for (int frame = 0; frame < 3; ++frame) navigation->updateController(nullptr);
  panel.reset();
  navigation->moveToCenterOfInterest(Wm4::Vector3<float>(4.0f, 5.0f, 6.0f), 100, true);
  for (int frame = 0; frame < 3; ++frame) navigation->updateController(nullptr);
  SUCCEED();
}

} // namespace
