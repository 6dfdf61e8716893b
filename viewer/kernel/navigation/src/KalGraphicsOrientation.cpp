/*
 * Draws a clickable orientation cube as flat graphics items and uses clicks on it to turn the
 * camera or change the ground. Fixed 3-D points are turned by the model frame, seen through a
 * private camera and projected to 2-D polygons, which are then stacked by ray tests. Camera,
 * position, visibility and reference-axis changes lead back to updatePositions, which redoes the
 * whole drawing. A click on a face, edge or corner cell becomes a viewing direction for the
 * navigation manager. Choosing a face as ground starts a timer that turns the reference frame
 * towards it step by step.
 */
#include <KalKernel/KalGraphicsOrientation.h>

#include "kalNavigationMath.h"

#include <KalKernel/KalGraphicsPlaneElement.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/kalNavigationClock.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMManager.h>

#include <qzSceneGraph/qzCamera.h>

#include <Wm4/Math.h>

#include <QBrush>
#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLinearGradient>
#include <QPen>

#include <cmath>
#include <limits>

namespace kal {

using nav::normalized;

namespace {

using V4 = Wm4::Vector4<float>;
using M3 = Wm4::Matrix3<float>;
using V3 = Wm4::Vector3<float>;

// Corners 0 to 3 lie on x = +0.5 and 4 to 7 on x = -0.5. The face and cell tables below refer to
// these positions, so the order is fixed.
constexpr float kCorners[8][3] = {{0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                  {0.5f, 0.5f, 0.5f},   {-0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f},
                                  {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}};
// The arrow head beside the cube, stored as points 8 to 11: two base corners, the tip (10) and a
// raised base point (11).
constexpr float kHead[4][3] = {{0.75f, -0.5f, -0.25f}, {0.75f, -0.5f, 0.25f}, {1.25f, -0.5f, 0.0f}, {0.75f, -0.3f, 0.0f}};
// Two points on each of the twelve edges, 0.15 away from the corners (0.5 - 0.15 = 0.35). Together
// with the inner squares they cut a face into a border of eight cells around its middle.
constexpr float kEdgePoints[24][3] = {
    {0.5f, 0.5f, -0.35f},  {0.5f, 0.5f, 0.35f},   {0.5f, 0.35f, 0.5f},   {0.5f, -0.35f, 0.5f},
    {0.5f, -0.5f, 0.35f},  {0.5f, -0.5f, -0.35f}, {0.5f, -0.35f, -0.5f}, {0.5f, 0.35f, -0.5f},
    {-0.5f, 0.5f, -0.35f}, {-0.5f, 0.5f, 0.35f},  {-0.5f, 0.35f, 0.5f},  {-0.5f, -0.35f, 0.5f},
    {-0.5f, -0.5f, 0.35f}, {-0.5f, -0.5f, -0.35f}, {-0.5f, -0.35f, -0.5f}, {-0.5f, 0.35f, -0.5f},
    {0.35f, 0.5f, -0.5f},  {-0.35f, 0.5f, -0.5f}, {0.35f, 0.5f, 0.5f},   {-0.35f, 0.5f, 0.5f},
    {0.35f, -0.5f, 0.5f},  {-0.35f, -0.5f, 0.5f}, {0.35f, -0.5f, -0.5f}, {-0.35f, -0.5f, -0.5f}};

/// Corners of each face in polygon order, and the corner of its even cells.
constexpr int kFaceCorners[6][4] = {{0, 1, 2, 3}, {0, 4, 7, 3}, {4, 7, 6, 5}, {5, 6, 2, 1}, {3, 7, 6, 2}, {0, 4, 5, 1}};
// Even cells sit on corners and odd cells on the edge between their two neighbours. On face 0,
// cell 0 is at corner 2 and cell 2 at corner 3, so cell 1 lies along the edge from 2 to 3.
constexpr int kCellCorners[6][4] = {{2, 3, 0, 1}, {3, 7, 4, 0}, {7, 6, 5, 4}, {6, 2, 1, 5}, {6, 7, 3, 2}, {1, 0, 4, 5}};
constexpr int kFaceColors[6][3] = {{153, 54, 94}, {77, 115, 75}, {153, 54, 94}, {77, 115, 75}, {78, 67, 191}, {78, 67, 191}};

// One ground square for each face, 0.15 outside it and larger than it. The points run in rows, not
// around the outline: the second and third are both neighbours of the first, which the line order
// in updatePositions depends on.
constexpr float kGround[6][4][3] = {
    {{0.65f, -0.75f, -0.75f}, {0.65f, 0.75f, -0.75f}, {0.65f, -0.75f, 0.75f}, {0.65f, 0.75f, 0.75f}},
    {{-0.75f, -0.75f, 0.65f}, {-0.75f, 0.75f, 0.65f}, {0.75f, -0.75f, 0.65f}, {0.75f, 0.75f, 0.65f}},
    {{-0.65f, -0.75f, -0.75f}, {-0.65f, 0.75f, -0.75f}, {-0.65f, -0.75f, 0.75f}, {-0.65f, 0.75f, 0.75f}},
    {{-0.75f, -0.75f, -0.65f}, {-0.75f, 0.75f, -0.65f}, {0.75f, -0.75f, -0.65f}, {0.75f, 0.75f, -0.65f}},
    {{-0.75f, 0.65f, -0.75f}, {-0.75f, 0.65f, 0.75f}, {0.75f, 0.65f, -0.75f}, {0.75f, 0.65f, 0.75f}},
    {{-0.75f, -0.65f, -0.75f}, {-0.75f, -0.65f, 0.75f}, {0.75f, -0.65f, -0.75f}, {0.75f, -0.65f, 0.75f}}};

/// Cells sharing a cube edge or corner, by key face * 8 + cell.
constexpr int kEdgeGroups[12][2] = {{1, 37},  {3, 15},  {5, 41},  {7, 27},  {25, 39}, {29, 47},
                                    {43, 13}, {9, 35},  {17, 33}, {19, 31}, {21, 45}, {23, 11}};
// For example 18, 32 and 24 are face 2 cell 2, face 4 cell 0 and face 3 cell 0, which all sit on
// cube corner 6.
constexpr int kCornerGroups[8][3] = {{18, 32, 24}, {16, 10, 34}, {22, 44, 12}, {20, 30, 46},
                                     {2, 36, 8},   {0, 38, 26},  {6, 28, 40},  {4, 14, 42}};

// Indices into the points 8 to 11. The first three triangles contain the tip; the last one is the
// base.
constexpr int kHeadTriangles[4][3] = {{8, 9, 10}, {9, 10, 11}, {8, 10, 11}, {11, 9, 8}};

V3 v3(const float* p) { return V3(p[0], p[1], p[2]); }

/// The distance along the unit ray to the triangle; negative when missed.
float rayTriangle(const V3& origin, const V3& direction, const V3& a, const V3& b, const V3& c) {
  // This is the Möller-Trumbore test, with u and v as the barycentric coordinates of the hit.
  // Triangles are hit from both sides, since det may have either sign.
  const V3 e1 = b - a;
  const V3 e2 = c - a;
  const V3 p = direction.Cross(e2);
  const float det = e1.Dot(p);
  // The ray runs parallel to the triangle's plane, and dividing by det would give a meaningless or
  // infinite result.
  if (std::fabs(det) < 1e-9f) return -1.0f;
  const float inv = 1.0f / det;
  const V3 s = origin - a;
  const float u = s.Dot(p) * inv;
  if (u < 0.0f || u > 1.0f) return -1.0f;
  const V3 q = s.Cross(e1);
  const float v = direction.Dot(q) * inv;
  if (v < 0.0f || u + v > 1.0f) return -1.0f;
  // Also negative when the triangle lies behind the origin, so callers can treat both cases as a
  // miss.
  return e2.Dot(q) * inv;
}

QString trCube(const char* text) { return QCoreApplication::translate("KalGraphicsOrientation", text); }

} // namespace

// The cell polygons of every face as indices into the fixed points, found
// once from their positions.
struct CellIndices {
  int index[6][8][4];
  CellIndices(const std::array<Wm4::Vector4<float>, 60>& points) {
    // Compares with a tolerance because the sums of 0.15 steps carry rounding errors.
    auto find = [&points](const V3& p) {
      for (int i = 0; i < 60; ++i)
        if ((V3(points[i].X(), points[i].Y(), points[i].Z()) - p).Length() < 1e-4f) return i;
      return 0;
    };
    auto step = [](const V3& from, const V3& to) { return normalized(to - from) * 0.15f; };
    for (int face = 0; face < 6; ++face) {
      // Wraps the cell number around the face, so neighbours can be asked for without range
      // checks: -2 becomes 6, the fourth corner of the row.
      auto corner = [face](int cell) { return v3(kCorners[kCellCorners[face][((cell % 8 + 8) % 8) / 2]]); };
      for (int k = 0; k < 8; k += 2) {
        const V3 c = corner(k), prev = corner(k - 2), next = corner(k + 2);
        // A corner cell is a 0.15 square. Face 0, cell 0 starts at corner 2 = (0.5, 0.5, -0.5)
        // with neighbours 1 and 3, which gives the points 2, 43, 14 and 36.
        index[face][k][0] = find(c);
        index[face][k][1] = find(c + step(c, prev));
        index[face][k][2] = find(c + step(c, prev) + step(c, next));
        index[face][k][3] = find(c + step(c, next));
      }
      for (int k = 1; k < 8; k += 2) {
        const V3 c1 = corner(k - 1), c2 = corner(k + 1);
        // The corners next to c1 and c2 away from this edge; they give the direction into the
        // face. Face 0, cell 1 becomes the strip 36, 37, 15, 14, which shares the side 36 to 14
        // with cell 0.
        const V3 o1 = corner(k - 3), o2 = corner(k + 3);
        index[face][k][0] = find(c1 + step(c1, c2));
        index[face][k][1] = find(c2 + step(c2, c1));
        index[face][k][2] = find(c2 + step(c2, c1) + step(c2, o2));
        index[face][k][3] = find(c1 + step(c1, c2) + step(c1, o1));
      }
    }
  }
};

KalGraphicsOrientation::KalGraphicsOrientation(QGraphicsScene* scene, qzDMIApplication* application)
    : mCubeCamera(new qz::qzCamera()), mObjectFrame(Wm4::Matrix4<float>::IDENTITY), mScene(scene),
      mApplication(application) {
  setObjectName(QStringLiteral("item_OrientationCube"));
  setAcceptHoverEvents(true);
  mCubeCamera->setPerspective(true);
  // The camera stands 2 units from the cube's centre. The frustum is 0.05 wide to each side at
  // 0.1, so at distance 2 it reaches 1 unit to each side, and a unit there is drawn mScale long.
  mCubeCamera->SetFrame(V3(0.0f, -2.0f, 0.0f), V3(0.0f, 1.0f, 0.0f), V3(0.0f, 0.0f, 1.0f), V3(1.0f, 0.0f, 0.0f));
  mCubeCamera->SetFrustum(-0.05f, 0.05f, -0.05f, 0.05f, 0.1f, 3.0f);
  mCubeCamera->updateMatrices();

  // Layout of mPoints: 0 to 7 corners, 8 to 11 arrow head, 12 to 35 inner squares, 36 to 59 edge
  // points. The tables above and CellIndices rely on it, and it has to be complete before the
  // first updatePositions.
  for (int i = 0; i < 8; ++i) mPoints[i] = V4(kCorners[i][0], kCorners[i][1], kCorners[i][2], 1.0f);
  for (int i = 0; i < 4; ++i) mPoints[8 + i] = V4(kHead[i][0], kHead[i][1], kHead[i][2], 1.0f);
  // Inner squares: faces x = +-0.5 over (y, z), then y = +-0.5 and z = +-0.5
  // over (x, the other).
  const float inner[4][2] = {{-0.35f, 0.35f}, {-0.35f, -0.35f}, {0.35f, -0.35f}, {0.35f, 0.35f}};
  const float innerXY[4][2] = {{0.35f, 0.35f}, {0.35f, -0.35f}, {-0.35f, -0.35f}, {-0.35f, 0.35f}};
  for (int i = 0; i < 4; ++i) {
    mPoints[12 + i] = V4(0.5f, inner[i][0], inner[i][1], 1.0f);
    mPoints[16 + i] = V4(-0.5f, inner[i][0], inner[i][1], 1.0f);
    mPoints[20 + i] = V4(innerXY[i][0], 0.5f, innerXY[i][1], 1.0f);
    mPoints[24 + i] = V4(innerXY[i][0], -0.5f, innerXY[i][1], 1.0f);
    mPoints[28 + i] = V4(innerXY[i][0], innerXY[i][1], 0.5f, 1.0f);
    mPoints[32 + i] = V4(innerXY[i][0], innerXY[i][1], -0.5f, 1.0f);
  }
  mGroundPoints.fill(V4(0.0f, 0.0f, 0.0f, 1.0f));
  for (int i = 0; i < 24; ++i) mPoints[36 + i] = V4(kEdgePoints[i][0], kEdgePoints[i][1], kEdgePoints[i][2], 1.0f);

  if (scene) scene->addItem(this);
  setToolTip(trCube("Changes the ground and camera orientations"));

  const QPen groundPen(QColor(0, 0, 0, 20));
  for (int face = 0; face < 6; ++face) {
    // The items are children of this one, so Qt deletes them with it and the raw pointers need no
    // cleanup. Sub index -1 marks a whole face.
    mFaceElements[face] = new KalGraphicsPlaneElement(face, -1, this);
    mFaceElements[face]->setPen(QPen(Qt::NoPen));
    mFaceElements[face]->setBrush(
        QBrush(QColor(kFaceColors[face][0], kFaceColors[face][1], kFaceColors[face][2])));
    for (int cell = 0; cell < 8; ++cell) {
      mSubElements[face][cell] = new KalGraphicsPlaneElement(face, cell, this);
      mSubElements[face][cell]->setPen(QPen(Qt::NoPen));
      mSubElements[face][cell]->setBrush(QBrush(Qt::NoBrush));
    }
    mGroundLines[face] = new QGraphicsLineItem(this);
    mGroundLines[face]->setPen(groundPen);
  }
  for (int i = 0; i < 4; ++i) {
    mHeadTriangles[i] = new QGraphicsPolygonItem(this);
    mHeadTriangles[i]->setPen(QPen(Qt::NoPen));
  }
  // Each cell is mapped to its partners on the neighbouring faces: one for an edge, two for a
  // corner. The 12 pairs and 8 triples cover all 6 * 8 = 48 cells.
  for (const auto& group : kEdgeGroups) {
    mEdgeAndCornerMap[group[0]] = {group[1]};
    mEdgeAndCornerMap[group[1]] = {group[0]};
  }
  for (const auto& group : kCornerGroups)
    for (int i = 0; i < 3; ++i) mEdgeAndCornerMap[group[i]] = {group[(i + 1) % 3], group[(i + 2) % 3]};

  if (qzDMManager* manager = application ? application->getDMManager() : nullptr) {
    connect(manager, &qzDMManager::upAxeChanged, this, &KalGraphicsOrientation::onReferenceAxisChanged);
    connect(manager, &qzDMManager::cleared, this, &KalGraphicsOrientation::onDMManagerCleared);
    connect(manager, &qzDMManager::objectSpace, this, &KalGraphicsOrientation::onDMManagerCleared);
  }
  mGroundAnimation = kalNavigationClock::Get().createTimer(32, false, [this] { onUpdateReferenceAxeTimeOut(); });
  // The frame has to be in place before buildPlanePoints, which compares the face normals with the
  // reference axis, and both before the first drawing.
  copyModelFrame();
  buildPlanePoints(application && application->getDMManager() ? application->getDMManager()->getReferenceAxe()
                                                              : V3(0.0f, 0.0f, 1.0f));
  updatePositions();
}

// The callback captures a raw this, so the timer is released before the rest of the object goes
// away.
KalGraphicsOrientation::~KalGraphicsOrientation() { mGroundAnimation.reset(); }

QRectF KalGraphicsOrientation::boundingRect() const { return childrenBoundingRect(); }

void KalGraphicsOrientation::copyModelFrame() {
  const qzDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
  if (!manager) return;
  V3 d, u, r;
  manager->getModelReferenceFrame(d, u, r);
  setObjectFrame(d, u, r);
}

void KalGraphicsOrientation::setCameraOrientation(const V3& direction, const V3& up, const V3& right) {
  // Written as a negated comparison so that a NaN direction is refused as well as one that is too
  // short.
  if (!(direction.SquaredLength() > 0.5f)) return;
  // Placing the camera at -2 times the direction keeps it looking at the cube's centre from the
  // same distance for a unit direction. It is updated while hidden too, so the cube reappears with
  // the current view.
  mCubeCamera->SetFrame(direction * -2.0f, direction, up, right);
  mCubeCamera->updateMatrices();
  if (mVisible) updatePositions();
}

// Stores the axes as columns and does not redraw; the caller has to follow with updatePositions.
// Nothing is stored while hidden.
void KalGraphicsOrientation::setObjectFrame(const V3& x, const V3& y, const V3& z) {
  if (!mVisible) return;
  const V3 columns[3] = {x, y, z};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) mObjectFrame(r, c) = columns[c][r];
}

void KalGraphicsOrientation::setPosition(const QPoint& position) {
  mPosition = position;
  if (mVisible) updatePositions();
}

// Switches the child items, not this item. QGraphicsItem::setVisible is not virtual, so a call
// through a base pointer bypasses this method and mVisible.
void KalGraphicsOrientation::setVisible(bool visible) {
  if (visible == mVisible) return;
  // Set before copyModelFrame, since setObjectFrame ignores calls while this is false.
  mVisible = visible;
  for (auto* item : mFaceElements) item->setVisible(visible);
  for (auto& face : mSubElements)
    for (auto* item : face) item->setVisible(visible);
  for (auto* item : mGroundLines) item->setVisible(visible);
  for (auto* item : mHeadTriangles) item->setVisible(visible);
  if (!visible) return;
  copyModelFrame();
  const qzDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
  // Has to follow the loops above: it hides the ground and arrow again when the reference axis
  // fits no face.
  buildPlanePoints(manager ? manager->getReferenceAxe() : V3(0.0f, 0.0f, 1.0f));
  updatePositions();
}

// The normals point into the cube: face 0 lies at x = +0.5 and gives minus the x column. The same
// vector thus serves as the viewing direction onto a face and as the up vector when that face is
// the ground.
KalGraphicsOrientation::V3 KalGraphicsOrientation::getPlaneNormal(int planeId) const {
  auto column = [this](int c) { return V3(mObjectFrame(0, c), mObjectFrame(1, c), mObjectFrame(2, c)); };
  switch (planeId) {
  case 0:
    return -column(0);
  case 1:
    return -column(2);
  case 2:
    return column(0);
  case 3:
    return column(2);
  case 4:
    return -column(1);
  case 5:
    return column(1);
  default:
    return V3(1.0f, 0.0f, 0.0f);
  }
}

// With a z-up axis and an unturned frame this gives 3, the face at z = -0.5. The faces are at
// right angles, so at most one can pass 0.95, a deviation of about 18 degrees. 6 means that none
// does.
int KalGraphicsOrientation::getPlaneIdFromUpVector(const V3& up) const {
  for (int id = 0; id < 6; ++id)
    if (getPlaneNormal(id).Dot(up) > 0.95f) return id;
  return 6;
}

KalGraphicsOrientation::V3 KalGraphicsOrientation::getClosestTangentVector(int planeId, const V3& vector) const {
  if (planeId < 0 || planeId > 5) return V3(1.0f, 0.0f, 0.0f);
  auto column = [this](int c) { return V3(mObjectFrame(0, c), mObjectFrame(1, c), mObjectFrame(2, c)); };
  // Picks the two frame columns that lie in the face, leaving out the one along its normal.
  int first = 1, second = 2;
  if (planeId == 1 || planeId == 3) second = 0;
  else if (planeId == 4 || planeId == 5) first = 0;
  const V3 candidates[4] = {column(first), -column(first), column(second), -column(second)};
  V3 best = candidates[0];
  float bestDot = best.Dot(vector);
  for (int i = 1; i < 4; ++i) {
    const float dot = candidates[i].Dot(vector);
    // The strict comparison keeps the earlier candidate on a tie.
    if (dot > bestDot) {
      bestDot = dot;
      best = candidates[i];
    }
  }
  return best;
}

// An axis that matches no face leaves the old ground points in place and only hides the ground
// lines and the arrow head.
void KalGraphicsOrientation::buildPlanePoints(const V3& referenceAxis) {
  const int g = getPlaneIdFromUpVector(referenceAxis);
  const bool shown = g <= 5;
  if (shown)
    for (int i = 0; i < 4; ++i) mGroundPoints[i] = V4(kGround[g][i][0], kGround[g][i][1], kGround[g][i][2], 1.0f);
  for (auto* line : mGroundLines) line->setVisible(shown && mVisible);
  for (auto* triangle : mHeadTriangles) triangle->setVisible(shown && mVisible);
}

QPointF KalGraphicsOrientation::project(const V4& point) const {
  const V4 scenePoint = mObjectFrame * point;
  // The object frame multiplies a column vector from the left, while the view-projection takes the
  // point as a row vector; the operand order must stay as it is.
  const V4 clip = scenePoint * mCubeCamera->getViewProjection();
  float x = std::numeric_limits<float>::max();
  float y = std::numeric_limits<float>::max();
  // A point in the camera's own plane has no projection; it is pushed far out instead of dividing
  // by zero.
  if (clip.W() != 0.0f) {
    x = clip.X() / clip.W();
    y = clip.Y() / clip.W();
  }
  // y is subtracted because scene coordinates grow downwards in Qt.
  return QPointF(mPosition.x() + mScale * x, mPosition.y() - mScale * y);
}

void KalGraphicsOrientation::updatePositions() {
  std::array<QPointF, 60> projected;
  for (int i = 0; i < 60; ++i) projected[i] = project(mPoints[i]);
  for (int face = 0; face < 6; ++face) {
    QPolygonF polygon;
    for (int corner : kFaceCorners[face]) polygon << projected[corner];
    mFaceElements[face]->setPolygon(polygon);
  }
  // Computed once and shared by all instances, which works because every constructor fills mPoints
  // with the same constants.
  static const CellIndices cells(mPoints);
  for (int face = 0; face < 6; ++face)
    for (int cell = 0; cell < 8; ++cell) {
      QPolygonF polygon;
      for (int i : cells.index[face][cell]) polygon << projected[i];
      polygon << polygon.front();
      mSubElements[face][cell]->setPolygon(polygon);
    }

  QPointF ground[4];
  for (int i = 0; i < 4; ++i) ground[i] = project(mGroundPoints[i]);
  const QPointF& a = ground[0];
  const QPointF& b = ground[1];
  const QPointF& c = ground[2];
  const QPointF& d = ground[3];
  // The first four lines go around the square a, b, d, c; the last two join the midpoints of
  // opposite sides and form a cross.
  mGroundLines[0]->setLine(QLineF(a, b));
  mGroundLines[1]->setLine(QLineF(b, d));
  mGroundLines[2]->setLine(QLineF(d, c));
  mGroundLines[3]->setLine(QLineF(c, a));
  mGroundLines[4]->setLine(QLineF((a + b) / 2.0, (c + d) / 2.0));
  mGroundLines[5]->setLine(QLineF((a + c) / 2.0, (b + d) / 2.0));
  const QColor dark(115, 40, 71);
  const QColor light(153, 54, 94);
  for (int t = 0; t < 4; ++t) {
    const int* p = kHeadTriangles[t];
    QPolygonF polygon;
    polygon << projected[p[0]] << projected[p[1]] << projected[p[2]];
    mHeadTriangles[t]->setPolygon(polygon);
    if (t == 3) {
      mHeadTriangles[t]->setBrush(QBrush(dark));
      continue;
    }
    // From the middle of the side opposite the tip (point 10) to the tip.
    QPointF from;
    int n = 0;
    for (int i = 0; i < 3; ++i)
      if (p[i] != 10) {
        from += projected[p[i]];
        ++n;
      }
    QLinearGradient gradient(from / n, projected[10]);
    gradient.setColorAt(0.0, dark);
    gradient.setColorAt(1.0, light);
    mHeadTriangles[t]->setBrush(QBrush(gradient));
  }

  // Only corners and arrow head are needed in 3-D; the cells take their stacking from their face.
  std::array<V3, 12> scenePoints;
  for (int i = 0; i < 12; ++i) {
    const V4 s = mObjectFrame * mPoints[i];
    scenePoints[i] = V3(s.X(), s.Y(), s.Z());
  }
  setZOrder(scenePoints);

  // The cube may have moved under a resting cursor without any mouse event, so the face hover is
  // worked out again. This comes after setZOrder because itemAt returns the topmost item.
  kalGUIPlugin* plugin = mApplication ? mApplication->getGuiPlugin() : nullptr;
  QGraphicsView* view = plugin ? plugin->getGraphicsView() : nullptr;
  if (view && view->scene()) {
    const QPointF at = view->mapToScene(view->mapFromGlobal(QCursor::pos()));
    const QGraphicsItem* hovered = view->scene()->itemAt(at, view->transform());
    for (auto* face : mFaceElements) face->setHover(face == hovered);
  }
}

// A face counts as front when the ray from the eye to its centre meets no other face first. From
// the starting camera with an unturned frame, the ray to face 0 passes through face 5 at a
// distance of about 1.55, before the centre at 2.06, so face 0 goes to the back.
void KalGraphicsOrientation::setZOrder(const std::array<V3, 12>& points) {
  const V3 eye = mCubeCamera->GetLocation();
  const V3 look = mCubeCamera->GetDVector();
  for (int face = 0; face < 6; ++face) {
    V3 centre(0.0f, 0.0f, 0.0f);
    for (int corner : kFaceCorners[face]) centre += points[corner];
    centre *= 0.25f;
    const V3 direction = normalized(centre - eye);
    // Hits at 2 or beyond are ignored, and a face whose ray hits nothing nearer counts as front.
    float nearest = 2.0f;
    int hitFace = -1;
    for (int other = 0; other < 6; ++other) {
      const int* q = kFaceCorners[other];
      // Each square is tested as two triangles. Their shared diagonal runs through the centre, so
      // a ray aimed there may be accepted by either half.
      const float t1 = rayTriangle(eye, direction, points[q[0]], points[q[1]], points[q[2]]);
      const float t2 = rayTriangle(eye, direction, points[q[0]], points[q[2]], points[q[3]]);
      for (float t : {t1, t2})
        if (t >= 0.0f && t < nearest) {
          nearest = t;
          hitFace = other;
        }
    }
    const bool front = hitFace < 0 || hitFace == face;
    // Back to front this gives back cells -4, back faces -1, ground lines at Qt's default 0, front
    // faces 1 and front cells 4. The arrow head's values below are chosen between and around
    // these.
    mFaceElements[face]->setZValue(front ? 1.0 : -1.0);
    for (auto* cell : mSubElements[face]) cell->setZValue(front ? 4.0 : -4.0);
  }
  // The centre of the arrow's base, and the direction from there to its raised point. The side
  // from which the camera looks at the arrow follows from these two.
  const V3 back = (points[8] + points[9] + points[11]) / 3.0f;
  const V3 u = points[11] - back;
  for (int k = 0; k < 4; ++k) {
    const int* p = kHeadTriangles[k];
    const V3 centre = (points[p[0]] + points[p[1]] + points[p[2]]) / 3.0f;
    const V3 direction = normalized(centre - eye);
    float nearest = std::numeric_limits<float>::max();
    int hit = -1;
    for (int other = 0; other < 4; ++other) {
      const int* q = kHeadTriangles[other];
      const float t = rayTriangle(eye, direction, points[q[0]], points[q[1]], points[q[2]]);
      if (t > 0.0f && t < nearest) {
        nearest = t;
        hit = other;
      }
    }
    // Lifts a triangle by one step when the ray to its own centre meets it first, so it covers the
    // other three.
    const float n = hit == k ? 1.0f : 0.0f;
    const bool beyond = (back - eye).Dot(u) > 0.0f;
    float z;
    // The four levels are -6 or -5 below everything, -3 or -2 between back cells and back faces, 2
    // or 3 between front faces and front cells, and 5 or 6 above everything.
    if (look.Dot(u) > 0.0f) z = beyond ? n - 6.0f : n - 3.0f;
    else z = beyond ? n + 2.0f : n + 5.0f;
    mHeadTriangles[k]->setZValue(z);
  }
}

// For an edge or corner the normals of all faces meeting there are averaged. In an unturned frame,
// face 0 cell 1 also belongs to face 4: (-1, 0, 0) and (0, -1, 0) give about (-0.71, -0.71, 0).
// Sub index -1 gives the plain face normal.
KalGraphicsOrientation::V3 KalGraphicsOrientation::getNormal(int planeId, int subIndex) const {
  V3 sum = getPlaneNormal(planeId);
  if (subIndex >= 0) {
    auto found = mEdgeAndCornerMap.find(planeId * 8 + subIndex);
    if (found != mEdgeAndCornerMap.end()) {
      for (int key : found->second) sum += getPlaneNormal(key / 8);
      sum /= static_cast<float>(found->second.size() + 1);
    }
  }
  return normalized(sum);
}

// Highlights the cell together with its partners on the other faces, so an edge or corner lights
// up as a whole. Switching off clears every cell and needs no valid ids.
void KalGraphicsOrientation::onSubPlaneHover(bool on, int planeId, int subIndex) {
  if (!on) {
    for (auto& face : mSubElements)
      for (auto* cell : face) cell->setHover(false);
    return;
  }
  auto found = mEdgeAndCornerMap.find(planeId * 8 + subIndex);
  if (found != mEdgeAndCornerMap.end())
    for (int key : found->second) mSubElements[key / 8][key % 8]->setHover(true);
  if (planeId >= 0 && planeId < 6 && subIndex >= 0 && subIndex < 8) mSubElements[planeId][subIndex]->setHover(true);
}

void KalGraphicsOrientation::onPlaneClicked(int planeId, int subIndex) {
  KalNavigationManager* manager = mApplication ? mApplication->getNavigationManager() : nullptr;
  if (!manager) return;
  V3 cd(1.0f, 0.0f, 0.0f), cu(0.0f, 0.0f, 1.0f), cr(0.0f, -1.0f, 0.0f);
  manager->getCameraFrame(cd, cu, cr);
  const V3 n = getNormal(planeId, subIndex);
  const qzDMManager* dm = mApplication->getDMManager();
  const V3 a = dm ? dm->getReferenceAxe() : V3(0.0f, 0.0f, 1.0f);
  // The cross product vanishes when the view runs along the reference axis, as for the ground
  // face. The length check catches that and tries the camera's up vector instead.
  V3 r = normalized(n.Cross(a));
  if (r.Length() < 0.95f) {
    r = normalized(n.Cross(cu));
    // Looking along the camera's up as well (the top from a level view):
    // keep the camera's sideways direction.
    if (r.Length() < 0.95f) r = nav::fallbackRight(n, cr, cu);
    else r = nav::snapToWorldAxis(r);
  }
  V3 u, right;
  nav::completeFrame(n, r, u, right);
  const float distance = (manager->getCameraPosition() - manager->getTargetCoi()).Length();
  // Keeps the target and the distance to it. With the target at the origin, distance 10 and n =
  // (-1, 0, 0), the camera goes to (10, 0, 0), outside face 0.
  manager->moveToFrame(manager->getTargetCoi() - n * distance, n, u, right, 500, false);
}

void KalGraphicsOrientation::onPlaneSetAsGround(int planeId) {
  KalNavigationManager* manager = mApplication ? mApplication->getNavigationManager() : nullptr;
  if (!mGroundEditable || planeId < 0 || planeId > 5 || !manager) return;
  mCurrentGroundPlaneId = planeId;
  qzDMManager* dm = mApplication->getDMManager();
  if (!dm) return;
  // The quarter turns depend only on the model frame, so they are kept until onDMManagerCleared
  // marks them stale.
  if (mRotationsStale) {
    V3 d, u, r;
    dm->getModelReferenceFrame(d, u, r);
    mModelAxes = {d, u, r};
    for (int k = 0; k < 3; ++k) {
      // Even entries turn about the positive axis and odd ones about the negative one, in the
      // numbering that directionIndex returns, so its result can be used directly as an index.
      mQuarterTurns[2 * k] = M3(mModelAxes[k], Wm4::Math<float>::HALF_PI);
      mQuarterTurns[2 * k + 1] = M3(mModelAxes[k], -Wm4::Math<float>::HALF_PI);
    }
    mRotationsStale = false;
  }
  V3 d, u, r;
  dm->getCurrentFrame(d, u, r);
  const V3 n = getPlaneNormal(planeId);
  M3 q = M3::IDENTITY;
  auto directionIndex = [this](const V3& v) {
    for (int i = 0; i < 6; ++i) {
      const V3 axis = (i % 2 == 0) ? mModelAxes[i / 2] : -mModelAxes[i / 2];
      if ((v - axis).Length() < 0.001f) return i;
    }
    return -1;
  };
  if (u != n) {
    // A quarter turn about u x n takes u onto n. With model axes along the world axes, u = (0, 0,
    // 1) and n = (0, 1, 0) give (-1, 0, 0), index 1, which is -90 degrees about x.
    const V3 c = u.Cross(n);
    if (c.Length() < 0.001f && u.Dot(n) > 0.0f) {
      // Along the face already, but for the rounding a turned frame
      // carries: the ground stays.
    } else if (c.Length() < 0.001f) {
      // Opposite to the face: half a turn about the next model axis.
      const int ui = directionIndex(u);
      if (ui < 0) return;
      // Two indices further is the next axis with the same sign, at right angles to u; the modulo
      // wraps 4 to 0. Any such axis serves, as two quarter turns about it reverse u.
      const int j = (ui + 2) % 6;
      q = mQuarterTurns[j] * mQuarterTurns[j];
    } else {
      const int i = directionIndex(c);
      // A reference axis that is none of the model directions: no quarter
      // turn brings it onto the face.
      if (i < 0) return;
      q = mQuarterTurns[i];
    }
  }
  // Running from the click on, before its first tick too.
  if (isGroundChangeRunning()) return;
  const M3 frame(d, u, r, true);
  mStartOrientation = Wm4::Quaternion<float>(frame);
  // The frame's axes are matrix columns, so multiplying from the left turns each of them by q. The
  // tick handler takes them out by column again.
  mTargetFrame = q * frame;
  mTargetOrientation = Wm4::Quaternion<float>(mTargetFrame);
  mGroundAnimation->start();
}

// Steps of 0.1 spread the change over about ten ticks. In-between frames are passed on with a last
// argument of true, the final one with false.
void KalGraphicsOrientation::onUpdateReferenceAxeTimeOut() {
  mGroundProgress += 0.1f;
  qzDMManager* dm = mApplication ? mApplication->getDMManager() : nullptr;
  if (mGroundProgress >= 1.0f) {
    // Progress and timer are reset before the final frame is set, so code reacting to that frame
    // already finds isGroundChangeRunning false.
    mGroundProgress = 0.0f;
    mGroundAnimation->stop();
    // Uses the stored target matrix instead of an interpolated one, so the end position carries no
    // error from the quaternion conversion.
    if (dm) dm->setReferenceFrame(mTargetFrame.GetColumn(0), mTargetFrame.GetColumn(1), mTargetFrame.GetColumn(2), false);
    return;
  }
  const Wm4::Quaternion<float> q = nav::slerpShorter(mGroundProgress, mStartOrientation, mTargetOrientation);
  M3 m;
  q.ToRotationMatrix(m);
  if (dm) dm->setReferenceFrame(m.GetColumn(0), m.GetColumn(1), m.GetColumn(2), true);
}

bool KalGraphicsOrientation::isGroundChangeRunning() const {
  // Both checks are needed: between start and the first tick the progress is still 0 and only the
  // active timer tells.
  return mGroundProgress != 0.0f || (mGroundAnimation && mGroundAnimation->isActive());
}

void KalGraphicsOrientation::onReferenceAxisChanged() {
  // Nothing is lost by skipping this while hidden, since setVisible reads the frame and axis
  // again.
  if (!mVisible) return;
  copyModelFrame();
  const qzDMManager* dm = mApplication ? mApplication->getDMManager() : nullptr;
  buildPlanePoints(dm ? dm->getReferenceAxe() : V3(0.0f, 0.0f, 1.0f));
  updatePositions();
}

// Only sets the mark; the turns are rebuilt when a face is next chosen as ground.
void KalGraphicsOrientation::onDMManagerCleared() { mRotationsStale = true; }

void KalGraphicsOrientation::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
  QGraphicsObject::hoverEnterEvent(event);
  // Chosen at each entry, so the text follows the current value of mGroundEditable.
  setToolTip(mGroundEditable ? trCube("Changes the ground and camera orientation") : trCube("Changes the camera orientation"));
}

void KalGraphicsOrientation::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
  QGraphicsObject::hoverLeaveEvent(event);
}

} // namespace kal
