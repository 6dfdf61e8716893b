// The plug-in's tests need a GUI application (they run on a private Xvfb
// server) and the system library, as inside the viewer.
#include <qzSystem/qzSystemInit.h>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  // Kept to the end of the process: Qt unloads its platform plug-in at exit.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  const int result = RUN_ALL_TESTS();
  qz::terminateQzSystem();
  return result;
}
