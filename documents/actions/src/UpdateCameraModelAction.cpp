/*
 * Copies the camera of the 3D view into a camera content. Location, orientation, centre of
 * interest and frustum go one by one through the registered UpdateAction, then the thumbnail is
 * renewed; when undoable, all of it forms one undo step. setData names the camera before a
 * trigger, and a completed run forgets it, so a second trigger alone does nothing.
 */
#include <TaskCore/UpdateCameraModelAction.h>

#include <TaskCore/CameraModel.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentCommands.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/UpdateAction.h>

#include <KalKernel/kalActionManager.h>

#include <QCoreApplication>
#include <QQuaternion>
#include <QVariantList>
#include <QVector3D>

namespace kv::client {

UpdateCameraModelAction::UpdateCameraModelAction(const ServicesInterface* services,
                                                 kal::kalActionManager* manager)
    : kalAction(QStringLiteral("UpdateCameraModelAction"),
                QCoreApplication::translate("UpdateCameraModelAction", "Update camera model"),
                manager),
      mServices(services) {
  connect(this, &QAction::triggered, this, &UpdateCameraModelAction::onTriggered);
}

UpdateCameraModelAction::~UpdateCameraModelAction() = default;

void UpdateCameraModelAction::setData(CameraModel* camera, bool undoable) {
  mCamera = camera;
  mUndoable = undoable;
}

void UpdateCameraModelAction::onTriggered() {
  // A camera that was destroyed since setData reads as null here, and the run ends just as it does
  // for a camera in no container.
  CameraModel* camera = mCamera.data();
  auto* container = camera ? dynamic_cast<kv::asset::Container*>(camera->getContainer()) : nullptr;
  if (!container) return;
  const QByteArray cameraId = camera->getContentId();

  CommonServicesInterface* common = mServices ? mServices->mCommonServices : nullptr;
  QVector3D location;
  QQuaternion orientation;
  float frustum[6] = {0, 0, 0, 0, 0, 0};
  QVector3D centreOfInterest;
  // The view is read in full before the content is written, so a view without a camera leaves the
  // old values whole.
  if (!common || !common->getCameraParameters(location, orientation, frustum, centreOfInterest)) {
    mCamera.clear();
    return;
  }
  kal::kalActionManager* manager = common->getActionManager();
  auto* update = manager ? qobject_cast<UpdateAction*>(
                               manager->getActionByName(QStringLiteral("UpdateAction")))
                         : nullptr;
  // Checked before the macro opens: a macro left open would swallow every
  // later undo step.
  if (!update) return;

  if (mUndoable)
    manager->beginCommandMacro(QCoreApplication::translate("", "Update camera parameters"));
  QVariantList frustumValues;
  for (float value : frustum) frustumValues.append(QVariant(value));
  const std::pair<const char*, QVariant> properties[] = {
      {"location", QVariant(location)},
      {"orientation", QVariant(orientation)},
      {"coi", QVariant(centreOfInterest)},
      {"frustum", QVariant(frustumValues)},
  };
  for (const auto& [name, value] : properties) {
    // UpdateAction carries one property at a time, so it is loaded again before each activation.
    update->setData(container, cameraId, name, value, mUndoable, nullptr);
    update->activate(QAction::Trigger);
  }
  if (mUndoable) {
    // Pushed inside the macro, so that the one undo brings back the old thumbnail too.
    manager->pushCommand(new UpdateCameraThumbnailCommand(container, cameraId), true);
    manager->endCommandMacro();
  } else {
    camera->requestThumbnail();
  }
  mCamera.clear();
}

} // namespace kv::client
