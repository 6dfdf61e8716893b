#include "GizmoScene.h"

#include <qz3DManipulation/qzGizmoEventsListener.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QObject>

#include <vector>

namespace {

using V3 = Wm4::Vector3<float>;

/// Stands for the 3D view widget: records the events that reach it.
class ViewStandIn : public QObject {
public:
  bool event(QEvent* event) override {
    seen.push_back(event->type());
    return true;
  }
  std::vector<QEvent::Type> seen;
};

struct GizmoEventsFilter : GizmoScene {
  // The view is declared after the filter and so destroyed before it: the filter outlives the
  // object it is installed on.
  GizmoEventsFilter() : filter(&engine) { view.installEventFilter(&filter); }

  /// Sends a mouse event to the view; true when the filter consumed it.
  bool send(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const std::size_t before = view.seen.size();
    QMouseEvent event(type, QPointF(x, y), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
    // Qt runs event filters before QObject::event, and sendEvent returns only after delivery, so
    // an unchanged count means that the filter stopped the event.
    return view.seen.size() == before;
  }
  bool leftPress(int x, int y) { return send(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton); }
  bool leftRelease(int x, int y) { return send(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton); }
  bool move(int x, int y, Qt::MouseButtons buttons = Qt::LeftButton) {
    return send(QEvent::MouseMove, x, y, Qt::NoButton, buttons);
  }

  qz::qzGizmoEventsListener filter;
  ViewStandIn view;
};

TEST_F(GizmoEventsFilter, WithoutAControllerEverythingPassesThrough) {
  EXPECT_STREQ(filter.metaObject()->className(), "qz::qzGizmoEventsListener");
  EXPECT_EQ(filter.getController(), nullptr);
  EXPECT_FALSE(leftPress(130, 100));
  EXPECT_FALSE(move(140, 100));
  EXPECT_FALSE(leftRelease(140, 100));
  tick();
  EXPECT_EQ(objectPosition(), V3::ZERO);
}

TEST_F(GizmoEventsFilter, OnlyALeftDragOnAGizmoIsConsumed) {
  filter.setController(&controller);
  EXPECT_EQ(filter.getController(), &controller);
  struct Case {
    const char* name;
    Qt::MouseButton button;
  };
  for (const Case& c : {Case{"right", Qt::RightButton}, Case{"middle", Qt::MiddleButton}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(send(QEvent::MouseButtonPress, 130, 100, c.button, c.button));
    EXPECT_FALSE(move(140, 100, c.button));
    EXPECT_FALSE(send(QEvent::MouseButtonRelease, 140, 100, c.button, Qt::NoButton));
  }
  // A left press beside every axis belongs to the view.
  EXPECT_FALSE(leftPress(40, 40));
  EXPECT_FALSE(leftRelease(40, 40));
  // On the X axis: the press, every move whatever the buttons, and the
  // release are the gizmo's; a right press in between is not.
  EXPECT_TRUE(leftPress(130, 100));
  EXPECT_TRUE(move(140, 100));
  EXPECT_TRUE(move(150, 100, Qt::LeftButton | Qt::RightButton));
  EXPECT_FALSE(send(QEvent::MouseButtonPress, 150, 100, Qt::RightButton, Qt::LeftButton | Qt::RightButton));
  EXPECT_TRUE(leftRelease(150, 100));
  EXPECT_FALSE(move(150, 100, Qt::NoButton));
  // Other events never are.
  EXPECT_FALSE(send(QEvent::MouseButtonDblClick, 130, 100, Qt::LeftButton, Qt::LeftButton));
  QEvent other(QEvent::Enter);
  QCoreApplication::sendEvent(&view, &other);
  EXPECT_EQ(view.seen.back(), QEvent::Enter);
}

TEST_F(GizmoEventsFilter, ALeftDragMovesTheObjectInTheNextFrames) {
  filter.setController(&controller);
  MotionRecorder recorder;
  controller.install3DManipulatorMotionListener(&recorder);
  ASSERT_TRUE(leftPress(130, 100));
  move(140, 100);
  tick();
  // At depth 10 the 200 pixels of the viewport span 20 units, so 10 pixels are one unit: 130 to
  // 140 moves the object by 1, and 130 to 160 by 3 in all.
  EXPECT_NEAR(objectPosition().X(), 1.0f, 1e-4f);
  move(160, 100);
  leftRelease(160, 100);
  // The last move and the release both come before this frame, and the move must still count.
  tick();
  EXPECT_NEAR(objectPosition().X(), 3.0f, 1e-4f);
  EXPECT_NEAR(objectPosition().Y(), 0.0f, 1e-6f);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"translate start", "translate end"}));
  EXPECT_EQ(recorder.motions.size(), 2u);
  // The recorder is a local that dies before the fixture's controller, so it is taken out first.
  controller.uninstall3DManipulatorMotionListener(&recorder);
}

} // namespace
