// Draws the viewer's 14 state icons and its default splash picture (32 x 32
// PNG) that the library compiles in as Qt resources, so that the sources
// hold no binary files:
// KalViewerIconMaker <output folder>.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Paints each picture of a table onto its own blank 32 x 32 image and saves it as a PNG named
// after the table entry. The program walks the table in order, and each entry's function draws
// straight onto the painter it is handed, many of them by combining the shared cube, badge and
// axes shapes. Every picture gets a new painter, so pens and brushes never carry over to the next
// one. The first failure ends the run with a non-zero exit code.
const QColor kInk(40, 60, 90);
const QColor kOn(40, 160, 70);
const QColor kOff(190, 50, 40);
const QColor kGrey(150, 150, 150);

// The front face is the square from (6, 10) to (22, 26). The other lines shift its corners by (6,
// -6), so (22, 10) goes to (28, 4), which gives the top and right faces.
void cube(QPainter& p, const QColor& colour, bool wire) {
  p.setPen(QPen(colour, 2));
  p.setBrush(wire ? Qt::NoBrush : QBrush(colour.lighter(150)));
  p.drawRect(6, 10, 16, 16);
  p.drawLine(6, 10, 12, 4);
  p.drawLine(22, 10, 28, 4);
  p.drawLine(22, 26, 28, 20);
  p.drawLine(12, 4, 28, 4);
  p.drawLine(28, 4, 28, 20);
}

// Covers 20 to 30 in both directions, over the cube's corner at (22, 26), and leaves the painter
// without a pen, so it has to be drawn last.
void badge(QPainter& p, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(20, 20, 10, 10);
}

void axes(QPainter& p, bool box) {
  p.setPen(QPen(kOff, 2));
  p.drawLine(8, 24, 26, 24);
  p.setPen(QPen(kOn, 2));
  // y grows downwards in the image, so going from 24 to 6 points up.
  p.drawLine(8, 24, 8, 6);
  p.setPen(QPen(Qt::blue, 2));
  p.drawLine(8, 24, 18, 14);
  if (box) {
    p.setPen(QPen(kInk, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(4, 4, 24, 24);
  }
}

struct Icon {
  const char* name;
  std::function<void(QPainter&)> draw;
};

std::vector<Icon> icons() {
  return {
      {"examine", [](QPainter& p) { p.setPen(QPen(kInk, 2)); p.drawEllipse(5, 5, 16, 16); p.drawLine(19, 19, 28, 28); }},
      {"renderingWireframe", [](QPainter& p) { cube(p, kInk, true); }},
      {"xRayOFF", [](QPainter& p) { cube(p, kInk, false); badge(p, kOff); }},
      {"axisOBB", [](QPainter& p) { axes(p, true); }},
      {"renderingDisabled", [](QPainter& p) { cube(p, kGrey, false); }},
      {"axisWorld", [](QPainter& p) { axes(p, false); }},
      {"arcBall", [](QPainter& p) {
         p.setPen(QPen(kInk, 2));
         p.drawEllipse(4, 4, 24, 24);
         // drawArc counts in sixteenths of a degree: 360 * 16 = 5760 is a closed ring.
         p.drawArc(4, 11, 24, 10, 0, 360 * 16);
       }},
      {"centerCamera", [](QPainter& p) {
         p.setPen(QPen(kInk, 2));
         p.drawEllipse(9, 9, 14, 14);
         p.drawLine(16, 2, 16, 30);
         p.drawLine(2, 16, 30, 16);
       }},
      {"xRayDisabled", [](QPainter& p) { cube(p, kGrey, true); badge(p, kGrey); }},
      {"backFaceCullingON", [](QPainter& p) { cube(p, kInk, false); badge(p, kOn); }},
      {"backFaceCullingOFF", [](QPainter& p) { cube(p, kInk, true); badge(p, kOff); }},
      {"fly", [](QPainter& p) {
         QPainterPath plane;
         plane.moveTo(4, 18);
         plane.lineTo(28, 8);
         plane.lineTo(18, 28);
         plane.lineTo(15, 20);
         plane.closeSubpath();
         p.setPen(QPen(kInk, 2));
         p.setBrush(kInk.lighter(170));
         p.drawPath(plane);
       }},
      {"xRayON", [](QPainter& p) { cube(p, kInk, true); badge(p, kOn); }},
      {"renderingStd", [](QPainter& p) { cube(p, kInk, false); }},
      // The splash picture when no plug-in gives one: the viewer's cube.
      {"logo-3davavi", [](QPainter& p) { cube(p, kInk, false); }},
  };
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // mkpath also succeeds when the folder already exists, so a rerun replaces the pictures.
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  for (const Icon& icon : icons()) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show around the drawing.
    image.fill(Qt::transparent);
    {
      // The inner block ends the painter before the image is saved.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      icon.draw(painter);
    }
    const QString path = folder + QLatin1Char('/') + QLatin1String(icon.name) + QStringLiteral(".png");
    // Pictures saved before a failure stay in the folder.
    if (!image.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
