// Draws the main window's, the configuration selector's and the task dialogs'
// icons (32 x 32 PNG) that the plug-in compiles in as Qt resources, so that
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
// Shared by the leaf picture and the "new_tag" badge, so a change recolours both. The leaf also
// derives its outline and vein from it through darker(), which divides the brightness: 130 turns
// 180 into about 138.
const QColor kLeaf(90, 180, 90);

// The width is in pixels, since no drawing scales the painter. Round caps add half the width at
// both ends, so a 2 pixel line from x 9 to 23 covers 8 to 24. Even widths on whole coordinates
// fill whole pixels and stay sharp under antialiasing.
QPen ink(qreal width = 2.0) { return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void mail(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(5, 9, 22, 15));
  // The flap starts and ends on the envelope's upper corners, (5, 9) and (27, 9); move it together
  // with the rectangle.
  p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(16, 18), QPointF(27, 9)}));
}

void settings(QPainter& p) {
  p.setPen(ink(3));
  const QPointF centre(16, 16);
  // Eight teeth, 45 degrees apart. Tooth 1 points along (0.71, 0.71) and runs from about (21.7,
  // 21.7) to (24.5, 24.5). With their caps the teeth begin 6.5 from the centre, the inner edge of
  // the ring's stroke, so no gap shows between tooth and ring.
  for (int tooth = 0; tooth < 8; ++tooth) {
    const double angle = tooth * M_PI / 4.0;
    const QPointF direction(std::cos(angle), std::sin(angle));
    p.drawLine(centre + direction * 8.0, centre + direction * 12.0);
  }
  // Back to the thinner pen: the teeth are 3 wide, the two rings 2.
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
  // The brush is set only now because drawPath would also fill the open hook. The same order holds
  // in the other drawings with a hook.
  p.setBrush(kInk);
  p.drawEllipse(QPointF(16, 23), 1.2, 1.2);
}

void apps(QPainter& p) {
  // Without a pen the squares keep their exact 5 pixels. At a pitch of 8 they leave gaps of 3 and
  // span 6 to 27.
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) p.drawRect(QRectF(6 + column * 8, 6 + row * 8, 5, 5));
}

void leaf(QPainter& p) {
  // Two curves, from the stem at (6, 26) to the tip at (27, 5) and back, close the shape so that
  // it can be filled.
  QPainterPath shape;
  shape.moveTo(6, 26);
  shape.cubicTo(4, 12, 14, 4, 27, 5);
  shape.cubicTo(28, 18, 20, 28, 6, 26);
  p.setPen(QPen(kLeaf.darker(130), 1.5));
  p.setBrush(kLeaf);
  p.drawPath(shape);
  // The vein is darker than the outline and is drawn after the fill, which would otherwise cover
  // it. It stops at (22, 10), short of the tip.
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
  // Only the visible part of the rear window is drawn: the line starts on the front window's top
  // edge at (12, 12) and ends on its right edge at (20, 20). Nothing is filled, so a whole second
  // rectangle would show through the front one.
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
  // The handle starts about 7.8 from the lens centre, within the rim's stroke (6 to 8), so the two
  // join.
  p.drawLine(QPointF(19.5, 19.5), QPointF(26, 26));
}

void information(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(16, 16), 12, 12);
  p.drawLine(QPointF(16, 14), QPointF(16, 23));
  p.setBrush(kInk);
  // The dot's radius of 1.2 grows by half the pen width to 2.2, which leaves a gap above the stem.
  p.drawEllipse(QPointF(16, 9.5), 1.2, 1.2);
}

// A pencil: edit.
void pencil(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({QPointF(8, 24), QPointF(9, 19), QPointF(21, 7), QPointF(25, 11), QPointF(13, 23)}));
  // The band ends exactly on the two long edges of the shaft, where x + y is 28 and 36; shifting
  // the polygon alone would detach it.
  p.drawLine(QPointF(18, 10), QPointF(22, 14));
}

void plus(QPainter& p) {
  p.setPen(ink(3));
  p.drawLine(QPointF(16, 8), QPointF(16, 24));
  p.drawLine(QPointF(8, 16), QPointF(24, 16));
}

// An arrow along the middle row, pointing right or left.
void arrow(QPainter& p, bool right) {
  // The left head mirrors the right one about x = 16: 25 becomes 7 and 18 becomes 14. The shaft is
  // the same for both directions.
  const qreal tip = right ? 25 : 7;
  const qreal back = right ? 18 : 14;
  p.setPen(ink());
  p.drawLine(QPointF(7, 16), QPointF(25, 16));
  p.drawPolyline(QPolygonF({QPointF(back, 9), QPointF(tip, 16), QPointF(back, 23)}));
}

