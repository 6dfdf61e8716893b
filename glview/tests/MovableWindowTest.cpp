/*
 * Sends synthetic mouse events to window headers and resize handles and compares the resulting
 * geometry with exact rectangles. ScreenedMovable replaces the real monitors and DrivenResizable
 * the real pointer, so the expected numbers can be worked out by hand. Window and ResizableWindow
 * supply known starting geometry. A drag is measured from its press, so the press has to be sent
 * before the moves. State that is saved and restored passes through QSettings files in temporary
 * folders.
 */
#include <qzGlView/qzMovableObject.h>
#include <qzGlView/qzResizableDialog.h>
#include <qzGlView/qzResizableWidget.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Screens laid out by the test: several monitors on the one Xvfb screen.
class ScreenedMovable : public qz::qzMovableObject {
public:
  using qz::qzMovableObject::qzMovableObject;
  // Each entry holds the full screen rectangle, then the area available to windows. The first
  // screen loses 40 pixels at the bottom, which is why maximised windows below are 1040 high.
  QVector<Screen> screens{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};
  using qz::qzMovableObject::isRectRenderableOnScreen;

protected:
  QVector<Screen> getScreens() const override { return screens; }
};

// Gives the same point as local, window and screen position, so pos is meant in the coordinates of
// the receiving widget. Delivery is synchronous: the effects are in place when this returns.
void sendMouse(QObject* to, QEvent::Type type, Qt::MouseButton button, QPoint pos) {
  // Qt leaves the released button out of the held set on a release event.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, pos, pos, pos, button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &event);
}

// The window is not shown; its geometry can be set and read all the same.
struct Window {
  QWidget target;
  QWidget* header = new QWidget(&target);
  // Declared after target so that it is destroyed first. It is a child of target, and a target
  // that died earlier would try to delete this member as a heap object.
  ScreenedMovable movable{&target};
  Window() {
    target.setGeometry(100, 100, 400, 300);
    header->setGeometry(0, 0, 400, 30);
    movable.setAnchorObject(header, &target);
  }
};

TEST(MovableObject, DragsWithTheLeftButtonOnlyAndOnlyWhileNormal) {
  // The distance is a platform setting, so the cases are computed from it. At 10, the first case
  // moves 5 + 4 = 9 and must do nothing, and the second moves exactly 10 and must drag.
  const int far = QApplication::startDragDistance();
  struct Case {
    const char* name;
    Qt::MouseButton button;
    bool maximized;
    QPoint moveTo; // the press is at (10, 10)
    // The full way from the press point, with the drag distance not subtracted: (60, -20) - (10,
    // 10) = (50, -30).
    QPoint expectedShift;
  } cases[] = {
      {"under the drag distance", Qt::LeftButton, false, QPoint(10 + far / 2, 10 + far / 2 - 1), QPoint()},
      {"at the drag distance", Qt::LeftButton, false, QPoint(10 + far, 10), QPoint(far, 0)},
      {"a longer drag", Qt::LeftButton, false, QPoint(60, -20), QPoint(50, -30)},
      {"right button", Qt::RightButton, false, QPoint(60, -20), QPoint()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    const QPoint start = w.target.pos();
    sendMouse(w.header, QEvent::MouseButtonPress, c.button, QPoint(10, 10));
    sendMouse(w.header, QEvent::MouseMove, c.button, c.moveTo);
    EXPECT_EQ(w.target.pos() - start, c.expectedShift);
    sendMouse(w.header, QEvent::MouseButtonRelease, c.button, c.moveTo);
    // After the release a move is no drag.
    sendMouse(w.header, QEvent::MouseMove, Qt::NoButton, QPoint(200, 200));
    EXPECT_EQ(w.target.pos() - start, c.expectedShift);
  }
}

TEST(MovableObject, TheWindowFollowsSoThatThePressPointStaysUnderTheCursor) {
  Window w;
  const QPoint press(10, 10);
  sendMouse(w.header, QEvent::MouseButtonPress, Qt::LeftButton, press);
  // The cursor's global position is fixed; where it falls on the header
  // follows the moved window.
  QPoint cursor = w.target.pos() + press;
  // After the first step the cursor is at (150, 110), sent as (50, 10), and the window goes to
  // (140, 100). The second step is then sent as (10, 35), which must mean a shift of (0, 25) from
  // the press point; measuring from the previous event would give (-40, 25).
  for (const QPoint step : {QPoint(40, 0), QPoint(0, 25), QPoint(-70, -70)}) {
    cursor += step;
    sendMouse(w.header, QEvent::MouseMove, Qt::LeftButton, cursor - w.target.pos());
    EXPECT_EQ(w.target.pos() + press, cursor);
  }
}

// The anchor is itself a button, so watching its mouse events for drags must not swallow the press
// or the release.
TEST(MovableObject, TheAnchorStillGetsItsClicks) {
  QWidget target;
  auto* button = new QPushButton("x", &target);
  button->setGeometry(0, 0, 40, 20);
  ScreenedMovable movable(&target);
  movable.setAnchorObject(button, &target);
  target.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  QSignalSpy clicks(button, &QPushButton::clicked);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(clicks.count(), 1);
}

TEST(MovableObject, ADestroyedAnchorOrTargetIsForgotten) {
  // Made with no parent, so it outlives the window it was anchored to.
  ScreenedMovable movable(nullptr);
  auto* gone = new QWidget;
  // The anchor is a child of the target, so the delete below destroys both at once.
  movable.setAnchorObject(new QWidget(gone), gone);
  delete gone;
  QTemporaryDir dir;
  QSettings settings(dir.filePath("viewer.ini"), QSettings::IniFormat);
  // With no target left there is no geometry to save, so not even the maximised flag is written.
  movable.saveState(settings);
  EXPECT_FALSE(settings.contains("viewer/maximized"));

  // The same object must work again with a new window. An unshown widget starts at (0, 0), hence
  // the expected (50, 0).
  QWidget next;
  auto* header = new QWidget(&next);
  movable.setAnchorObject(header, &next);
  sendMouse(header, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10));
  sendMouse(header, QEvent::MouseMove, Qt::LeftButton, QPoint(60, 10));
  EXPECT_EQ(next.pos(), QPoint(50, 0));
}

