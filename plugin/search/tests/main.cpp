// The search tests run offscreen with the system library (its log feeds
// the log captures) and one QApplication for the graphics scenes.
#include <qzSystem/qzSystemInit.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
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
