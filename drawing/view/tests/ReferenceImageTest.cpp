// The items drawn on a small scene, against reference images that were
// reviewed once by eye. QZ_DRAWING_WRITE_REFERENCE=1 writes them anew
// (review them before committing).
#include <Drawing/CornerGrabber.h>
#include <Drawing/Ellipse.h>
#include <Drawing/FreeForm.h>
#include <Drawing/Line.h>
#include <Drawing/Rectangle.h>
#include <Drawing/Text.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kv::drawing::view;

namespace {

// Source and target rectangles are equal, so one scene unit is one pixel and the scene's origin is
// the image's top left corner.
QImage render(QGraphicsScene& scene, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  scene.render(&painter, QRectF(QPointF(), QSizeF(size)), QRectF(QPointF(), QSizeF(size)));
  return image;
}

/// Pixels whose channels differ by more than `tolerance`.
int differingPixels(const QImage& a, const QImage& b, int tolerance) {
  // Loops over the bounds of `a` alone, so both images must have the same size.
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // A pixel counts once however many of its channels differ, and a difference of exactly
      // `tolerance` still passes.
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance)
        ++count;
    }
  return count;
}

void compareWithReference(const QImage& image, const char* name) {
  const QString path = QStringLiteral(QZ_DRAWING_REFERENCE_DIR "/%1.png").arg(QLatin1String(name));
  // Only the presence of the variable counts, whatever its value. In this mode nothing is
  // compared.
  if (qEnvironmentVariableIsSet("QZ_DRAWING_WRITE_REFERENCE")) {
    ASSERT_TRUE(image.save(path));
    return;
  }
  // A file that is missing or can't be decoded gives a null image, which stays null through the
  // conversion, so the next check fails with the path.
  const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(reference.isNull()) << path.toStdString();
  // Must hold before pixels are compared. The limit below is half a percent of the image: 130
  // pixels at 200 x 130, 80 at 200 x 80.
  ASSERT_EQ(reference.size(), image.size());
  // Antialiased edges may differ a little between builds of the rasteriser.
  EXPECT_LE(differingPixels(image, reference, 16), image.width() * image.height() / 200) << name;
}

} // namespace

TEST(ReferenceImages, Shapes) {
  QGraphicsScene scene;
  auto* rectangle = new Rectangle;
  rectangle->setRect(QRectF(10, 10, 50, 30));
  rectangle->setBorder(QPen(QColor(20, 40, 160), 3));
  rectangle->setFill(QBrush(QColor(250, 200, 60)));
  rectangle->setActive(true);
  auto* ellipse = new Ellipse;
  ellipse->setRect(QRectF(80, 10, 60, 30));
  ellipse->setBorder(QPen(QColor(0, 120, 0), 2));
  ellipse->setFill(QBrush(QColor(160, 230, 160)));
  auto* freeForm = new FreeForm;
  freeForm->setPos(160, 10);
  // The outline crosses itself, so the reference also pins which enclosed regions get filled.
  freeForm->setPolygon(QPolygonF() << QPointF(0, 30) << QPointF(15, 0) << QPointF(30, 30) << QPointF(0, 10)
                                   << QPointF(30, 10));
  freeForm->setBorder(QPen(Qt::black, 1));
  freeForm->setFill(QBrush(QColor(200, 0, 200)));
  // The scene owns what is added to it and deletes it at the end of the test.
  for (Shape* shape : std::initializer_list<Shape*>{rectangle, ellipse, freeForm}) scene.addItem(shape);
  for (int type = 1; type <= 5; ++type) {
    auto* line = new Line;
    // Rows run from y = 62 to 110. Each line drops by 4, so its heads are drawn on a slant.
    const qreal y = 50 + 12 * type;
    line->setLine(QLineF(20, y, 150 - 10 * type, y + 4));
    line->setBorder(QPen(QColor(180, 0, 0), 2));
    line->setArrowHeadStart(type);
    line->setArrowHeadStartSize(8);
    line->setArrowHeadEnd(type);
    line->setArrowHeadEndSize(12);
    scene.addItem(line);
  }
  auto* handle = new CornerGrabber(rectangle, 0);
  // The handle is placed in the rectangle's own coordinates, whose origin is its centre: the
  // corner is (-25, -15) there.
  handle->setPos(rectangle->rect().topLeft());
  compareWithReference(render(scene, QSize(200, 130)), "shapes");
}

TEST(ReferenceImages, Text) {
  QGraphicsScene scene;
  auto* text = new Text;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(11);
  text->setFont(font);
  text->setDefaultTextColor(QColor(30, 30, 30));
  text->setTextWidth(180);
  text->setHtml(QStringLiteral("<b>Clash</b> at <i>frame 12</i>: <span style=\"color:#c00000\">check</span> the bracket"));
  text->setPos(10, 10);
  scene.addItem(text);
  compareWithReference(render(scene, QSize(200, 80)), "text");
}
