// Writes the pictures that AppWidgetKit compiles in as Qt resources, so that
// the sources hold no binary files: AppWidgetKitResourceMaker <resource root>
// receives icons/icons/ (local account, warning, empty message list, the
// hub's login-page buttons, the indicators and arrows that the common style
// sheet names) and logo/Logo/ (the product logo and its small form). The
// style sheet's window buttons and spin, branch and calendar arrows are the
// host application's. Shapes only, no text:
// the pictures are the same whatever fonts the machine has.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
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

/// The local account: white head and shoulders on the accent blue, or on
/// grey while the local manager is missing or out of date.
QImage localAccount(const QColor& background) {
  QImage image = canvas(128, 128);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(background);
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

/// A white line drawing on a transparent square: round caps, 2.5 px wide
/// for every 24 px of side. The drawing function works in a 24 x 24 frame.
template <class Draw> QImage stroked(int side, const QColor& colour, Draw draw) {
  QImage image = canvas(side, side);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(side / 24.0, side / 24.0);
  painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  draw(painter);
  return image;
}

QImage chevron(bool left, const QColor& colour) {
  return stroked(24, colour, [left](QPainter& painter) {
    const double tip = left ? 8 : 16;
    const double back = left ? 15 : 9;
    painter.drawPolyline(QPolygonF({QPointF(back, 5), QPointF(tip, 12), QPointF(back, 19)}));
  });
}

/// The local servers: two stacked server boxes, each with a status light.
QImage localServer(const QColor& light) {
  QImage image = stroked(24, Qt::white, [](QPainter& painter) {
    painter.drawRoundedRect(QRectF(4, 4, 16, 7), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(4, 13, 16, 7), 1.5, 1.5);
  });
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(light);
  painter.drawEllipse(QPointF(16, 7.5), 1.6, 1.6);
  painter.drawEllipse(QPointF(16, 16.5), 1.6, 1.6);
  return image;
}

/// The delete badge of a tile: a white bar on a red disc, 20 x 20.
QImage deleteBadge() {
  QImage image = canvas(20, 20);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(219, 68, 55));
  painter.drawEllipse(QRectF(1, 1, 18, 18));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(5, 8.5, 10, 3), 1.5, 1.5);
  return image;
}

/// A toggle of the check boxes (40 x 20) or of the "switch" class (32 x 16):
/// a rounded track with its knob at the end that the state gives.
QImage toggle(int width, int height, bool on, bool enabled) {
  QImage image = canvas(width, height);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double alpha = enabled ? 1.0 : 0.4;
  QColor track = on ? QColor(75, 104, 150) : QColor(90, 90, 90);
  track.setAlphaF(alpha);
  const double radius = height / 2.0;
  painter.setBrush(track);
  painter.drawRoundedRect(QRectF(0, 0, width, height), radius, radius);
  QColor knob(Qt::white);
  knob.setAlphaF(alpha);
  painter.setBrush(knob);
  const double knobRadius = radius - 2.5;
  painter.drawEllipse(QPointF(on ? width - radius : radius, radius), knobRadius, knobRadius);
  return image;
}

/// The classic check box and the tree's item check, 20 x 20: a tick when
/// checked, a dash when partly checked.
QImage checkBox(Qt::CheckState state) {
  return stroked(20, Qt::white, [state](QPainter& painter) {
    painter.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
    if (state == Qt::Checked) painter.drawPolyline(QPolygonF({QPointF(7, 12), QPointF(10.5, 15.5), QPointF(17, 8.5)}));
    if (state == Qt::PartiallyChecked) painter.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
  });
}

/// A radio button, 18 x 18: a ring, filled at its centre when checked.
QImage radio(bool on) {
  QImage image = stroked(18, Qt::white, [](QPainter& painter) { painter.drawEllipse(QPointF(12, 12), 9, 9); });
  if (!on) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(9, 9), 3.5, 3.5);
  return image;
}

/// The combo boxes' arrow, 16 x 16.
QImage comboArrow(const QColor& colour) {
  return stroked(16, colour, [](QPainter& painter) {
    painter.drawPolyline(QPolygonF({QPointF(6, 9.5), QPointF(12, 15.5), QPointF(18, 9.5)}));
  });
}

