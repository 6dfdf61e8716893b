/*
 * Draws a cut plane's square on screen and turns mouse work on it into moves or turns of the
 * plane. Hovering chooses the mode before a press: the inner part slides the plane along its
 * normal, the border turns it about the nearest edge. The press stores the pick ray, the model's
 * matrix and the content id, on which the later moves build. Moves reach the owner as live
 * changes, and the release commits the drag with the matrix from the press. Mouse events that the
 * square does not accept go on to the background handler.
 */
#include <LumerisPlugin/CutPlaneGraphicsElement.h>

#include <LumerisPlugin/CutPlaneObject.h>

#include <Wm4/DistLine3Line3.h>
#include <Wm4/IntrLine3Plane3.h>
#include <Wm4/Math.h>
#include <qzGlView/qzQtAnnotationRenderer.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <cmath>
#include <map>

namespace kv::client {

namespace {

using V3 = Wm4::Vector3<float>;

// While snapping, 7.5 degrees of pointer travel turn the plane by 15 degrees, twice as far as the
// pointer went.
constexpr float cStep = Wm4::Math<float>::PI / 24.0f; // pointer travel of one snap
constexpr float cTurn = Wm4::Math<float>::PI / 12.0f; // turn of one snap

QPen outline(const QColor& colour) {
  return QPen(QBrush(colour, Qt::SolidPattern), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

/// The ray's hit on the plane through `point` with that normal, ahead of the
/// ray's origin.
bool hitPlane(const V3& origin, const V3& direction, const V3& point, const V3& normal, V3& hit) {
  const Wm4::Line3<float> line(origin, direction);
  const Wm4::Plane3<float> plane(normal, point);
  Wm4::IntrLine3Plane3<float> query(line, plane);
  // The query treats the ray as an endless line, so a negative parameter is a hit behind its
  // origin. On failure `hit` keeps its old value.
  if (!query.Find() || query.GetLineT() < 0.0f) return false;
  hit = origin + direction * query.GetLineT();
  return true;
}

QCursor rotationCursor() {
  const QPixmap picture(QStringLiteral(":/cursors/cursors/rotation.png"));
  return picture.isNull() ? QCursor(Qt::CrossCursor) : QCursor(picture, picture.width() / 2, picture.height() / 2);
}

} // namespace

// Finds where the line enters and leaves the view frustum. A crossing with one plane counts if it
// lies inside all the others, and the map sorts these crossings by line parameter, so `first`
// comes before `second` along `direction`. With fewer than two crossings the result is false and
// both outputs stay as they were.
bool clipLineToFrustum(const qz::qzCamera& camera, const V3& origin, const V3& direction, V3& first, V3& second) {
  qz::qzCuller culler;
  culler.SetCamera(&camera);
  const Wm4::Plane3<float>* planes = culler.GetPlanes();
  std::map<float, V3> kept;
  for (int i = 0; i < qz::qzCuller::kFrustumPlanes; ++i) {
    const Wm4::Line3<float> line(origin, direction);
    Wm4::IntrLine3Plane3<float> query(line, planes[i]);
    // A line lying in the plane makes Find succeed without a single crossing point, hence the type
    // check.
    if (!query.Find() || query.GetIntersectionType() != query.IT_POINT) continue;
    const V3 point = origin + direction * query.GetLineT();
    bool visible = true;
    for (int j = 0; j < qz::qzCuller::kFrustumPlanes && visible; ++j) {
      if (j == i) continue;
      // A crossing near a frustum edge may land just outside the neighbouring plane by rounding.
      // The slack grows with the plane's constant: 0.0001 for 0, 0.01 for 99.
      const float tolerance = 1e-4f * (1.0f + std::fabs(planes[j].Constant));
      visible = planes[j].Normal.Dot(point) - planes[j].Constant >= -tolerance;
    }
    if (visible) kept[query.GetLineT()] = point;
  }
  if (kept.size() < 2) return false;
  first = kept.begin()->second;
  second = kept.rbegin()->second;
  return true;
}

CutPlaneGraphicsElement::CutPlaneGraphicsElement(qz::qzCutPlane* cutPlane, CutPlaneObject* owner,
                                                 kal::qzDMIApplication* application, QGraphicsItem* parent)
    : QGraphicsPolygonItem(parent), mCutPlane(cutPlane), mOwner(owner), mApplication(application) {
  // Qt sends hover events only to items that ask for them, and updateHover needs them to choose
  // between moving and turning.
  setAcceptHoverEvents(true);
  setPen(outline(Qt::black));
  setBrush(Qt::NoBrush);
}

CutPlaneGraphicsElement::~CutPlaneGraphicsElement() = default;

void CutPlaneGraphicsElement::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
  // Qt 5.15's high-quality hint is obsolete: antialiasing covers it.
  painter->setRenderHint(QPainter::Antialiasing, true);
  QGraphicsPolygonItem::paint(painter, option, widget);
}

void CutPlaneGraphicsElement::setActive(bool active) {
  // The owner calls this on every refresh. Returning early keeps the thicker pen of a hovered
  // square, which the outline below would reset to width 1.
  if (active == mActive) return;
  mActive = active;
  setPen(outline(active ? Qt::white : Qt::black));
  setBrush(Qt::NoBrush);
}

bool CutPlaneGraphicsElement::hasPress() const {
  // The position (-1, -1) stands for "no press"; the release and endInterruptedDrag write it back.
  return std::fabs(mPressPosition.x() + 1.0) > 1e-12 || std::fabs(mPressPosition.y() + 1.0) > 1e-12;
}

void CutPlaneGraphicsElement::hoverEnterEvent(QGraphicsSceneHoverEvent* event) { updateHover(true, event->pos()); }
void CutPlaneGraphicsElement::hoverMoveEvent(QGraphicsSceneHoverEvent* event) { updateHover(true, event->pos()); }
void CutPlaneGraphicsElement::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) { updateHover(false, event->pos()); }

void CutPlaneGraphicsElement::updateHover(bool hovered, const QPointF& position) {
  // The mode and the axis must not change under a running drag, so hovering is ignored until the
  // press position is reset.
  if (!mActive || hasPress()) return;
  QPen thick = pen();
  thick.setWidth(hovered ? 3 : 1);
  setPen(thick);
  if (!hovered) {
    setCursor(Qt::ArrowCursor);
    return;
  }
  const QPolygonF square = polygon();
  if (square.isEmpty()) return;
  QPointF centroid;
  for (const QPointF& p : square) centroid += p;
  centroid /= square.size();
  QPolygonF inner;
  // Shrinks the square about its centre to three quarters. With corners at 0 and 100 the inner
  // part runs from 12.5 to 87.5, which leaves a border 12.5 wide for turning.
  for (const QPointF& p : square) inner << centroid + (p - centroid) * 0.75;
  if (inner.containsPoint(position, Qt::OddEvenFill)) {
    setCursor(Qt::OpenHandCursor);
    mTranslating = true;
    return;
  }
  // The edge whose supporting line is nearest: last vertex to first, then
  // each vertex to the next.
  const int n = square.size();
  int best = -1;
  double bestDistance = 0.0;
  for (int k = 0; k < n; ++k) {
    const QPointF a = square[(k + n - 1) % n], b = square[k];
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // Corners that fall on the same pixel give an edge without a direction, and its length would
    // be a zero divisor.
    if (length <= 0.0) continue;
    // The cross product over the edge length is the distance to the line. For a = (0, 0), b =
    // (100, 0) and the pointer at (50, 8) it is |100 * 8 - 0 * 50| / 100 = 8.
    const double distance = std::fabs(d.x() * (position.y() - a.y()) - d.y() * (position.x() - a.x())) / length;
    if (best < 0 || distance < bestDistance) {
      best = k;
      bestDistance = distance;
    }
  }
  if (best < 0) return;
  const CutPlaneEnvironment& environment = mOwner->getEnvironment();
  if (environment.projectFromScreen && mCutPlane) {
    V3 start, end;
    // The edge is known in pixels, so both ends are projected back onto the cut plane; their
    // difference is the turning axis in space.
    const Wm4::Vector4<float> plane = mCutPlane->getPlaneEquation();
    environment.projectFromScreen(square[(best + n - 1) % n], plane, start);
    environment.projectFromScreen(square[best], plane, end);
    V3 axis = end - start;
    // An edge too short to normalise leaves the previous axis in place.
    if (axis.Length() > Wm4::Math<float>::ZERO_TOLERANCE) {
      axis.Normalize();
      mRotationAxis = axis;
    }
  }
  setCursor(rotationCursor());
  mTranslating = false;
}

// Maps a pixel to fractions of the view, taken at the pixel's centre and with y counted upwards.
// In a 200 by 100 view, (10, 20) becomes (10.5 / 200, 79.5 / 100) = (0.0525, 0.795).
QPointF CutPlaneGraphicsElement::normalised(const QPointF& position) const {
  const CutPlaneEnvironment& environment = mOwner->getEnvironment();
  const QGraphicsView* view = environment.view ? environment.view() : nullptr;
  const double w = view ? view->width() : 1.0, h = view ? view->height() : 1.0;
  const double x = std::round(position.x()), y = std::round(position.y());
  return QPointF((x + 0.5) / w, (h - y - 0.5) / h);
}

const qz::qzCamera* CutPlaneGraphicsElement::camera() const {
  const CutPlaneEnvironment& environment = mOwner->getEnvironment();
  const qz::qzEngineInterface* engine = environment.engine ? environment.engine() : nullptr;
  return engine ? engine->getCamera() : nullptr;
}

// Expects a position from normalised(), not pixels. The result is false without a camera.
bool CutPlaneGraphicsElement::pickRay(const QPointF& position, V3& origin, V3& direction) const {
  const qz::qzCamera* current = camera();
  return current && current->getPickRay(float(position.x()), float(position.y()), origin, direction);
}

void CutPlaneGraphicsElement::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  mPressPosition = event->pos();
  event->ignore();
  if (mActive && event->button() == Qt::LeftButton) {
    mDragging = true;
    pickRay(normalised(event->pos()), mPressRayOrigin, mPressRayDirection);
    if (!mTranslating && mCutPlane && mCutPlane->getParent()) {
      // A turn is measured around the centre, in the plane perpendicular to the axis. The press
      // ray's hit there is the first reference point, and computeTurn moves it on during the drag.
      const V3 centre = mCutPlane->getParent()->getWorldTransform().GetTranslate();
      V3 hit;
      if (hitPlane(mPressRayOrigin, mPressRayDirection, centre, mRotationAxis, hit)) mDragStartPoint = hit;
    }
    setCursor(Qt::ClosedHandCursor);
    event->accept();
    mMoved = false;
    // The matrix before the drag serves twice: computeCentre measures from it, and the final
    // commit passes it on as the old value.
    mOwner->getModelTransformation(mPressTransformation);
    mPressContentId = mOwner->getContentId();
  }
  if (!event->isAccepted()) forward(event, QEvent::MouseButtonPress);
}