// A right arrow led by a bar: into the list.
void arrowRightWithLeading(QPainter& p) {
  arrow(p, true);
  // Drawn with the pen that arrow() leaves on the painter.
  p.drawLine(QPointF(27, 8), QPointF(27, 24));
}

// The arrow led by a bar, turned to point up (out to the cloud) or down
// (onto this machine).
void arrowWithLeading(QPainter& p, bool up) {
  // The painter applies the last call to the points first: they move to the origin, turn, and move
  // back, which is a turn about the picture's centre. For up, the tip (25, 16) lands on (16, 7)
  // and the bar at x 27 becomes a line at y 5. The turn stays on the painter, so whatever is drawn
  // afterwards would be turned as well.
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
  // The slab bridges the centres of the two outer puffs, x 11 to 23. Its lower edge at 23.5 is
  // level with the right puff's bottom and half a pixel above the left one's.
  outline.addRect(QRectF(11, 17, 12, 6.5));
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline.simplified());
}

// The cloud with a question mark inside.
void cloudQuestion(QPainter& p) {
  cloud(p);
  // Only the pen changes: cloud() leaves the painter without a brush, which keeps the open hook
  // unfilled.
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
  // The fold starts and ends on the ends of the sheet's slanted corner, (19, 4) and (25, 10).
  p.drawPolyline(QPolygonF({QPointF(19, 4), QPointF(19, 10), QPointF(25, 10)}));
}

// A stack of configuration sheets.
void staticConfiguration(QPainter& p) {
  p.setPen(ink(1.5));
  p.setBrush(QColor(60, 60, 60));
  // Drawn from back to front: sheet 2 at (12, 12) first, sheet 0 at (6, 6) last. The opaque brush
  // makes each sheet hide part of the one behind it; counting upwards would put the rearmost sheet
  // on top.
  for (int sheet = 2; sheet >= 0; --sheet) p.drawRect(QRectF(6 + sheet * 3, 6 + sheet * 3, 16, 16));
}

// The round buttons over the 3D view: the loader's states, the quick-hide
// spaces and the annotations.
void check(QPainter& p) {
  p.setPen(QPen(QColor(90, 190, 110), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The same three points as in tick(); change both to keep the marks alike.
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
  // A point takes its size and shape from the pen, so the round cap makes it a disc 3 pixels
  // across.
  p.drawPoint(QPointF(16, 25));
}

void eye(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  QPainterPath lids;
  lids.moveTo(4, 16);
  // The curve reaches only halfway to its control point: with the control at y 4 the lid peaks at
  // y 10, and the lower one at y 22. The iris, y 12 to 20, therefore fits between them.
  lids.quadTo(16, 4, 28, 16);
  lids.quadTo(16, 28, 4, 16);
  p.drawPath(lids);
  p.drawEllipse(QPointF(16, 16), 4, 4);
}

void closedEye(QPainter& p) {
  eye(p);
  // The stroke uses the pen left by eye().
  p.drawLine(QPointF(6, 26), QPointF(26, 6));
}

void bubble(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(5, 6, 22, 15), 3, 3);
  // The tail begins and ends on the bubble's lower edge, y = 6 + 15 = 21.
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
  // The box stays open at its upper right, between (17, 8) and (24, 15), to let the arrow out.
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
  // The text lines end at x 16 at the latest, which leaves x 18 to 24 free for the plus or minus
  // of the variants built on this card.
  p.drawLine(QPointF(9, 13), QPointF(16, 13));
  p.drawLine(QPointF(9, 18), QPointF(14, 18));
}

void idCardMore(QPainter& p) {
  idCard(p);
  // The upright of a plus centred on (21, 16); the bar that follows is the same one idCardLess
  // draws alone.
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
  // Just the top and right side of the rear card, since an unfilled front card would not hide the
  // rest.
  p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(28, 5), QPointF(28, 19)}));
  p.drawRoundedRect(QRectF(4, 10, 20, 16), 2, 2);
  p.drawLine(QPointF(8, 15), QPointF(15, 15));
  p.drawLine(QPointF(8, 20), QPointF(13, 20));
}

