// Draws the main window's, the configuration selector's, the task dialogs',
// the review tools' and the task panels' icons (32 x 32 PNG unless the table
// says otherwise) that the plug-in compiles in as Qt resources, so that
// the sources hold no binary files: MainWindowIconMaker <output folder>. The window buttons'
// pictures are the ones the application style sheet names.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Light ink for the dark header.
const QColor kInk(204, 204, 204);
const QColor kLeaf(90, 180, 90);

QPen ink(qreal width = 2.0) { return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void mail(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(5, 9, 22, 15));
  p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(16, 18), QPointF(27, 9)}));
}

void settings(QPainter& p) {
  p.setPen(ink(3));
  const QPointF centre(16, 16);
  for (int tooth = 0; tooth < 8; ++tooth) {
    const double angle = tooth * M_PI / 4.0;
    const QPointF direction(std::cos(angle), std::sin(angle));
    p.drawLine(centre + direction * 8.0, centre + direction * 12.0);
  }
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, 7.5, 7.5);
  p.drawEllipse(centre, 3.0, 3.0);
}

void help(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(16, 16), 12, 12);
  QPainterPath hook;
  hook.moveTo(12, 13);
  hook.cubicTo(12, 8, 20, 8, 20, 13);
  hook.cubicTo(20, 16, 16, 16, 16, 19);
  p.drawPath(hook);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(16, 23), 1.2, 1.2);
}

void apps(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) p.drawRect(QRectF(6 + column * 8, 6 + row * 8, 5, 5));
}

void leaf(QPainter& p) {
  QPainterPath shape;
  shape.moveTo(6, 26);
  shape.cubicTo(4, 12, 14, 4, 27, 5);
  shape.cubicTo(28, 18, 20, 28, 6, 26);
  p.setPen(QPen(kLeaf.darker(130), 1.5));
  p.setBrush(kLeaf);
  p.drawPath(shape);
  p.setPen(QPen(kLeaf.darker(160), 1.5));
  p.drawLine(QPointF(6, 26), QPointF(22, 10));
}

void minimize(QPainter& p) {
  p.setPen(ink());
  p.drawLine(QPointF(9, 22), QPointF(23, 22));
}

void maximize(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(9, 9, 14, 14));
}

void restore(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(8, 12, 12, 12));
  p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(12, 8), QPointF(24, 8), QPointF(24, 20), QPointF(20, 20)}));
}

void cross(QPainter& p) {
  p.setPen(ink());
  p.drawLine(QPointF(10, 10), QPointF(22, 22));
  p.drawLine(QPointF(22, 10), QPointF(10, 22));
}

void search(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(14, 14), 7, 7);
  p.setPen(ink(3));
  p.drawLine(QPointF(19.5, 19.5), QPointF(26, 26));
}

void information(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(16, 16), 12, 12);
  p.drawLine(QPointF(16, 14), QPointF(16, 23));
  p.setBrush(kInk);
  p.drawEllipse(QPointF(16, 9.5), 1.2, 1.2);
}

// A pencil: edit.
void pencil(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({QPointF(8, 24), QPointF(9, 19), QPointF(21, 7), QPointF(25, 11), QPointF(13, 23)}));
  p.drawLine(QPointF(18, 10), QPointF(22, 14));
}

void plus(QPainter& p) {
  p.setPen(ink(3));
  p.drawLine(QPointF(16, 8), QPointF(16, 24));
  p.drawLine(QPointF(8, 16), QPointF(24, 16));
}

// An arrow along the middle row, pointing right or left.
void arrow(QPainter& p, bool right) {
  const qreal tip = right ? 25 : 7;
  const qreal back = right ? 18 : 14;
  p.setPen(ink());
  p.drawLine(QPointF(7, 16), QPointF(25, 16));
  p.drawPolyline(QPolygonF({QPointF(back, 9), QPointF(tip, 16), QPointF(back, 23)}));
}

// A right arrow led by a bar: into the list.
void arrowRightWithLeading(QPainter& p) {
  arrow(p, true);
  p.drawLine(QPointF(27, 8), QPointF(27, 24));
}

// The arrow led by a bar, turned to point up (out to the cloud) or down
// (onto this machine).
void arrowWithLeading(QPainter& p, bool up) {
  p.translate(16, 16);
  p.rotate(up ? -90 : 90);
  p.translate(-16, -16);
  arrowRightWithLeading(p);
}

// A cloud of three puffs on a flat base, outlined.
void cloud(QPainter& p) {
  QPainterPath outline;
  outline.addEllipse(QPointF(11, 18), 6, 6);
  outline.addEllipse(QPointF(17, 13), 7, 7);
  outline.addEllipse(QPointF(23, 18), 5.5, 5.5);
  outline.addRect(QRectF(11, 17, 12, 6.5));
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline.simplified());
}

// The cloud with a question mark inside.
void cloudQuestion(QPainter& p) {
  cloud(p);
  p.setPen(ink(1.8));
  QPainterPath hook;
  hook.moveTo(14.5, 14.5);
  hook.cubicTo(14.5, 11, 20, 11, 20, 14.5);
  hook.cubicTo(20, 16.5, 17, 16.5, 17, 19);
  p.drawPath(hook);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(17, 21.5), 0.8, 0.8);
}

// A sheet with its top right corner folded.
void file(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(19, 4), QPointF(25, 10), QPointF(25, 28), QPointF(8, 28)}));
  p.drawPolyline(QPolygonF({QPointF(19, 4), QPointF(19, 10), QPointF(25, 10)}));
}

