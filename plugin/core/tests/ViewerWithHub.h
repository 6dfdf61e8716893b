#pragma once

#include "InstalledBuild.h"
#include "TestFolders.h"

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Session.h>

#include <KalViewer/LoginSplashScreen.h>
#include <KalViewer/PluginManager.h>
#include <SplashShared/SplashSharedMemory.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <qzSystem/qzSystemInit.h>

#include <QCoreApplication>
#include <QSettings>
#include <QUuid>
#include <QVariant>

#include <memory>

namespace lumerisplugintest {

inline const QString kApplication = QStringLiteral("3DAvaviLumerisX64");

// The viewer's plug-in manager with a login splash screen over a block that
// the test writes as the hub would.
class ViewerWithHub : public kal::PluginManager {
public:
  ViewerWithHub() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    // The application's folder, in the test's data folder, as the viewer's
    // start names it.
    loadLanguage(kApplication);
    QString error;
    initSettings(kApplication, error);
    loadPlugins(QStringLiteral(LUMERISPLUGIN_FOLDER));
    initLibraries();
    splash = std::make_unique<LoginSplashScreen>(this, QStringLiteral("/hub"));
    splash->show(hub.getUUID());
  }
  ~ViewerWithHub() override {
    if (!finished) applicationFinished();
  }
  GenericSplashScreen* splashScreen() const override { return splash.get(); }
  kv::KevranePlugin* plugin() const { return dynamic_cast<kv::KevranePlugin*>(getGuiPlugin()); }
  void handOver(const QString& json) {
    hub.setUserData(QVariantList{json});
    hub.setState(1);
  }
  void finish() {
    applicationFinished();
    finished = true;
  }

  SplashSharedMemory hub{QUuid::createUuid().toString()};
  std::unique_ptr<LoginSplashScreen> splash;
  bool finished = false;
};

// A stand-alone start of the plug-in through the hub's hand-over of an
// installed build, with the settings given stored first; with an "engine" among them, the model and
// the renderer of that engine are made before the GUI and the 3D view after
// it, as the viewer does. `handOver` adds or replaces fields of the hand-over.
struct StartedViewer {
  explicit StartedViewer(bool diagnostic = false, const QVariantMap& settings = {},
                         const QJsonObject& handOver = {}) {
    plugin = viewer.plugin();
    viewer.getSettings().setValue(QStringLiteral("Security/enableHttpProxy"), false);
    viewer.getSettings().setValue(QStringLiteral("enablediag"), diagnostic);
    build.storeSettings(viewer.getSettings());
    for (auto it = settings.begin(); it != settings.end(); ++it) viewer.getSettings().setValue(it.key(), it.value());
    ok = plugin != nullptr;
    if (settings.contains(QStringLiteral("engine")))
      ok = ok && viewer.createModel(QCoreApplication::applicationFilePath().toStdString()) &&
           viewer.initializeRenderer();
    ok = ok && viewer.createGui();
    if (ok && settings.contains(QStringLiteral("engine"))) {
      plugin->editKevraneWidget()->resize(400, 200);
      plugin->editKevraneWidget()->show();
      ok = viewer.initialize3DView();
      if (ok) viewer.initialize3dEngine();
    }
    viewer.handOver(build.handOver(handOver));
    ok = ok && viewer.initializeGuiAndPlugins();
  }
  // Adds a task of a type the tasks library knows: an untyped container is
  // taken out of the session again, and deleted, as it is added.
  kv::asset::Container* addTask() {
    auto* container = new kv::asset::Container();
    container->setApplicationType(QStringLiteral("AnnotationTask"));
    if (!plugin->editSession()->editAssetSession()->addContainer(container, -1)) return nullptr;
    return container;
  }
  kalviewertest::TestFolders folders;
  InstalledBuild build;
  ViewerWithHub viewer;
  kv::KevranePlugin* plugin = nullptr;
  bool ok = false;
};

} // namespace lumerisplugintest
