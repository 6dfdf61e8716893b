// The system's main road, without a person: the local servers prepared as
// their installer leaves them, the hub started from the build tree and
// signed in with the local account, the sample build made by the project's
// generator and installed through the running hub's own packed-build
// installation (the second start's request, the pass phrase typed into the
// hub's dialog), then listed with its name, project and date. Quitting the
// hub, as a user does or from outside, leaves no process, port or
// shared-memory block of its own.
#include "HubSession.h"
#include "ProgramRun.h"
#include "ServerProbe.h"
#include "UserFolders.h"
#include "XScreen.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace programstest;

const std::string kBuild = QZ_BUILD_ROOT;
// Letters and blanks only: each is typed as the key of its name.
constexpr const char* kPassPhrase = "sample road";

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

// The share of pixels that differ between two grabs of one window.
double changedShare(const QImage& before, const QImage& after) {
  if (before.size() != after.size() || before.isNull()) return 1.0;
  std::size_t changed = 0;
  for (int y = 0; y < before.height(); y += 2)
    for (int x = 0; x < before.width(); x += 2) changed += before.pixel(x, y) != after.pixel(x, y);
  return double(changed) / (double((before.width() + 1) / 2) * double((before.height() + 1) / 2));
}

// The sample package, written by tools/samplebuild through the local
// cluster's superuser (its scratch database dropped again).
void writeSample(const UserFolders& folders, const LocalSettings& settings, const std::string& package) {
  std::ofstream(folders.file("phrase.txt")) << kPassPhrase << "\n";
  setenv("PGHOST", "127.0.0.1", 1);
  setenv("PGPORT", std::to_string(settings.pgPort).c_str(), 1);
  setenv("PGUSER", settings.role.c_str(), 1);
  setenv("PGPASSWORD", settings.password.c_str(), 1);
  ProgramRun sample(kBuild + "/bin/samplebuild", {package, folders.file("phrase.txt")}, folders.home(),
                    folders.runtime(), folders.file("samplebuild.txt"));
  std::string error;
  const bool started = sample.start(error);
  for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGPASSWORD"}) unsetenv(name);
  ASSERT_TRUE(started) << error;
  ASSERT_TRUE(sample.waitForExit(300s)) << sample.output();
  ASSERT_EQ(sample.exitCode(), 0) << sample.output();
  ASSERT_TRUE(fs::exists(package)) << sample.output();
}

// Share of the picture's pixels near the colour (r, g, b), each channel
// within 60.
double shareNear(const QImage& image, int r, int g, int b) {
  std::size_t near = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      near += std::abs(qRed(pixel) - r) < 60 && std::abs(qGreen(pixel) - g) < 60 && std::abs(qBlue(pixel) - b) < 60;
    }
  return image.isNull() ? 0.0 : double(near) / (double(image.width()) * double(image.height()));
}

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
  const bool shown = WaitFor(60s, [&] { return changedShare(before, run.mScreen.grab(panel)) > 0.5; });
  std::this_thread::sleep_for(2s);
  run.mScreen.grab(area).save(QString::fromStdString(run.mFolders.file("search.png")));
  ASSERT_TRUE(shown) << "no search result (search.png kept)";
}

