// The controller's modes, editability, dimming and sizing on a real scene.
#include <Drawing/DrawingController.h>
#include <Drawing/RubberSurface.h>

#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace kv::drawing::controller {
namespace {

class ControllerOnScene : public ::testing::Test {
protected:
  // The two roots, the sketch's first (it carries the grey tint).
  QList<QGraphicsItem*> roots() const {
    QList<QGraphicsItem*> found;
    for (QGraphicsItem* item : scene.items(Qt::AscendingOrder))
      if (!item->parentItem()) found.append(item);
    std::sort(found.begin(), found.end(),
              [](QGraphicsItem* a, QGraphicsItem* b) { return a->graphicsEffect() && !b->graphicsEffect(); });
    return found;
  }
  RubberSurface* surface() const {
    for (QGraphicsItem* item : scene.items())
      if (auto* s = dynamic_cast<RubberSurface*>(item)) return s;
    return nullptr;
  }

  QGraphicsScene scene;
  DrawingController controller{&scene, nullptr};
};

TEST_F(ControllerOnScene, ModesWithoutPrototypeAreSelection) {
  ASSERT_EQ(roots().size(), 2);
  ASSERT_NE(surface(), nullptr);
  QSignalSpy changed(&controller, &DrawingController::modeChanged);
  struct Case {
    const char* mode;
    const char* expected;
    int emitted;  // total so far
  };
  const Case cases[] = {
      {"", "", 0},                 // already in selection mode
      {"Image", "", 1},            // no prototype: still announced
      {"rectangle", "", 2},
      {"Rectangle", "Rectangle", 3},
      {"Rectangle", "Rectangle", 3},  // the current mode again
      {"FreeForm", "FreeForm", 4},
      {"anything", "", 5},
  };
  for (const Case& c : cases) {
    controller.setMode(QString::fromLatin1(c.mode));
    EXPECT_EQ(controller.mode(), c.expected) << c.mode;
    EXPECT_EQ(changed.size(), c.emitted) << c.mode;
    EXPECT_EQ(surface()->prototype() != nullptr, *c.expected != '\0') << c.mode;
    EXPECT_EQ(surface()->isVisible(), *c.expected != '\0') << c.mode;
  }
}

TEST_F(ControllerOnScene, EditableResetsModeAndGatesTheLayer) {
  EXPECT_FALSE(controller.isEditable());
  QSignalSpy editable(&controller, &DrawingController::editableChanged);
  controller.setMode("Line");
  controller.setEditable(true);
  EXPECT_EQ(controller.mode(), "");
  EXPECT_EQ(editable.size(), 1);
  controller.setEditable(true);
  EXPECT_EQ(editable.size(), 1);
  controller.setEditable(false);
  EXPECT_EQ(editable.size(), 2);
}

TEST_F(ControllerOnScene, UpdateSizePuts1920UnitsAcross) {
  struct Case {
    bool widthMode;
    QSize size;
    qreal scale;
  };
  const Case cases[] = {
      {true, {1920, 1080}, 1.0},
      {false, {1920, 1080}, 0.5625},
      {true, {960, 2000}, 0.5},
  };
  for (const Case& c : cases) {
    controller.setResizeMode(c.widthMode);
    controller.updateSize(c.size);
    for (QGraphicsItem* root : roots()) {
      EXPECT_DOUBLE_EQ(root->scale(), c.scale);
      EXPECT_EQ(root->pos(), QPointF(c.size.width() / 2.0, c.size.height() / 2.0));
    }
    // The rubber surface covers the whole view, in sketch units.
    const QRectF covered = surface()->mapRectToScene(surface()->rect());
    EXPECT_NEAR(covered.left(), 0, 1e-9);
    EXPECT_NEAR(covered.top(), 0, 1e-9);
    EXPECT_NEAR(covered.width(), c.size.width(), 1e-9);
    EXPECT_NEAR(covered.height(), c.size.height(), 1e-9);
  }
}

TEST_F(ControllerOnScene, DimmingAnimatesAndIgnoresRequestsMeanwhile) {
  QSignalSpy visible(&controller, &DrawingController::visibleChanged);
  QGraphicsItem* sketchRoot = roots().first();
  auto* effect = qobject_cast<QGraphicsColorizeEffect*>(sketchRoot->graphicsEffect());
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(controller.isVisible());

  controller.setVisible(false, false);
  EXPECT_EQ(visible.size(), 1);
  EXPECT_FALSE(controller.isVisible());
  controller.setVisible(true, false);  // dropped: the dimming still runs
  EXPECT_EQ(visible.size(), 1);
  // The animation reaches its end on the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(controller.rootOpacity(), 0.5); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(effect->strength(), 0.75); }, 5000));

  controller.setVisible(true, true);
  EXPECT_EQ(visible.size(), 2);
  EXPECT_TRUE(controller.isVisible());
  EXPECT_DOUBLE_EQ(sketchRoot->opacity(), 1.0);
  EXPECT_DOUBLE_EQ(effect->strength(), 0.0);
  controller.setVisible(false, true);
  EXPECT_DOUBLE_EQ(sketchRoot->opacity(), 0.5);
  EXPECT_DOUBLE_EQ(effect->strength(), 0.75);
  // The legend is never dimmed.
  EXPECT_DOUBLE_EQ(roots().last()->opacity(), 1.0);
}

TEST(DrawingControllerLifetime, SceneMayGoFirst) {
  auto scene = std::make_unique<QGraphicsScene>();
  DrawingController controller(scene.get(), nullptr);
  controller.setVisible(false, false);  // animations running on the roots
  scene.reset();
  // Nothing is left to show on: every call is a no-op, the opacity setter
  // (which the running animation also calls) included.
  controller.setMode("Text");
  controller.setEditable(true);
  controller.updateSize({800, 600});
  controller.setRootOpacity(0.7);
  EXPECT_EQ(controller.mode(), "");
  EXPECT_FALSE(controller.isVisible());
}

} // namespace
} // namespace kv::drawing::controller
