#include <DeclarativeItem/qzDeclarativeItem.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

// A half-transparent black square with a mouse area that counts its clicks
// and a function and signal of its own on the root item.
const char* kDocument = R"(import QtQuick 2.15
Rectangle {
  id: root
  width: 200; height: 100
  color: "#AA000000"
  property int clicks: 0
  property int keys: 0
  focus: true
  Keys.onPressed: root.keys += 1
  signal clicked(int button)
  function twice(v) { return v * 2 }
  MouseArea {
    anchors.fill: parent
    acceptedButtons: Qt.LeftButton | Qt.RightButton
    onClicked: { root.clicks += 1; root.clicked(mouse.button) }
  }
}
)";

// A document that draws little: a mark that the test moves and recolours,
// a one-pixel line on a boundary of the item's inner squares, and a faint
// dot in the last pixel of a frame whose sides are no multiple of those.
const char* kSparseDocument = R"(import QtQuick 2.15
Item {
  width: 301; height: 203
  property real markX: 5
  property color mark: "#80FF0000"
  property bool shown: true
  Rectangle { x: markX; y: 3; width: 20; height: 10; color: mark; visible: shown }
  Rectangle { x: 31; y: 40; width: 2; height: 1; color: "#FF00FF00"; visible: shown }
  Rectangle { x: 300; y: 202; width: 1; height: 1; color: "#300000FF"; visible: shown }
}
)";

// A glow with colour and no alpha, as additive effects draw it: premultiplied,
// it adds to what lies below rather than covering it.
const char* kGlowDocument = R"(import QtQuick 2.15
Item {
  width: 100; height: 80
  ShaderEffect {
    x: 40; y: 40; width: 8; height: 8
    fragmentShader: "uniform lowp float qt_Opacity;
      void main() { gl_FragColor = vec4(0.5, 0.25, 0.0, 0.0) * qt_Opacity; }"
  }
}
)";

// A band whose colour and alpha change from pixel to pixel across squares.
const char* kBandDocument = R"(import QtQuick 2.15
Rectangle {
  width: 200; height: 100
  gradient: Gradient {
    orientation: Gradient.Horizontal
    GradientStop { position: 0; color: "#F0FF0000" }
    GradientStop { position: 1; color: "#400000FF" }
  }
}
)";

QUrl writeDocument(const QTemporaryDir& dir, const QString& name, const char* text) {
  QFile file(dir.filePath(name));
  if (!file.open(QIODevice::WriteOnly)) return QUrl();
  file.write(text);
  return QUrl::fromLocalFile(file.fileName());
}

class DeclarativeItemTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QQmlEngine engine;
  QGraphicsScene scene{0, 0, 400, 300};
};

TEST_F(DeclarativeItemTest, DrawsTheDocumentWithItsAlphaOverTheScene) {
  auto* item = new qz::qzDeclarativeItem(&engine);
  ASSERT_TRUE(item->load(writeDocument(dir, "square.qml", kDocument)));
  EXPECT_TRUE(item->errors().isEmpty());
  EXPECT_EQ(item->size(), QSizeF(200, 100));
  scene.addItem(item);
  item->setPos(50, 40);

  QImage frame = item->grabFrame();
  ASSERT_EQ(frame.size(), QSize(200, 100));
  EXPECT_EQ(qAlpha(frame.pixel(100, 50)), 0xAA);

  // Painted over white, #AA000000 leaves 0xFF - 0xAA = 0x55 in each channel.
  QImage view(400, 300, QImage::Format_ARGB32_Premultiplied);
  view.fill(Qt::white);
  QPainter painter(&view);
  scene.render(&painter, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300));
  painter.end();
  EXPECT_NEAR(qRed(view.pixel(150, 90)), 0x55, 1);
  EXPECT_EQ(view.pixel(10, 10), QColor(Qt::white).rgb());

  item->setSize(QSizeF(320, 240));
  EXPECT_EQ(item->rootObject()->width(), 320);
  EXPECT_EQ(item->grabFrame().size(), QSize(320, 240));
}

