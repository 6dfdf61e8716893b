/*
 * Drives real views with FrameEngine as their renderer, which records the sizes it is given,
 * counts the frames asked of it and reads back probe pixels. setEngine links view and engine in
 * both directions; a resize then reaches the engine, and a paint asks it for its frame and draws
 * the overlay scene with it. An OpenGL engine needs setOpenGLSupport called first. The typed tests
 * check who lets go of whom when a view or an engine is destroyed, or when an engine moves to
 * another view.
 */
#include "FrameEngine.h"

#include <qzGlView/qz3DView.h>
#include <qzGlView/qz3DViewLight.h>
#include <qzGlView/qz3DViewPrivateScene.h>

#include <qzSceneGraph/qzStatisticsCollector.h>

#include <QGLFormat>
#include <QGLWidget>
#include <QGraphicsTextItem>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using V2 = Wm4::Vector2<int>;

/// Collects Qt's warnings for the lifetime of the object.
struct QtMessages {
  // The message handler is a plain function, so Handle finds the object through sCurrent; that
  // allows one instance at a time. sCurrent is set before the handler goes in and cleared after it
  // is taken out.
  QtMessages() {
    sCurrent = this;
    mPrevious = qInstallMessageHandler(&QtMessages::Handle);
  }
  ~QtMessages() {
    qInstallMessageHandler(mPrevious);
    sCurrent = nullptr;
  }
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Messages are not passed on to the previous handler, so other levels are dropped while the
    // object lives.
    if (sCurrent && type == QtWarningMsg) sCurrent->warnings.push_back(message.toStdString());
  }
  int count(const std::string& message) const { return int(std::count(warnings.begin(), warnings.end(), message)); }
  std::vector<std::string> warnings;
  QtMessageHandler mPrevious;
  static inline QtMessages* sCurrent = nullptr;
};

/// A shown view without a frame, so that the viewport is the whole widget.
struct ViewFixture : ::testing::Test {
  ViewFixture() {
    view.setFrameShape(QFrame::NoFrame);
    view.resize(64, 48);
  }
  void show() {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // A GL viewport has a window of its own, which the X server may map
    // after the view's: until then Qt drops an immediate paint of it.
    QWidget* viewport = view.viewport();
    // A viewport without a window handle is painted as part of the view's window and counts as
    // ready at once.
    ASSERT_TRUE(QTest::qWaitFor([viewport] { return !viewport->windowHandle() || viewport->testAttribute(Qt::WA_Mapped); }));
  }
  /// One paint, now.
  void paint() {
    view.redraw();
    // repaint() paints before it returns, so a test can look at the engine on its next line.
    view.viewport()->repaint();
  }
  QGLFormat format() const {
    QGLFormat format;
    format.setVersion(2, 1);
    format.setAlpha(true);
    return format;
  }

  qz::qz3DView view;
};

TEST_F(ViewFixture, TheBrushShowsThroughATransparentGlFrameOnlyWhenEnabled) {
  view.setOpenGLSupport(true, format());
  FrameEngine engine(FrameEngine::OpenGL);
  // The second and third points lie 8 pixels right of and below the first, in other squares of the
  // checker.
  engine.probes = {V2(2, 2), V2(10, 2), V2(2, 10), V2(30, 30)};
  view.setEngine(&engine);
  show();

  view.setBackgroundBrushEnabled(true);
  paint();
  ASSERT_GT(engine.restored, 0);
  ASSERT_EQ(engine.probed.size(), 4u);
  // Half red over the light grey (235) and white squares of the checker.
  for (QRgb pixel : engine.probed) {
    // Over grey, red is (255 + 235) / 2 = 245 and green 235 / 2 = 117.5; over white they are 255
    // and 127.5. The tolerances take in both squares.
    EXPECT_NEAR(qRed(pixel), 245, 11);
    EXPECT_NEAR(qGreen(pixel), 122, 7);
  }
  EXPECT_NE(qGreen(engine.probed[0]), qGreen(engine.probed[1])) << "neighbouring squares differ";
  EXPECT_NE(qGreen(engine.probed[0]), qGreen(engine.probed[2]));

  view.setBackgroundBrushEnabled(false);
  paint();
  for (QRgb pixel : engine.probed) {
    EXPECT_EQ(qRed(pixel), 255) << "the frame replaces the background";
    EXPECT_EQ(qGreen(pixel), 0);
  }

  // Any brush passed with resetToChecker gives the checker again.
  view.setBackgroundBrush(QBrush(Qt::blue), false);
  view.setBackgroundBrushEnabled(true);
  paint();
  EXPECT_EQ(qGreen(engine.probed[0]), 0);
  EXPECT_NEAR(qBlue(engine.probed[0]), 128, 2) << "half red over blue";
  view.setBackgroundBrush(QBrush(Qt::blue), true);
  paint();
  EXPECT_NE(qGreen(engine.probed[0]), qGreen(engine.probed[1]));
  view.setEngine(nullptr);
}