// Gives the turn since the last one that was applied, not since the press. False means that there
// is nothing to apply, and the reference point then stays where it is.
bool CutPlaneGraphicsElement::computeTurn(const QPointF& position, bool free, Wm4::Matrix3<float>& turn) {
  if (!mCutPlane || !mCutPlane->getParent()) return false;
  const V3 centre = mCutPlane->getParent()->getWorldTransform().GetTranslate();
  V3 origin, direction, hit;
  if (!pickRay(position, origin, direction) || !hitPlane(origin, direction, centre, mRotationAxis, hit)) return false;
  V3 d1 = hit - centre, d0 = mDragStartPoint - centre;
  d1.Normalize();
  d0.Normalize();
  // The sine and cosine parts together give a signed angle from -180 to 180 degrees, positive for
  // a right-handed turn about the axis.
  float angle = std::atan2(mRotationAxis.Dot(d0.Cross(d1)), d0.Dot(d1));
  if (!free) {
    // Truncation treats both directions alike: 20 degrees of travel are 2 steps and turn the plane
    // by 30, -20 degrees turn it by -30. Below one step the reference point is kept, so slow
    // movements add up until they reach a step.
    const float steps = std::trunc(angle / cStep);
    if (steps == 0.0f) return false;
    angle = steps * cTurn;
  }
  if (angle == 0.0f) return false;
  mDragStartPoint = hit;
  turn.FromAxisAngle(mRotationAxis, angle);
  return true;
}

