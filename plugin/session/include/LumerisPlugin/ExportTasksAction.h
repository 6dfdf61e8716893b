#pragma once

#include <LumerisPlugin/CommandAction.h>

#include <TaskCore/AssetDriver.h>

#include <QByteArray>

namespace kv::client {

struct ServicesInterface;

/// "ExportTasksAction": writes the task set by `setTaskId` to a ".oot" file
/// chosen by the user, through the plug-in's asset driver, with the saving
/// status while the driver works and a toast telling how it ended. The
/// services bundle and the application are not owned; the driver holds this
/// action until it delivers the result. GUI thread only.
class LUMERISPLUGIN_EXPORT ExportTasksAction : public CommandAction {
  Q_OBJECT
public:
  ExportTasksAction(ServicesInterface* services, kal::qzDMIApplication* application);

  /// The task written by the next triggers.
  void setTaskId(const QByteArray& id) { mTaskId = id; }

protected slots:
  virtual void onTriggered();

private:
  static void OnExported(asset::AssetDriver::tExportResults& results, void* action);
  void onExported(const asset::AssetDriver::tExportResults& results);

  QByteArray mTaskId;
  /// The task of the file being written: `setTaskId` may name another one
  /// before the driver answers.
  QByteArray mWrittenId;
  ServicesInterface* mServices;
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