// A stack of configuration sheets.
void staticConfiguration(QPainter& p) {
  p.setPen(ink(1.5));
  p.setBrush(QColor(60, 60, 60));
  for (int sheet = 2; sheet >= 0; --sheet) p.drawRect(QRectF(6 + sheet * 3, 6 + sheet * 3, 16, 16));
}

// The round buttons over the 3D view: the loader's states, the quick-hide
// spaces and the annotations.
void check(QPainter& p) {
  p.setPen(QPen(QColor(90, 190, 110), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(14, 23), QPointF(25, 10)}));
}

void stopped(QPainter& p) {
  p.setPen(QPen(QColor(240, 170, 40), 3.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(12, 9), QPointF(12, 23));
  p.drawLine(QPointF(20, 9), QPointF(20, 23));
}

void exclamation(QPainter& p) {
  p.setPen(QPen(QColor(230, 70, 60), 3.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(16, 7), QPointF(16, 19));
  p.drawPoint(QPointF(16, 25));
}

void eye(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  QPainterPath lids;
  lids.moveTo(4, 16);
  lids.quadTo(16, 4, 28, 16);
  lids.quadTo(16, 28, 4, 16);
  p.drawPath(lids);
  p.drawEllipse(QPointF(16, 16), 4, 4);
}

void closedEye(QPainter& p) {
  eye(p);
  p.drawLine(QPointF(6, 26), QPointF(26, 6));
}

void bubble(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(5, 6, 22, 15), 3, 3);
  p.drawPolyline(QPolygonF({QPointF(10, 21), QPointF(10, 27), QPointF(16, 21)}));
}

// The identity card's rows: annotations not shown, and a value opened in
// the text browser (a box with an arrow leaving it).
void bubbleOff(QPainter& p) {
  bubble(p);
  p.drawLine(QPointF(6, 27), QPointF(26, 5));
}

void openOutside(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(8, 8), QPointF(8, 24), QPointF(24, 24), QPointF(24, 15)}));
  p.drawLine(QPointF(14, 18), QPointF(25, 7));
  p.drawPolyline(QPolygonF({QPointF(18, 7), QPointF(25, 7), QPointF(25, 14)}));
}

// The identity-card panel: a card with two lines of text, with more or
// less of it, several cards for a multiple selection, and the branches of
// one instance.
void idCard(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(5, 8, 22, 16), 2, 2);
  p.drawLine(QPointF(9, 13), QPointF(16, 13));
  p.drawLine(QPointF(9, 18), QPointF(14, 18));
}

void idCardMore(QPainter& p) {
  idCard(p);
  p.drawLine(QPointF(21, 13), QPointF(21, 19));
  p.drawLine(QPointF(18, 16), QPointF(24, 16));
}

void idCardLess(QPainter& p) {
  idCard(p);
  p.drawLine(QPointF(18, 16), QPointF(24, 16));
}

void idCardStack(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(28, 5), QPointF(28, 19)}));
  p.drawRoundedRect(QRectF(4, 10, 20, 16), 2, 2);
  p.drawLine(QPointF(8, 15), QPointF(15, 15));
  p.drawLine(QPointF(8, 20), QPointF(13, 20));
}

void branches(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(23, 8), QPointF(15, 8), QPointF(11, 16), QPointF(15, 24), QPointF(23, 24)}));
  p.drawLine(QPointF(5, 16), QPointF(23, 16));
  p.setBrush(kInk);
  for (const qreal y : {8.0, 16.0, 24.0}) p.drawEllipse(QPointF(25, y), 2.5, 2.5);
  p.drawEllipse(QPointF(5, 16), 2.5, 2.5);
}

// The session page's tools, rows, tiles and floating buttons; its
// "delete.png" is the application's own.
void sortLines(QPainter& p) {
  p.setPen(ink());
  for (int line = 0; line < 3; ++line) p.drawLine(QPointF(7, 10 + 6 * line), QPointF(25 - 5 * line, 10 + 6 * line));
}

void funnel(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({QPointF(6, 8), QPointF(26, 8), QPointF(18, 17), QPointF(18, 25), QPointF(14, 23),
                           QPointF(14, 17)}));
}

// The filter that lets everything through: a small funnel beside a list.
void funnelList(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({QPointF(4, 8), QPointF(16, 8), QPointF(11.5, 14), QPointF(11.5, 20), QPointF(8.5, 18.5),
                           QPointF(8.5, 14)}));
  for (int line = 0; line < 3; ++line) p.drawLine(QPointF(19, 10 + 6 * line), QPointF(28, 10 + 6 * line));
}

void cards(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) p.drawRect(QRectF(7 + 10 * column, 7 + 10 * row, 8, 8));
}

void listLines(QPainter& p) {
  p.setPen(ink());
  for (int line = 0; line < 3; ++line) p.drawLine(QPointF(7, 10 + 6 * line), QPointF(25, 10 + 6 * line));
}

void tick(QPainter& p, const QColor& colour) {
  p.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(14, 23), QPointF(25, 10)}));
}

void download(QPainter& p) {
  p.setPen(ink(2.5));
  p.drawLine(QPointF(16, 6), QPointF(16, 20));
  p.drawPolyline(QPolygonF({QPointF(10, 14), QPointF(16, 20), QPointF(22, 14)}));
  p.drawLine(QPointF(8, 26), QPointF(24, 26));
}