// Slides the centre along the normal from its place at the press. The pointer is pulled onto the
// axis as seen on screen, and the point of the axis closest to its pick ray gives a distance. The
// press ray's distance is taken off so that the plane does not jump to the pointer: 2 at the press
// and 5 now move the centre by 3.
bool CutPlaneGraphicsElement::computeCentre(const QPointF& position, V3& centre) const {
  // Column 3 holds the centre and column 0 the normal. Both come from the press, so rounding does
  // not build up from move to move.
  const V3 o(mPressTransformation(0, 3), mPressTransformation(1, 3), mPressTransformation(2, 3));
  V3 n(mPressTransformation(0, 0), mPressTransformation(1, 0), mPressTransformation(2, 0));
  n.Normalize();
  const qz::qzCamera* current = camera();
  if (!current) return false;
  QPointF constrained = position;
  V3 first, second;
  // The two end points must be projectable, so the axis is first cut to the visible part. If the
  // cut fails, the pointer is used as it is.
  if (clipLineToFrustum(*current, o, n, first, second)) {
    const CutPlaneEnvironment& environment = mOwner->getEnvironment();
    const QGraphicsView* view = environment.view ? environment.view() : nullptr;
    const int w = view ? view->width() : 1, h = view ? view->height() : 1;
    const Wm4::Matrix4<float> viewProjection = current->getView() * current->getProjection();
    V3 s0, s1;
    using Renderer = qz::qzQtAnnotationRenderer;
    if (Renderer::ProjectPointToScreen(first, viewProjection, w, h, Renderer::CLAMP_NONE, s0) !=
            Renderer::PROJECTION_DONE ||
        Renderer::ProjectPointToScreen(second, viewProjection, w, h, Renderer::CLAMP_NONE, s1) !=
            Renderer::PROJECTION_DONE)
      return false;
    const double dx = s1[0] - s0[0], dy = s1[1] - s0[1];
    const double length2 = dx * dx + dy * dy;
    // An axis seen end-on shrinks to a point and offers no direction to pull the pointer to.
    if (length2 > 0.0) {
      // Normalised positions count upwards and screen points downwards, hence the flip here and
      // the flip back below.
      const double px = position.x() * w, py = (1.0 - position.y()) * h;
      // This is the foot of the perpendicular from the pointer. It is not limited to 0..1, so the
      // pointer may run past the clipped ends.
      const double t = ((px - s0[0]) * dx + (py - s0[1]) * dy) / length2;
      const double qx = s0[0] + t * dx, qy = s0[1] + t * dy;
      constrained = QPointF(qx / w, 1.0 - qy / h);
    }
  }
  V3 origin, direction;
  if (!pickRay(constrained, origin, direction)) return false;
  const Wm4::Line3<float> axis(o, n);
  // The queries keep references: the lines are named.
  const Wm4::Line3<float> pressRay(mPressRayOrigin, mPressRayDirection);
  Wm4::DistLine3Line3<float> atPress(axis, pressRay);
  // Called for its side effect: it computes the line parameter that is read next.
  atPress.GetSquared();
  const float t0 = atPress.GetLine0Parameter();
  const Wm4::Line3<float> ray(origin, direction);
  Wm4::DistLine3Line3<float> now(axis, ray);
  now.GetSquared();
  centre = o + n * (now.GetLine0Parameter() - t0);
  return true;
}