TEST(MovableObject, RestoringMaximisedOverAMaximisedWindowKeepsItMaximised) {
  Window w;
  w.movable.toggleMaximize();
  // The window is already maximised and remembers (100, 100, 400, 300). Restoring must replace
  // that rectangle and must not toggle the window back to normal.
  w.movable.restoreState(QRect(10, 20, 300, 200), true);
  EXPECT_TRUE(w.movable.isMaximized());
  EXPECT_EQ(w.target.geometry(), QRect(0, 0, 1920, 1040));
  EXPECT_EQ(w.movable.getUnMaximizedRect(), QRect(10, 20, 300, 200));
  w.movable.showNormal();
  EXPECT_EQ(w.target.geometry(), QRect(10, 20, 300, 200));
}

TEST(MovableObject, DoubleClickMaximisesToTheAvailableAreaAndRestores) {
  Window w;
  QSignalSpy changes(&w.movable, &qz::qzMovableObject::maximizeStateChanged);
  sendMouse(w.header, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(5, 5));
  EXPECT_TRUE(w.movable.isMaximized());
  EXPECT_EQ(w.target.geometry(), QRect(0, 0, 1920, 1040));
  EXPECT_EQ(w.movable.getUnMaximizedRect(), QRect(100, 100, 400, 300));
  // No drag while maximised.
  sendMouse(w.header, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10));
  // Far beyond the drag distance, so only the maximised state can be what holds the window in
  // place.
  sendMouse(w.header, QEvent::MouseMove, Qt::LeftButton, QPoint(200, 200));
  EXPECT_EQ(w.target.pos(), QPoint(0, 0));
  sendMouse(w.header, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(200, 200));
  sendMouse(w.header, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(5, 5));
  EXPECT_FALSE(w.movable.isMaximized());
  EXPECT_EQ(w.target.geometry(), QRect(100, 100, 400, 300));
  // Stops the test here on a wrong count, because the next lines index both entries.
  ASSERT_EQ(changes.count(), 2);
  EXPECT_TRUE(changes[0][0].toBool());
  EXPECT_FALSE(changes[1][0].toBool());

  // The message box's and colour dialog's settings: a double-click does nothing.
  w.movable.setExpandOnDlbClick(false);
  sendMouse(w.header, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(5, 5));
  // Switched back on before the other setting is turned off, so that each one is shown to block
  // the double-click alone.
  w.movable.setExpandOnDlbClick(true);
  w.movable.setAllowResize(false);
  sendMouse(w.header, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(5, 5));
  EXPECT_FALSE(w.movable.isMaximized());
  EXPECT_EQ(changes.count(), 2);
}

