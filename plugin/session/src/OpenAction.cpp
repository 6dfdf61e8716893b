/*
 * Gives the user an "Open" command that does no loading itself: it finds the action registered as
 * "OpenSessionAction" and triggers it.
 */
#include <LumerisPlugin/OpenAction.h>

#include <LumerisPlugin/OpenSessionAction.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>
#include <QIcon>

namespace kv::client {

OpenAction::OpenAction(kal::qzDMIApplication* application)
    : kal::kalAction(QStringLiteral("OpenAction"), QCoreApplication::translate("OpenAction", "Open"),
                     application ? application->getActionManager() : nullptr),
      mApplication(application) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/folder_open.png")));
  setShortcut(QKeySequence(QStringLiteral("CTRL+O")));
  connect(this, &QAction::triggered, this, &OpenAction::onTriggered);
}

OpenAction::~OpenAction() = default;

void OpenAction::onTriggered() {
  kal::kalActionManager* manager = mApplication ? mApplication->getActionManager() : nullptr;
  // The lookup is by name, so this string has to match the one OpenSessionAction passes to its
  // base class.
  auto* open = manager ? qobject_cast<OpenSessionAction*>(manager->getActionByName("OpenSessionAction")) : nullptr;
  if (!open) return;
  // Drops any path preset on the shared action; an empty path makes it show the file dialog.
  open->setSessionFile(QString());
  open->trigger();
}

} // namespace kv::client
