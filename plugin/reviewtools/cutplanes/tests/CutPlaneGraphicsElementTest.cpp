// The handle in a real graphics scene on the offscreen platform, driven by
// graphics-scene mouse events, with the known camera of the test host.
#include "CutPlaneTestHost.h"

#include <LumerisPlugin/CutPlaneGraphicsElement.h>
#include <LumerisPlugin/CutPlaneManager.h>
#include <LumerisPlugin/CutPlaneObject.h>

#include <Wm4/IntrLine3Plane3.h>

#include <QApplication>
#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cutplanetest::CutPlaneTestHost;
using kv::client::CutPlaneGraphicsElement;
using V3 = Wm4::Vector3<float>;

constexpr float cTilt = 40.0f * 3.14159265f / 180.0f;

/// Counts the mouse events forwarded to the view's background handler.
struct Background : QObject {
  bool event(QEvent* event) override {
    if (auto* mouse = dynamic_cast<QMouseEvent*>(event)) forwarded.push_back({mouse->type(), mouse->button()});
    return true;
  }
  std::vector<std::pair<QEvent::Type, Qt::MouseButton>> forwarded;
};

struct CutPlaneGraphicsElementTest : ::testing::Test {
  CutPlaneGraphicsElementTest() {
    host.background = &background;
    host.view.show();
    kv::client::CutPlanes* list = host.addActiveTask(1);
    model = host.task->getContent<kv::client::CutPlaneModel>(list->getContentList().front());
    model->setTransformation(start);
    host.context.setEditingCutPlaneId(model->getContentId());
    object = manager->getObjects()[1];
    handle = object->getHandle();
    frame();
  }
  void frame() { manager->updateController(const_cast<qz::qzGenericRenderingContext*>(host.engine.getRenderingContext())); }

