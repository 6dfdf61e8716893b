// Draws the pictures that the document model keeps as Qt resources, so that
// the sources hold no binary files. Run by the build:
//   TaskCoreResourceMaker <output folder>
//
// annot_raster_default.png: the built-in raster annotation picture, 128 x 128
// with an 8-bit palette, the protective-earth symbol: a circle holding a
// vertical stroke that stands on three horizontal bars of decreasing length.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <cstdio>

namespace {

QImage ProtectiveEarth() {
  QImage image(128, 128, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawEllipse(QRectF(7, 7, 114, 114));
    painter.setPen(QPen(Qt::black, 7, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(64, 24), QPointF(64, 66));
    painter.drawLine(QPointF(32, 66), QPointF(96, 66));
    painter.drawLine(QPointF(42, 81), QPointF(86, 81));
    painter.drawLine(QPointF(53, 96), QPointF(75, 96));
  }
  // Black at every opacity: few enough colours for an exact palette.
  return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  const QString path = folder + QStringLiteral("/annot_raster_default.png");
  if (!ProtectiveEarth().save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  return 0;
}
