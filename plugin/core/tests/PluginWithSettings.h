#pragma once

#include "TestFolders.h"

#include <LumerisPlugin/KevranePlugin.h>

#include <KalViewer/PluginManager.h>

namespace lumerisplugintest {

// The plug-in object over the viewer's settings in a private folder,
// without a GUI start.
struct PluginWithSettings {
  PluginWithSettings() {
    QString error;
    ok = manager.initSettings(QStringLiteral("3DAvaviLumerisX64"), error);
    plugin.setApplication(&manager);
  }
  kalviewertest::TestFolders folders;
  kal::PluginManager manager;
  kv::KevranePlugin plugin;
  bool ok = false;
};

} // namespace lumerisplugintest