void binCrossed(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(7, 9), QPointF(25, 9));
  p.drawLine(QPointF(13, 9), QPointF(14, 6));
  p.drawLine(QPointF(19, 9), QPointF(18, 6));
  p.drawPolygon(QPolygonF({QPointF(9, 9), QPointF(23, 9), QPointF(21, 27), QPointF(11, 27)}));
  p.drawLine(QPointF(13, 14), QPointF(19, 22));
  p.drawLine(QPointF(19, 14), QPointF(13, 22));
}

void lock(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(8, 15, 16, 12));
  p.drawArc(QRectF(11, 6, 10, 16), 0, 180 * 16);
}

void snowflake(QPainter& p) {
  p.setPen(ink());
  const QPointF centre(16, 16);
  for (int branch = 0; branch < 3; ++branch) {
    const double angle = branch * M_PI / 3.0;
    const QPointF direction(std::cos(angle) * 11.0, std::sin(angle) * 11.0);
    p.drawLine(centre - direction, centre + direction);
  }
}

void team(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(12, 11), 4, 4);
  p.drawEllipse(QPointF(21, 12), 3, 3);
  p.drawArc(QRectF(5, 17, 14, 14), 0, 180 * 16);
  p.drawArc(QRectF(16, 18, 10, 10), 0, 180 * 16);
}

// The task tabs' states and menus.
// Two arrows turning round a centre, in `pen`.
void turningArrows(QPainter& p, const QPen& pen) {
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(7, 7, 18, 18), 30 * 16, 150 * 16);
  p.drawArc(QRectF(7, 7, 18, 18), 210 * 16, 150 * 16);
  p.drawPolyline(QPolygonF({QPointF(20, 6), QPointF(24, 10), QPointF(27, 5)}));
  p.drawPolyline(QPolygonF({QPointF(12, 26), QPointF(8, 22), QPointF(5, 27)}));
}

void syncArrows(QPainter& p) { turningArrows(p, ink()); }

void clockFace(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(6, 6, 20, 20));
  p.drawPolyline(QPolygonF({QPointF(16, 10), QPointF(16, 16), QPointF(21, 19)}));
}

void badge(QPainter& p, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QRectF(8, 8, 16, 16));
}

void chevron(QPainter& p, bool up) {
  p.setPen(ink(2.5));
  const double tip = up ? 11 : 21, base = up ? 21 : 11;
  p.drawPolyline(QPolygonF({QPointF(8, base), QPointF(16, tip), QPointF(24, base)}));
}

