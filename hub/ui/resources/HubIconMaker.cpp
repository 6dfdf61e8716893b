// Draws the pictures that the hub's windows name and that no library of the
// hub draws for it (AppWidgetKit has the login page's buttons and the local
// servers' states), so that the sources hold no binary files:
// HubIconMaker <resource root> writes icons/icons/<name>.png for every name of
// the table below. The window buttons and arrows are the ones the common
// style sheet and the calendar name, which every host application draws for
// itself. White line drawings for the dark theme, grey for disabled forms;
// shapes only, no text, so the pictures are the same whatever fonts the
// machine has.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QString>

#include <cmath>
#include <cstdio>

namespace {

const QColor kWhite(Qt::white);
const QColor kGrey(127, 127, 127);
const QColor kBlack(33, 33, 33);
const QColor kRed(219, 68, 55);
const QColor kBlue(75, 104, 150);

// Every drawing works in a 24 x 24 frame, scaled to the picture's side,
// with a pen of the given colour, 2 units wide, round caps and joins.
using tDraw = void (*)(QPainter&, const QColor&);

void windowMinimize(QPainter& p, const QColor&) { p.drawLine(QPointF(7, 16), QPointF(17, 16)); }

void windowMaximize(QPainter& p, const QColor&) { p.drawRect(QRectF(7, 7, 10, 10)); }

void windowRestore(QPainter& p, const QColor&) {
  p.drawRect(QRectF(6, 9, 9, 9));
  p.drawPolyline(QPolygonF({QPointF(9, 9), QPointF(9, 6), QPointF(18, 6), QPointF(18, 15), QPointF(15, 15)}));
}

void windowClose(QPainter& p, const QColor&) {
  p.drawLine(QPointF(7, 7), QPointF(17, 17));
  p.drawLine(QPointF(17, 7), QPointF(7, 17));
}

// A chevron pointing along (dx, dy), one of the four axis directions.
void chevron(QPainter& p, double dx, double dy) {
  const QPointF tip(12 + 3 * dx, 12 + 3 * dy);
  const QPointF side(5 * dy, 5 * dx);
  const QPointF back(12 - 3 * dx, 12 - 3 * dy);
  p.drawPolyline(QPolygonF({back + side, tip, back - side}));
}
void arrowUp(QPainter& p, const QColor&) { chevron(p, 0, -1); }
void arrowDown(QPainter& p, const QColor&) { chevron(p, 0, 1); }
void arrowLeft(QPainter& p, const QColor&) { chevron(p, -1, 0); }
void arrowRight(QPainter& p, const QColor&) { chevron(p, 1, 0); }

// A project: a folder.
void project(QPainter& p, const QColor&) {
  p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(9, 6), QPointF(11, 8), QPointF(21, 8), QPointF(21, 19),
                           QPointF(3, 19)}));
  p.drawLine(QPointF(3, 11), QPointF(21, 11));
}

// Builds: three stacked sheets.
void builds(QPainter& p, const QColor&) {
  for (int layer = 0; layer < 3; ++layer) {
    const double y = 7 + layer * 5;
    p.drawPolygon(QPolygonF({QPointF(12, y - 3), QPointF(21, y), QPointF(12, y + 3), QPointF(3, y)}));
  }
}

// A directory server: a globe.
void directory(QPainter& p, const QColor&) {
  p.drawEllipse(QPointF(12, 12), 9, 9);
  p.drawEllipse(QPointF(12, 12), 4, 9);
  p.drawLine(QPointF(3, 12), QPointF(21, 12));
}

// A name: a card with a head and two text lines.
void name(QPainter& p, const QColor&) {
  p.drawRoundedRect(QRectF(2, 5, 20, 14), 2, 2);
  p.drawEllipse(QPointF(8, 11), 2.2, 2.2);
  p.drawLine(QPointF(5, 16), QPointF(11, 16));
  p.drawLine(QPointF(14, 10), QPointF(19, 10));
  p.drawLine(QPointF(14, 14), QPointF(19, 14));
}