void CutPlaneGraphicsElement::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (!mActive || !(event->buttons() & Qt::LeftButton)) {
    forward(event, QEvent::MouseMove);
    return;
  }
  const QPointF position = normalised(event->pos());
  if (!mTranslating) {
    Wm4::Matrix3<float> turn;
    // The turn is a step about a world axis, so it goes on the left of the current world rotation.
    // Holding Alt switches the snapping off.
    if (computeTurn(position, event->modifiers() & Qt::AltModifier, turn) && mCutPlane->getParent())
      mOwner->setRotation(turn * mCutPlane->getParent()->getWorldTransform().GetRotate());
  } else {
    V3 centre;
    if (computeCentre(position, centre)) mOwner->setTranslation(centre);
  }
  mMoved = true;
  event->accept();
}

void CutPlaneGraphicsElement::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  mDragging = false;
  event->ignore();
  setCursor(Qt::ArrowCursor);
  const QPointF travel = event->pos() - mPressPosition;
  // Travel up to the platform's drag distance counts as a click. With a distance of 10, (4, 5) is
  // a click and (6, 5) a drag.
  if (std::fabs(travel.x()) + std::fabs(travel.y()) <= QApplication::startDragDistance()) {
    if (event->button() == Qt::LeftButton) {
      setActive(!mActive);
      event->accept();
    } else if (event->button() == Qt::RightButton) {
      event->accept();
    }
  } else if (mMoved) {
    // The live moves have already changed the model; this call adds the state from the press, so
    // the whole drag becomes one update. The event stays ignored and is therefore forwarded as
    // well.
    mOwner->commitTransformation(&mPressTransformation);
  }
  mPressPosition = QPointF(-1.0, -1.0);
  if (!event->isAccepted()) forward(event, QEvent::MouseButtonRelease);
}

