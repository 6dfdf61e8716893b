#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalFrameUpdater.h>

namespace kal {
class qzDMIApplication;
}
namespace qz {
class qzProgressNotifierInterface;
}

namespace kv::client {

/// Installed in the viewer while a clearance computation runs: each frame
/// keeps the GUI plug-in's progress indeterminate, and the viewer's cancel
/// cancels the computation through its notifier. Neither the application
/// nor the notifier is owned. GUI thread.
class LUMERISPLUGIN_EXPORT ClashFrameUpdater : public kal::kalFrameUpdater {
public:
  ClashFrameUpdater(kal::qzDMIApplication* application, qz::qzProgressNotifierInterface* notifier);
  ~ClashFrameUpdater() override;

  void onFrameUpdate() override;
  void cancelTreatment() override;

private:
  kal::qzDMIApplication* mApplication;
  qz::qzProgressNotifierInterface* mNotifier;
};

} // namespace kv::client
