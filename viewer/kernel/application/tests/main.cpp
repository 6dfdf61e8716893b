// The kernel's objects are Qt widgets and actions: one QApplication on the
// offscreen platform for the whole run, and qzSystem initialised in full for
// the software engine's worker threads.

#include <qzSystem/qzSystemInit.h>

#include <QApplication>

#include <gtest/gtest.h>

// Fontconfig, which Qt's widgets load, keeps caches it never frees: not
// ours to report under the leak checker.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  // Kept to the end of the process: Qt unloads the offscreen platform
  // plug-in at exit, and the leak checker would then find the screen it
  // made unreachable.
  static QApplication* application = new QApplication(argc, argv);
  const int result = RUN_ALL_TESTS();
  qz::terminateQzSystem();
  (void)application;
  return result;
}
