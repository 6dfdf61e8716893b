/*
 * Checks how a light view shows an engine's frames through a child widget that is either a plain
 * software one or an OpenGL one. Stub engines supply known colours as raw pixels, a Qt image or GL
 * drawing, and one test runs the real software renderer. Software painting is rendered into a
 * recording paint device, which gives exact rectangles, text positions and pens; the other paths
 * are read back as pixels. Each test unlinks its engine before returning, because the local engine
 * is destroyed before the fixture's view.
 */
#include "FrameEngine.h"

#include <qzGlView/qz3DViewLight.h>

#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzStatisticsCollector.h>

#include <QGLFormat>
#include <QGLWidget>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

/// A paint device that records what is drawn on it, with the pen colour in
/// force: the exact places of text and frames, which pixels would blur.
class RecordingDevice : public QPaintDevice {
public:
  struct Text {
    QPoint at;
    QString text;
    QColor pen;
  };
  struct Frame {
    QRect rect;
    // The top left pixel is enough to identify a frame, since the stub engines fill theirs with
    // one colour.
    QRgb first;
  };

  explicit RecordingDevice(QSize size) : mSize(size) {}
  QPaintEngine* paintEngine() const override { return &mEngine; }
  const std::vector<Text>& texts() const { return mEngine.texts; }
  const std::vector<Frame>& frames() const { return mEngine.frames; }

protected:
  // Painting asks the device for its size and resolution. At 96 dots per inch a pixel is about a
  // quarter of a millimetre, hence the division by 4: 64 pixels give 16 mm.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
    case PdmWidth: return mSize.width();
    case PdmHeight: return mSize.height();
    case PdmWidthMM: return mSize.width() / 4;
    case PdmHeightMM: return mSize.height() / 4;
    case PdmDepth: return 32;
    case PdmNumColors: return INT_MAX;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    // Qt expects this ratio as a scaled integer, so the factor comes from Qt itself.
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

private:
  struct Engine : QPaintEngine {
    // Claiming all features makes the painter pass calls on instead of emulating them with other
    // primitives.
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      // The pen arrives as a state change ahead of the text, not with it, so it is kept for the
      // calls that follow. The flag tells whether this change includes a pen.
      if (state.state() & DirtyPen) pen = state.pen().color();
    }
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF&) override {
      frames.push_back({rect.toRect(), pixmap.toImage().pixel(0, 0)});
    }
    // A frame may arrive as an image or as a pixmap; both are recorded in the same form.
    void drawImage(const QRectF& rect, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override {
      frames.push_back({rect.toRect(), image.pixel(0, 0)});
    }
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      // The point is the left end of the text's baseline, not the top of its box.
      texts.push_back({at.toPoint(), item.text(), pen});
    }
    void drawPath(const QPainterPath&) override {}
    Type type() const override { return QPaintEngine::User; }
    QColor pen;
    std::vector<Text> texts;
    std::vector<Frame> frames;
  };
  QSize mSize;
  // Mutable because paintEngine() is const but has to return a pointer through which the painter
  // changes the engine.
  mutable Engine mEngine;
};

/// Statistics of one frame: the collector then holds its overlay lines.
void collectOneFrame(qz::qzEngineInterface& engine) {
  qz::qzStatisticsCollector* collector = engine.getStatCollector();
  // The level has to be set before the frame starts for that frame to be collected at it.
  collector->setInfoLevel(qz::qzStatisticsCollector::LEVEL_FRAME);
  collector->startDrawFrame();
  collector->endDrawFrame(&engine);
  // Two lines are the least that can show the distance between lines.
  ASSERT_GE(collector->getStatsResult().size(), 2u);
}

