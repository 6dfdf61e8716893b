#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <Wm4/Vector3.h>

namespace kv::client {

class GuiServicesInterface;

/// "GotoAction": moves the 3D view to frame geometry instances or to a
/// camera frame, whichever setData gave last; the duration goes unchanged to
/// the navigation. The GUI services are not owned and must outlive the
/// action. GUI thread only.
class TASKCORE_EXPORT GotoAction : public kal::kalAction {
  Q_OBJECT

public:
  GotoAction(GuiServicesInterface* guiServices, kal::kalActionManager* manager);
  ~GotoAction() override;

  /// A camera frame and centre of interest; forgets the instances.
  void setData(const Wm4::Vector3<float>& location, const Wm4::Vector3<float>& direction,
               const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& right,
               const Wm4::Vector3<float>& centreOfInterest, int duration);
  /// Instances to frame; the frame kept stays for a later frame-less use.
  void setData(const kv::tGIIDVector& instances, int duration);

protected slots:
  void onTriggered();

private:
  GuiServicesInterface* mGuiServices;
  kv::tGIIDVector mInstances;
  Wm4::Vector3<float> mLocation;
  Wm4::Vector3<float> mDirection;
  Wm4::Vector3<float> mUp;
  Wm4::Vector3<float> mRight;
  Wm4::Vector3<float> mCentreOfInterest;
  int mDuration = 0;
};

} // namespace kv::client
