// Writes the images that qzGlView compiles in as Qt resources, so that the
// sources hold no binary files: qzGlViewResourceMaker <resource root>, which
// receives resources/ (checker, rounded border, spectrum) and
// loaderFrames/loaderFrames/ (the 97 frames of the loading animation).
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cmath>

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

/// A rounded 24 x 24 frame, transparent inside, for nine-patch borders.
QImage roundedBorder() {
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(120, 120, 120), 2.0));
  painter.drawRoundedRect(QRectF(1, 1, 22, 22), 6, 6);
  return image;
}

/// Hue from left to right, full saturation at the top fading to grey at
/// the bottom, 512 x 256.
QImage spectrum() {
  QImage image(512, 256, QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 512; ++x) image.setPixel(x, y, QColor::fromHsl(x * 359 / 511, 255 - y, 128).rgb());
  return image;
}

/// Frame `index` of 97 of a ring of twelve dots whose bright head turns once
/// per loop, 64 x 64 on transparency.
QImage loaderFrame(int index) {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double head = 2.0 * M_PI * index / 97.0;
  for (int dot = 0; dot < 12; ++dot) {
    const double angle = 2.0 * M_PI * dot / 12.0;
    double behind = std::fmod(head - angle + 4.0 * M_PI, 2.0 * M_PI) / (2.0 * M_PI);
    painter.setBrush(QColor(40, 120, 200, int(255 * (1.0 - 0.85 * behind))));
    painter.drawEllipse(QPointF(32 + 24 * std::sin(angle), 32 - 24 * std::cos(angle)), 4.5, 4.5);
  }
  return image;
}

bool save(const QImage& image, const QString& path) {
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString resources = root + QStringLiteral("/resources");
  const QString frames = root + QStringLiteral("/loaderFrames/loaderFrames");
  if (!QDir().mkpath(resources) || !QDir().mkpath(frames)) {
    std::fprintf(stderr, "cannot create the folders under %s\n", argv[1]);
    return 1;
  }
  bool ok = save(checker(), resources + QStringLiteral("/checker.png")) &&
            save(roundedBorder(), resources + QStringLiteral("/rounded_border.png")) &&
            save(spectrum(), resources + QStringLiteral("/spectre.png"));
  for (int i = 1; ok && i <= 97; ++i) {
    ok = save(loaderFrame(i - 1), frames + QStringLiteral("/loader_%1.png").arg(i, 5, 10, QLatin1Char('0')));
  }
  return ok ? 0 : 1;
}
