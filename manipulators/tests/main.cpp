// The mouse filter's tests send Qt events: one QGuiApplication on the
// offscreen platform for the whole run.

#include <QGuiApplication>

#include <gtest/gtest.h>

// Fontconfig, which Qt's platform plug-in may load, keeps caches it never
// frees: not ours to report under the leak checker.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Kept to the end of the process: Qt unloads the offscreen platform
  // plug-in at exit, and the leak checker would then find the screen it
  // made unreachable.
  static QGuiApplication* application = new QGuiApplication(argc, argv);
  (void)application;
  return RUN_ALL_TESTS();
}
