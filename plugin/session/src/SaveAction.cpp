#include <LumerisPlugin/SaveAction.h>

#include "PluginLog.h"

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/kalGUIPlugin.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QIcon>

namespace kv::client {

SaveAction::SaveAction(kal::qzDMIApplication* application, bool saveAs)
    : kal::kalAction(saveAs ? QStringLiteral("SaveAsAction") : QStringLiteral("SaveAction"),
                     saveAs ? QCoreApplication::translate("SaveAction", "Save as")
                            : QCoreApplication::translate("SaveAction", "Save"),
                     application ? application->getActionManager() : nullptr),
      mApplication(application), mSaveAs(saveAs) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/save.png")));
  setShortcut(QKeySequence(saveAs ? QStringLiteral("CTRL+SHIFT+S") : QStringLiteral("CTRL+S")));
  connect(this, &QAction::triggered, this, &SaveAction::onTriggered);
}

SaveAction::~SaveAction() = default;

void SaveAction::onTriggered() {
  QString path = mSessionFile;
  if (mSaveAs || path.isEmpty()) {
    QWidget* parent = mApplication && mApplication->getGuiPlugin()
                          ? mApplication->getGuiPlugin()->getApplicationWidget()
                          : nullptr;
    path = QFileDialog::getSaveFileName(parent, QCoreApplication::translate("SaveAction", "Save session"),
                                        mSessionFile, QStringLiteral("*.oo"));
    if (path.isEmpty()) return;
  }
  QString error;
  const bool written = mWriter && mWriter(path, error);
  if (!written) {
    mLastReport = error.isEmpty() ? QCoreApplication::translate("SaveAction", "Unable to save session")
                                  : QCoreApplication::translate("SaveAction", "Unable to save :%1\n%2")
                                        .arg(path, error);
    pluginlog::Line(qz::WARNING) << mLastReport.toStdString();
    return;
  }
  mSessionFile = path;
  mLastReport = QCoreApplication::translate("SaveAction", "Save session successful");
  pluginlog::Line(qz::INFO) << mLastReport.toStdString();
  if (QAction* next = mPostSaveAction.data()) next->trigger();
}

} // namespace kv::client
