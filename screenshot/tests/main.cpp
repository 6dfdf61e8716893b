// The program's work runs in process over the same application object and
// libraries as the program; the programs these tests start get the same
// platform (offscreen: no window opens).
#include <Screenshot/ScreenshotLibraries.h>

#include <QApplication>

#include <gtest/gtest.h>

// Fontconfig, which Qt's text layout loads, keeps caches it never frees:
// not ours to report under the leak checker.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Kept to the end of the process: the offscreen platform plug-in is
  // unloaded at exit, which would leave its screen unreachable.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  ScreenshotLibraries libraries;
  return RUN_ALL_TESTS();
}
