/*
 * Runs the file dialogs for sessions and asks whether the current session may be left. The
 * starting folder comes from the account's recent files, or is the documents folder when they give
 * none.
 */
#include "SessionFileDialog.h"

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/qzDMIApplication.h>

#include <QFileDialog>

namespace kv::client {

QString AskSessionFile(kal::qzDMIApplication* application, QWidget* parent, const QString& caption, bool save) {
  const QString folder = Session::getSessionFolder(application);
  const QString filter = QStringLiteral("*.oo");
  if (application) application->setUpdateEngineEnabled(false);
  const QString path = save ? QFileDialog::getSaveFileName(parent, caption, folder, filter)
                            : QFileDialog::getOpenFileName(parent, caption, folder, filter);
  // Reached after a cancel too, so updates do not stay off.
  if (application) application->setUpdateEngineEnabled(true);
  return path;
}

bool MayLeaveSession(kal::qzDMIApplication* application, QAction* self) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  return !plugin || plugin->askSaveSession(self) == QMessageBox::No;
}

} // namespace kv::client
