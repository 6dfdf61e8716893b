// The system's main road, without a person: the local servers prepared as
// their installer leaves them, the hub started from the build tree and
// signed in with the local account, the sample build made by the project's
// generator and installed through the running hub's own packed-build
// installation (the second start's request, the pass phrase typed into the
// hub's dialog), then listed with its name, project and date. Quitting the
// hub, as a user does or from outside, leaves no process, port or
// shared-memory block of its own.
#include "HubSession.h"
#include "MainRoad.h"
#include "ProgramRun.h"
#include "ServerProbe.h"
#include "UserFolders.h"
#include "XScreen.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace programstest;

enum class HubEnd { ThroughItsCloseButton, BySigterm };

// How the hub ends, and whether the viewer draws on its software engine
// (its setting "engine", which it reads at start).
struct Road {
  HubEnd end;
  bool software;
};

const char* nameOf(const Road& road) {
  if (road.software) return "OnTheSoftwareEngine";
  return road.end == HubEnd::BySigterm ? "BySigterm" : "ThroughItsCloseButton";
}
void PrintTo(const Road& road, std::ostream* out) { *out << nameOf(road); }

// Searches the sample's stations by the word of their names in the
// viewer's search field (its place in the viewer's window) and waits until
// the list of results shows under the field.
void searchAPart(LocalHubRun& run, int viewer) {
  const QRect area = run.mScreen.windowsOf(viewer).front();
  const QRect panel(area.left() + 764, area.top() + 70, 496, 400);
  const QImage before = run.mScreen.grab(panel);
  run.mScreen.click(area.topLeft() + QPoint(1000, 53));
  std::this_thread::sleep_for(500ms);
  for (const char* key : {"s", "t", "a", "t", "i", "o", "n", "Return"}) run.mScreen.key(key);
  const bool shown = WaitFor(60s, [&] { return ChangedShare(before, run.mScreen.grab(panel)) > 0.5; });
  std::this_thread::sleep_for(2s);
  run.mScreen.grab(area).save(QString::fromStdString(run.mFolders.file("search.png")));
  ASSERT_TRUE(shown) << "no search result (search.png kept)";
}

// Opens the installed build as a user does (the PROJECT tab, START), waits
// until the viewer draws the sample's red and blue painted parts, then
// ends the viewer and waits until the hub shows its window again.
void openInTheViewer(LocalHubRun& run) {
  StartTheInstalledBuild(run);
  if (::testing::Test::HasFatalFailure()) return;
  pid_t viewer = 0;
  QImage picture;
  const bool drawn = WaitFor(180s, [&] { return ShowsTheSample(run, viewer = TheViewer(run), picture); });
  picture.save(QString::fromStdString(run.mFolders.file("viewer.png")));
  ASSERT_TRUE(drawn) << (viewer ? "the viewer" : "no single viewer") << ", viewer.png kept:\n" << run.mHub.output();
  searchAPart(run, viewer);
  if (::testing::Test::HasFatalFailure()) return;
  // The hub hides its window while the viewer runs and shows it again once
  // the viewer has ended (then at once starts the next viewer, which waits
  // for a build to open, so that no viewer process may be the sign).
  ::kill(viewer, SIGTERM);
  ASSERT_TRUE(WaitFor(60s, [&] { return run.mWindow.find(LocalAccountPicture()).has_value(); }))
      << "the hub's window did not come back (" << run.mWindow.saveFailure(run.mFolders) << "):\n"
      << run.mHub.output();
}

class MainRoad : public ::testing::TestWithParam<Road> {};

TEST_P(MainRoad, TheSampleBuildInstallsThroughTheRunningHub) {
  LocalHubRun run;
  if (GetParam().software) {
    QSettings viewerSettings(QString::fromStdString(run.mFolders.home() + "/.config/3DAvaviLumerisX64/Settings.ini"),
                             QSettings::IniFormat);
    viewerSettings.setValue(QStringLiteral("engine"), QStringLiteral("software"));
  }
  run.start();
  if (HasFatalFailure()) return;
  std::optional<QPoint> accountButton;
  ASSERT_TRUE(WaitFor(120s,
                      [&] {
                        return (accountButton = run.mWindow.find(LocalAccountPicture())) &&
                               !run.mWindow.find(LocalTilePicture());
                      }))
      << "the project page did not show (" << run.mWindow.saveFailure(run.mFolders) << "):\n"
      << run.mHub.output();
  // The hand-over block that the hub keeps for its viewer.
  const std::set<std::string> blocks = MappedFilesUnder(run.mHub.pid(), "/dev/shm/qzsplash-");
  EXPECT_EQ(blocks.size(), 1u);

  const std::string package = run.mFolders.file("sample.parcela");
  WriteSample(run.mFolders, run.mSettings, package);
  if (HasFatalFailure()) return;

  // Installed and published with the package's properties, which the hub
  // lists: "Sample machine - 01 Jan 2026, 00:00 [Local]" under "Sample
  // project".
  std::string record;
  InstallThroughTheHub(run, package, 240s, record);
  if (HasFatalFailure()) return;
  EXPECT_EQ(record, "5|Sample machine|Sample project|2026-01-01T00:00:00");
  std::this_thread::sleep_for(2s);
  run.mWindow.save(run.mFolders.file("installed.png"));
  openInTheViewer(run);
  if (HasFatalFailure()) return;

  if (GetParam().end == HubEnd::BySigterm) {
    run.mHub.sendSignal(SIGTERM);
  } else {
    QuitThroughTheCloseButton(run.mScreen, run.mWindow, run.mHub, accountButton, run.mFolders);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(run.mHub.waitForExit(120s)) << "the hub did not end:\n" << run.mHub.output();
  EXPECT_EQ(run.mHub.exitCode(), 0) << run.mHub.output();

  // Nothing of the hub's is left: no server, node or viewer, no port, no
  // hand-over block.
  std::vector<std::string> left;
  EXPECT_TRUE(WaitFor(30s, [&] { return (left = ProcessesNaming(run.mFolders.root())).empty(); })) << Joined(left);
  EXPECT_TRUE(ListeningAddresses(run.mSettings.pgPort).empty());
  EXPECT_TRUE(ListeningAddresses(run.mSettings.elasticPort).empty());
  for (const std::string& block : blocks) EXPECT_FALSE(fs::exists(block)) << block;
  EXPECT_EQ(Joined(Complaints(run.mHub.output())), "") << "all output:\n" << run.mHub.output();
}

INSTANTIATE_TEST_SUITE_P(MainRoad, MainRoad,
                         ::testing::Values(Road{HubEnd::ThroughItsCloseButton, false}, Road{HubEnd::BySigterm, false},
                                           Road{HubEnd::ThroughItsCloseButton, true}),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
