// The task library's tests need one widget application for the whole run,
// on the offscreen platform unless the caller chose another.
#include <gtest/gtest.h>

#include <QApplication>

// Fontconfig, which Qt's text layout loads, keeps caches it never frees, and
// QtScript keeps a few bytes of process-wide engine data: not ours to report
// under the leak checker.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt5Script.so\n";
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Kept to the end of the process: the offscreen platform plug-in is
  // unloaded at exit, which would leave its screen unreachable.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  return RUN_ALL_TESTS();
}