TEST(MovableObject, MaximisesOnTheScreenHoldingTheWindow) {
  Window w;
  w.movable.screens.append({QRect(1920, 0, 1024, 768), QRect(1920, 20, 1024, 748)});
  // The 400 x 300 window now lies wholly on the second screen, whose available area starts 20
  // pixels down.
  w.target.move(2100, 100);
  w.movable.showMaximized();
  EXPECT_EQ(w.target.geometry(), QRect(1920, 20, 1024, 748));
}

TEST(MovableObject, SavesTheNormalGeometryAndRestoresIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath("viewer.ini");
  {
    Window w;
    w.movable.showMaximized();
    QSettings settings(file, QSettings::IniFormat);
    // Saved while maximised: the file must get the normal rectangle, not the 1920 x 1040 one. The
    // settings object reaches the file at the latest when it is destroyed at the end of this
    // block.
    w.movable.saveState(settings);
  }
  {
    // Read back by another settings object, from the file.
    const QSettings settings(file, QSettings::IniFormat);
    EXPECT_TRUE(settings.value("viewer/maximized").toBool());
    EXPECT_EQ(settings.value("viewer/posx").toInt(), 100);
    EXPECT_EQ(settings.value("viewer/posy").toInt(), 100);
    EXPECT_EQ(settings.value("viewer/width").toInt(), 400);
    EXPECT_EQ(settings.value("viewer/height").toInt(), 300);
    Window w;
    // A geometry unlike the saved one, so the values checked below can only come from the file.
    w.target.setGeometry(5, 5, 50, 50);
    w.movable.restoreState(settings);
    EXPECT_TRUE(w.movable.isMaximized());
    EXPECT_EQ(w.target.geometry(), QRect(0, 0, 1920, 1040));
    w.movable.showNormal();
    EXPECT_EQ(w.target.geometry(), QRect(100, 100, 400, 300));
  }
  {
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue("viewer/maximized", false);
    // Only these two keys change; y, width and height are still those saved by the first block.
    settings.setValue("viewer/posx", 300);
    Window w;
    w.movable.restoreState(settings);
    EXPECT_FALSE(w.movable.isMaximized());
    EXPECT_EQ(w.target.geometry(), QRect(300, 100, 400, 300));
  }
}

// Absent keys read as false and 0. The empty rectangle counts as on screen, so the window is not
// maximised the way an off-screen one would be.
TEST(MovableObject, EmptySettingsGiveAnEmptyRectangleAtTheOrigin) {
  QTemporaryDir folder;
  const QSettings settings(folder.filePath("empty.ini"), QSettings::IniFormat);
  Window w;
  w.movable.restoreState(settings);
  EXPECT_FALSE(w.movable.isMaximized());
  EXPECT_EQ(w.target.pos(), QPoint(0, 0));
  EXPECT_EQ(w.target.size(), QSize(0, 0));
}

TEST(MovableObject, ARectangleOffTheScreensOpensMaximisedAndComesBackOnTheFallback) {
  QTemporaryDir folder;
  QSettings settings(folder.filePath("off.ini"), QSettings::IniFormat);
  settings.setValue("viewer/maximized", false);
  // 1500 + 800 = 2300 runs past the right edge at 1920, so the rectangle cannot be shown in full.
  settings.setValue("viewer/posx", 1500);
  settings.setValue("viewer/posy", 200);
  settings.setValue("viewer/width", 800);
  settings.setValue("viewer/height", 600);
  Window w;
  w.movable.restoreState(settings);
  EXPECT_TRUE(w.movable.isMaximized());
  w.movable.showNormal();
  // 70 percent of 1920 x 1080 with 15 percent margins. It is taken from the full screen rectangle;
  // the available height of 1040 would give 728 instead of 756.
  EXPECT_EQ(w.target.geometry(), QRect(288, 162, 1344, 756));
}

TEST(MovableObject, ARemovedMonitorSendsTheWindowToTheScreenOfItsCorner) {
  Window w;
  w.movable.screens.append({QRect(1920, 0, 1024, 768), QRect(1920, 0, 1024, 768)});
  // Saved on a third monitor, right of the second, that is gone now; the
  // corner still lies on the second.
  w.movable.restoreState(QRect(2500, 100, 800, 600), true);
  EXPECT_TRUE(w.movable.isMaximized());
  w.movable.showNormal();
  // The size is 70 percent of each side, 716.8 and 537.6 rounded to 717 and 538. The corner is
  // half the remainder in whole pixels, 307 / 2 = 153 and 230 / 2 = 115, offset by the screen's
  // own x.
  EXPECT_EQ(w.target.geometry(), QRect(1920 + 153, 115, 717, 538));
}