void dropShadow(QPainter& p) {
  QRadialGradient shade(QPointF(16, 16), 16);
  shade.setColorAt(0.6, QColor(0, 0, 0, 110));
  shade.setColorAt(1.0, QColor(0, 0, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawEllipse(QPointF(16, 16), 16, 16);
}

void chevronRight(QPainter& p) {
  p.setPen(ink(2.5));
  p.drawPolyline(QPolygonF({QPointF(11, 8), QPointF(21, 16), QPointF(11, 24)}));
}

// Three axes from one origin, as the transformation's frame.
void frameAxes(QPainter& p) {
  const QPointF origin(10, 22);
  p.setPen(QPen(QColor(0x99, 0x36, 0x5E), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(origin, QPointF(27, 22));
  p.setPen(QPen(QColor(0x4D, 0x73, 0x4B), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(origin, QPointF(10, 5));
  p.setPen(QPen(QColor(0x4E, 0x43, 0xBF), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(origin, QPointF(4, 28));
}

// A box in cavalier projection.
void box(QPainter& p) {
  p.setPen(ink(1.8));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(6, 12, 15, 14));
  p.drawPolyline(QPolygonF({QPointF(6, 12), QPointF(12, 6), QPointF(27, 6), QPointF(27, 20), QPointF(21, 26)}));
  p.drawLine(QPointF(21, 12), QPointF(27, 6));
}

// A circle with its radius.
void radius(QPainter& p) {
  p.setPen(ink(1.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(16, 16), 11, 11);
  p.drawLine(QPointF(16, 16), QPointF(24, 8));
  p.setBrush(kInk);
  p.drawEllipse(QPointF(16, 16), 1.5, 1.5);
}

// A compound filter: two filters joined under a bracket.
void compound(QPainter& p) {
  p.setPen(ink(1.8));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(12, 5, 15, 9), 2, 2);
  p.drawRoundedRect(QRectF(12, 18, 15, 9), 2, 2);
  p.drawPolyline(QPolygonF({QPointF(12, 9.5), QPointF(6, 9.5), QPointF(6, 22.5), QPointF(12, 22.5)}));
}

// The attached documents: a link, a sheet to fetch, the panel's empty
// state; the document panel's collapse and expand chevrons reuse `chevron`.
void chainLink(QPainter& p) {
  p.setPen(ink(2.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(5, 12, 13, 8), 4, 4);
  p.drawRoundedRect(QRectF(14, 12, 13, 8), 4, 4);
}

void downloadFile(QPainter& p) {
  file(p);
  p.drawLine(QPointF(16.5, 12), QPointF(16.5, 22));
  p.drawPolyline(QPolygonF({QPointF(12.5, 18), QPointF(16.5, 22), QPointF(20.5, 18)}));
}

// --- The review tools', the task panels' and the information panel's
// pictures. Their disabled and dark forms are the plain drawing in another
// colour (`tinted`), so that each shape is drawn once.

const QColor kError(230, 70, 60);
const QColor kWarning(240, 170, 40);
const QColor kActive(97, 134, 194);
const QColor kDisabled(110, 110, 110);
const QColor kDark(33, 33, 33);

using tDraw = std::function<void(QPainter&)>;

// `draw` with every pixel it covers in `colour`, its coverage kept.
tDraw tinted(tDraw draw, const QColor& colour) {
  return [draw = std::move(draw), colour](QPainter& p) {
    draw(p);
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(0, 0, p.device()->width(), p.device()->height()), colour);
  };
}

// Left and right swapped in the 32-unit frame.
void mirror(QPainter& p) {
  p.translate(32, 0);
  p.scale(-1, 1);
}

// A half turn over the top ending in an arrow head: redo turns to the right,
// undo (mirrored) to the left.
void turnArrow(QPainter& p, bool redo) {
  if (!redo) mirror(p);
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  QPainterPath turn;
  turn.moveTo(7, 25);
  turn.lineTo(7, 18);
  turn.cubicTo(7, 8, 23, 7, 25, 17);
  p.drawPath(turn);
  p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(25, 18), QPointF(28, 12)}));
}

// The configurations a slide applies: two sheets, the front one ticked.
void applicableConfiguration(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(5, 11, 16, 16));
  p.drawPolyline(QPolygonF({QPointF(10, 11), QPointF(10, 6), QPointF(26, 6), QPointF(26, 22), QPointF(21, 22)}));
  p.drawPolyline(QPolygonF({QPointF(8.5, 19), QPointF(12, 22.5), QPointF(17.5, 15.5)}));
}

// The application's state: a disc with a cross (critical) or an
// exclamation mark (error), a triangle with one (warning), a struck globe
// (network).
void statusDisc(QPainter& p, bool critical) {
  p.setPen(Qt::NoPen);
  p.setBrush(kError);
  p.drawEllipse(QPointF(16, 16), 13, 13);
  p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap));
  if (critical) {
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
    return;
  }
  p.drawLine(QPointF(16, 8.5), QPointF(16, 18));
  p.drawPoint(QPointF(16, 23.5));
}

void warningTriangle(QPainter& p) {
  p.setPen(QPen(kWarning, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kWarning);
  p.drawPolygon(QPolygonF({QPointF(16, 4), QPointF(29, 27), QPointF(3, 27)}));
  p.setPen(QPen(kDark, 3.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(16, 12), QPointF(16, 19));
  p.drawPoint(QPointF(16, 23.5));
}

void globe(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(16, 16), 12, 12);
  p.drawEllipse(QPointF(16, 16), 5, 12);
  p.drawLine(QPointF(4, 16), QPointF(28, 16));
}

void networkDown(QPainter& p) {
  globe(p);
  p.setPen(QPen(kError, 3.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(6, 26), QPointF(26, 6));
}

// The information panel's rows: the login, the directory, the proxy, the
// kind of connection, the build and the project.
void person(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(16, 11), 5, 5);
  QPainterPath shoulders;
  shoulders.moveTo(6, 27);
  shoulders.cubicTo(8, 18, 24, 18, 26, 27);
  p.drawPath(shoulders);
}

void proxyBox(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(11, 10, 10, 12));
  p.drawLine(QPointF(3, 16), QPointF(11, 16));
  p.drawLine(QPointF(21, 16), QPointF(28, 16));
  p.drawPolyline(QPolygonF({QPointF(25, 13), QPointF(28, 16), QPointF(25, 19)}));
}

void plug(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(9, 11, 14, 10), 2, 2);
  p.drawLine(QPointF(12, 5), QPointF(12, 11));
  p.drawLine(QPointF(20, 5), QPointF(20, 11));
  p.drawLine(QPointF(16, 21), QPointF(16, 28));
}

// Sheets seen from above: three for the builds, two for a layer.
void stackedSheets(QPainter& p, int count) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  for (int sheet = 0; sheet < count; ++sheet) {
    const qreal y = 10 + sheet * 6;
    p.drawPolygon(QPolygonF({QPointF(16, y - 5), QPointF(28, y), QPointF(16, y + 5), QPointF(4, y)}));
  }
}

void folderOutline(QPainter& p, bool open) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  if (!open) {
    p.drawPolygon(QPolygonF({QPointF(4, 8), QPointF(12, 8), QPointF(15, 11), QPointF(27, 11), QPointF(27, 25),
                             QPointF(4, 25)}));
    return;
  }
  p.drawPolyline(QPolygonF({QPointF(4, 25), QPointF(4, 8), QPointF(12, 8), QPointF(15, 11), QPointF(25, 11),
                            QPointF(25, 15)}));
  p.drawPolygon(QPolygonF({QPointF(4, 25), QPointF(9, 15), QPointF(30, 15), QPointF(25, 25)}));
}

void camera(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(4, 10, 24, 16), 2, 2);
  p.drawPolyline(QPolygonF({QPointF(11, 10), QPointF(13, 6), QPointF(19, 6), QPointF(21, 10)}));
  p.drawEllipse(QPointF(16, 18), 5, 5);
}

