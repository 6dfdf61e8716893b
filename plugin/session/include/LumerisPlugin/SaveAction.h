#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>

#include <QPointer>
#include <QString>

#include <functional>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// "SaveAction" (CTRL+S) or, with the save-as flag, "SaveAsAction"
/// (CTRL+SHIFT+S): writes the session to its "*.oo" file, asking for one when
/// saving as or when there is none yet. Only a successful write triggers the
/// post-save action that the save prompt set, so a failed save never goes on
/// to quit, open or clear anything. The writer is the session-file seam: none
/// set means the session cannot be written, which is reported as a failure.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT SaveAction : public kal::kalAction {
  Q_OBJECT

public:
  /// Writes the session to the path; false with the reason in `error`.
  using tSessionWriter = std::function<bool(const QString& path, QString& error)>;

  SaveAction(kal::qzDMIApplication* application, bool saveAs);
  ~SaveAction() override;

  /// Not owned; forgotten when it is deleted.
  QAction* getPostSaveAction() const { return mPostSaveAction.data(); }
  void setPostSaveAction(QAction* action) { mPostSaveAction = action; }
  const QString& getSessionFile() const { return mSessionFile; }
  void setSessionFile(const QString& path) { mSessionFile = path; }
  void setSessionWriter(tSessionWriter writer) { mWriter = std::move(writer); }
  /// What the last trigger reported, empty before any.
  const QString& getLastReport() const { return mLastReport; }

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
  const bool mSaveAs;
  QPointer<QAction> mPostSaveAction;
  QString mSessionFile;
  QString mLastReport;
  tSessionWriter mWriter;
};

} // namespace kv::client
