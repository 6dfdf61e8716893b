// The widgets are real Qt widgets: one QApplication on the offscreen
// platform for the whole run, and the user's folders in a temporary place so
// that the accounts file never touches the real one. Each test runs in its
// own process (ctest), so each starts from an empty folder.
//
// "--writer-loop <config folder>" turns the program into the writer that the
// interrupted-write test kills: it rewrites the accounts file of that folder
// without end, after saying "ready" once the first write is done.

#include "TestSupport.h"

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

// Fontconfig, which Qt's widgets load, keeps caches it never frees: not
// ours to report under the leak checker.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

int writerLoop(const char* configFolder, int argc, char** argv) {
  qputenv("XDG_CONFIG_HOME", configFolder);
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  kv::client::AccountDatabase database;
  kv::client::AccountItem* local = database.editAccount(QString::fromLatin1(kv::client::AccountItem::kLocalId));
  if (!local) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  for (unsigned round = 0;; ++round) local->setProjectAndBuild(QStringLiteral("project"), QString::number(round), true);
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::strcmp(argv[1], "--writer-loop") == 0) return writerLoop(argv[2], argc, argv);
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
  qunsetenv("XDG_DOCUMENTS_DIR");
  QDir().mkpath(home.path() + QStringLiteral("/config"));
  qRegisterMetaType<std::string>();
  ::testing::InitGoogleTest(&argc, argv);
  // Kept to the end of the process: the offscreen platform plug-in is
  // unloaded at exit, which would leave its screen unreachable.
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  return RUN_ALL_TESTS();
}