// The clearance between two parts: two blocks and the gap's double arrow.
void clearance(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(3, 8, 7, 16));
  p.drawRect(QRectF(22, 8, 7, 16));
  p.drawLine(QPointF(12, 16), QPointF(20, 16));
  p.drawPolyline(QPolygonF({QPointF(14.5, 13.5), QPointF(12, 16), QPointF(14.5, 18.5)}));
  p.drawPolyline(QPolygonF({QPointF(17.5, 13.5), QPointF(20, 16), QPointF(17.5, 18.5)}));
}

void palette(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  QPainterPath board;
  board.addEllipse(QPointF(16, 16), 12, 10);
  QPainterPath thumb;
  thumb.addEllipse(QPointF(20, 21), 3, 2.5);
  p.drawPath(board.subtracted(thumb));
  p.setBrush(kInk);
  for (const QPointF& well : {QPointF(10, 14), QPointF(15, 10), QPointF(21, 11), QPointF(11, 20)})
    p.drawEllipse(well, 1.8, 1.8);
}

// A commentary: a note with lines of text.
void note(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(6, 5, 20, 22), 2, 2);
  for (int line = 0; line < 3; ++line) p.drawLine(QPointF(10, 11 + 5 * line), QPointF(line == 2 ? 18 : 22, 11 + 5 * line));
}

// A cut plane: a plane in perspective with its normal.
void plane(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({QPointF(4, 22), QPointF(12, 12), QPointF(28, 12), QPointF(20, 22)}));
  p.drawLine(QPointF(16, 17), QPointF(16, 4));
  p.drawPolyline(QPolygonF({QPointF(13, 7), QPointF(16, 4), QPointF(19, 7)}));
}

void planeIgnored(QPainter& p) {
  plane(p);
  p.drawLine(QPointF(5, 28), QPointF(27, 4));
}

// The cut plane's on and off switch: the plane in a square, filled when on.
void cuttingSwitch(QPainter& p, bool on) {
  p.setPen(on ? QPen(kActive, 2.0) : ink());
  p.setBrush(on ? QBrush(kActive) : QBrush(Qt::NoBrush));
  p.drawRoundedRect(QRectF(3, 3, 26, 26), 4, 4);
  p.setPen(on ? QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) : ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({QPointF(7, 22), QPointF(13, 11), QPointF(25, 11), QPointF(19, 22)}));
}

// Export: an arrow leaving an open box.
void exportArrow(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(18, 7), QPointF(5, 7), QPointF(5, 26), QPointF(18, 26)}));
  p.drawLine(QPointF(11, 16), QPointF(28, 16));
  p.drawPolyline(QPolygonF({QPointF(23, 11), QPointF(28, 16), QPointF(23, 21)}));
}

// The filters: everything (a funnel with a star), a field that exists (the
// existential sign), a literal value (quotation marks).
void funnelAll(QPainter& p) {
  funnel(p);
  p.setPen(ink(1.5));
  const QPointF centre(25, 24);
  for (int ray = 0; ray < 3; ++ray) {
    const double angle = ray * M_PI / 3.0 + M_PI / 2.0;
    const QPointF direction(std::cos(angle) * 4.0, std::sin(angle) * 4.0);
    p.drawLine(centre - direction, centre + direction);
  }
}

void exists(QPainter& p) {
  p.setPen(ink(2.5));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(9, 7), QPointF(23, 7), QPointF(23, 25), QPointF(9, 25)}));
  p.drawLine(QPointF(12, 16), QPointF(23, 16));
}

void quotes(QPainter& p) {
  p.setPen(ink(3));
  for (const qreal x : {7.0, 12.0, 20.0, 25.0}) p.drawLine(QPointF(x + 1.5, 9), QPointF(x - 0.5, 15));
  p.setPen(ink(1.5));
  p.drawLine(QPointF(6, 23), QPointF(26, 23));
}

// Fit the view: four corners of a frame.
void corners(QPainter& p) {
  p.setPen(ink(2.5));
  for (const QPointF& corner : {QPointF(6, 6), QPointF(26, 6), QPointF(26, 26), QPointF(6, 26)}) {
    const qreal dx = corner.x() < 16 ? 6 : -6;
    const qreal dy = corner.y() < 16 ? 6 : -6;
    p.drawPolyline(QPolygonF({corner + QPointF(0, dy), corner, corner + QPointF(dx, 0)}));
  }
}

// The background of a filter shown as a ghost.
void ghost(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  QPainterPath body;
  body.moveTo(7, 27);
  body.lineTo(7, 15);
  body.arcTo(QRectF(7, 4, 18, 20), 180, -180);
  body.lineTo(25, 27);
  for (int wave = 0; wave < 3; ++wave) {
    body.lineTo(22 - 6 * wave, 24);
    body.lineTo(19 - 6 * wave, 27);
  }
  p.drawPath(body);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(13, 14), 1.6, 1.6);
  p.drawEllipse(QPointF(19, 14), 1.6, 1.6);
}

// The presentation legend: coloured keys with their lines of text.
void legend(QPainter& p) {
  p.setPen(ink());
  for (int row = 0; row < 3; ++row) {
    const qreal y = 9 + 7 * row;
    p.setBrush(kInk);
    p.drawRect(QRectF(6, y - 2, 4, 4));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(14, y), QPointF(26 - 3 * row, y));
  }
}

void lockOpen(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(8, 15, 16, 12));
  p.drawArc(QRectF(15, 4, 10, 16), 0, 180 * 16);
  p.drawLine(QPointF(25, 12), QPointF(25, 15));
}