TEST_F(ViewFixture, OpenGlSupportSwitchesTheViewportAndReportsTheObtainedFormat) {
  QGLFormat untouched;
  // A version unlike the one requested later, so that a failed call that wrote to its argument
  // would show.
  untouched.setVersion(1, 1);
  QGLFormat read = untouched;
  EXPECT_FALSE(view.getOpenGLFormat(read));
  EXPECT_EQ(read, untouched);
  EXPECT_FALSE(view.isOpenGLSupport());

  view.setOpenGLSupport(true, format());
  EXPECT_TRUE(view.isOpenGLSupport());
  ASSERT_TRUE(view.getOpenGLFormat(read));
  EXPECT_TRUE(read.majorVersion() > 2 || (read.majorVersion() == 2 && read.minorVersion() >= 1));
  EXPECT_NE(qobject_cast<QGLWidget*>(view.viewport()), nullptr);

  view.setOpenGLSupport(false, format());
  EXPECT_FALSE(view.isOpenGLSupport());
  // Changing the viewport deletes the old widget, so it is fetched from the view again.
  EXPECT_EQ(qobject_cast<QGLWidget*>(view.viewport()), nullptr);
  EXPECT_FALSE(view.getOpenGLFormat(read));
}

TEST_F(ViewFixture, AResizeReachesTheEngineAndTheSceneRectangle) {
  FrameEngine engine(FrameEngine::Buffer);
  view.setEngine(&engine);
  ASSERT_FALSE(engine.contexts.empty());
  EXPECT_EQ(engine.contexts.back(), V2(64, 48)) << "setEngine gives the current size";
  EXPECT_EQ(engine.viewports.back(), std::make_pair(V2(0, 0), V2(64, 48)));
  EXPECT_EQ(engine.getView(), static_cast<qz::qz3DViewCoreInterface*>(&view));
  show();
  view.resize(120, 90);
  QCoreApplication::processEvents();
  EXPECT_EQ(engine.contexts.back(), V2(120, 90));
  EXPECT_EQ(engine.viewports.back(), std::make_pair(V2(0, 0), V2(120, 90)));
  // With the rectangle at (0, 0) and the size of the viewport, scene units are viewport pixels.
  EXPECT_EQ(view.scene()->sceneRect(), QRectF(0, 0, 120, 90));

  view.setEngine(nullptr);
  EXPECT_EQ(engine.getView(), nullptr);
  // Earlier paints may have raised the count, so its change is what tells whether this one asked
  // the engine.
  const int restored = engine.restored;
  paint();
  EXPECT_EQ(engine.restored, restored) << "an unlinked engine is not asked for frames";
}

TEST_F(ViewFixture, RawAndQtImageFramesAreDrawnOnlyWhileAFrameIsComposed) {
  show();
  struct Case {
    FrameEngine::Kind kind;
    QRgb colour;
  };
  // Each kind has its own colour, so a frame left by the previous engine could not pass.
  for (const Case c : {Case{FrameEngine::Buffer, qRgb(0, 255, 0)}, Case{FrameEngine::Image, qRgb(0, 0, 255)}}) {
    FrameEngine engine(c.kind);
    view.setEngine(&engine);
    paint();
    const QImage shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFF, c.colour & 0xFFFFFF) << "kind " << c.kind;
    // Outside a paint there is no painter: nothing happens, nothing breaks.
    engine.privateRestorePreviousFrame();
    view.drawText(10, 15, {"ignored"});
    view.setEngine(nullptr);
  }
}

TEST_F(ViewFixture, MisuseIsToldOnceAndTheSceneStays) {
  QtMessages messages;
  QGraphicsScene other;
  view.setScene(&other);
  EXPECT_EQ(view.scene(), view.getOverlayScene());
  EXPECT_EQ(messages.count("You could not change the scene\n"), 1);

  FrameEngine engine(FrameEngine::OpenGL);
  // Each call tells it again, even for the engine already linked, and comparing the whole captured
  // output shows that one call prints it once.
  for (int i = 0; i < 2; ++i) {
    testing::internal::CaptureStdout();
    view.setEngine(&engine);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "You should call setOpenGLSupport before using an OpenGl engine !\n");
  }
  EXPECT_EQ(view.getEngine(), &engine) << "the engine stays linked";
  show();
  paint();
  // At least one, because the window system may cause paints besides this one.
  EXPECT_GE(messages.count("Your renderer needs OpenGL context\n"), 1);
  EXPECT_EQ(engine.restored, 0) << "no frame on a non-OpenGL paint engine";
  view.setEngine(nullptr);
}