void branches(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  // Both outer branches leave the trunk at (11, 16), a point on the middle line drawn next.
  p.drawPolyline(QPolygonF({QPointF(23, 8), QPointF(15, 8), QPointF(11, 16), QPointF(15, 24), QPointF(23, 24)}));
  p.drawLine(QPointF(5, 16), QPointF(23, 16));
  p.setBrush(kInk);
  // With the pen the nodes reach left to x 21.5, so the branches ending at x 23 run into them
  // without a gap.
  for (const qreal y : {8.0, 16.0, 24.0}) p.drawEllipse(QPointF(25, y), 2.5, 2.5);
  p.drawEllipse(QPointF(5, 16), 2.5, 2.5);
}

// The session page's tools, rows, tiles and floating buttons; its
// "delete.png" is the application's own.
void sortLines(QPainter& p) {
  p.setPen(ink());
  // Rows at y 10, 16 and 22; each line is 5 shorter than the one above, ending at x 25, 20 and 15.
  for (int line = 0; line < 3; ++line) p.drawLine(QPointF(7, 10 + 6 * line), QPointF(25 - 5 * line, 10 + 6 * line));
}

void funnel(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  // The spout's end is slanted, from (18, 25) to (14, 23); drawPolygon closes the outline by
  // itself.
  p.drawPolygon(QPolygonF({QPointF(6, 8), QPointF(26, 8), QPointF(18, 17), QPointF(18, 25), QPointF(14, 23),
                           QPointF(14, 17)}));
}

// The filter that lets everything through: a small funnel beside a list.
void funnelList(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(QPolygonF({QPointF(4, 8), QPointF(16, 8), QPointF(11.5, 14), QPointF(11.5, 20), QPointF(8.5, 18.5),
                           QPointF(8.5, 14)}));
  // The rows stand at the same heights as in listLines, shortened to x 19 to 28 to clear the
  // funnel, which ends at x 16.
  for (int line = 0; line < 3; ++line) p.drawLine(QPointF(19, 10 + 6 * line), QPointF(28, 10 + 6 * line));
}

void cards(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  // At a pitch of 10 the squares lie 2 apart, and the strokes of neighbours, 1 pixel out from each
  // edge, just meet at 16.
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
  // The cross stays within the bin, whose sides narrow from 9 and 23 at the top to 11 and 21 at
  // the bottom.
  p.drawLine(QPointF(13, 14), QPointF(19, 22));
  p.drawLine(QPointF(19, 14), QPointF(13, 22));
}

void lock(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(8, 15, 16, 12));
  // Arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock, so
  // this is the upper half of the ellipse. It ends at y 14, one above the body's top edge, and the
  // strokes close that gap.
  p.drawArc(QRectF(11, 6, 10, 16), 0, 180 * 16);
}

void snowflake(QPainter& p) {
  p.setPen(ink());
  const QPointF centre(16, 16);
  // Each pass draws a full diameter, so three passes 60 degrees apart give six arms.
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
  // Shoulders are the upper halves of circles: this one is centred on (12, 24) below its head at x
  // 12, the smaller one on (21, 23).
  p.drawArc(QRectF(5, 17, 14, 14), 0, 180 * 16);
  p.drawArc(QRectF(16, 18, 10, 10), 0, 180 * 16);
}

// The task tabs' states and menus.
void syncArrows(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  // Two arcs of 150 degrees starting at 30 and 210 leave gaps of 30 degrees, at 0 to 30 and 180 to
  // 210. The arrowheads sit by the arcs' starting ends and mirror each other through the centre:
  // (24, 10) becomes (8, 22).
  p.drawArc(QRectF(7, 7, 18, 18), 30 * 16, 150 * 16);
  p.drawArc(QRectF(7, 7, 18, 18), 210 * 16, 150 * 16);
  p.drawPolyline(QPolygonF({QPointF(20, 6), QPointF(24, 10), QPointF(27, 5)}));
  p.drawPolyline(QPolygonF({QPointF(12, 26), QPointF(8, 22), QPointF(5, 27)}));
}

void clockFace(QPainter& p) {
  p.setPen(ink());
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(6, 6, 20, 20));
  p.drawPolyline(QPolygonF({QPointF(16, 10), QPointF(16, 16), QPointF(21, 19)}));
}

void badge(QPainter& p, const QColor& colour) {
  // Without a pen the disc is exactly 16 pixels across and entirely in the given colour.
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QRectF(8, 8, 16, 16));
}

void chevron(QPainter& p, bool up) {
  p.setPen(ink(2.5));
  // Tip and base swap the rows 11 and 21, so both directions fill the same height and a button
  // does not appear to jump when its picture changes.
  const double tip = up ? 11 : 21, base = up ? 21 : 11;
  p.drawPolyline(QPolygonF({QPointF(8, base), QPointF(16, tip), QPointF(24, base)}));
}

