#include <LumerisPlugin/ClearanceSelectorToolAction.h>

#include <LumerisPlugin/ClearanceSelectorTool.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>

#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>
#include <QIcon>

namespace kv::client {

ClearanceSelectorToolAction::ClearanceSelectorToolAction(kal::qzDMIApplication* application)
    : kal::kalAction(QStringLiteral("clearanceSelectorToolAction"),
                     QCoreApplication::translate("ClearanceSelectorToolAction", "Compute clearances in VAZ"),
                     application ? application->getActionManager() : nullptr),
      mApplication(application) {
  setCheckable(false);
  const QIcon icon(QStringLiteral(":/icons/icons/clearance.png"));
  setIcon(icon);
  tStateVisualizationMap states;
  states.insert(0, qMakePair(QCoreApplication::translate("ClearanceSelectorToolAction", "hide"), icon));
  setStateVisualizationMap(states);
  connect(this, &QAction::triggered, this, &ClearanceSelectorToolAction::onTriggered);
}

void ClearanceSelectorToolAction::onTriggered() {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  KevraneWidget* main = plugin ? plugin->editKevraneWidget() : nullptr;
  ClearanceSelectorTool* panel = main ? main->getClearanceSelectorTool() : nullptr;
  if (!panel) return;
  panel->setVisible(!panel->isVisible());
}

} // namespace kv::client
