#pragma once

// The main of the plug-in's test programs: Qt's offscreen platform (no
// display, no OpenGL) unless one is set, the system library (its log feeds
// the log captures) as inside the viewer, and one QApplication.

#include <qzSystem/qzSystemInit.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace plugintest {

inline int RunTests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  // Kept to the end of the process: Qt unloads its platform plug-in at exit.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  const int result = RUN_ALL_TESTS();
  qz::terminateQzSystem();
  return result;
}

} // namespace plugintest
