/*
 * Starts an empty session once the user agrees to leave the current one. The consultation task is
 * made active first, then the file path, the content and the modified flag are reset in turn.
 */
#include <LumerisPlugin/NewAction.h>

#include "SessionFileDialog.h"

#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>

#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>
#include <QIcon>

namespace kv::client {

NewAction::NewAction(kal::qzDMIApplication* application)
    : kal::kalAction(QStringLiteral("NewAction"), QCoreApplication::translate("NewAction", "New"),
                     application ? application->getActionManager() : nullptr),
      mApplication(application) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/file.png")));
  setShortcut(QKeySequence(QStringLiteral("CTRL+N")));
  connect(this, &QAction::triggered, this, &NewAction::onTriggered);
}

NewAction::~NewAction() = default;

void NewAction::onTriggered() {
  if (!MayLeaveSession(mApplication, this)) return;
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  Session* session = plugin ? plugin->editSession() : nullptr;
  asset::Session* userSession = session ? session->editAssetSession() : nullptr;
  // A non-null userSession implies that plugin and session are non-null too, so they are used
  // below without a test.
  if (!userSession) return;
  const ConsultationTask* consultation = session->getConsultationTask();
  if (Context* context = plugin->editContext(); context && consultation && consultation->editContainer())
    context->setActiveTask(consultation->editContainer()->getContainerId());
  // With an empty path, the next plain save asks for a file instead of writing over the previous
  // session's one.
  session->setSessionFile(QString());
  userSession->fromPrivateContainer(asset::PrivateContainer());
  session->newSession();
  // Comes last, so that the reset steps above do not leave the new session marked as modified.
  userSession->clearModifiedFlag();
}

} // namespace kv::client