void mailFull(QPainter& p) {
  mail(p);
  p.setPen(Qt::NoPen);
  p.setBrush(kError);
  p.drawEllipse(QPointF(26, 8), 4.5, 4.5);
}

// A ruler.
void ruler(QPainter& p) {
  p.translate(16, 16);
  p.rotate(-45);
  p.translate(-16, -16);
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(2, 11, 28, 10));
  for (int mark = 0; mark < 5; ++mark) p.drawLine(QPointF(7 + 5 * mark, 11), QPointF(7 + 5 * mark, mark % 2 ? 15 : 17));
}

void minus(QPainter& p) {
  p.setPen(ink(3));
  p.drawLine(QPointF(8, 16), QPointF(24, 16));
}

void dots(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  for (const qreal x : {8.0, 16.0, 24.0}) p.drawEllipse(QPointF(x, 16), 2.2, 2.2);
}

// Navigation: the pointer of a map.
void pointer(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({QPointF(26, 6), QPointF(17, 27), QPointF(15, 17), QPointF(5, 15)}));
}

// The filters' operators, as Venn diagrams of two sets (union, intersection,
// exclusion), and a set with its complement shown (not) or itself (not not).
void venn(QPainter& p, int shown) {
  QPainterPath left;
  left.addEllipse(QPointF(12, 16), 8, 8);
  QPainterPath right;
  right.addEllipse(QPointF(20, 16), 8, 8);
  const QPainterPath both = left.intersected(right);
  QPainterPath filled;
  if (shown == 0) filled = left.united(right);
  if (shown == 1) filled = both;
  if (shown == 2) filled = left.united(right).subtracted(both);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawPath(filled);
  p.setPen(ink(1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(left);
  p.drawPath(right);
}

void complement(QPainter& p, bool inverted) {
  QPainterPath set;
  set.addEllipse(QPointF(16, 16), 8, 8);
  QPainterPath frame;
  frame.addRect(QRectF(4, 6, 24, 20));
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawPath(inverted ? frame.subtracted(set) : set);
  p.setPen(ink(1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
  p.drawPath(set);
}

// The mark of a colour set by hand, drawn over the swatch in the ink that
// shows on it: a corner flag.
void cornerFlag(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(14, 4), QPointF(28, 4), QPointF(28, 18)}));
}

// Refresh (clockwise) and restore (counter-clockwise): a ring of arrow.
void ringArrow(QPainter& p, bool clockwise) {
  if (!clockwise) mirror(p);
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(7, 7, 18, 18), 100 * 16, 290 * 16);
  p.drawPolyline(QPolygonF({QPointF(10, 5), QPointF(15, 7.5), QPointF(12, 12)}));
}

void floppy(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({QPointF(5, 5), QPointF(23, 5), QPointF(27, 9), QPointF(27, 27), QPointF(5, 27)}));
  p.drawRect(QRectF(10, 5, 11, 7));
  p.drawRect(QRectF(9, 17, 14, 10));
}

// A sketch: the pencil over a stroke it drew.
void sketch(QPainter& p) {
  pencil(p);
  QPainterPath stroke;
  stroke.moveTo(4, 29);
  stroke.cubicTo(10, 25, 14, 31, 20, 28);
  p.drawPath(stroke);
}

// The search fields' vertical switch (drawn 10 x 24): the knob up when on.
void verticalToggle(QPainter& p, bool on) {
  const QRectF track(1, 1, 11.33, 30);
  p.setPen(Qt::NoPen);
  p.setBrush(on ? kActive : QColor(90, 90, 90));
  p.drawRoundedRect(track, 5.67, 5.67);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(6.67, on ? 6.67 : 25.33), 3.8, 3.8);
}

// A task type that is not known: a question mark in a dashed square.
void unknownType(QPainter& p) {
  p.setPen(QPen(kInk, 2.0, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(5, 5, 22, 22));
  p.setPen(ink());
  QPainterPath hook;
  hook.moveTo(12.5, 13);
  hook.cubicTo(12.5, 8, 19.5, 8, 19.5, 13);
  hook.cubicTo(19.5, 16, 16, 16, 16, 19.5);
  p.drawPath(hook);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(16, 23), 1.2, 1.2);
}

void chevronLeft(QPainter& p) {
  mirror(p);
  chevronRight(p);
}

// Geometry export: a triangle with its corners.
void triangle(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  const QPolygonF corners({QPointF(16, 5), QPointF(28, 26), QPointF(4, 26)});
  p.drawPolygon(corners);
  p.setBrush(kInk);
  for (const QPointF& corner : corners) p.drawEllipse(corner, 2.2, 2.2);
}

// The empty panels (drawn 64 x 64): the annotation panel's bubble to add,
// the arrows up to the buttons that add a filter or a layer, and the search
// results' spider and web before a search.
void addBubble(QPainter& p) {
  bubble(p);
  p.drawLine(QPointF(16, 9.5), QPointF(16, 17.5));
  p.drawLine(QPointF(12, 13.5), QPointF(20, 13.5));
}

void pointUp(QPainter& p, bool right) {
  if (!right) mirror(p);
  p.setPen(ink(1.5));
  p.setBrush(Qt::NoBrush);
  QPainterPath curve;
  curve.moveTo(6, 28);
  curve.cubicTo(8, 14, 16, 8, 26, 5);
  p.drawPath(curve);
  p.drawPolyline(QPolygonF({QPointF(20, 3.5), QPointF(26, 5), QPointF(22, 10)}));
}