struct LightViewFixture : ::testing::Test {
  LightViewFixture() { view.resize(64, 48); }
  void show() {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  qz::qz3DViewLight view;
};

TEST_F(LightViewFixture, StatisticsAreShadowedLinesFromTenFifteen) {
  FrameEngine engine(FrameEngine::Buffer);
  collectOneFrame(engine);
  view.setEngine(&engine);
  RecordingDevice device(QSize(64, 48));
  view.getCurrentChild()->render(&device);

  // The frame first, at the top left at its own size...
  ASSERT_EQ(device.frames().size(), 1u);
  // The 4 x 4 buffer is not stretched to the 64 x 48 view.
  EXPECT_EQ(device.frames()[0].rect, QRect(0, 0, 4, 4));
  // The mask drops the alpha byte, leaving just the colour to compare.
  EXPECT_EQ(device.frames()[0].first & 0xFFFFFF, 0x00FF00u);
  // ...then every line in black, then in white two pixels up and left.
  const std::vector<std::string> lines = engine.getStatCollector()->getStatsResult();
  const std::vector<RecordingDevice::Text>& texts = device.texts();
  ASSERT_EQ(texts.size(), 2 * lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const RecordingDevice::Text& black = texts[i];
    const RecordingDevice::Text& white = texts[lines.size() + i];
    const int y = 15 + 15 * int(i);
    EXPECT_EQ(black.at, QPoint(10, y)) << i;
    EXPECT_EQ(black.pen, QColor(Qt::black)) << i;
    EXPECT_EQ(white.at, QPoint(8, y - 2)) << i;
    EXPECT_EQ(white.pen, QColor(Qt::white)) << i;
    EXPECT_EQ(black.text.toStdString(), lines[i]);
  }
  view.setEngine(nullptr);
}

TEST_F(LightViewFixture, QtImageFramesUseTheChildsPainterAndUnlinkedEnginesPaintNothing) {
  FrameEngine engine(FrameEngine::Image);
  view.setEngine(&engine);
  RecordingDevice shown(QSize(64, 48));
  view.getCurrentChild()->render(&shown);
  ASSERT_EQ(shown.frames().size(), 1u);
  EXPECT_EQ(shown.frames()[0].first & 0xFFFFFF, 0x0000FFu);

  view.setEngine(nullptr);
  EXPECT_EQ(engine.getView(), nullptr);
  RecordingDevice unlinked(QSize(64, 48));
  // Read after the unlinking, so the comparison covers the second render alone: the engine must
  // not even be asked for a frame.
  const int restored = engine.restored;
  view.getCurrentChild()->render(&unlinked);
  EXPECT_TRUE(unlinked.frames().empty());
  EXPECT_EQ(engine.restored, restored);
}

TEST_F(LightViewFixture, OpenGlSupportRebuildsTheChildOnlyOnAChange) {
  FrameEngine engine(FrameEngine::OpenGL);
  // The hint is printed to standard output, so capturing wraps just the call that should cause it.
  testing::internal::CaptureStdout();
  view.setEngine(&engine);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "You should call setOpenGLSupport before using an OpenGl engine !\n");
  // A widget inherits from both QObject and QPaintDevice, so it is converted to QObject first; the
  // untyped address then refers to that base.
  EXPECT_EQ(view.getBackgroundEventHandler(), static_cast<void*>(static_cast<QObject*>(&view)));

  QWidget* soft = view.getCurrentChild();
  QGLFormat format;
  EXPECT_FALSE(view.getOpenGLFormat(format));
  view.setOpenGLSupport(false, format);
  EXPECT_EQ(view.getCurrentChild(), soft) << "same flag: no rebuild";
  qz::qzImage* image = nullptr;
  // The pointer is still null here, so the refusal has to come without an image being supplied.
  EXPECT_FALSE(view.screenShot(image)) << "no screenshot without OpenGL";

  show();
  view.setOpenGLSupport(true, QGLFormat());
  QWidget* gl = view.getCurrentChild();
  ASSERT_NE(qobject_cast<QGLWidget*>(gl), nullptr);
  EXPECT_TRUE(view.getOpenGLFormat(format));
  // Placed and shown at once, before any event comes through.
  EXPECT_TRUE(gl->isVisible());
  EXPECT_EQ(gl->size(), view.size()) << "the child fills the view";
  // The rebuild must also tell the linked engine the new child's size, or it would draw for the
  // old context.
  EXPECT_EQ(engine.contexts.back(), Wm4::Vector2<int>(gl->width(), gl->height()));

  // Qt drops an immediate paint of a native child until the X server has
  // mapped its window, which a loaded server does late.
  ASSERT_TRUE(QTest::qWaitFor([gl] { return gl->testAttribute(Qt::WA_Mapped); }));
  engine.probes = {Wm4::Vector2<int>(5, 5)};
  view.paintQGL();
  // The engine fills this list only while drawing, one entry for each probe.
  ASSERT_EQ(engine.probed.size(), 1u) << "the engine drew in the child's context";
  EXPECT_EQ(qRed(engine.probed[0]), 255);
  view.setEngine(nullptr);
}

TEST_F(LightViewFixture, TheSoftwareEnginesFrameShowsInTheSoftwareChild) {
  qz::qzSoftwareRendererEngine engine;
  engine.initializeDefaultPipeline(0);
  qz::qzPointer<qz::qzScene> scene(new qz::qzScene());
  qz::qzPointer<qz::qzCameraNode> camera(new qz::qzCameraNode(new qz::qzCamera()));
  engine.setScene(scene);
  engine.setCameraNode(camera);
  // The scene is empty, so the frame shows just this colour. Green 0.5 scales to 127.5, which may
  // round either way; hence the tolerance of 1 below.
  engine.setBackgroundColor(Wm4::ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
  view.setEngine(&engine);
  show();
  // The frame is made here; grab() then has the child paint it into a pixmap.
  engine.updateEngine();
  const QImage shot = view.getCurrentChild()->grab().toImage();
  const QRgb centre = shot.pixel(shot.width() / 2, shot.height() / 2);
  EXPECT_EQ(qRed(centre), 255);
  EXPECT_NEAR(qGreen(centre), 128, 1);
  EXPECT_EQ(qBlue(centre), 0);
  view.setEngine(nullptr);
}

} // namespace
