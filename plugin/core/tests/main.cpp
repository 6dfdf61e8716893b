// The plug-in's tests need a GUI application (they run on a private Xvfb
// server) and the system library, as inside the viewer.
#include <qzSystem/qzSystemInit.h>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  // Tests point XDG_CACHE_HOME at temporary folders of their own. Qt's shader
  // disk cache keeps the first cache folder it saw for the whole process and
  // writes programs into it after that test removed it, leaving folders in
  // the temporary directory: the tests run without that cache.
  qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
  // Kept to the end of the process: Qt unloads its platform plug-in at exit.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  const int result = RUN_ALL_TESTS();
  qz::terminateQzSystem();
  return result;
}