bool CutPlaneGraphicsElement::sceneEvent(QEvent* event) {
  // Qt sends this when the item loses the mouse, for instance because it was hidden in mid-drag,
  // and no release follows then.
  if (event->type() == QEvent::UngrabMouse) endInterruptedDrag();
  return QGraphicsPolygonItem::sceneEvent(event);
}

void CutPlaneGraphicsElement::endInterruptedDrag() {
  // After a release the press is already forgotten: nothing to end.
  if (!hasPress()) return;
  // Worked out before the flags are cleared. If the owner has been bound to another content since
  // the press, the stored matrix belongs to the old one and must not be committed to the new.
  const bool commit = mDragging && mMoved && mOwner->getContentId() == mPressContentId;
  mDragging = false;
  mMoved = false;
  mPressPosition = QPointF(-1.0, -1.0);
  setCursor(Qt::ArrowCursor);
  if (commit) mOwner->commitTransformation(&mPressTransformation);
}

void CutPlaneGraphicsElement::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
  event->accept();
  forward(event, QEvent::MouseButtonDblClick);
}

// Rebuilds the scene event as a widget event in view coordinates. The send is synchronous, so the
// event can live on the stack, and the handler's accept flag is not copied back.
void CutPlaneGraphicsElement::forward(QGraphicsSceneMouseEvent* event, QEvent::Type type) const {
  const CutPlaneEnvironment& environment = mOwner->getEnvironment();
  QObject* handler = environment.backgroundEventHandler ? environment.backgroundEventHandler() : nullptr;
  QGraphicsView* view = environment.view ? environment.view() : nullptr;
  if (!handler || !view) return;
  const QPointF local = view->mapFromScene(event->scenePos());
  QMouseEvent forwarded(type, local, view->mapToGlobal(local.toPoint()), event->button(), event->buttons(),
                        event->modifiers());
  forwarded.setAccepted(false);
  QApplication::sendEvent(handler, &forwarded);
}

} // namespace kv::client
