#pragma once

// The one application of a benchmark process that builds widgets: on the
// offscreen platform unless the environment names another, made on first
// use and kept to the end of the process.

#include <QApplication>

namespace pluginbench {

inline QApplication& OffscreenApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "LumerisPluginBench";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

} // namespace pluginbench
