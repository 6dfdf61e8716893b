#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

#include <TaskCore/AssetDriver.h>

#include <QPointer>
#include <QString>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// "SaveAction" (CTRL+S) or, with the save-as flag, "SaveAsAction"
/// (CTRL+SHIFT+S): writes the user session to its "*.oo" file through the
/// plug-in's asset driver, asking for a file when saving as or when the
/// session has none yet. The application shows the busy status 2 while the
/// driver writes. Only a successful write stores the file as the session's,
/// and only then is the post-save action that the save question set
/// triggered, so a failed save never goes on to quit, open or clear
/// anything. Each save carries its own follow-up: a second save started
/// while one is written neither takes nor drops the first one's. GUI thread
/// only.
class LUMERISPLUGIN_EXPORT SaveAction : public kal::kalAction {
  Q_OBJECT

public:
  SaveAction(kal::qzDMIApplication* application, bool saveAs);
  ~SaveAction() override;

  /// Not owned; forgotten when it is deleted or when the next save starts.
  QAction* getPostSaveAction() const { return mPostSaveAction.data(); }
  void setPostSaveAction(QAction* action) { mPostSaveAction = action; }

  /// The asset driver's completion of a save: `userData` is the context the
  /// trigger made, released here.
  static void OnSessionExported(asset::AssetDriver::tExportResults& results, void* userData);

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
  const bool mSaveAs;
  QPointer<QAction> mPostSaveAction;
};

} // namespace kv::client
