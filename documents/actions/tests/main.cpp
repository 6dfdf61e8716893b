// The filters menu and the editor windows are widgets: one widget
// application on the offscreen platform for the whole run, made before any
// test asks for the GUI application of the shared helpers.
#include <gtest/gtest.h>

#include <QApplication>

// Fontconfig, which Qt's text layout loads, keeps caches it never frees:
// not ours to report under the leak checker.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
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
