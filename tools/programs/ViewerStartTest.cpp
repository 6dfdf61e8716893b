// The viewer's host program of the build tree, started as the hub starts
// it: with the key of a hand-over block that this test makes and fills as
// the hub does when a user opens an installed build. The review plug-in
// opens the build and the viewer shows its window.
#include "ProgramRun.h"
#include "UserFolders.h"
#include "XScreen.h"

// The helper keeps the build database, a class of an unnamed namespace of
// its own header, as a member: harmless in one test program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#include "InstalledBuild.h"
#pragma GCC diagnostic pop

#include <SplashShared/SplashSharedMemory.h>

#include <QDir>
#include <QSettings>
#include <QUuid>
#include <QVariantList>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace programstest;

TEST(Programs, TheViewerShowsItsWindowOnTheBuildTheHubHandsOver) {
  XScreen screen;
  std::string error;
  ASSERT_TRUE(screen.open(error)) << error;
  UserFolders folders;
  const std::string home = folders.home();

  lumerisplugintest::InstalledBuild build;
  {
    QSettings settings(QString::fromStdString(home + "/.config/3DAvaviLumerisX64/Settings.ini"), QSettings::IniFormat);
    build.storeSettings(settings);
  }
  const QString key = QUuid::createUuid().toString();
  SplashSharedMemory block(key);
  ASSERT_TRUE(block.isValid());
  block.setUserData(QVariantList{build.handOver()});
  block.setState(1);

  {
    ProgramRun viewer(QZ_BUILD_ROOT "/bin/3DAvaviLumeris.x64", {key.toStdString()}, home, folders.runtime(),
                      folders.file("viewer.txt"));
    ASSERT_TRUE(viewer.start(error)) << error;
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (viewer.running() && screen.windowsOf(viewer.pid()).empty() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(200ms);
    const std::vector<QRect> windows = screen.windowsOf(viewer.pid());
    ASSERT_FALSE(windows.empty()) << "no window (code " << viewer.exitCode() << ", signal " << viewer.termSignal()
                                  << ", progress " << block.progress() << "):\n"
                                  << viewer.output();
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(viewer.running()) << viewer.output();
    EXPECT_GE(block.progress(), 1.0f);
    screen.grab(windows.front()).save(QString::fromStdString(folders.file("viewer.png")));
    std::string complaints;
    for (const std::string& line : Complaints(viewer.output())) complaints += line + "\n";
    EXPECT_EQ(complaints, "") << "all output:\n" << viewer.output();
  }
}

} // namespace