  void send(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool toHandle = false) {
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    event.setPos(at);
    event.setScreenPos(at.toPoint());
    event.setButton(button);
    event.setButtons(buttons);
    event.setModifiers(modifiers);
    if (buttons & Qt::LeftButton) event.setButtonDownScenePos(Qt::LeftButton, pressedAt);
    if (type == QEvent::GraphicsSceneMousePress) pressedAt = at;
    if (toHandle)
      host.graphics.sendEvent(handle, &event);
    else
      QApplication::sendEvent(&host.graphics, &event);
  }
  void hover(const QPointF& at) { send(QEvent::GraphicsSceneMouseMove, at, Qt::NoButton, Qt::NoButton); }
  void press(const QPointF& at, Qt::MouseButton button = Qt::LeftButton) {
    send(QEvent::GraphicsSceneMousePress, at, button, button);
  }
  void drag(const QPointF& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    send(QEvent::GraphicsSceneMouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
  }
  void release(const QPointF& at, Qt::MouseButton button = Qt::LeftButton) {
    send(QEvent::GraphicsSceneMouseRelease, at, button, Qt::NoButton);
  }
  QPointF project(const V3& world) {
    QPointF pixel;
    host.environment().projectToScreen(world, pixel);
    return pixel;
  }
  /// Where the pick ray through the pixel meets the plane through `point`.
  V3 hit(const QPointF& pixel, const V3& point, const V3& normal) {
    V3 origin, direction;
    const double x = std::round(pixel.x()), y = std::round(pixel.y());
    host.camera->getPickRay(float((x + 0.5) / 800.0), float((600.0 - y - 0.5) / 600.0), origin, direction);
    const Wm4::Line3<float> line(origin, direction);
    const Wm4::Plane3<float> plane(normal, point);
    Wm4::IntrLine3Plane3<float> query(line, plane);
    EXPECT_TRUE(query.Find());
    return origin + direction * query.GetLineT();
  }
  V3 normal() const {
    const QMatrix4x4& m = model->getTransformation();
    return V3(m(0, 0), m(1, 0), m(2, 0));
  }

  CutPlaneTestHost host;
  Background background;
  std::unique_ptr<kv::client::CutPlaneManager> manager =
      std::make_unique<kv::client::CutPlaneManager>(nullptr, host.environment());
  // The plane faces the camera tilted by 40 degrees about x: normal
  // (0, -sin, cos), in-plane axes x and (0, cos, sin).
  const QMatrix4x4 start{0, 1, 0, 0, -std::sin(cTilt), 0, std::cos(cTilt), 0, std::cos(cTilt), 0, std::sin(cTilt), 0,
                         0, 0, 0, 1};
  kv::client::CutPlaneModel* model = nullptr;
  kv::client::CutPlaneObject* object = nullptr;
  CutPlaneGraphicsElement* handle = nullptr;
  QPointF pressedAt;
};

TEST_F(CutPlaneGraphicsElementTest, HoverChoosesSlidingInsideAndTurningNearAnEdge) {
  ASSERT_TRUE(handle->isVisible());
  ASSERT_TRUE(handle->isActive());
  EXPECT_EQ(handle->pen().color(), QColor(Qt::white));
  const QRectF square = handle->polygon().boundingRect();
  hover(square.center());
  EXPECT_EQ(handle->cursor().shape(), Qt::OpenHandCursor);
  EXPECT_TRUE(handle->isTranslating());
  EXPECT_EQ(handle->pen().width(), 3);

  // Just inside the right edge (the first corners, along the second
  // in-plane axis): turning about that edge's direction.
  hover(QPointF(square.right() - 3, square.center().y()));
  EXPECT_FALSE(handle->isTranslating());
  EXPECT_NE(handle->cursor().shape(), Qt::OpenHandCursor);
  const V3 axis = handle->getRotationAxis();
  EXPECT_NEAR(std::fabs(axis[1]), std::cos(cTilt), 0.02f);
  EXPECT_NEAR(std::fabs(axis[2]), std::sin(cTilt), 0.02f);
  EXPECT_NEAR(axis[0], 0.0f, 0.02f);
}

TEST_F(CutPlaneGraphicsElementTest, TurnsSnapInFifteenDegreeStepsUnlessAltIsHeld) {
  struct Case {
    float pointer;
    bool alt;
    float turned;
  };
  const Case cases[] = {{7.0f, false, 0.0f}, {8.0f, false, 15.0f}, {16.0f, false, 30.0f}, {8.0f, true, 8.0f}};
  for (const Case& c : cases) {
    model->setTransformation(start);
    frame();
    const QRectF square = handle->polygon().boundingRect();
    const QPointF at(square.right() - 3, square.center().y());
    hover(at);
    ASSERT_FALSE(handle->isTranslating());
    const V3 axis = handle->getRotationAxis();
    const V3 centre(0, 0, 0);
    const V3 from = hit(at, centre, axis);
    press(at);
    ASSERT_TRUE(handle->isDragging());
    // The pointer turned by c.pointer degrees about the axis, four times
    // farther out than the press, so that whole pixels keep the angle
    // within a few hundredths of a degree.
    const Wm4::Matrix3<float> turn(axis, c.pointer * 3.14159265f / 180.0f);
    const QPointF to = project(centre + turn * ((from - centre) * 4.0f));
    drag(to, c.alt ? Qt::AltModifier : Qt::NoModifier);
    release(to);
    const V3 n0(start(0, 0), start(1, 0), start(2, 0));
    const float turned = std::acos(std::min(1.0f, n0.Dot(normal()))) * 180.0f / 3.14159265f;
    EXPECT_NEAR(turned, c.turned, 0.3f) << c.pointer << (c.alt ? " with Alt" : "");
  }
}

TEST_F(CutPlaneGraphicsElementTest, ADragIsOneUndoStepAndAClickTogglesTheHandle) {
  const QRectF square = handle->polygon().boundingRect();
  hover(square.center());
  press(square.center());
  EXPECT_TRUE(handle->isDragging());
  // Slide along the normal as it shows on the screen.
  const QPointF tip = project(V3(0, -std::sin(cTilt), std::cos(cTilt)) * 20.0f);
  host.hasFullBox = true;
  host.fullBox.Extent[0] = host.fullBox.Extent[1] = host.fullBox.Extent[2] = 50.0f;
  drag(tip);
  frame();
  EXPECT_TRUE(object->getSolidGuideLine()->isVisible()) << "guide lines while sliding";
  EXPECT_TRUE(object->getDashedGuideLine()->isVisible());
  release(tip);
  frame();
  EXPECT_FALSE(object->getSolidGuideLine()->isVisible());
  EXPECT_FALSE(handle->isDragging());
  ASSERT_EQ(host.undoCount(), 1);
  const QMatrix4x4 moved = model->getTransformation();
  const V3 shift(moved(0, 3), moved(1, 3), moved(2, 3));
  EXPECT_GT(shift.Length(), 1.0f);
  EXPECT_NEAR(std::fabs(shift.Dot(normal())), shift.Length(), 1e-3f * shift.Length()) << "along the normal";
  host.actions.editUndoStack().undo();
  EXPECT_EQ(model->getTransformation(), start) << "undo goes back to the press";

  // A click: no undo step, the handle turns inactive (black), then a
  // press starts no drag.
  frame();
  const QPointF centre = handle->polygon().boundingRect().center();
  press(centre);
  release(centre + QPointF(2, 1));
  EXPECT_EQ(host.undoCount(), 1) << "the undone step stays, nothing new";
  EXPECT_FALSE(handle->isActive());
  EXPECT_EQ(handle->pen().color(), QColor(Qt::black));
  press(centre);
  EXPECT_FALSE(handle->isDragging());
  release(centre);
}

TEST_F(CutPlaneGraphicsElementTest, ADragCutShortByTheEditOrTheListEndsCleanly) {
  host.hasFullBox = true;
  host.fullBox.Extent[0] = host.fullBox.Extent[1] = host.fullBox.Extent[2] = 50.0f;
  const QPointF tip = project(V3(0, -std::sin(cTilt), std::cos(cTilt)) * 20.0f);
  const auto startDrag = [&] {
    frame();
    const QPointF centre = handle->polygon().boundingRect().center();
    hover(centre);
    press(centre);
    drag(tip);
    frame();
    ASSERT_TRUE(object->getSolidGuideLine()->isVisible());
  };

  // The edit ends (the editor closed elsewhere) while the button is down:
  // the steps so far are one undo step and the handle is free again.
  startDrag();
  host.context.setEditingCutPlaneId(QByteArray());
  EXPECT_FALSE(handle->isDragging());
  frame();
  EXPECT_FALSE(object->getSolidGuideLine()->isVisible()) << "no guide lines left behind";
  ASSERT_EQ(host.undoCount(), 1);
  host.actions.editUndoStack().undo();
  EXPECT_EQ(model->getTransformation(), start);
  host.context.setEditingCutPlaneId(model->getContentId());
  frame();
  hover(handle->polygon().boundingRect().center());
  EXPECT_EQ(handle->pen().width(), 3) << "hovering works again";

  // The plane leaves the list mid-drag: its object is unbound, and no
  // step lands on whatever the object shows next.
  startDrag();
  kv::client::CutPlanes* list = host.task->getContent<kv::client::CutPlanes>(host.context.getActiveCutPlanesId());
  ASSERT_TRUE(list->remove(0));
  EXPECT_FALSE(handle->isDragging());
  frame();
  EXPECT_FALSE(object->getSolidGuideLine()->isVisible());
  EXPECT_EQ(host.actions.getUndoStack().index(), 0) << "nothing new after the undone step";
  EXPECT_EQ(host.undoCount(), 1);
}

TEST_F(CutPlaneGraphicsElementTest, UnusedReleasesGoToTheView) {
  const QPointF centre = handle->polygon().boundingRect().center();
  struct Case {
    Qt::MouseButton button;
    bool forwardedRelease;
  };
  for (const Case& c : {Case{Qt::RightButton, false}, Case{Qt::MiddleButton, true}}) {
    background.forwarded.clear();
    // Straight to the handle, as when it holds the mouse.
    send(QEvent::GraphicsSceneMousePress, centre, c.button, c.button, Qt::NoModifier, true);
    send(QEvent::GraphicsSceneMouseRelease, centre, c.button, Qt::NoButton, Qt::NoModifier, true);
    const bool released = std::any_of(background.forwarded.begin(), background.forwarded.end(), [](const auto& e) {
      return e.first == QEvent::MouseButtonRelease;
    });
    EXPECT_EQ(released, c.forwardedRelease) << c.button;
    EXPECT_TRUE(handle->isActive()) << "no toggle for other buttons";
  }
}

} // namespace
