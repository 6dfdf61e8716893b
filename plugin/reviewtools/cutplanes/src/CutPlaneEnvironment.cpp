/*
 * Answers what the cut-plane classes ask of the plug-in through a set of callables, and resolves
 * and updates planes on top of them. Each callable walks from the application or its plug-in to
 * the wanted part when it is called and caches nothing, so an environment can be made before those
 * parts exist and copied freely. A missing link on the way yields null, false or a neutral value.
 */
#include <LumerisPlugin/CutPlaneEnvironment.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/CutPlaneLookup.h>
#include <LumerisPlugin/CutPlaneWidget.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <TaskCore/IdVectors.h>
#include <TaskCore/UpdateAction.h>
#include <TaskCore/SelectionServicesInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <qzGlView/qzCameraFrame.h>

namespace kv::client {

// An unset getter counts as one that answers null. The test comes before the call because calling
// an empty std::function throws, and an environment built by hand may leave members unset.
CutPlaneModel* CutPlaneEnvironment::findModel(const kv::asset::tContentId& id) const {
  return findCutPlaneModel(context ? context() : nullptr, session ? session() : nullptr, id);
}

kv::asset::Container* CutPlaneEnvironment::findContainer(const kv::asset::tContentId& id) const {
  return findCutPlaneContainer(context ? context() : nullptr, session ? session() : nullptr, id);
}

// Loads the shared "UpdateAction" with this change and triggers it at once, so the data must be
// set before the trigger. True means the action was triggered, not that the plane exists: the
// container lookup falls back to the consultation container without checking that it holds the id.
bool CutPlaneEnvironment::pushUpdate(const kv::asset::tContentId& id, const QByteArray& property,
                                     const QVariant& value, const QVariant* oldValue) const {
  kal::kalActionManager* manager = actions ? actions() : nullptr;
  auto* update =
      manager ? qobject_cast<UpdateAction*>(manager->getActionByName(QStringLiteral("UpdateAction"))) : nullptr;
  kv::asset::Container* container = findContainer(id);
  if (!update || !container) return false;
  update->setData(container, id, property, value, true, oldValue);
  update->trigger();
  return true;
}

CutPlaneEnvironment CutPlaneEnvironment::FromApplication(kal::qzDMIApplication* application) {
  // The callables below hold copies of this lambda, since they outlive this function. What they
  // share is the raw application pointer, so the application must outlive every copy of the
  // environment that is still called.
  const auto plugin = [application] { return KevranePlugin::FromApplication(application); };
  CutPlaneEnvironment environment;
  environment.context = [plugin]() -> ContextInterface* {
    KevranePlugin* p = plugin();
    return p ? p->editContext() : nullptr;
  };
  environment.session = [plugin]() -> Session* {
    KevranePlugin* p = plugin();
    return p ? p->editSession() : nullptr;
  };
  environment.cutPlanes = [plugin]() -> qz::qzCutPlaneManager* {
    KevranePlugin* p = plugin();
    KevraneDisplay* display = p ? p->editKevraneDisplay() : nullptr;
    return display ? display->editCutPlaneManager() : nullptr;
  };
  // Reached through the application's renderer, not the plug-in, so the application itself is
  // checked for null here.
  environment.engine = [application]() -> qz::qzEngineInterface* {
    return application && application->getDMRenderer() ? application->getDMRenderer()->getEngine() : nullptr;
  };
  environment.view = [plugin]() -> QGraphicsView* {
    KevranePlugin* p = plugin();
    return p ? p->getGraphicsView() : nullptr;
  };
  environment.backgroundEventHandler = [plugin]() -> QObject* {
    KevranePlugin* p = plugin();
    return p ? p->getBackgroundEventHandler() : nullptr;
  };
  environment.actions = [application]() -> kal::kalActionManager* {
    return application ? application->getActionManager() : nullptr;
  };
  environment.projectToScreen = [plugin](const Wm4::Vector3<float>& world, QPointF& pixel) {
    KevranePlugin* p = plugin();
    return p && p->projectToScreenF(world, pixel);
  };
  // Without a plug-in the point is left as it was and nothing reports it, so the caller should
  // pass in a usable value.
  environment.projectFromScreen = [plugin](const QPointF& pixel, const Wm4::Vector4<float>& plane,
                                           Wm4::Vector3<float>& world) {
    if (KevranePlugin* p = plugin()) p->projectFromScreenF(pixel, plane, world);
  };
  environment.fullBox = [plugin](Wm4::Box3<float>& box) {
    KevranePlugin* p = plugin();
    const of::ofDMUInfo* dmu = p ? p->getDMUInfo() : nullptr;
    return dmu && dmu->getBuildProperties().getFullAABB(box, nullptr);
  };
  // True tells only that the services exist; the box is handed on as they give it, with no check
  // that anything is visible.
  environment.visibleBox = [plugin](Wm4::Box3<float>& box) {
    KevranePlugin* p = plugin();
    GuiServices* services = p ? p->editGuiServices() : nullptr;
    if (!services) return false;
    box = services->getVisibleGeometriesBoundingBox();
    return true;
  };
  environment.cameraFrame = [plugin](qzCameraFrame& frame) {
    KevranePlugin* p = plugin();
    CommonServices* services = p ? p->editCommonServices() : nullptr;
    if (!services) return false;
    frame = services->getCurrentCameraFrame();
    return true;
  };
  // The position is computed before showing, so the editor does not first appear at its old place.
  // Does nothing while the main widget or its editor is missing.
  environment.showEditor = [plugin] {
    KevranePlugin* p = plugin();
    KevraneWidget* main = p ? p->editKevraneWidget() : nullptr;
    if (CutPlaneWidget* editor = main ? main->getCutPlaneWidget() : nullptr) {
      editor->computeEditorPosition();
      editor->show();
    }
  };
  environment.manager = [plugin]() -> CutPlaneManager* {
    KevranePlugin* p = plugin();
    return p ? p->editCutPlaneManager() : nullptr;
  };
  environment.mainWidget = [plugin]() -> QWidget* {
    KevranePlugin* p = plugin();
    return p ? p->editKevraneWidget() : nullptr;
  };
  // Without a loaded build the unit is millimetres, so callers get a usable unit at any time.
  environment.buildUnit = [plugin] {
    KevranePlugin* p = plugin();
    const of::ofDMUInfo* dmu = p ? p->getDMUInfo() : nullptr;
    return dmu ? dmu->getBuildProperties().getBuildUnit() : ofUnit::U_Millimeter;
  };
  // Zero stands for a missing display; a caller that needs a positive distance has to allow for
  // it.
  environment.minimumNear = [plugin] {
    KevranePlugin* p = plugin();
    const KevraneDisplay* display = p ? p->getKevraneDisplay() : nullptr;
    return display ? display->getMinimunNearValue() : 0.0f;
  };
  // Without an annotation manager the list is empty, the same answer as for no selection.
  environment.selectedAnnotations = [plugin] {
    KevranePlugin* p = plugin();
    AnnotationViewManager::tIds ids;
    if (const AnnotationViewManager* annotations = p ? p->getAnnotationViewManager() : nullptr)
      annotations->getSelectedAnnotations(ids);
    return ids;
  };
  // The placement is written only on success, converted from the manager's transformation to a 4x4
  // matrix. The locked flag is required by the call and then dropped.
  environment.annotationPlacement = [plugin](std::uint32_t id, Wm4::Vector3<float>& position,
                                             Wm4::Matrix4<float>& placement) {
    KevranePlugin* p = plugin();
    const AnnotationViewManager* annotations = p ? p->getAnnotationViewManager() : nullptr;
    qz::qzGenericTransformation<float> transformation;
    bool locked = false;
    if (!annotations || !annotations->getAnnotationPosition(id, false, position, transformation, locked)) return false;
    transformation.GetHomogeneous(placement);
    return true;
  };
  // Shared by the two selection callables below, which each keep a copy; null when the plug-in,
  // its services or the selection services are missing.
  const auto selection = [plugin]() -> SelectionServicesInterface* {
    KevranePlugin* p = plugin();
    ServicesInterface* services = p ? p->editServicesInterface() : nullptr;
    return services ? services->mSelectionServices : nullptr;
  };
  // A selection object can exist and hold only empty id sets, so its presence alone does not count
  // as a selection.
  environment.hasSelection = [selection] {
    SelectionServicesInterface* services = selection();
    const kv::tGIIDVector* selected = services ? services->getSelection() : nullptr;
    return selected && !selected->isAllEmpty();
  };
  environment.selectionBox = [selection](Wm4::Box3<float>& box) {
    SelectionServicesInterface* services = selection();
    return services && services->getSelectionBoundingBox(box);
  };
  return environment;
}

} // namespace kv::client