void dropShadow(QPainter& p) {
  QRadialGradient shade(QPointF(16, 16), 16);
  // The centre up to the first stop takes that stop's colour: an even shade out to 0.6 x 16 = 9.6
  // pixels, fading to nothing at the circle's edge.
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
  // All three axes start here; the third runs to the lower left, as if towards the viewer.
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
  // The depth is a shift by (6, -6): the front corners (6, 12), (21, 12) and (21, 26) become (12,
  // 6), (27, 6) and (27, 20). Use the same shift for every corner when resizing.
  p.drawPolyline(QPolygonF({QPointF(6, 12), QPointF(12, 6), QPointF(27, 6), QPointF(27, 20), QPointF(21, 26)}));
  p.drawLine(QPointF(21, 12), QPointF(27, 6));
}

// A circle with its radius.
void radius(QPainter& p) {
  p.setPen(ink(1.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(16, 16), 11, 11);
  // The end (24, 8) is about 11.3 from the centre, just enough to reach the ring of radius 11.
  p.drawLine(QPointF(16, 16), QPointF(24, 8));
  p.setBrush(kInk);
  p.drawEllipse(QPointF(16, 16), 1.5, 1.5);
}

// The attached documents: a link, a sheet to fetch, the panel's empty
// state; the document panel's collapse and expand chevrons reuse `chevron`.
void chainLink(QPainter& p) {
  p.setPen(ink(2.5));
  p.setBrush(Qt::NoBrush);
  // A corner radius of 4, half the height of 8, rounds the ends fully. The two links overlap from
  // x 14 to 18.
  p.drawRoundedRect(QRectF(5, 12, 13, 8), 4, 4);
  p.drawRoundedRect(QRectF(14, 12, 13, 8), 4, 4);
}

void downloadFile(QPainter& p) {
  file(p);
  // x 16.5 is the middle of the sheet, which spans 8 to 25. The pen is the one file() set.
  p.drawLine(QPointF(16.5, 12), QPointF(16.5, 22));
  p.drawPolyline(QPolygonF({QPointF(12.5, 18), QPointF(16.5, 22), QPointF(20.5, 18)}));
}

// One output picture: the file name without its extension, and the drawing. A std::function holds
// both the plain functions and the lambdas that fix a direction or a colour.
struct Icon {
  const char* name;
  std::function<void(QPainter&)> draw;
};

} // namespace

// Returns 2 for a wrong call, 1 when the folder or a picture cannot be written, and 0 when all are
// written. The first failure ends the run and leaves the pictures saved before it in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MainWindowIconMaker <output folder>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  // mkpath creates missing parents too and succeeds for an existing folder, so the tool can run
  // again over its own output.
  if (!QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "MainWindowIconMaker: cannot create %s\n", argv[1]);
    return 1;
  }
  // Several names may share a drawing, as "edit" and "modification" share the pencil, but names
  // must be unique: a second entry of the same name would overwrite the first one's file without a
  // message. To add a picture, add an entry here.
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
                                   {"dropShadow", dropShadow},
                                   {"upload", [](QPainter& p) { arrowWithLeading(p, true); }},
                                   {"sync", syncArrows}, {"history", clockFace}, {"metadata", information},
                                   {"modification", pencil}, {"new_tag", [](QPainter& p) { badge(p, kLeaf); }},
                                   {"miss_tag", [](QPainter& p) { badge(p, QColor(200, 70, 60)); }},
                                   {"arrow_back_disabled", [](QPainter& p) { arrow(p, false); }},
                                   {"arrow_right_with_leading_disabled", arrowRightWithLeading}};
  for (const Icon& icon : icons) {
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; this clears them and gives the pictures their
    // transparent ground.
    image.fill(Qt::transparent);
    // A new painter for each picture, so that pens, brushes and the turn left by arrowWithLeading
    // do not carry over to the next.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    icon.draw(painter);
    // Painting must be finished before the image is saved; the painter itself lives on to the end
    // of the loop body.
    painter.end();
    const QString path = folder.filePath(QStringLiteral("%1.png").arg(QLatin1String(icon.name)));
    // The format is named outright, not taken from the file's suffix. A false result covers both a
    // file that cannot be opened and a failed encoding.
    if (!image.save(path, "PNG")) {
      std::fprintf(stderr, "MainWindowIconMaker: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
