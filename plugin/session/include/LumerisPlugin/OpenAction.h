#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// "OpenAction" (CTRL+O): clears the file of "OpenSessionAction" and
/// triggers it, so the user is asked for the file to open. GUI thread only.
class LUMERISPLUGIN_EXPORT OpenAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit OpenAction(kal::qzDMIApplication* application);
  ~OpenAction() override;

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