/// A paint target of the size of the scene above: a raster image, or a frame
/// buffer of an OpenGL context of its own (the 3D view paints with OpenGL).
class Target {
public:
  explicit Target(bool openGL) {
    if (!openGL) return;
    mContext.create();
    mSurface.setFormat(mContext.format());
    mSurface.create();
    mContext.makeCurrent(&mSurface);
    mFramebuffer = std::make_unique<QOpenGLFramebufferObject>(kSize);
  }
  /// What `draw` paints over a fixed pattern of opaque colours.
  QImage paint(const std::function<void(QPainter&)>& draw) {
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    std::unique_ptr<QOpenGLPaintDevice> device;
    if (mFramebuffer) {
      mFramebuffer->bind();
      device = std::make_unique<QOpenGLPaintDevice>(kSize);
    }
    QPainter painter;
    painter.begin(device ? static_cast<QPaintDevice*>(device.get()) : &image);
    for (int y = 0; y < kSize.height(); y += 10)
      for (int x = 0; x < kSize.width(); x += 10)
        painter.fillRect(x, y, 10, 10, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    draw(painter);
    painter.end();
    return mFramebuffer ? mFramebuffer->toImage() : image;
  }

private:
  static constexpr QSize kSize{400, 300};
  QOpenGLContext mContext;
  QOffscreenSurface mSurface;
  std::unique_ptr<QOpenGLFramebufferObject> mFramebuffer;
};

// The item paints only where its document drew, and the picture is that of
// the whole frame drawn over the view, pixel for pixel, on both paint engines;
// a change between two paints shows in the next one, also where the document
// drew nothing before, and a document that draws nothing leaves the view as
// it was.
TEST_F(DeclarativeItemTest, PaintsWhatTheDocumentDrewAsTheWholeFrameWouldAndFollowsItsChanges) {
  for (const bool openGL : {false, true}) {
    SCOPED_TRACE(openGL ? "OpenGL" : "raster");
    Target target(openGL);
    auto* item = new qz::qzDeclarativeItem(&engine);
    ASSERT_TRUE(item->load(writeDocument(dir, "sparse.qml", kSparseDocument)));
    scene.addItem(item);
    item->setPos(40, 30);
    const auto viaScene = [&] {
      return target.paint([&](QPainter& p) { scene.render(&p, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300)); });
    };
    const auto wholeFrame = [&] {
      const QImage frame = item->grabFrame();
      return target.paint([&](QPainter& p) { p.drawImage(QPointF(40, 30), frame); });
    };
    const QImage background = target.paint([](QPainter&) {});

    const QImage first = viaScene();
    EXPECT_EQ(first, wholeFrame());
    EXPECT_NE(first, background);
    EXPECT_NE(first.pixel(40 + 31, 30 + 40), background.pixel(40 + 31, 30 + 40));
    EXPECT_NE(first.pixel(40 + 300, 30 + 202), background.pixel(40 + 300, 30 + 202));

    QObject* root = item->rootObject();
    root->setProperty("markX", 150);
    root->setProperty("mark", QColor(0, 0, 255, 200));
    const QImage moved = viaScene();
    EXPECT_EQ(moved, wholeFrame());
    EXPECT_EQ(moved.pixel(40 + 10, 30 + 5), background.pixel(40 + 10, 30 + 5));
    EXPECT_NE(moved.pixel(40 + 155, 30 + 5), first.pixel(40 + 155, 30 + 5));

    root->setProperty("shown", false);
    EXPECT_EQ(viaScene(), background);
    delete item;
  }
}

// Pixels without alpha but with colour add to the view under the painter's
// usual composition, so they count as drawn.
TEST_F(DeclarativeItemTest, PaintsPixelsThatHaveColourButNoAlpha) {
  Target target(true);
  auto* item = new qz::qzDeclarativeItem(&engine);
  ASSERT_TRUE(item->load(writeDocument(dir, "glow.qml", kGlowDocument)));
  scene.addItem(item);
  const QImage frame = item->grabFrame();
  ASSERT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(qAlpha(frame.pixel(44, 44)), 0);
  ASSERT_NE(qRed(frame.pixel(44, 44)), 0);

  const QImage shown =
      target.paint([&](QPainter& p) { scene.render(&p, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300)); });
  EXPECT_EQ(shown, target.paint([&](QPainter& p) { p.drawImage(QPointF(0, 0), frame); }));
  EXPECT_NE(shown, target.paint([](QPainter&) {}));
}

// Where the frame's pixels do not fall on whole pixels of the target (a
// position between pixels, a view scaled as on a screen of another pixel
// ratio), the squares painted one by one still meet without seams and give
// the picture of the whole frame.
TEST_F(DeclarativeItemTest, PaintsAsTheWholeFrameBetweenPixelsAndScaled) {
  struct Case {
    QPointF pos;
    qreal scale;
  };
  for (const bool openGL : {false, true})
    for (const Case& c : {Case{{0.5, 0.5}, 1.0}, Case{{7, 5}, 1.1}, Case{{7.4, 5.5}, 1.0}, Case{{3, 2}, 1.0}}) {
      SCOPED_TRACE(testing::Message() << (openGL ? "OpenGL" : "raster") << " at " << c.pos.x() << ","
                                      << c.pos.y() << " scaled " << c.scale);
      Target target(openGL);
      auto* item = new qz::qzDeclarativeItem(&engine);
      ASSERT_TRUE(item->load(writeDocument(dir, "band.qml", kBandDocument)));
      scene.addItem(item);
      item->setPos(c.pos);
      const QImage frame = item->grabFrame();
      const QImage shown = target.paint([&](QPainter& p) {
        p.scale(c.scale, c.scale);
        scene.render(&p, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300));
      });
      EXPECT_EQ(shown, target.paint([&](QPainter& p) {
        p.scale(c.scale, c.scale);
        p.translate(c.pos);
        p.drawImage(QPointF(0, 0), frame);
      }));
      delete item;
    }
}