void spider(QPainter& p) {
  p.setPen(ink(1.2));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(16, 2), QPointF(16, 12));
  for (const int side : {-1, 1})
    for (int leg = 0; leg < 4; ++leg) {
      const qreal y = 14 + 2.5 * leg;
      p.drawPolyline(QPolygonF({QPointF(16 + side * 3, y), QPointF(16 + side * 8, y - 4 + 2 * leg),
                                QPointF(16 + side * 11, y + 2 + 2 * leg)}));
    }
  p.setBrush(kInk);
  p.drawEllipse(QPointF(16, 13), 2.5, 2.5);
  p.drawEllipse(QPointF(16, 19), 4, 5);
}

void web(QPainter& p) {
  p.setPen(ink(1.2));
  p.setBrush(Qt::NoBrush);
  const QPointF centre(16, 16);
  QPolygonF rings[3];
  for (int spoke = 0; spoke < 8; ++spoke) {
    const double angle = spoke * M_PI / 4.0;
    const QPointF direction(std::cos(angle), std::sin(angle));
    p.drawLine(centre, centre + direction * 14.0);
    for (int ring = 0; ring < 3; ++ring) rings[ring] << centre + direction * (4.0 + 4.5 * ring);
  }
  for (const QPolygonF& ring : rings) p.drawPolygon(ring);
}

