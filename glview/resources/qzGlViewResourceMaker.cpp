// Writes the images that qzGlView compiles in as Qt resources, so that the
// sources hold no binary files: qzGlViewResourceMaker <output folder>.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

/// A 16 x 16 tile of four 8 x 8 squares: light grey at top left and bottom
/// right, white elsewhere; tiled, it shows where a frame is transparent.
QImage checker() {
  QImage image(16, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      image.setPixel(x, y, ((x < 8) == (y < 8)) ? qRgb(235, 235, 235) : qRgb(255, 255, 255));
  return image;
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
  const QString path = folder + QStringLiteral("/checker.png");
  if (!checker().save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  return 0;
}
