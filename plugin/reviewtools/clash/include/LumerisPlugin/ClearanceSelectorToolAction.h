#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// The toolbar command "clearanceSelectorToolAction": shows the main
/// widget's clearance panel, or hides it when it is shown. Nothing of it is
/// saved in a project. The application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT ClearanceSelectorToolAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit ClearanceSelectorToolAction(kal::qzDMIApplication* application);

  void reset() override {}
  bool shouldBeSavedInProject() const override { return false; }
  QString stateToString() const override { return QString(); }
  void setStateFromString(const QString&) override {}

protected slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
