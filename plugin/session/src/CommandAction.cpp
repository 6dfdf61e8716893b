/*
 * Builds the common part of the plugin's actions: a text translated in the context of the action's
 * name, an optional icon, and on request a state map showing this same text and icon for state 0.
 */
#include <LumerisPlugin/CommandAction.h>

#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>
#include <QIcon>

namespace kv::client {

CommandAction::CommandAction(const char* name, const char* text, kal::kalActionManager* manager, const char* icon,
                             bool stateIcon)
    : kal::kalAction(QString::fromUtf8(name), QCoreApplication::translate(name, text), manager) {
  if (!icon) return;
  const QIcon image(QString::fromUtf8(icon));
  setIcon(image);
  if (stateIcon) setStateVisualizationMap({{0, {QCoreApplication::translate(name, text), image}}});
}

CommandAction::~CommandAction() = default;

// Static, so a derived class can call it for the base constructor's argument.
kal::kalActionManager* CommandAction::ManagerOf(const kal::qzDMIApplication* application) {
  return application ? application->getActionManager() : nullptr;
}

} // namespace kv::client
