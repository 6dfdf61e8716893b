#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <QPointer>

namespace kv::client {

class CameraModel;
struct ServicesInterface;

/// "UpdateCameraModelAction": stores the 3D view's camera (location,
/// orientation, centre of interest, frustum) into a camera content through
/// the "UpdateAction" and renews its thumbnail; undoable, the whole is one
/// undo step. The camera is given again before each trigger: a trigger
/// forgets it, except one that found the camera in no task container.
/// Without camera, camera parameters or "UpdateAction", nothing changes and
/// no undo step is made.
///
/// The camera is not owned and is held guarded; the services bundle is not
/// owned and must outlive the action. GUI thread only.
class TASKCORE_EXPORT UpdateCameraModelAction : public kal::kalAction {
  Q_OBJECT

public:
  UpdateCameraModelAction(const ServicesInterface* services, kal::kalActionManager* manager);
  ~UpdateCameraModelAction() override;

  void setData(CameraModel* camera, bool undoable);

protected slots:
  void onTriggered();

private:
  QPointer<CameraModel> mCamera;
  const ServicesInterface* mServices;
  bool mUndoable = true;
};

} // namespace kv::client