// Opens the installed build as a user does (the PROJECT tab, START), waits
// until the viewer draws the sample's red and blue painted parts, then
// ends the viewer and waits until the hub shows its window again.
void openInTheViewer(LocalHubRun& run) {
  const QRect hubArea = run.mScreen.windowsOf(run.mHub.pid()).front();
  // Where the hub's 900 x 600 window shows its PROJECT tab and START: the
  // places hold only at that size.
  ASSERT_EQ(hubArea.size(), QSize(900, 600));
  const QImage before = run.mScreen.grab(hubArea);
  run.mScreen.click(hubArea.topLeft() + QPoint(71, 69));
  // The project page is up once the window has changed and holds still.
  QImage last = before;
  const bool paged = WaitFor(30s, [&] {
    const QImage now = run.mScreen.grab(hubArea);
    const bool settled = changedShare(before, now) > 0.05 && changedShare(last, now) == 0.0;
    last = now;
    return settled;
  });
  run.mWindow.save(run.mFolders.file("project.png"));
  ASSERT_TRUE(paged) << "the PROJECT tab did not open, project.png kept:\n" << run.mHub.output();
  run.mScreen.click(hubArea.topLeft() + QPoint(450, 404));
  std::vector<int> viewers;
  QImage picture;
  const bool drawn = WaitFor(180s, [&] {
    viewers = ProcessesOf(kBuild + "/bin/3DAvaviLumeris.x64", run.mFolders.root());
    if (viewers.size() != 1) return false;
    const std::vector<QRect> windows = run.mScreen.windowsOf(viewers.front());
    if (windows.empty()) return false;
    picture = run.mScreen.grab(windows.front());
    return shareNear(picture, 199, 26, 26) > 0.0005 && shareNear(picture, 26, 77, 199) > 0.0005;
  });
  picture.save(QString::fromStdString(run.mFolders.file("viewer.png")));
  ASSERT_TRUE(drawn) << viewers.size() << " viewer(s), viewer.png kept:\n" << run.mHub.output();
  searchAPart(run, viewers.front());
  if (::testing::Test::HasFatalFailure()) return;
  // The hub hides its window while the viewer runs and shows it again once
  // the viewer has ended (then at once starts the next viewer, which waits
  // for a build to open, so that no viewer process may be the sign).
  ::kill(viewers.front(), SIGTERM);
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
  std::string error;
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
  writeSample(run.mFolders, run.mSettings, package);
  if (HasFatalFailure()) return;

  // The second start hands the request to the running hub, whose
  // pass-phrase dialog then covers its window. The hub takes requests once
  // its servers' preparation is over: one refused meanwhile is made again.
  bool asked = false;
  for (int attempt = 0; attempt < 30 && !asked; ++attempt) {
    ASSERT_TRUE(run.mWindow.shown());
    const QImage before = run.mScreen.grab(run.mScreen.windowsOf(run.mHub.pid()).front());
    ProgramRun request(kBuild + "/3dAvaviLumerisHub", {"-installparcela", package}, run.mFolders.home(),
                       run.mFolders.runtime(), run.mFolders.file("request.txt"));
    ASSERT_TRUE(request.start(error)) << error;
    ASSERT_TRUE(request.waitForExit(30s)) << request.output();
    EXPECT_EQ(request.exitCode(), 0) << request.output();
    asked = WaitFor(5s, [&] {
      const std::vector<QRect> windows = run.mScreen.windowsOf(run.mHub.pid());
      return !windows.empty() && changedShare(before, run.mScreen.grab(windows.front())) > 0.3;
    });
    if (!asked) std::this_thread::sleep_for(2s);
  }
  ASSERT_TRUE(asked) << "no pass-phrase dialog (" << run.mWindow.saveFailure(run.mFolders) << "):\n"
                     << run.mHub.output();
  run.mWindow.save(run.mFolders.file("passphrase.png"));
  // Typed at once: the dialog's field has the keyboard focus, and Return
  // installs.
  for (const char* c = kPassPhrase; *c; ++c) run.mScreen.key(*c == ' ' ? "space" : std::string(1, *c).c_str());
  run.mScreen.key("Return");

  // Installed and published (status 5) with the package's properties,
  // which the hub lists: "Sample machine - 01 Jan 2026, 00:00 [Local]"
  // under "Sample project".
  std::string record;
  const std::string query = "SELECT status || '|' || (buildproperties->>'buildcomment') || '|' || "
                            "(buildproperties->>'projectcomment') || "
                            "'|' || (buildproperties->>'generationdate') FROM \"ProxyAdministration\".\"Builds\"";
  ASSERT_TRUE(WaitFor(240s,
                      [&] {
                        return run.mHub.running() &&
                               PostgresValue(run.mSettings.pgPort, run.mSettings.role, run.mSettings.password,
                                             "LumerisProxy", query, record, error) &&
                               record.rfind("5|", 0) == 0;
                      }))
      << "not installed [" << record << "] (" << run.mWindow.saveFailure(run.mFolders) << "): " << error << "\n"
      << run.mHub.output();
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
