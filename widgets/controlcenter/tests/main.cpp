// The settings pages are widgets: one QApplication on the offscreen platform
// for the whole run, and the user's folders in a temporary place so that the
// defaults never touch the real ones.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Fontconfig, which Qt's widgets load, keeps caches it never frees: not
// ours to report under the leak checker.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
  ::testing::InitGoogleTest(&argc, argv);
  // Kept to the end of the process: Qt unloads the offscreen platform
  // plug-in at exit, and the leak checker would then find the screen it
  // made unreachable.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  return RUN_ALL_TESTS();
}