TEST_F(DeclarativeItemTest, KeepsTheRootItemsPropertiesFunctionsAndSignals) {
  qz::qzDeclarativeItem item(&engine);
  ASSERT_TRUE(item.load(writeDocument(dir, "square.qml", kDocument)));
  QObject* root = item.rootObject();
  QVariant doubled;
  ASSERT_TRUE(QMetaObject::invokeMethod(root, "twice", Q_RETURN_ARG(QVariant, doubled), Q_ARG(QVariant, 21)));
  EXPECT_EQ(doubled.toInt(), 42);
  EXPECT_TRUE(root->setProperty("clicks", 5));
  EXPECT_EQ(root->property("clicks").toInt(), 5);
  EXPECT_NE(root->metaObject()->indexOfSignal("clicked(int)"), -1);
}

TEST_F(DeclarativeItemTest, ClicksAndKeysInTheViewReachTheDocument) {
  auto* item = new qz::qzDeclarativeItem(&engine);
  ASSERT_TRUE(item->load(writeDocument(dir, "square.qml", kDocument)));
  scene.addItem(item);
  item->setPos(50, 40);
  QGraphicsView view(&scene);
  view.setFixedSize(420, 320);
  view.setSceneRect(0, 0, 400, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QSignalSpy clicked(item->rootObject(), SIGNAL(clicked(int)));

  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(100, 60)));
  QTest::mouseClick(view.viewport(), Qt::RightButton, {}, view.mapFromScene(QPointF(200, 120)));
  // Outside the item the view keeps the click.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(10, 10)));
  ASSERT_EQ(clicked.count(), 2);
  EXPECT_EQ(clicked.at(0).at(0).toInt(), int(Qt::LeftButton));
  EXPECT_EQ(clicked.at(1).at(0).toInt(), int(Qt::RightButton));

  // With the scene's focus, keys reach the document's focused item.
  // The scene hands keys on only while its view is the active window.
  QApplication::setActiveWindow(&view);
  view.setFocus();
  item->setFocus();
  QTest::keyClick(view.viewport(), Qt::Key_A);
  EXPECT_EQ(item->rootObject()->property("keys").toInt(), 1);
}

// Sizes no frame buffer can take paint nothing, and the item renders again
// once it is given a size it can draw.
TEST_F(DeclarativeItemTest, EmptyNegativeAndOversizedItemsPaintNothingAndRecover) {
  qz::qzDeclarativeItem item(&engine);
  ASSERT_TRUE(item.load(writeDocument(dir, "square.qml", kDocument)));
  ASSERT_EQ(item.grabFrame().size(), QSize(200, 100));
  const QSizeF sizes[] = {{0, 0}, {0.5, 80}, {-5, -5}, {1.0e6, 1.0e6}, {1.0e12, 1.0e12}};
  for (const QSizeF& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
    item.setSize(size);
    EXPECT_TRUE(item.grabFrame().isNull());
    item.setSize(QSizeF(64, 32));
    const QImage frame = item.grabFrame();
    ASSERT_EQ(frame.size(), QSize(64, 32));
    EXPECT_EQ(qAlpha(frame.pixel(32, 16)), 0xAA);
  }
}

TEST_F(DeclarativeItemTest, ABrokenDocumentGivesItsErrorsAndPaintsNothing) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"syntax.qml", "import QtQuick 2.15\nRectangle { width: }\n"},
      {"unknown.qml", "import QtQuick 2.15\nNoSuchType {}\n"},
      {"notvisual.qml", "import QtQml 2.15\nQtObject {}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qz::qzDeclarativeItem item(&engine);
    EXPECT_FALSE(item.load(writeDocument(dir, c.name, c.text)));
    EXPECT_FALSE(item.errors().isEmpty());
    EXPECT_EQ(item.rootObject(), nullptr);
    EXPECT_TRUE(item.grabFrame().isNull());
  }
  qz::qzDeclarativeItem missing(&engine);
  EXPECT_FALSE(missing.load(QUrl::fromLocalFile(dir.filePath("absent.qml"))));
  EXPECT_FALSE(missing.errors().isEmpty());
}

} // namespace
