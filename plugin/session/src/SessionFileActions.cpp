/*
 * Provides the commands that open a session file or start an empty session, both after asking
 * whether the current one should be saved. OpenAction carries the icon and shortcut and hands over
 * to OpenSessionAction, found by name in the action manager, which takes a path set beforehand or
 * asks for one. NewAction empties the user's session and has it set up again. When the user
 * chooses to save, the handlers stop and the save action takes over.
 */
#include <LumerisPlugin/SessionFileActions.h>

#include "SessionFileDialog.h"

#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Session.h>

#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>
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
  // An empty path makes OpenSessionAction show its file dialog; a path left by an earlier caller
  // would be opened without asking.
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
  const bool proceed = mayProceed(mApplication, this);
  QString path;
  path.swap(mSessionFile);
  if (!proceed) return;
  if (path.isEmpty()) {
    path = AskSessionFile(mApplication, nullptr, QCoreApplication::translate("OpenSessionAction", "Open session"),
                          false);
    // Cancelling the dialog leaves the current session open.
    if (path.isEmpty()) return;
  }
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  if (KevraneWidget* mainWidget = plugin ? plugin->editKevraneWidget() : nullptr) mainWidget->openSessionFile(path);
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
  asset::Session* userSession = session ? session->editAssetSession() : nullptr;
  // A session is found only through a plugin, so `plugin` needs no further check below.
  if (!userSession) return;
  const ConsultationTask* consultation = session->getConsultationTask();
  // The consultation task becomes active before the user's containers go, so the context does not
  // stay on a removed task. Its container lives in the internal session and survives the emptying.
  if (Context* context = plugin->editContext(); context && consultation && consultation->editContainer())
    context->setActiveTask(consultation->editContainer()->getContainerId());
  session->setSessionFile(QString());
  // An empty private container replaces the content, settings included, so newSession finds no
  // settings model and creates a default one.
  userSession->fromPrivateContainer(asset::PrivateContainer());
  session->newSession();
  // Comes last, because newSession may add the settings model, and that must not make an untouched
  // session look modified.
  userSession->clearModifiedFlag();
}

} // namespace kv::client