// The cut plane's rotation cursor: two turning arrows, white over a dark
// edge so that they show on any view.
void rotationCursor(QPainter& p) {
  turningArrows(p, QPen(kDark, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  turningArrows(p, QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The plug-in's splash picture (drawn 128 x 128): a cube's outline on the
// product's blue.
void splashLogo(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kActive);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF top(16, 6), left(8, 10.5), right(24, 10.5), centre(16, 15), bottom(16, 26);
  p.drawPolygon(QPolygonF({top, right, QPointF(24, 21.5), bottom, QPointF(8, 21.5), left}));
  p.drawPolyline(QPolygonF({left, centre, right}));
  p.drawLine(centre, bottom);
}

struct Icon {
  const char* name;
  tDraw draw;
  // Drawn in a frame 32 units high, scaled to the picture's height.
  QSize size{32, 32};
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MainWindowIconMaker <output folder>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "MainWindowIconMaker: cannot create %s\n", argv[1]);
    return 1;
  }
  const std::vector<Icon> icons = {{"mail_empty", mail}, {"settings", settings}, {"help", help},
                                   {"apps", apps},       {"leaf", leaf},         {"window_minimize", minimize},
                                   {"window_maximize", maximize}, {"window_restore", restore}, {"window_close", cross},
                                   {"search", search}, {"information", information},
                                   {"arrow_back", [](QPainter& p) { arrow(p, false); }},
                                   {"arrow_right_with_leading", arrowRightWithLeading},
                                   {"staticConf", staticConfiguration},
                                   {"close", cross}, {"loader_state_ok", check}, {"loader_state_nok", stopped},
                                   {"loader_state_error", exclamation}, {"visible", eye}, {"hidden", closedEye},
                                   {"annotation", bubble}, {"annotation_off", bubbleOff},
                                   {"openInBrowser", openOutside},
                                   {"idcard_more", idCardMore}, {"idcard_less", idCardLess},
                                   {"muliBranch", branches}, {"idcard_empty", idCard},
                                   {"idcard_multiSelection", idCardStack},
                                   {"arrow_up_with_leading", [](QPainter& p) { arrowWithLeading(p, true); }},
                                   {"arrow_down_with_leading", [](QPainter& p) { arrowWithLeading(p, false); }},
                                   {"cloud_white", cloud}, {"cloud_question", cloudQuestion}, {"file", file},
                                   {"edit", pencil},
                                   {"link", chainLink}, {"download_file", downloadFile}, {"document_empty", file},
                                   {"widget_collapse", [](QPainter& p) { chevron(p, true); }},
                                   {"widget_expand", [](QPainter& p) { chevron(p, false); }},
                                   {"sort", sortLines}, {"filter", funnel}, {"filter_list", funnelList}, {"mode_Card", cards},
                                   {"mode_List", listLines},
                                   {"check", [](QPainter& p) { tick(p, Qt::white); }},
                                   {"check_black", [](QPainter& p) { tick(p, QColor(33, 33, 33)); }},
                                   {"new", plus}, {"download", download},
                                   {"deleteForever", binCrossed},
                                   {"lock", lock},
                                   {"frozen", snowflake}, {"team", team},
                                   {"arrow_up", [](QPainter& p) { chevron(p, true); }},
                                   {"arrow_down", [](QPainter& p) { chevron(p, false); }},
                                   {"arrow_right", chevronRight}, {"xform", frameAxes},
                                   {"filter_box", box}, {"filter_radius", radius},
                                   {"filter_metablock", compound},
                                   {"dropShadow", dropShadow},
                                   {"upload", [](QPainter& p) { arrowWithLeading(p, true); }},
                                   {"sync", syncArrows}, {"history", clockFace}, {"metadata", information},
                                   {"modification", pencil}, {"new_tag", [](QPainter& p) { badge(p, kLeaf); }},
                                   {"miss_tag", [](QPainter& p) { badge(p, QColor(200, 70, 60)); }},
                                   {"arrow_back_disabled", [](QPainter& p) { arrow(p, false); }},
                                   {"arrow_right_with_leading_disabled", arrowRightWithLeading},
                                   // The review tools', the task panels' and the information panel's.
                                   {"action_undo_enabled", [](QPainter& p) { turnArrow(p, false); }},
                                   {"action_undo_disabled", tinted([](QPainter& p) { turnArrow(p, false); }, kDisabled)},
                                   {"action_redo_enabled", [](QPainter& p) { turnArrow(p, true); }},
                                   {"action_redo_disabled", tinted([](QPainter& p) { turnArrow(p, true); }, kDisabled)},
                                   {"annotation_disabled", tinted(bubble, kDisabled)},
                                   {"applicableconf", applicableConfiguration},
                                   {"applicableconf_disabled", tinted(applicableConfiguration, kDisabled)},
                                   {"application_critical", [](QPainter& p) { statusDisc(p, true); }},
                                   {"application_error", [](QPainter& p) { statusDisc(p, false); }},
                                   {"application_warning", warningTriangle}, {"application_network", networkDown},
                                   {"builds", [](QPainter& p) { stackedSheets(p, 3); }},
                                   {"layer", [](QPainter& p) { stackedSheets(p, 2); }},
                                   {"connection", plug}, {"directory", globe}, {"proxy", proxyBox}, {"user", person},
                                   {"project", [](QPainter& p) { folderOutline(p, false); }},
                                   {"folder_open", [](QPainter& p) { folderOutline(p, true); }},
                                   {"camera", camera}, {"clearance", clearance}, {"close_dark", tinted(cross, kDark)},
                                   {"color_palette", palette}, {"color_palette_disabled", tinted(palette, kDisabled)},
                                   {"commentary", note}, {"commentary_disabled", tinted(note, kDisabled)},
                                   {"cutPlane", plane}, {"cutPlane_active", tinted(plane, kActive)},
                                   {"cutPlane_disabled", tinted(plane, kDisabled)}, {"ignoreCutPlane", planeIgnored},
                                   {"cutting_on", [](QPainter& p) { cuttingSwitch(p, true); }, {24, 24}},
                                   {"cutting_off", [](QPainter& p) { cuttingSwitch(p, false); }, {24, 24}},
                                   {"export", exportArrow}, {"filter_all", funnelAll}, {"filter_exist", exists},
                                   {"filter_literal", quotes}, {"fit", corners}, {"ghost", ghost},
                                   {"legend_enabled", legend}, {"legend_disabled", tinted(legend, kDisabled)},
                                   {"lock_open", lockOpen}, {"mail_full", mailFull}, {"measure_length", ruler},
                                   {"minus", minus}, {"minus_disabled", tinted(minus, kDisabled)}, {"more", dots},
                                   {"navigation", pointer},
                                   {"operator_union", [](QPainter& p) { venn(p, 0); }},
                                   {"operator_intersection", [](QPainter& p) { venn(p, 1); }},
                                   {"operator_exclusion", [](QPainter& p) { venn(p, 2); }},
                                   {"operator_not", [](QPainter& p) { complement(p, true); }},
                                   {"operator_not_not", [](QPainter& p) { complement(p, false); }},
                                   {"override_white", cornerFlag}, {"override_black", tinted(cornerFlag, kDark)},
                                   {"refresh", [](QPainter& p) { ringArrow(p, true); }},
                                   {"restore", [](QPainter& p) { ringArrow(p, false); }},
                                   {"save", floppy}, {"sketch", sketch}, {"sketch_disabled", tinted(sketch, kDisabled)},
                                   {"toggle_vertical_on", [](QPainter& p) { verticalToggle(p, true); }, {10, 24}},
                                   {"toggle_vertical_off", [](QPainter& p) { verticalToggle(p, false); }, {10, 24}},
                                   {"undefined", unknownType}, {"visible_disabled", tinted(eye, kDisabled)},
                                   {"arrow_left", chevronLeft}, {"triangle", triangle},
                                   // The filter editor's kinds and the background's states, disabled.
                                   {"filter_literal_disabled", tinted(quotes, kDisabled)},
                                   {"filter_box_disabled", tinted(box, kDisabled)},
                                   {"filter_all_disabled", tinted(funnelAll, kDisabled)},
                                   {"filter_metablock_disabled", tinted(compound, kDisabled)},
                                   {"filter_radius_disabled", tinted(radius, kDisabled)},
                                   {"ghost_disabled", tinted(ghost, kDisabled)},
                                   {"hidden_disabled", tinted(closedEye, kDisabled)},
                                   // The empty panels', the cursor and the splash picture.
                                   {"addAnnotation", addBubble, {64, 64}},
                                   {"addFilterArrow", [](QPainter& p) { pointUp(p, true); }, {64, 64}},
                                   {"newLayerArrow", [](QPainter& p) { pointUp(p, false); }, {64, 64}},
                                   {"search_spider", spider, {64, 64}}, {"search_web", web, {64, 64}},
                                   {"rotation", rotationCursor}, {"splahscreenLogo", splashLogo, {128, 128}}};
  for (const Icon& icon : icons) {
    QImage image(icon.size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(icon.size.height() / 32.0, icon.size.height() / 32.0);
    icon.draw(painter);
    painter.end();
    const QString path = folder.filePath(QStringLiteral("%1.png").arg(QLatin1String(icon.name)));
    if (!image.save(path, "PNG")) {
      std::fprintf(stderr, "MainWindowIconMaker: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
