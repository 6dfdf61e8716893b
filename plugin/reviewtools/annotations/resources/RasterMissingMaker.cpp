// Draws the picture that raster annotations show when their raster cannot
// be found (64 x 64 PNG, a grey frame crossed in red), compiled into the
// plug-in as ":/rendering/raster_missing.png" so that the sources hold no
// binary files: RasterMissingMaker <output file>.
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: RasterMissingMaker <output file>\n");
    return 2;
  }
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(QColor(224, 224, 224));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(128, 128, 128), 4));
  painter.drawRect(QRectF(2, 2, 60, 60));
  painter.setPen(QPen(QColor(200, 30, 30), 6, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(16, 16), QPointF(48, 48));
  painter.drawLine(QPointF(48, 16), QPointF(16, 48));
  painter.end();
  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "RasterMissingMaker: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
