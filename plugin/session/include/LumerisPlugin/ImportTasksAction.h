#pragma once

#include <LumerisPlugin/CommandAction.h>

#include <TaskCore/AssetDriver.h>

#include <QStringList>

namespace kv::client {

struct ServicesInterface;

/// "ImportTasksAction": reads ".oot" task files through the plug-in's asset
/// driver, with the loading status while it works, and appends their tasks
/// to the user session. Tasks already in the session, or met twice in one
/// import, are imported as copies or skipped as the user answers; the first
/// task added becomes the active one. The files come from `setFiles` (a
/// drop) or else from a file dialog. The services bundle and the
/// application are not owned; the driver holds this action until it
/// delivers the result. GUI thread only.
class LUMERISPLUGIN_EXPORT ImportTasksAction : public CommandAction {
  Q_OBJECT
public:
  ImportTasksAction(ServicesInterface* services, kal::qzDMIApplication* application);

  /// Read by the next trigger instead of asking; consumed by it.
  void setFiles(const QStringList& files) { mFiles = files; }

protected slots:
  virtual void onTriggered();

private:
  static void OnImported(asset::AssetDriver::tImportResults& results, void* action);
  void onImported(asset::AssetDriver::tImportResults& results);

  QStringList mFiles;
  ServicesInterface* mServices;
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
