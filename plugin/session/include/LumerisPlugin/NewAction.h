#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// "NewAction" (CTRL+N): asks whether to save the current session (with
/// itself as the action to carry on after a save), and on No makes the
/// consultation task active, forgets the session file, empties the user
/// session and starts it anew, unmodified. GUI thread only.
class LUMERISPLUGIN_EXPORT NewAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit NewAction(kal::qzDMIApplication* application);
  ~NewAction() override;

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
