/*
 * Looks the measure panel up anew for each trigger and each pick, through the plug-in and its main
 * widget, so no panel pointer is kept here that could go stale.
 */
#include <LumerisPlugin/MeasureAction.h>

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/MeasureWidget.h>

#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>
#include <QIcon>

namespace kv::client {

namespace {

// Null when the plug-in, its main widget or the panel is absent; callers must test it.
MeasureWidget* PanelOf(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  KevraneWidget* main = plugin ? plugin->editKevraneWidget() : nullptr;
  return main ? main->getMeasureWidget() : nullptr;
}

} // namespace

MeasureAction::MeasureAction(kal::qzDMIApplication* application)
    : kal::kalAction(QStringLiteral("measureaction"),
                     QCoreApplication::translate("MeasureAction", "Show the measure tool"),
                     application ? application->getActionManager() : nullptr),
      mApplication(application) {
  // The action holds no on/off state: onTriggered asks the panel itself, which may also have been
  // hidden by other means.
  setCheckable(false);
  const QIcon icon(QStringLiteral(":/icons/icons/measure_length.png"));
  setIcon(icon);
  tStateVisualizationMap states;
  states.insert(0, qMakePair(QCoreApplication::translate("measureaction", "hide"), icon));
  setStateVisualizationMap(states);
  connect(this, &QAction::triggered, this, &MeasureAction::onTriggered);
}

void MeasureAction::onTriggered() {
  MeasureWidget* panel = PanelOf(mApplication);
  if (!panel) return;
  // Qt also answers false for a panel whose parent is hidden; the trigger then takes the show
  // branch.
  if (panel->isVisible()) {
    panel->hide();
    panel->raise();
  } else {
    panel->show();
  }
}

void MeasureAction::onPick(std::uint32_t id, const Wm4::Vector3<float>& point) {
  // Visibility is not tested here, so a hidden panel gets the pick too.
  if (MeasureWidget* panel = PanelOf(mApplication)) panel->onPick(id, point);
}

} // namespace kv::client
