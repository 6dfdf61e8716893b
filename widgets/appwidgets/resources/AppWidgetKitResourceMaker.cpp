// Writes the pictures that AppWidgetKit compiles in as Qt resources, so that
// the sources hold no binary files: AppWidgetKitResourceMaker <resource root>
// receives icons/icons/ (local account, warning, empty message list) and
// logo/Logo/ (the product logo and its small form). Shapes only, no text:
// the pictures are the same whatever fonts the machine has.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

QImage canvas(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

/// The local account: white head and shoulders on the accent blue.
QImage localAccount() {
  QImage image = canvas(128, 128);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(75, 104, 150));
  painter.drawRect(image.rect());
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(64, 48), 22, 22);
  QPainterPath shoulders;
  shoulders.moveTo(24, 118);
  shoulders.cubicTo(24, 84, 104, 84, 104, 118);
  shoulders.closeSubpath();
  painter.drawPath(shoulders);
  return image;
}

/// A red-orange warning triangle with an exclamation mark, 40 x 40.
QImage warning() {
  QImage image = canvas(40, 40);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(219, 68, 55));
  painter.drawPolygon(QPolygonF({QPointF(20, 3), QPointF(38, 36), QPointF(2, 36)}));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(18, 13, 4, 13), 2, 2);
  painter.drawEllipse(QPointF(20, 31), 2.2, 2.2);
  return image;
}

/// The empty message list: a flying saucer over a faint beam, 160 x 120.
QImage ufo() {
  QImage image = canvas(160, 120);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 24));
  painter.drawPolygon(QPolygonF({QPointF(66, 56), QPointF(94, 56), QPointF(124, 116), QPointF(36, 116)}));
  painter.setBrush(QColor(150, 170, 200));
  painter.drawEllipse(QRectF(58, 18, 44, 36));
  painter.setBrush(QColor(110, 112, 122));
  painter.drawEllipse(QRectF(22, 38, 116, 26));
  painter.setBrush(QColor(241, 196, 15));
  for (int light = 0; light < 5; ++light) painter.drawEllipse(QPointF(44 + light * 18, 51), 3.5, 3.5);
  return image;
}

/// The product logo: three stacked blue facets of a cube, width x height.
QImage logo(int width, int height) {
  QImage image = canvas(width, height);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double s = std::min(width, height) / 2.2;
  const QPointF c(width / 2.0, height / 2.0);
  const QPointF top(c.x(), c.y() - s), left(c.x() - 0.87 * s, c.y() - 0.5 * s), right(c.x() + 0.87 * s, c.y() - 0.5 * s);
  const QPointF bottom(c.x(), c.y() + s), bottomLeft(c.x() - 0.87 * s, c.y() + 0.5 * s);
  const QPointF bottomRight(c.x() + 0.87 * s, c.y() + 0.5 * s);
  painter.setBrush(QColor(97, 134, 194));
  painter.drawPolygon(QPolygonF({top, right, c, left}));
  painter.setBrush(QColor(75, 104, 150));
  painter.drawPolygon(QPolygonF({left, c, bottom, bottomLeft}));
  painter.setBrush(QColor(62, 86, 125));
  painter.drawPolygon(QPolygonF({c, right, bottomRight, bottom}));
  return image;
}

bool save(const QImage& image, const QString& root, const QString& name) {
  const QString path = root + QLatin1Char('/') + name;
  if (!QDir().mkpath(path.section(QLatin1Char('/'), 0, -2)) || !image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resource root>\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  bool ok = save(localAccount(), root, QStringLiteral("icons/icons/local.png"));
  ok = save(warning(), root, QStringLiteral("icons/icons/warning.png")) && ok;
  ok = save(ufo(), root, QStringLiteral("icons/icons/ufo.png")) && ok;
  ok = save(logo(211, 167), root, QStringLiteral("logo/Logo/logo.png")) && ok;
  ok = save(logo(20, 20), root, QStringLiteral("logo/Logo/miniLogo.png")) && ok;
  return ok ? 0 : 1;
}