// A server: one box with vents and a status light, green when the box is
// drawn in white.
void server(QPainter& p, const QColor& colour) {
  p.drawRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
  p.drawLine(QPointF(7, 9), QPointF(13, 9));
  p.drawLine(QPointF(7, 13), QPointF(13, 13));
  p.setPen(Qt::NoPen);
  p.setBrush(colour == kWhite ? QColor(76, 175, 80) : colour);
  p.drawEllipse(QPointF(17, 11), 1.5, 1.5);
}

// The profile's picture before a photo: a head and shoulders in a ring.
void avatar(QPainter& p, const QColor&) {
  p.drawEllipse(QPointF(12, 12), 10, 10);
  p.drawEllipse(QPointF(12, 10), 3.5, 3.5);
  QPainterPath shoulders;
  shoulders.moveTo(5.5, 19.5);
  shoulders.cubicTo(7, 14.5, 17, 14.5, 18.5, 19.5);
  p.drawPath(shoulders);
}

// The viewer's mark in the extensions panel: a cube's outline on blue.
void clientLogo(QPainter& p, const QColor&) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(1, 1, 22, 22), 4, 4);
  p.restore();
  p.setPen(QPen(kWhite, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF top(12, 5), left(6, 8.5), right(18, 8.5), centre(12, 12), bottom(12, 19.5);
  p.drawPolygon(QPolygonF({top, right, QPointF(18, 16), bottom, QPointF(6, 16), left}));
  p.drawPolyline(QPolygonF({left, centre, right}));
  p.drawLine(centre, bottom);
}

// An open padlock: the connection's certificate is not checked.
void lockOpen(QPainter& p, const QColor&) {
  p.drawRoundedRect(QRectF(5, 11, 14, 10), 1.5, 1.5);
  QPainterPath shackle;
  shackle.moveTo(8, 11);
  shackle.lineTo(8, 7);
  shackle.arcTo(QRectF(8, 3, 8, 8), 180, -180);
  shackle.lineTo(16, 8);
  p.drawPath(shackle);
  p.drawLine(QPointF(12, 15), QPointF(12, 17));
}

void help(QPainter& p, const QColor& colour) {
  p.drawEllipse(QPointF(12, 12), 9, 9);
  QPainterPath hook;
  hook.moveTo(9, 9.5);
  hook.cubicTo(9, 5.5, 15, 5.5, 15, 9.5);
  hook.cubicTo(15, 12, 12, 12, 12, 14.5);
  p.drawPath(hook);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QPointF(12, 17.5), 1.2, 1.2);
}

// Extensions: a puzzle piece.
void extensions(QPainter& p, const QColor&) {
  QPainterPath piece;
  piece.moveTo(4, 8);
  piece.lineTo(9, 8);
  piece.arcTo(QRectF(9, 5, 5, 5), 180, -180);
  piece.lineTo(19, 8);
  piece.lineTo(19, 12);
  piece.arcTo(QRectF(17, 12, 5, 5), 90, -180);
  piece.lineTo(19, 20);
  piece.lineTo(4, 20);
  piece.closeSubpath();
  p.drawPath(piece);
}

// Download: an arrow onto a tray.
void download(QPainter& p, const QColor&) {
  p.drawLine(QPointF(12, 4), QPointF(12, 15));
  p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
  p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(4, 20), QPointF(20, 20), QPointF(20, 16)}));
}

// Renew: a circle of arrow.
void renew(QPainter& p, const QColor&) {
  QPainterPath circle;
  circle.arcMoveTo(QRectF(5, 5, 14, 14), 60);
  circle.arcTo(QRectF(5, 5, 14, 14), 60, 300);
  p.drawPath(circle);
  const QPointF end(12 + 7 * std::cos(M_PI / 3), 12 - 7 * std::sin(M_PI / 3));
  p.drawPolyline(QPolygonF({end + QPointF(-4, -1.5), end, end + QPointF(0.5, 4)}));
}

