/*
 * Collects left-button presses, moves and releases as points in item coordinates and lets the
 * current prototype preview them, judge when they are complete and build the definition that
 * newPrimitive carries. The first press opens a gesture, and moves and releases overwrite the last
 * point. The gesture ends at the release where the prototype reports completion; until then each
 * further press appends a point, which is how a polygon grows.
 */
#include <Drawing/RubberSurface.h>

#include "ProtoEllipse.h"
#include "ProtoFreeForm.h"
#include "ProtoLine.h"
#include "ProtoRectangle.h"
#include "ProtoText.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>

namespace kv::drawing::controller {

struct RubberSurface::Private {
  QRectF rect;
  QList<QPointF> points;
  // Not owned: whoever sets it keeps it alive until it is replaced or reset to null.
  Prototype* prototype = nullptr;
  // Set from the first press to the completing release. While it is set, points holds at least two
  // entries, so last() is valid.
  bool drawing = false;
};

RubberSurface::Prototype::~Prototype() = default;

std::unique_ptr<RubberSurface::Prototype> RubberSurface::Prototype::create(const QString& type) {
  if (type == QLatin1String("Rectangle")) return std::make_unique<ProtoRectangle>();
  if (type == QLatin1String("Ellipse")) return std::make_unique<ProtoEllipse>();
  if (type == QLatin1String("Line")) return std::make_unique<ProtoLine>();
  if (type == QLatin1String("Text")) return std::make_unique<ProtoText>();
  if (type == QLatin1String("FreeForm")) return std::make_unique<ProtoFreeForm>();
  return nullptr;
}

RubberSurface::RubberSurface(QGraphicsItem* parent)
    : QObject(nullptr), QGraphicsItem(parent), d(std::make_unique<Private>()) {
  hide();
  update();
}

RubberSurface::~RubberSurface() = default;

void RubberSurface::setPrototype(Prototype* prototype) {
  // Drops an open gesture but keeps its points readable until the next first press clears them.
  d->drawing = false;
  d->prototype = prototype;
  setVisible(prototype != nullptr);
  update();
}

RubberSurface::Prototype* RubberSurface::prototype() const { return d->prototype; }

QRectF RubberSurface::rect() const { return d->rect; }

QList<QPointF> RubberSurface::points() const { return d->points; }

void RubberSurface::setRect(const QRectF& rect) {
  if (rect == d->rect) return;
  // Has to come before the change, because boundingRect() returns this rectangle and the scene
  // must learn of the old one first.
  prepareGeometryChange();
  d->rect = rect;
  emit rectChanged();
  update();
}

QRectF RubberSurface::boundingRect() const { return d->rect; }

void RubberSurface::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (!d->prototype || !d->drawing) return;
  QPen pen(Qt::black, 1, Qt::DotLine);
  pen.setCosmetic(true);
  painter->setPen(pen);
  painter->setBrush(QBrush(Qt::transparent, Qt::SolidPattern));
  d->prototype->paint(d->points, painter);
}

void RubberSurface::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  if (!d->prototype || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (!d->drawing) {
    // A plain click still spans a one-unit shape: the gesture starts one
    // unit up and left of the press.
    d->drawing = true;
    d->points.clear();
    d->points.append(event->pos() - QPointF(1, 1));
  }
  d->points.append(event->pos());
  update();
}

void RubberSurface::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  // Compares the whole set of held buttons, so a move with left and right both down is ignored
  // too.
  if (!d->prototype || !d->drawing || event->buttons() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  d->points.last() = event->pos();
  update();
}

void RubberSurface::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (!d->prototype || !d->drawing || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  d->points.last() = event->pos();
  if (d->prototype->isComplete(d->points)) {
    // Cleared whether or not a definition follows, so a gesture with coinciding points ends
    // without a signal.
    d->drawing = false;
    const QVariant definition = d->prototype->definition(d->points);
    if (definition.isValid()) emit newPrimitive(definition);
  }
  update();
}

} // namespace kv::drawing::controller
