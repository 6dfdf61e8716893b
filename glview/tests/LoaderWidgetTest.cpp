#include <qzGlView/qzLoaderWidget.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "WidgetPaint.h"

#include <gtest/gtest.h>

namespace {

// A loader on a driven clock.
class DrivenLoader : public qz::LoaderWidget {
public:
  using qz::LoaderWidget::LoaderWidget;
  std::int64_t now = 1000;

protected:
  std::int64_t getTimeBaseMs() const override { return now; }
};

using qztest::paintedBounds;
QImage paint(QWidget& widget) { return qztest::paintWidget(widget); }

TEST(LoaderWidget, DrawsTheFrameForTheTimeIntoTheCentredSquare) {
  QWidget parent;
  parent.resize(200, 100);
  DrivenLoader loader(&parent);
  loader.resize(200, 100);
  parent.show();
  ASSERT_TRUE(loader.isVisible());

  const QImage first = paint(loader);
  const QRect bounds = paintedBounds(first);
  ASSERT_TRUE(bounds.isValid());
  // The frame's ring fills most of the 100 x 100 square that starts at
  // x = 50 and is symmetric in it.
  EXPECT_GE(bounds.left(), 50);
  EXPECT_LE(bounds.right(), 149);
  EXPECT_NEAR((bounds.left() + bounds.right()) / 2.0, 99.5, 1.0);
  EXPECT_GT(bounds.width(), 70);
  EXPECT_GE(bounds.top(), 0);
  EXPECT_LE(bounds.bottom(), 99);

  // Still frame 1 until 1/30 s has passed; then another frame; one loop of
  // 97 frames later, frame 1 again.
  loader.now += 33;
  EXPECT_EQ(paint(loader), first);
  loader.now += 1;
  const QImage second = paint(loader);
  EXPECT_NE(second, first);
  loader.now = 1000 + 97 * 100 / 3 + 1;
  EXPECT_EQ(paint(loader), first);

  // Showing again restarts at frame 1.
  loader.now = 5000;
  loader.hide();
  loader.show();
  EXPECT_EQ(paint(loader), first);
}

// A loader that counts its paints.
class CountingLoader : public qz::LoaderWidget {
public:
  using qz::LoaderWidget::LoaderWidget;
  int paints = 0;

protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    qz::LoaderWidget::paintEvent(event);
  }
};

TEST(LoaderWidget, RepaintsFromItsFrameTimerOnlyWhileShown) {
  QWidget parent;
  parent.resize(64, 64);
  CountingLoader loader(&parent);
  loader.resize(64, 64);
  auto* frameTimer = loader.findChild<QTimer*>();
  ASSERT_NE(frameTimer, nullptr);
  EXPECT_FALSE(frameTimer->isActive());
  parent.show();
  EXPECT_TRUE(frameTimer->isActive());
  EXPECT_EQ(frameTimer->interval(), 33);

  // About 30 frames a second; a paint that asked for the next one itself
  // would draw as fast as the event loop turns.
  QEventLoop loop;
  QTimer::singleShot(1000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_LE(loader.paints, 60);
  loader.hide();
  EXPECT_FALSE(frameTimer->isActive());
}

TEST(LoaderWidget, TerminatedFramesPaintNothingUntilANewWidgetLoadsThem) {
  QWidget parent;
  parent.resize(64, 64);
  DrivenLoader before(&parent);
  before.resize(64, 64);
  parent.show();
  ASSERT_TRUE(paintedBounds(paint(before)).isValid());

  qz::LoaderWidget::TerminateLoaderWidgets();
  EXPECT_FALSE(paintedBounds(paint(before)).isValid());

  DrivenLoader after(&parent);
  after.resize(64, 64);
  after.show();
  EXPECT_TRUE(paintedBounds(paint(after)).isValid());
  EXPECT_TRUE(paintedBounds(paint(before)).isValid());
}

} // namespace
