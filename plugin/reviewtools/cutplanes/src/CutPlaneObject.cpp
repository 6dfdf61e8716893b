/*
 * Ties one cut plane model to its scene node, the engine's cut plane, the screen handle and two
 * guide lines. Changes of the model flow through updateCutPlaneObject into the node's frame, and
 * drags flow back from that frame through commitTransformation. The handle's polygon and the guide
 * lines are derived from the node's world frame in updateHandle, which has to run again whenever
 * the camera moves.
 */
#include <LumerisPlugin/CutPlaneObject.h>

#include <LumerisPlugin/CutPlaneGraphicsElement.h>
#include <LumerisPlugin/CutPlaneLookup.h>

#include <TaskCore/ContextInterface.h>
#include <TaskCore/CutPlaneModel.h>
#include <Wm4/IntrLine2Box2.h>
#include <Wm4/Math.h>
#include <qz3DManipulation/qzGizmoNode.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPen>

#include <algorithm>

namespace kv::client {

namespace {

// Side length of the handle square on screen, whatever the distance to the camera.
constexpr float cHandlePixels = 95.0f;
const QColor cTranslationColor(30, 192, 30, 255);
const QColor cRotationColor(192, 30, 30, 255);

QGraphicsScene* sceneOf(const CutPlaneEnvironment& environment) {
  QGraphicsView* view = environment.view ? environment.view() : nullptr;
  return view ? view->scene() : nullptr;
}

void setLinePen(QGraphicsLineItem* line, const QColor& colour) {
  // Changing a copy of the line's own pen keeps its width and dash pattern.
  QPen pen = line->pen();
  pen.setColor(colour);
  line->setPen(pen);
}

} // namespace

CutPlaneObject::CutPlaneObject(kal::qzDMIApplication* application, const CutPlaneEnvironment& environment,
                               QObject* parent)
    : QObject(parent), mApplication(application), mEnvironment(environment), mNode(new qz::qzNode()) {
  qz::qzEngineInterface* engine = mEnvironment.engine ? mEnvironment.engine() : nullptr;
  if (engine && engine->getScene()) engine->getScene()->attachChild(mNode.get());
  qz::qzCutPlaneManager* planes = mEnvironment.cutPlanes ? mEnvironment.cutPlanes() : nullptr;
  mCutPlane = planes ? planes->createCutplane() : nullptr;
  // Without a cut plane neither the handle nor the lines are created. The methods below therefore
  // test mCutPlane before they touch mHandle.
  if (!mCutPlane) return;
  mCutPlane->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  mNode->attachChild(mCutPlane.get());
  mCutPlane->setCutPlaneEnabled(false);

  mHandle = new CutPlaneGraphicsElement(mCutPlane.get(), this, application);
  QGraphicsScene* scene = sceneOf(mEnvironment);
  if (scene) scene->addItem(mHandle);
  mHandle->hide();

  QPen pen(cTranslationColor);
  pen.setWidth(1);
  mSolidLine = new QGraphicsLineItem();
  mSolidLine->setPen(pen);
  pen.setStyle(Qt::DashLine);
  // Dash lengths count in pen widths; at width 1 this draws 6 pixels and leaves 9 free.
  pen.setDashPattern({6, 9, 6, 9});
  mDashedLine = new QGraphicsLineItem();
  mDashedLine->setPen(pen);
  for (QGraphicsLineItem* line : {mSolidLine, mDashedLine}) {
    if (scene) scene->addItem(line);
    line->hide();
  }
  // Whether the handle shows depends on the edited id, so a change of that id has to trigger a
  // refresh even if the model stays the same.
  if (ContextInterface* context = mEnvironment.context ? mEnvironment.context() : nullptr)
    connect(context, &ContextInterface::editingCutPlaneIdChanged, this, &CutPlaneObject::updateCutPlaneObject);
}

CutPlaneObject::~CutPlaneObject() {
  // Deleting a graphics item also takes it out of its scene. The handle goes while mCutPlane,
  // whose raw pointer it holds, is still alive.
  delete mSolidLine;
  delete mDashedLine;
  delete mHandle;
  qz::qzEngineInterface* engine = mEnvironment.engine ? mEnvironment.engine() : nullptr;
  if (engine && engine->getScene()) engine->getScene()->removeChild(mNode.get());
  mCutPlane = nullptr;
  mNode = nullptr;
}

CutPlaneModel* CutPlaneObject::findModel() const { return mEnvironment.findModel(mContentId); }

void CutPlaneObject::setContentId(const kv::asset::tContentId& id) {
  if (id == mContentId) return;
  // The old model must be disconnected before mModel is replaced, or its changes would go on
  // refreshing this object.
  if (mModel) disconnect(mModel, nullptr, this, nullptr);
  mContentId = id;
  mModel = findModel();
  if (mModel) {
    connect(mModel, &CutPlaneModel::transformationChanged, this, &CutPlaneObject::updateCutPlaneObject);
    connect(mModel, &CutPlaneModel::isCuttingChanged, this, &CutPlaneObject::updateCutPlaneObject);
  }
  updateCutPlaneObject();
}

// Brings the scene in line with the model. Cutting and editing are independent: a plane can cut
// without a handle, or show its handle without cutting.
void CutPlaneObject::updateCutPlaneObject() {
  if (!mCutPlane) return;
  const CutPlaneModel* model = findModel();
  if (!model) {
    mCutPlane->setCutPlaneEnabled(false);
    mCutPlane->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
    mHandle->hide();
    mCutPlane->setCutPlaneRenderable(false);
    return;
  }
  const bool cutting = model->getIsCutting();
  mCutPlane->setCutPlaneEnabled(cutting);
  mCutPlane->setCullingMode(cutting ? qz::qzSpatial::CULL_DYNAMIC : qz::qzSpatial::CULL_ALWAYS);

  ContextInterface* context = mEnvironment.context ? mEnvironment.context() : nullptr;
  const bool edited = context && !mContentId.isEmpty() && context->getEditingCutPlaneId() == mContentId;
  // While linked to the camera the plane still follows its model, but the handle stays hidden.
  const bool shown = edited && !mLinkedToCamera;
  mHandle->setVisible(shown);
  mCutPlane->setCutPlaneRenderable(shown);

  const QMatrix4x4& m = model->getTransformation();
  Wm4::Matrix3<float> rotation;
  // The upper left 3x3 block is the rotation and the last column the translation.
  // commitTransformation writes the same layout back.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rotation(r, c) = m(r, c);
  writeNodeFrame(rotation, Wm4::Vector3<float>(m(0, 3), m(1, 3), m(2, 3)));

  mHandle->setEnabled(edited);
  mHandle->setActive(edited);
}

void CutPlaneObject::writeNodeFrame(const Wm4::Matrix3<float>& rotation, const Wm4::Vector3<float>& translation) {
  qz::qzGenericTransformation<float>& local = mNode->editLocalTransform(true);
  local.SetRotate(rotation);
  local.SetTranslate(translation);
  // The handle and the drag read the world frame: bring it up to date now
  // rather than at the next frame.
  mNode->UpdateGS(true);
}

// Linking hides the handle at once. Unlinking just clears the flag, and the next
// updateCutPlaneObject decides whether the handle shows again.
void CutPlaneObject::setLinkedToCamera(bool linked) {
  mLinkedToCamera = linked;
  if (!linked || !mCutPlane) return;
  mHandle->hide();
  mCutPlane->setCutPlaneRenderable(false);
}

// A live step of a drag: the node moves first, then the commit reads the new frame back from it.
// Without a previous matrix the model is set directly.
void CutPlaneObject::setTranslation(const Wm4::Vector3<float>& translation) {
  writeNodeFrame(mNode->getLocalTransform().GetRotate(), translation);
  commitTransformation();
}

void CutPlaneObject::setRotation(const Wm4::Matrix3<float>& rotation) {
  writeNodeFrame(rotation, mNode->getLocalTransform().GetTranslate());
  commitTransformation();
}

// Sends the node's frame to the model. With `previous` the change goes through pushUpdate together
// with the old value, as at the end of a drag; without it the model is set directly. An object
// without an id has no target and does nothing.
void CutPlaneObject::commitTransformation(const QMatrix4x4* previous) {
  if (mContentId.isEmpty()) return;
  const qz::qzGenericTransformation<float>& local = mNode->getLocalTransform();
  const Wm4::Matrix3<float>& r = local.GetRotate();
  const Wm4::Vector3<float>& t = local.GetTranslate();
  const QMatrix4x4 matrix(r(0, 0), r(0, 1), r(0, 2), t[0], r(1, 0), r(1, 1), r(1, 2), t[1], r(2, 0), r(2, 1),
                          r(2, 2), t[2], 0.0f, 0.0f, 0.0f, 1.0f);
  if (previous) {
    const QVariant old = QVariant::fromValue(*previous);
    mEnvironment.pushUpdate(mContentId, QByteArrayLiteral("transformation"), QVariant::fromValue(matrix), &old);
    return;
  }
  if (CutPlaneModel* model = findModel()) model->setTransformation(matrix);
}

void CutPlaneObject::getModelTransformation(QMatrix4x4& out) const {
  // `out` keeps its old value if there is no model.
  if (const CutPlaneModel* model = findModel()) out = model->getTransformation();
}

// Rebuilds the square around the centre so that it keeps its size on screen. The lines are hidden
// first and shown again by updateGuideLines during a drag, so they vanish on the first update
// after it.
void CutPlaneObject::updateHandle(const qz::qzCamera& camera, int viewportHeight) {
  if (!mCutPlane) return;
  mSolidLine->hide();
  mDashedLine->hide();
  const qz::qzGenericTransformation<float>& world = mNode->getWorldTransform();
  const Wm4::Matrix3<float>& rotation = world.GetRotate();
  const Wm4::Vector3<float> centre = world.GetTranslate();
  // Column 0 is the plane's normal; columns 1 and 2 span the plane and carry the square.
  const Wm4::Vector3<float> normal(rotation(0, 0), rotation(1, 0), rotation(2, 0));
  // Of two overlapping handles, the one whose normal points along the view direction is drawn on
  // top.
  mHandle->setZValue(camera.GetDVector().Dot(normal) > 0.0f ? 2.0 : 1.0);

  // Half the side length, since the corners are measured from the centre: a scale of 0.2 puts them
  // 0.1 away along both axes.
  const float s = qz::qzGizmoNode::ComputeGizmoScale(camera, centre, cHandlePixels, viewportHeight) * 0.5f;
  const Wm4::Vector3<float> y(rotation(0, 1), rotation(1, 1), rotation(2, 1));
  const Wm4::Vector3<float> z(rotation(0, 2), rotation(1, 2), rotation(2, 2));
  // The corners run around the square, so neighbours in the list share an edge. The handle's hover
  // code relies on this order to find the turning axis.
  const Wm4::Vector3<float> corners[4] = {centre + y * s + z * s, centre + y * s - z * s, centre - y * s - z * s,
                                          centre - y * s + z * s};
  QPolygonF polygon;
  for (const Wm4::Vector3<float>& corner : corners) {
    QPointF pixel;
    if (mEnvironment.projectToScreen) mEnvironment.projectToScreen(corner, pixel);
    polygon << pixel;
  }
  mHandle->setPolygon(polygon);
  updateGuideLines(rotation);
}

// Draws the line along which a drag moves the plane, or about which it turns. It needs a running
// drag, a view and the scene's box; if one is missing the lines stay hidden.
void CutPlaneObject::updateGuideLines(const Wm4::Matrix3<float>& rotation) {
  if (!mCutPlane || !mHandle->isDragging() || !mEnvironment.projectToScreen) return;
  QGraphicsView* view = mEnvironment.view ? mEnvironment.view() : nullptr;
  Wm4::Box3<float> box;
  if (!view || !mEnvironment.fullBox || !mEnvironment.fullBox(box)) return;
  const double w = view->width(), h = view->height();
  // The extents of a box count from its centre, so this one is twice as wide and high as the view.
  // For 800 by 600 it spans -400 to 1200 and -300 to 900, which puts the line ends out of sight.
  const Wm4::Box2<double> clip(Wm4::Vector2<double>(w / 2, h / 2), Wm4::Vector2<double>(1, 0),
                               Wm4::Vector2<double>(0, 1), w, h);
  // The largest extent gives a second point far enough from the centre, at the scale of the scene,
  // to show the direction on screen.
  const float e = std::max({box.Extent[0], box.Extent[1], box.Extent[2]});

  const bool translating = mHandle->isTranslating();
  const Wm4::Vector3<float> direction =
      translating ? Wm4::Vector3<float>(rotation(0, 0), rotation(1, 0), rotation(2, 0)) : mHandle->getRotationAxis();
  const Wm4::Vector3<float> centre = mNode->getWorldTransform().GetTranslate();
  QPointF c2, minus2;
  if (!mEnvironment.projectToScreen(centre, c2) || !mEnvironment.projectToScreen(centre - direction * e, minus2))
    return;
  Wm4::Vector2<double> direction2(minus2.x() - c2.x(), minus2.y() - c2.y());
  // An axis pointing straight at the viewer projects to a single point and has no direction to
  // draw.
  if (direction2.Length() <= Wm4::Math<double>::ZERO_TOLERANCE) return;
  direction2.Normalize();
  const Wm4::Line2<double> line(Wm4::Vector2<double>(c2.x(), c2.y()), direction2);
  Wm4::IntrLine2Box2<double> query(line, clip);
  // A line needs two clip points; one that misses the box or touches a corner is not drawn.
  if (!query.Find() || query.GetQuantity() < 2) return;
  // The first clip point lies against the 2D direction, on the side the
  // normal points to.
  const QPointF first(query.GetPoint(0)[0], query.GetPoint(0)[1]);
  const QPointF second(query.GetPoint(1)[0], query.GetPoint(1)[1]);
  if (translating) {
    setLinePen(mSolidLine, cTranslationColor);
    setLinePen(mDashedLine, cTranslationColor);
    // The solid half runs from the centre to the normal's side and the dashed half to the opposite
    // side.
    mSolidLine->setLine(QLineF(c2, first));
    mDashedLine->setLine(QLineF(c2, second));
    mDashedLine->show();
  } else {
    setLinePen(mSolidLine, cRotationColor);
    // A turning axis has no preferred side, so one solid line crosses the whole box.
    mSolidLine->setLine(QLineF(first, second));
  }
  mSolidLine->show();
}

} // namespace kv::client