// A rectangle counts as on screen when the monitors cover it together, even if no single one holds
// it. From y = 700 with height 200 it passes the second monitor's bottom at 768, and the first
// monitor's greater height does not help the part to its right.
TEST(MovableObject, FallbackAndOnScreenRules) {
  EXPECT_EQ(qz::qzMovableObject::FallbackRect(QRect(0, 0, 1920, 1080)), QRect(288, 162, 1344, 756));
  EXPECT_EQ(qz::qzMovableObject::FallbackRect(QRect(0, 0, 1024, 768)), QRect(153, 115, 717, 538));
  ScreenedMovable movable;
  movable.screens.append({QRect(1920, 0, 1024, 768), QRect(1920, 0, 1024, 768)});
  EXPECT_TRUE(movable.isRectRenderableOnScreen(QRect()));
  // Across both monitors.
  EXPECT_TRUE(movable.isRectRenderableOnScreen(QRect(1800, 100, 400, 400)));
  // Below the second monitor's bottom.
  EXPECT_FALSE(movable.isRectRenderableOnScreen(QRect(1800, 700, 400, 200)));
}

// A resizable widget whose cursor is where the test's last event put it.
class DrivenResizable : public qz::qzResizableWidget {
public:
  using qz::qzResizableWidget::qzResizableWidget;
  QPoint cursor;

protected:
  // Stands in for the system pointer, so the drags do not depend on where that really is.
  QPoint getCursorPosition() const override { return cursor; }
};

// Shows a real window, as the handles are found by name and their centres are mapped to global
// coordinates, which needs the final layout.
struct ResizableWindow {
  DrivenResizable widget;
  ResizableWindow() {
    // Sets the limit for shrinking: the window's own minimum width becomes 218, these 200 plus
    // what surrounds the central widget.
    widget.getCentralWidget()->setMinimumSize(200, 150);
    widget.setGeometry(100, 100, 400, 300);
    widget.show();
    // An EXPECT, since the ASSERT macros contain a return statement that a constructor does not
    // accept.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
  }
  QWidget* handle(const char* name) { return widget.findChild<QWidget*>(name); }
  QPoint centre(QWidget* h) { return h->mapToGlobal(h->rect().center()); }
  void press(QWidget* h, QPoint global) { send(h, QEvent::MouseButtonPress, global); }
  void moveTo(QWidget* h, QPoint global) { send(h, QEvent::MouseMove, global); }
  void release(QWidget* h, QPoint global) { send(h, QEvent::MouseButtonRelease, global); }
  void send(QWidget* h, QEvent::Type type, QPoint global) {
    // Set before the event is sent, because the widget asks for the cursor position while handling
    // it.
    widget.cursor = global;
    // Mapped anew for each event, as the handle moves along with the edge it belongs to.
    const QPoint local = h->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h, &event);
  }
};

