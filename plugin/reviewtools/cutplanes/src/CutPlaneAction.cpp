/*
 * Keeps the toolbar icon and the context's edited plane in step with the consultation cut plane.
 * Binding takes the first cut-plane model of the consultation container and follows its cutting
 * signal, which swaps the icon. A trigger then writes to that model and to the context's edited
 * id; the guarded pointer falls back to null if the model is destroyed, so a trigger binds again
 * first.
 */
#include <LumerisPlugin/CutPlaneAction.h>

#include <LumerisPlugin/CutPlaneLookup.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CutPlaneModel.h>
#include <qzGlView/qzCameraFrame.h>

#include <QCoreApplication>
#include <QIcon>

namespace kv::client {

namespace {

// Both variants fill state 0 only, so a change of cutting swaps the icon and never the action's
// state.
kal::kalAction::tStateVisualizationMap states(bool cutting) {
  kal::kalAction::tStateVisualizationMap map;
  map.insert(0, qMakePair(QCoreApplication::translate("CutPlaneAction", "uncut"),
                          QIcon(cutting ? QStringLiteral(":/icons/icons/cutPlane_active.png")
                                        : QStringLiteral(":/icons/icons/cutPlane.png"))));
  return map;
}

} // namespace

CutPlaneAction::CutPlaneAction(kal::qzDMIApplication* application)
    : CutPlaneAction(application, CutPlaneEnvironment::FromApplication(application)) {}

CutPlaneAction::CutPlaneAction(kal::qzDMIApplication* application, const CutPlaneEnvironment& environment)
    : kal::kalAction(QStringLiteral("cutplaneaction"),
                     QCoreApplication::translate("CutPlaneAction", "Show the cut plane tool"),
                     environment.actions ? environment.actions() : nullptr),
      mApplication(application), mEnvironment(environment) {
  setCheckable(false);
  // Gives the action an icon even when the binding below finds no plane.
  onCutPlaneCuttingChanged(false);
  connect(this, &QAction::triggered, this, &CutPlaneAction::onTriggered);
  bindConsultationCutPlane();
}

CutPlaneAction::~CutPlaneAction() = default;

CutPlaneModel* CutPlaneAction::getConsultationCutPlane() const { return mConsultationCutPlane.data(); }

void CutPlaneAction::bindConsultationCutPlane() {
  Session* session = mEnvironment.session ? mEnvironment.session() : nullptr;
  // This method is also the slot, so without the guard each loading would add another connection.
  // A session that is missing now is connected by a later trigger.
  if (session && !mLoadingConnection)
    mLoadingConnection = connect(session, &Session::loadingComplete, this, &CutPlaneAction::bindConsultationCutPlane);
  const std::vector<CutPlaneModel*> models = collectCutPlaneModels(findConsultationContainer(session));
  CutPlaneModel* plane = models.empty() ? nullptr : models.front();
  // The same plane keeps its connection; going on would only remake it.
  if (plane == mConsultationCutPlane.data()) return;
  disconnect(mCuttingConnection);
  mConsultationCutPlane = plane;
  if (plane) {
    mCuttingConnection = connect(plane, &CutPlaneModel::isCuttingChanged, this, &CutPlaneAction::onCutPlaneCuttingChanged);
    onCutPlaneCuttingChanged(plane->getIsCutting());
  }
}

void CutPlaneAction::onCutPlaneCuttingChanged(bool pIsCutting) {
  const tStateVisualizationMap map = states(pIsCutting);
  setStateVisualizationMap(map);
  setIcon(map.value(0).second);
  emit updateUi();
}

void CutPlaneAction::onTriggered() {
  if (!mConsultationCutPlane) bindConsultationCutPlane();
  CutPlaneModel* plane = mConsultationCutPlane.data();
  ContextInterface* context = mEnvironment.context ? mEnvironment.context() : nullptr;
  if (!plane || !context) return;
  const QByteArray id = plane->getContentId();
  if (plane->property("keepActive").toBool()) {
    context->setEditingCutPlaneId(id);
    if (mEnvironment.showEditor) mEnvironment.showEditor();
    return;
  }
  // Compares ids, so with another plane in the editor a trigger switches to this one instead of
  // closing.
  if (context->getEditingCutPlaneId() != id) {
    plane->setIsCutting(true);
    Wm4::Box3<float> box;
    qzCameraFrame frame;
    // Without a box or a camera frame the plane still cuts, where it last stood.
    if (mEnvironment.visibleBox && mEnvironment.visibleBox(box) && mEnvironment.cameraFrame &&
        mEnvironment.cameraFrame(frame))
      plane->adaptToBox(box, frame);
    context->setEditingCutPlaneId(id);
    return;
  }
  context->setEditingCutPlaneId(QByteArray());
}

} // namespace kv::client
