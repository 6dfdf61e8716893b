// The pop-up shadow on the offscreen platform: child and top-level pop-ups.
#include <LumerisPlugin/ShadowWidget.h>

#include <qzGlView/qzDropShadowWidget.h>

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using kv::client::ShadowWidget;

// Pop-ups are allocated as children of this window, which deletes them. The ShadowWidget in a test
// body is a local, so it is destroyed before the window and its pop-ups.
struct ShadowWidgetTest : ::testing::Test {
  ShadowWidgetTest() {
    window.setGeometry(100, 80, 640, 480);
    window.show();
    QApplication::processEvents();
  }
  QWidget window;
};

TEST_F(ShadowWidgetTest, AChildPopupCastsItsShadowUnderItself) {
  auto* popup = new QWidget(&window);
  popup->setGeometry(40, 30, 200, 150);
  popup->hide();
  ShadowWidget shadow(popup);
  qz::qzDropShadowWidget* drop = shadow.getDropShadow();
  ASSERT_NE(drop, nullptr);
  // Being siblings, shadow and pop-up share one coordinate system, so their geometries can be
  // compared directly below.
  EXPECT_EQ(drop->parentWidget(), &window);
  EXPECT_EQ(drop->property("class").toString(), QStringLiteral("popupEditor"));
  EXPECT_TRUE(drop->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(drop->isVisible()) << "hidden until the pop-up shows";

  popup->show();
  EXPECT_TRUE(drop->isVisible());
  EXPECT_EQ(drop->geometry(), popup->geometry());
  // The pop-up is raised above its shadow: later among the siblings.
  const QObjectList& children = window.children();
  // The shadow joined the window after the pop-up, so the pop-up comes later only if the two were
  // restacked.
  EXPECT_GT(children.indexOf(popup), children.indexOf(drop));

  popup->resize(260, 90);
  EXPECT_EQ(drop->size(), QSize(260, 90));
  popup->move(70, 20);
  EXPECT_EQ(drop->pos(), QPoint(70, 20));
  popup->hide();
  EXPECT_FALSE(drop->isVisible());
}

TEST_F(ShadowWidgetTest, ATopLevelPopupsShadowSitsAtTheSameScreenPlace) {
  auto* popup = new QWidget(&window, Qt::Popup);
  // A top-level pop-up is placed in screen coordinates but its shadow in window coordinates: with
  // the window at (100, 80), the pop-up at (150, 140) needs its shadow at (50, 60).
  popup->setGeometry(window.mapToGlobal(QPoint(50, 60)).x(), window.mapToGlobal(QPoint(50, 60)).y(), 120, 80);
  ShadowWidget shadow(popup);
  qz::qzDropShadowWidget* drop = shadow.getDropShadow();
  popup->show();
  QApplication::processEvents();
  EXPECT_EQ(drop->pos(), QPoint(50, 60));
  EXPECT_EQ(drop->mapToGlobal(QPoint(0, 0)), popup->pos());
  EXPECT_EQ(drop->size(), QSize(120, 80));

  popup->move(window.mapToGlobal(QPoint(10, 15)));
  // No events are processed in between, so the shadow has to follow within the move call itself.
  EXPECT_EQ(drop->pos(), QPoint(10, 15));
  popup->hide();
}

TEST_F(ShadowWidgetTest, TheShadowGoesWithItsObject) {
  auto* popup = new QWidget(&window);
  // QPointer turns null when its object is destroyed. As no event loop runs before the check, a
  // deferred deletion of the shadow would fail it.
  QPointer<qz::qzDropShadowWidget> drop;
  {
    ShadowWidget shadow(popup);
    drop = shadow.getDropShadow();
    ASSERT_TRUE(drop);
  }
  EXPECT_TRUE(drop.isNull());
  popup->show(); // no filter left behind
  EXPECT_TRUE(popup->isVisible());
}

} // namespace