TEST(ResizableWidget, HandlesResizeAndMoveTheWindow) {
  struct Case {
    const char* handle;
    QPoint drag;
    // The opposite edge stays put: dragging left by 30 takes x from 100 to 70 and the width from
    // 400 to 430, so the right edge remains at 500.
    QRect expected;
  } cases[] = {
      {"right", QPoint(30, 0), QRect(100, 100, 430, 300)},
      {"left", QPoint(-30, 0), QRect(70, 100, 430, 300)},
      {"top", QPoint(0, -20), QRect(100, 80, 400, 320)},
      {"bottom", QPoint(0, 20), QRect(100, 100, 400, 320)},
      {"bottomright", QPoint(25, 15), QRect(100, 100, 425, 315)},
      {"topleft", QPoint(-25, -15), QRect(75, 85, 425, 315)},
      {"right", QPoint(-30, 0), QRect(100, 100, 370, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    ResizableWindow w;
    QWidget* h = w.handle(c.handle);
    ASSERT_NE(h, nullptr);
    const QPoint start = w.centre(h);
    w.press(h, start);
    w.moveTo(h, start + c.drag);
    w.release(h, start + c.drag);
    EXPECT_EQ(w.widget.geometry(), c.expected);
  }
}

TEST(ResizableWidget, ADestroyedResizedWidgetFallsBackToTheWindow) {
  ResizableWindow w;
  auto* gone = new QWidget;
  w.widget.setResizableWidget(gone);
  // The widget must notice the deletion and not use the old pointer; the drag below then resizes
  // the window itself.
  delete gone;
  QWidget* h = w.handle("right");
  const QPoint start = w.centre(h);
  w.press(h, start);
  w.moveTo(h, start + QPoint(30, 0));
  EXPECT_EQ(w.widget.geometry(), QRect(100, 100, 430, 300));
}

TEST(ResizableWidget, ShrinkingStopsAtTheMinimumAndRegrowsOnlyPastTheCentreLine) {
  ResizableWindow w;
  QWidget* right = w.handle("right");
  const int minimum = w.widget.minimumSizeHint().width();
  // The steps below are chosen around this value: 250 is allowed, 150 is not. If the frame's width
  // changes, they need to be worked out again.
  ASSERT_EQ(minimum, 218);
  QPoint cursor = w.centre(right);
  w.press(right, cursor);
  cursor.rx() -= 150;
  w.moveTo(right, cursor);
  EXPECT_EQ(w.widget.width(), 250);
  // Past the minimum: refused, the window keeps its last allowed size.
  cursor.rx() -= 100;
  w.moveTo(right, cursor);
  // The move would give 150. It is refused as a whole, so the width stays at 250 and is not cut to
  // 218.
  EXPECT_EQ(w.widget.width(), 250);
  // Back outward but still inside the window: nothing grows.
  cursor.rx() += 50;
  w.moveTo(right, cursor);
  EXPECT_EQ(w.widget.width(), 250);
  // Across the handle's centre line: the window follows again.
  cursor.rx() += 110;
  w.moveTo(right, cursor);
  // The cursor was 50 pixels inside the edge and ends 60 beyond it. The whole step of 110 is added
  // to 250, not only the part beyond the edge.
  EXPECT_EQ(w.widget.width(), 360);
  w.release(right, cursor);
}

TEST(ResizableWidget, ChosenAreasDisableTheOtherHandles) {
  ResizableWindow w;
  // A corner handle needs both of its sides: bottomright stays enabled, while topright and
  // bottomleft are disabled although one side of each is allowed.
  w.widget.setResizableAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  const struct {
    const char* handle;
    bool enabled;
  } handles[] = {{"topleft", false}, {"top", false},    {"topright", false},   {"left", false},
                 {"right", true},    {"bottom", true},  {"bottomleft", false}, {"bottomright", true}};
  for (const auto& h : handles) EXPECT_EQ(w.handle(h.handle)->isEnabled(), h.enabled) << h.handle;
  // A drag on a disabled handle changes nothing.
  QWidget* left = w.handle("left");
  const QPoint start = w.centre(left);
  w.press(left, start);
  w.moveTo(left, start - QPoint(30, 0));
  EXPECT_EQ(w.widget.geometry(), QRect(100, 100, 400, 300));
}

TEST(ResizableWidget, BackgroundClassIsReplaced) {
  qz::qzResizableWidget widget;
  QWidget* container = widget.findChild<QWidget*>("container");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->property("class").toString(), "background");
  widget.setBackgroundFrameClass("toolBackground");
  EXPECT_EQ(container->property("class"), QVariant(QString("toolBackground")));
  EXPECT_EQ(widget.objectName(), "ResizableWidget");
  EXPECT_TRUE(widget.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(ResizableDialog, ResizesTheDialogNamedByItsOwner) {
  qz::qzResizableDialog named;
  EXPECT_EQ(named.objectName(), "qzResizableDialog");
  EXPECT_NE(named.getCentralWidget(), nullptr);
  named.setResizableDialog(&named);
  named.setGeometry(50, 50, 300, 200);
  named.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&named));
  auto* handle = named.findChild<QWidget*>("bottom");
  ASSERT_NE(handle, nullptr);
  const QPoint start = handle->mapToGlobal(handle->rect().center());
  // This one reads the real pointer, which Xvfb puts where it is asked.
  QMouseEvent press(QEvent::MouseButtonPress, handle->mapFromGlobal(start), start, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &press);
  // The pointer moves after the press and before the move event, since its position is read while
  // that event is handled: 200 + 40 = 240.
  QCursor::setPos(start + QPoint(0, 40));
  const QPoint to = start + QPoint(0, 40);
  QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(to), to, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &move);
  EXPECT_EQ(named.geometry(), QRect(50, 50, 300, 240));
}

} // namespace
