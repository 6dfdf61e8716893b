#include <QApplication>

#include <gtest/gtest.h>

// Fontconfig and the desktop bus client that Qt's X platform loads keep
// caches they never free: not ours to report under the leak checker.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

// Widgets, events and paint devices want an application object; the tests
// run on a private X server (see CMakeLists.txt).
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Kept to the end of the process: Qt unloads its platform plug-in at exit,
  // and the leak checker would then find what the plug-in made unreachable.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  return RUN_ALL_TESTS();
}