TEST_F(ViewFixture, StatisticsAppearAtTheirLevelWithThePaintIntervalAtLevelThree) {
  FrameEngine engine(FrameEngine::Buffer);
  view.setEngine(&engine);
  show();
  QGraphicsTextItem* text = view.getOverlayScene()->getStatisticsItem();
  for (int i = 0; i < 12; ++i) paint();
  EXPECT_FALSE(text->isVisible()) << "level 0 keeps the text hidden";

  engine.getStatCollector()->setInfoLevel(qz::qzStatisticsCollector::LEVEL_DETAILS);
  for (int i = 0; i < 12; ++i) paint();
  QTest::qWait(520); // the averaging window: more than 10 paints and 500 ms
  // Waiting alone draws nothing: this paint comes after the wait and so finds both conditions met.
  paint();
  ASSERT_TRUE(text->isVisible());
  // Skipping empty parts keeps a newline at the end of the text from producing an empty last line.
  const QStringList lines = text->toPlainText().split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().startsWith("QGraphicsScene drawn in : ")) << lines.last().toStdString();
  EXPECT_TRUE(lines.last().endsWith("ms"));
  EXPECT_GT(view.getElapsedMsBetweenTwoQtDraw(), 0.0f);

  engine.getStatCollector()->setInfoLevel(qz::qzStatisticsCollector::LEVEL_OFF);
  paint();
  EXPECT_FALSE(text->isVisible());
  view.setEngine(nullptr);
}

// Left empty because the typed tests build the view themselves, to choose when it is destroyed
// relative to its engine.
template <typename View> struct BothViews : ::testing::Test {};
using ViewTypes = ::testing::Types<qz::qz3DView, qz::qz3DViewLight>;
TYPED_TEST_SUITE(BothViews, ViewTypes);

TYPED_TEST(BothViews, ADestroyedViewLeavesItsEngineUnlinked) {
  FrameEngine engine(FrameEngine::Buffer);
  {
    TypeParam view;
    view.setEngine(&engine);
    EXPECT_TRUE(engine.hasView());
  }
  EXPECT_FALSE(engine.hasView());
  EXPECT_EQ(engine.getView(), nullptr);
}

TYPED_TEST(BothViews, AnEngineDestroyedFirstLeavesNoViewPointingAtIt) {
  TypeParam view;
  view.resize(40, 30);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The second pass destroys an engine that view has already given up to other, so both the
  // present and the former holder are checked.
  for (const bool handedOn : {false, true}) {
    SCOPED_TRACE(handedOn ? "handed on to another view" : "its own view");
    qz::qz3DView other;
    auto engine = std::make_unique<FrameEngine>(FrameEngine::Buffer);
    view.setEngine(engine.get());
    if (handedOn) other.setEngine(engine.get());
    engine.reset();
    EXPECT_EQ(view.getEngine(), nullptr);
    EXPECT_EQ(other.getEngine(), nullptr);
    // Nothing reaches the gone engine any more.
    view.resize(50, 40);
    view.redraw();
    view.repaint();
    QCoreApplication::processEvents();
  }
}

TYPED_TEST(BothViews, AnEngineHandedOnToAnotherViewStaysLinkedToIt) {
  FrameEngine engine(FrameEngine::Buffer);
  qz::qz3DView other;
  qz::qz3DViewCoreInterface* const taker = &other;
  {
    TypeParam first;
    first.setEngine(&engine);
    other.setEngine(&engine);
    ASSERT_EQ(engine.getView(), taker);
    // The engine draws into one view only: the first one lets it go, so
    // that no view holds an engine that another one may outlive. Neither
    // a new engine of the first view nor its end unlinks the engine.
    EXPECT_EQ(first.getEngine(), nullptr);
    // From here first parts from engine in three ways, each after a hand-over to other: by taking
    // another engine, by setEngine(nullptr), and by its destructor at the end of the block. The
    // link to other has to survive all three.
    FrameEngine next(FrameEngine::Buffer);
    first.setEngine(&next);
    EXPECT_EQ(engine.getView(), taker);
    first.setEngine(&engine);
    other.setEngine(&engine);
    first.setEngine(nullptr);
    EXPECT_EQ(engine.getView(), taker);
    first.setEngine(&engine);
    other.setEngine(&engine);
  }
  EXPECT_EQ(engine.getView(), taker);
  other.setEngine(nullptr);
}

/// Stands where applications install their filters.
struct ClickFilter : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) pressedAt.push_back(static_cast<QMouseEvent*>(event)->pos());
    // Returning false lets the press go on to the handler itself.
    return false;
  }
  std::vector<QPoint> pressedAt;
};

TEST_F(ViewFixture, ClicksOnTheBackgroundReachTheHandlerInViewportPixels) {
  ClickFilter filter;
  static_cast<QObject*>(view.getBackgroundEventHandler())->installEventFilter(&filter);
  show();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
  ASSERT_EQ(filter.pressedAt.size(), 1u);
  // The view is frameless and its scene starts at (0, 0), so no offset is expected. Unequal x and
  // y would show swapped axes.
  EXPECT_EQ(filter.pressedAt[0], QPoint(20, 30));
}

} // namespace
