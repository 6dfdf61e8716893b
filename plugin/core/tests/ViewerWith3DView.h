/*
 * Brings a viewer up to its 3D view in the constructor and shuts it down in the destructor.
 * Failures show only in ok, so a test must check it before using widget, which stays null if an
 * early step fails.
 */
#pragma once

#include "TestFolders.h"

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <KalKernel/qzDMRenderer.h>
#include <KalViewer/PluginManager.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSystem/qzSystemInit.h>

#include <QCoreApplication>
#include <QSettings>

#include <memory>

namespace lumerisplugintest {

// The viewer up to its 3D view over the software engine, with the plug-in
// bound from its folder.
struct ViewerWith3DView {
  ViewerWith3DView() {
    QSettings initial(folders.settingsFile(), QSettings::IniFormat);
    initial.setValue(QStringLiteral("engine"), QStringLiteral("software"));
    // Writes the engine choice to disk before initSettings runs.
    initial.sync();
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    manager->loadPlugins(QStringLiteral(LUMERISPLUGIN_FOLDER));
    manager->initLibraries();
    QString error;
    // Each step builds on the one before, so the chain stops at the first failure.
    ok = manager->initSettings(QStringLiteral("3DAvaviLumerisX64"), error) &&
         manager->createModel(QCoreApplication::applicationFilePath().toStdString()) &&
         manager->initializeRenderer() && manager->createGui();
    plugin = dynamic_cast<kv::KevranePlugin*>(manager->getGuiPlugin());
    ok = ok && plugin;
    if (!ok) return;
    widget = plugin->editKevraneWidget()->get3DWidget();
    plugin->editKevraneWidget()->resize(400, 200);
    plugin->editKevraneWidget()->show();
    ok = manager->initialize3DView();
  }
  // Runs after a failed set-up as well.
  ~ViewerWith3DView() { manager->applicationFinished(); }
  qz::qzStatisticsCollector* collector() const { return manager->getDMRenderer()->getEngine()->getStatCollector(); }

  // Declared before the manager and so destroyed after it: the folders outlast everything that
  // uses them.
  kalviewertest::TestFolders folders;
  std::unique_ptr<kal::PluginManager> manager = std::make_unique<kal::PluginManager>();
  kv::KevranePlugin* plugin = nullptr;
  kv::client::kv3DWidget* widget = nullptr;
  bool ok = false;
};

} // namespace lumerisplugintest
