#include <LumerisPlugin/SessionFileActions.h>

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <TaskCore/Session.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QIcon>

namespace kv::client {

namespace {

kal::kalActionManager* managerOf(kal::qzDMIApplication* application) {
  return application ? application->getActionManager() : nullptr;
}

// Whether the caller may go on at once: the session needs no saving, or the
// user declined. A Yes carries on through the save action instead.
bool mayProceed(kal::qzDMIApplication* application, QAction* self) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  return !plugin || plugin->askSaveSession(self) == QMessageBox::No;
}

} // namespace

OpenAction::OpenAction(kal::qzDMIApplication* application)
    : kal::kalAction(QStringLiteral("OpenAction"), QCoreApplication::translate("OpenAction", "Open"),
                     managerOf(application)),
      mApplication(application) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/folder_open.png")));
  setShortcut(QKeySequence(QStringLiteral("CTRL+O")));
  connect(this, &QAction::triggered, this, &OpenAction::onTriggered);
}

OpenAction::~OpenAction() = default;

void OpenAction::onTriggered() {
  kal::kalActionManager* manager = managerOf(mApplication);
  auto* open = manager ? qobject_cast<OpenSessionAction*>(manager->getActionByName("OpenSessionAction")) : nullptr;
  if (!open) return;
  open->setSessionFile(QString());
  open->trigger();
}

OpenSessionAction::OpenSessionAction(kal::qzDMIApplication* application)
    : kal::kalAction(QStringLiteral("OpenSessionAction"), QCoreApplication::translate("OpenSessionAction", "Open"),
                     managerOf(application)),
      mApplication(application) {
  connect(this, &QAction::triggered, this, &OpenSessionAction::onTriggered);
}

OpenSessionAction::~OpenSessionAction() = default;

void OpenSessionAction::onTriggered() {
  if (!mayProceed(mApplication, this)) return;
  QString path = mSessionFile;
  if (path.isEmpty()) {
    KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
    path = QFileDialog::getOpenFileName(plugin ? plugin->getApplicationWidget() : nullptr,
                                        QCoreApplication::translate("OpenSessionAction", "Open session"),
                                        QString(), QStringLiteral("*.oo"));
    if (path.isEmpty()) return;
  }
  emit openRequested(path);
}

NewAction::NewAction(kal::qzDMIApplication* application)
    : kal::kalAction(QStringLiteral("NewAction"), QCoreApplication::translate("NewAction", "New"),
                     managerOf(application)),
      mApplication(application) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/file.png")));
  setShortcut(QKeySequence(QStringLiteral("CTRL+N")));
  connect(this, &QAction::triggered, this, &NewAction::onTriggered);
}

NewAction::~NewAction() = default;

void NewAction::onTriggered() {
  if (!mayProceed(mApplication, this)) return;
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  Session* session = plugin ? plugin->editSession() : nullptr;
  if (!session || !session->editAssetSession()) return;
  session->editAssetSession()->clear();
  session->newSession();
}

} // namespace kv::client