/// The background of a colour button without colour: grey and white squares, 24 x 24.
QImage checker() {
  QImage image = canvas(24, 24);
  QPainter painter(&image);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      painter.fillRect(column * 6, row * 6, 6, 6, (row + column) % 2 ? QColor(204, 204, 204) : Qt::white);
  return image;
}

/// The splitter's grip: three dots, 24 x 6.
QImage dragHandle() {
  QImage image = canvas(24, 6);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(106, 106, 106));
  for (int dot = 0; dot < 3; ++dot) painter.drawEllipse(QPointF(6 + dot * 6, 3), 1.5, 1.5);
  return image;
}

/// Delete: a bin with its lid.
QImage bin(const QColor& colour) {
  return stroked(24, colour, [](QPainter& painter) {
    painter.drawLine(QPointF(5, 7), QPointF(19, 7));
    painter.drawLine(QPointF(10, 4), QPointF(14, 4));
    painter.drawPolyline(QPolygonF({QPointF(7, 7), QPointF(8, 20), QPointF(16, 20), QPointF(17, 7)}));
  });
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
  const QColor white(Qt::white);
  const QColor grey(127, 127, 127);
  bool ok = save(localAccount(QColor(75, 104, 150)), root, QStringLiteral("icons/icons/local.png"));
  ok = save(localAccount(QColor(110, 110, 110)), root, QStringLiteral("icons/icons/local_off.png")) && ok;
  ok = save(deleteBadge(), root, QStringLiteral("icons/icons/delete_account.png")) && ok;
  ok = save(chevron(true, white), root, QStringLiteral("icons/icons/chevron_left.png")) && ok;
  ok = save(chevron(true, grey), root, QStringLiteral("icons/icons/chevron_left_disabled.png")) && ok;
  ok = save(chevron(false, white), root, QStringLiteral("icons/icons/chevron_right.png")) && ok;
  ok = save(chevron(false, grey), root, QStringLiteral("icons/icons/chevron_right_disabled.png")) && ok;
  // Extensions: four tiles, one of them set apart.
  ok = save(stroked(24, white,
                    [](QPainter& painter) {
                      painter.drawRect(QRectF(4, 11, 6, 6));
                      painter.drawRect(QRectF(11, 11, 6, 6));
                      painter.drawRect(QRectF(4, 18, 6, 3));
                      painter.drawRect(QRectF(14, 3, 6, 6));
                    }),
            root, QStringLiteral("icons/icons/extension.png")) &&
       ok;
  ok = save(localServer(QColor(76, 175, 80)), root, QStringLiteral("icons/icons/localServer.png")) && ok;
  ok = save(localServer(QColor(219, 68, 55)), root, QStringLiteral("icons/icons/localServer_Stoped.png")) && ok;
  ok = save(localServer(grey), root, QStringLiteral("icons/icons/localServer_disabled.png")) && ok;
  ok = save(stroked(24, white,
                    [](QPainter& painter) {
                      painter.drawLine(QPointF(12, 5), QPointF(12, 19));
                      painter.drawLine(QPointF(5, 12), QPointF(19, 12));
                    }),
            root, QStringLiteral("icons/icons/plus.png")) &&
       ok;
  ok = save(bin(white), root, QStringLiteral("icons/icons/delete.png")) && ok;
  ok = save(bin(grey), root, QStringLiteral("icons/icons/delete_disabled.png")) && ok;
  ok = save(stroked(24, white,
                    [](QPainter& painter) {
                      painter.drawLine(QPointF(5, 12), QPointF(19, 12));
                      painter.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
                    }),
            root, QStringLiteral("icons/icons/back.png")) &&
       ok;
  ok = save(stroked(32, white,
                    [](QPainter& painter) {
                      painter.drawLine(QPointF(12, 20), QPointF(12, 5));
                      painter.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)}));
                    }),
            root, QStringLiteral("icons/icons/up-arrow.png")) &&
       ok;
  ok = save(warning(), root, QStringLiteral("icons/icons/warning.png")) && ok;
  for (const bool on : {true, false}) {
    const QString state = on ? QStringLiteral("on") : QStringLiteral("off");
    ok = save(toggle(40, 20, on, true), root, QStringLiteral("icons/icons/toggle_%1.png").arg(state)) && ok;
    ok = save(toggle(40, 20, on, false), root, QStringLiteral("icons/icons/toggle_%1_disabled.png").arg(state)) && ok;
    ok = save(toggle(32, 16, on, true), root, QStringLiteral("icons/icons/switch_%1_enabled.png").arg(state)) && ok;
    ok = save(toggle(32, 16, on, false), root, QStringLiteral("icons/icons/switch_%1_disabled.png").arg(state)) && ok;
    ok = save(checkBox(on ? Qt::Checked : Qt::Unchecked), root,
              QStringLiteral("icons/icons/checkbox_%1.png").arg(state)) &&
         ok;
  }
  ok = save(checkBox(Qt::PartiallyChecked), root, QStringLiteral("icons/icons/checkbox_indeterminate.png")) && ok;
  ok = save(radio(true), root, QStringLiteral("icons/icons/radio_checked.png")) && ok;
  ok = save(radio(false), root, QStringLiteral("icons/icons/radio_unchecked.png")) && ok;
  ok = save(comboArrow(white), root, QStringLiteral("icons/icons/big_arrow_down.png")) && ok;
  ok = save(comboArrow(QColor(45, 145, 232)), root, QStringLiteral("icons/icons/arrow_down_blue.png")) && ok;
  ok = save(checker(), root, QStringLiteral("icons/icons/checker.png")) && ok;
  ok = save(dragHandle(), root, QStringLiteral("icons/icons/drag_handle - mini.png")) && ok;
  // No colour: a struck-out circle.
  ok = save(stroked(24, white,
                    [](QPainter& painter) {
                      painter.drawEllipse(QPointF(12, 12), 8, 8);
                      painter.drawLine(QPointF(6.5, 17.5), QPointF(17.5, 6.5));
                    }),
            root, QStringLiteral("icons/icons/not_interested.png")) &&
       ok;
  // The manipulator's modes: a cross of arrows, a turning arrow, a growing square.
  ok = save(stroked(20, white,
                    [](QPainter& painter) {
                      painter.drawLine(QPointF(12, 3), QPointF(12, 21));
                      painter.drawLine(QPointF(3, 12), QPointF(21, 12));
                      painter.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(12, 3), QPointF(15, 6)}));
                      painter.drawPolyline(QPolygonF({QPointF(9, 18), QPointF(12, 21), QPointF(15, 18)}));
                      painter.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(3, 12), QPointF(6, 15)}));
                      painter.drawPolyline(QPolygonF({QPointF(18, 9), QPointF(21, 12), QPointF(18, 15)}));
                    }),
            root, QStringLiteral("icons/icons/transform_translation.png")) &&
       ok;
  ok = save(stroked(20, white,
                    [](QPainter& painter) {
                      painter.drawArc(QRectF(4, 4, 16, 16), 90 * 16, 270 * 16);
                      painter.drawPolyline(QPolygonF({QPointF(9, 1.5), QPointF(12, 4), QPointF(9, 6.5)}));
                    }),
            root, QStringLiteral("icons/icons/transform_rotation.png")) &&
       ok;
  ok = save(stroked(20, white,
                    [](QPainter& painter) {
                      painter.drawRect(QRectF(3, 11, 10, 10));
                      painter.drawLine(QPointF(11, 13), QPointF(20, 4));
                      painter.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
                    }),
            root, QStringLiteral("icons/icons/transform_scale.png")) &&
       ok;
  ok = save(ufo(), root, QStringLiteral("icons/icons/ufo.png")) && ok;
  ok = save(logo(211, 167), root, QStringLiteral("logo/Logo/logo.png")) && ok;
  ok = save(logo(20, 20), root, QStringLiteral("logo/Logo/miniLogo.png")) && ok;
  return ok ? 0 : 1;
}