// Install a packed build: a box with an arrow into it.
void installParc(QPainter& p, const QColor&) {
  p.drawPolygon(QPolygonF({QPointF(4, 11), QPointF(20, 11), QPointF(20, 20), QPointF(4, 20)}));
  p.drawLine(QPointF(12, 3), QPointF(12, 14));
  p.drawPolyline(QPolygonF({QPointF(8.5, 10.5), QPointF(12, 14), QPointF(15.5, 10.5)}));
}

QPainterPath cloudOutline() {
  QPainterPath cloud;
  cloud.moveTo(7, 19);
  cloud.arcTo(QRectF(2, 11, 8, 8), 270, -180);
  cloud.arcTo(QRectF(6, 5, 11, 11), 160, -150);
  cloud.arcTo(QRectF(14, 10, 8, 9), 80, -170);
  cloud.closeSubpath();
  return cloud;
}

// A build on a distant server: a cloud.
void distant(QPainter& p, const QColor&) { p.drawPath(cloudOutline()); }

// A build downloaded on this computer: a cloud with an arrow down.
void cloudDownload(QPainter& p, const QColor&) {
  p.drawPath(cloudOutline());
  p.drawLine(QPointF(12, 10), QPointF(12, 16));
  p.drawPolyline(QPolygonF({QPointF(9.5, 13.5), QPointF(12, 16), QPointF(14.5, 13.5)}));
}

// An installed packed build: a page with a folded corner.
void file(QPainter& p, const QColor&) {
  p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21), QPointF(6, 21)}));
  p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
}

// An error: an exclamation mark in a disc of the pen's colour.
void applicationError(QPainter& p, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QPointF(12, 12), 10, 10);
  p.setBrush(kWhite);
  p.drawRoundedRect(QRectF(10.8, 6, 2.4, 8), 1.2, 1.2);
  p.drawEllipse(QPointF(12, 17), 1.4, 1.4);
}

struct Picture {
  const char* name;
  int side;
  tDraw draw;
  QColor colour;
};

const Picture kPictures[] = {
    {"window_minimize", 24, windowMinimize, kWhite},
    {"window_maximize", 24, windowMaximize, kWhite},
    {"window_restore", 24, windowRestore, kWhite},
    {"window_close", 24, windowClose, kWhite},
    {"arrow_up", 20, arrowUp, kWhite},
    {"arrow_down", 20, arrowDown, kWhite},
    {"arrow_left", 20, arrowLeft, kWhite},
    {"arrow_right", 20, arrowRight, kWhite},
    {"project", 24, project, kWhite},
    {"builds", 24, builds, kWhite},
    {"directory", 40, directory, kWhite},
    {"name", 24, name, kWhite},
    {"server", 24, server, kWhite},
    // The tile's picture before its entry is set.
    {"serverTray_0", 64, server, kGrey},
    {"avatar", 64, avatar, kWhite},
    {"logo", 42, clientLogo, kWhite},
    {"lockOpen", 24, lockOpen, QColor(241, 196, 15)},
    {"help", 16, help, kWhite},
    {"extensions", 16, extensions, kWhite},
    {"download", 20, download, kWhite},
    {"download_disabled", 20, download, kGrey},
    {"renew", 20, renew, kWhite},
    {"renew_disabled", 20, renew, kGrey},
    {"installParc", 24, installParc, kWhite},
    {"installParcDisabled", 24, installParc, kGrey},
    {"distant", 24, distant, kWhite},
    {"cloudDownload", 24, cloudDownload, kWhite},
    {"file", 24, file, kWhite},
    {"application_error", 24, applicationError, kRed},
    {"application_error_black", 24, applicationError, kBlack},
};

QImage render(const Picture& picture) {
  QImage image(picture.side, picture.side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(picture.side / 24.0, picture.side / 24.0);
  painter.setPen(QPen(picture.colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  picture.draw(painter, picture.colour);
  return image;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resource root>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/icons/icons");
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
    return 1;
  }
  bool ok = true;
  for (const Picture& picture : kPictures) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(picture.name) + QStringLiteral(".png");
    if (!render(picture).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
