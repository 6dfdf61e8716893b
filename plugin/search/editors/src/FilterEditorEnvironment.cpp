/*
 * Builds the bundle of getters through which the filter editors reach the application's services
 * and widgets. Building it looks nothing up: each getter keeps the application pointer and finds
 * the plug-in anew when called, so the bundle can be made early and kept. A caller has to test the
 * result for null at each use rather than store it.
 */
#include <LumerisPlugin/FilterEditorEnvironment.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>

#include <QGraphicsView>
#include <QString>

namespace kv::client {

namespace {

/// A getter that asks the application's plug-in on every call: the plug-in
/// makes its objects after the editors' maker may have asked, and deletes
/// them before the application.
template <class T, class Get> std::function<T*()> fromPlugin(kal::qzDMIApplication* application, Get get) {
  return [application, get]() -> T* {
    KevranePlugin* plugin = KevranePlugin::FromApplication(application);
    // Null while there is no plug-in; the accessor is then not run.
    return plugin ? get(*plugin) : nullptr;
  };
}

} // namespace

FilterEditorEnvironment FilterEditorEnvironment::FromApplication(kal::qzDMIApplication* application) {
  FilterEditorEnvironment environment;
  environment.context = fromPlugin<ContextInterface>(application, [](KevranePlugin& p) { return p.editContext(); });
  environment.mainWidget = fromPlugin<QWidget>(application, [](KevranePlugin& p) { return p.editKevraneWidget(); });
  environment.graphicsView = fromPlugin<QWidget>(application, [](KevranePlugin& p) { return p.getGraphicsView(); });
  environment.commonServices =
      fromPlugin<CommonServicesInterface>(application, [](KevranePlugin& p) { return p.editCommonServices(); });
  const auto guiServices = fromPlugin<GuiServices>(application, [](KevranePlugin& p) { return p.editGuiServices(); });
  environment.guiServices = guiServices;
  environment.services =
      fromPlugin<ServicesInterface>(application, [](KevranePlugin& p) { return p.editServicesInterface(); });
  // Holds its own copy of the getter, so it works apart from the environment it is stored in.
  // Without GUI services the message is dropped silently.
  environment.toast = [guiServices](const QString& text, int duration) {
    if (GuiServices* services = guiServices()) services->showMessage(text, QString(), nullptr, nullptr, duration, 0);
  };
  return environment;
}

} // namespace kv::client
