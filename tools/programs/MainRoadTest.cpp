// The system's main road, without a person: the local servers prepared as
// their installer leaves them, the hub started from the build tree and
// signed in with the local account, the sample build made by the project's
// generator and installed through the running hub's own packed-build
// installation (the second start's request, the pass phrase typed into the
// hub's dialog), then listed with its name, project and date. The sample
// opens in the viewer from the hub's project page; once the viewer's log
// reports the visible geometry loaded, a screenshot taken through the
// viewer's quick export shows the machine in its materials' colours, and a
// search of the stations lists them by name. The viewer is closed through
// its own quit button (or killed, and the build opened again), then the
// hub; nothing of theirs is left: no process, port or shared-memory block.
#include "HubSession.h"
#include "ProgramRun.h"
#include "ServerProbe.h"
#include "UserFolders.h"
#include "XScreen.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QSettings>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace programstest;

const std::string kBuild = QZ_BUILD_ROOT;
const std::string kViewer = kBuild + "/bin/3DAvaviLumeris.x64";
constexpr const char* kPassPhrase = "sample road";
// What the viewer's log says once the streaming has caught up with the view.
constexpr const char* kLoaded = "Streaming: the visible geometry is loaded";
constexpr const char* kCrashed = "Client has crashed";

enum class HubEnd { ThroughItsCloseButton, BySigterm };
enum class ViewerEnd { ThroughItsQuitButton, KilledThenOpenedAgain };

// How the viewer and the hub end, and whether the viewer draws on its
// software engine (its setting "engine", which it reads at start).
struct Road {
  const char* name;
  HubEnd hubEnd;
  ViewerEnd viewerEnd;
  bool software;
};
void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

// The share of pixels that differ between two grabs of one window.
double changedShare(const QImage& before, const QImage& after) {
  if (before.size() != after.size() || before.isNull()) return 1.0;
  std::size_t changed = 0;
  for (int y = 0; y < before.height(); y += 2)
    for (int x = 0; x < before.width(); x += 2) changed += before.pixel(x, y) != after.pixel(x, y);
  return double(changed) / (double((before.width() + 1) / 2) * double((before.height() + 1) / 2));
}

// Waits until the window of `pid` holds still for a second (two grabs
// alike); false after `bound`.
bool settles(XScreen& screen, pid_t pid, std::chrono::milliseconds bound) {
  QImage last;
  return WaitFor(bound, [&] {
    const std::vector<QRect> windows = screen.windowsOf(pid);
    if (windows.empty()) return false;
    std::this_thread::sleep_for(800ms);
    const QImage now = screen.grab(windows.front());
    const bool still = !last.isNull() && changedShare(last, now) == 0.0;
    last = now;
    return still;
  });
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

// --- What the viewer and the hub log, in the user's settings folder.

std::string settingsFile(const UserFolders& folders, const char* name) {
  return folders.home() + "/.config/3DAvaviLumerisX64/" + name;
}
std::string viewerLog(const UserFolders& folders) { return ReadWholeFile(settingsFile(folders, "log.txt")); }
std::string hubLog(const UserFolders& folders) { return ReadWholeFile(settingsFile(folders, "log_hub.txt")); }

// The last lines of a log, for a failure's message.
std::string tailOf(const std::string& text) {
  std::size_t at = text.size();
  for (int lines = 0; lines < 15 && at > 0; ++lines) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at);
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// --- The picture.

// A sample material's colour as a lit surface shows it: the proportions of
// its channels, whatever the light.
struct Tint {
  const char* name;
  std::array<float, 3> colour;
};
const Tint kTints[] = {{"red paint", {0.78f, 0.10f, 0.10f}},
                       {"blue paint", {0.10f, 0.30f, 0.78f}},
                       {"brass", {0.85f, 0.65f, 0.20f}},
                       {"copper", {0.80f, 0.45f, 0.25f}}};

// Share of the picture's pixels of that tint: bright enough to tell, each
// channel over the brightest within 0.12 of the material's.
double shareOfTint(const QImage& image, const Tint& tint) {
  const float top = std::max({tint.colour[0], tint.colour[1], tint.colour[2]});
  std::size_t found = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      const int brightest = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
      if (brightest < 60) continue;
      const float channels[] = {float(qRed(pixel)), float(qGreen(pixel)), float(qBlue(pixel))};
      bool near = true;
      for (int k = 0; k < 3; ++k)
        near = near && std::abs(channels[k] / float(brightest) - tint.colour[std::size_t(k)] / top) < 0.12f;
      found += near;
    }
  return double(found) / (double(image.width()) * double(image.height()));
}

// Share of the pixels that differ from the background. The view's
// background changes from top to bottom only (a gradient, or one colour):
// a row's is its most common colour, the machine covering less than half
// of any row.
double shareOffBackground(const QImage& image) {
  std::size_t off = 0;
  for (int y = 0; y < image.height(); ++y) {
    std::map<QRgb, int> counts;
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      off += std::abs(qRed(pixel) - qRed(background)) > 12 || std::abs(qGreen(pixel) - qGreen(background)) > 12 ||
             std::abs(qBlue(pixel) - qBlue(background)) > 12;
    }
  }
  return double(off) / (double(image.width()) * double(image.height()));
}

// --- Text as the viewer's widgets draw it.

// This process as a Qt client of the same X server, so that it draws text
// with the fonts and settings that the viewer draws with.
void ensureGuiApplication() {
  static int argc = 1;
  static char name[] = "MainRoadTests";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

// `text` in the application's default font at `points`, `ink` on `paper`,
// cut to the box of its ink.
QImage drawnText(const QString& text, int points, QRgb ink, QRgb paper) {
  ensureGuiApplication();
  QFont font;
  font.setPointSize(points);
  QImage image(400, 60, QImage::Format_RGB32);
  image.fill(paper);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(ink));
    painter.drawText(QPoint(4, 40), text);
  }
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != paper) box |= QRect(x, y, 1, 1);
  return image.copy(box);
}

// True when `wanted` shows somewhere in `area`: at least 97 % of its pixels
// within 12 per channel.
bool showsPicture(const QImage& area, const QImage& wanted) {
  const int misses = int(double(wanted.width() * wanted.height()) * 0.03);
  for (int top = 0; top + wanted.height() <= area.height(); ++top)
    for (int left = 0; left + wanted.width() <= area.width(); ++left) {
      int missed = 0;
      for (int y = 0; y < wanted.height() && missed <= misses; ++y)
        for (int x = 0; x < wanted.width() && missed <= misses; ++x) {
          const QRgb a = area.pixel(left + x, top + y);
          const QRgb b = wanted.pixel(x, y);
          missed += std::abs(qRed(a) - qRed(b)) > 12 || std::abs(qGreen(a) - qGreen(b)) > 12 ||
                    std::abs(qBlue(a) - qBlue(b)) > 12;
        }
      if (missed <= misses) return true;
    }
  return false;
}

// --- The viewer, as a user drives it.

QRect viewerWindow(LocalHubRun& run, int viewer) {
  const std::vector<QRect> windows = run.mScreen.windowsOf(viewer);
  return windows.empty() ? QRect() : windows.front();
}

// Opens the installed build as a user does (the PROJECT tab, START) and
// waits until the viewer's log reports the visible geometry loaded; the
// viewer's process id.
int openTheSample(LocalHubRun& run) {
  // The viewer waiting for a build has a log of its own: the one of a
  // viewer before is put aside when it starts.
  EXPECT_TRUE(WaitFor(60s, [&] {
    return ProcessesOf(kViewer, run.mFolders.root()).size() == 1 && countOf(viewerLog(run.mFolders), kLoaded) == 0;
  })) << "no viewer waiting with a log of its own";
  EXPECT_TRUE(settles(run.mScreen, run.mHub.pid(), 60s)) << "the hub's window does not hold still";
  const std::vector<QRect> hubWindows = run.mScreen.windowsOf(run.mHub.pid());
  if (hubWindows.empty()) {
    ADD_FAILURE() << "the hub shows no window:\n" << run.mHub.output();
    return -1;
  }
  const QRect hubArea = hubWindows.front();
  // Where the hub's 900 x 600 window shows its PROJECT tab and START: the
  // places hold only at that size.
  EXPECT_EQ(hubArea.size(), QSize(900, 600));
  run.mScreen.click(hubArea.topLeft() + QPoint(71, 69));
  std::this_thread::sleep_for(500ms);
  const bool paged = settles(run.mScreen, run.mHub.pid(), 30s);
  run.mWindow.save(run.mFolders.file("project.png"));
  if (!paged) {
    ADD_FAILURE() << "the PROJECT tab did not settle, project.png kept:\n" << run.mHub.output();
    return -1;
  }
  run.mScreen.click(hubArea.topLeft() + QPoint(450, 404));
  std::vector<int> viewers;
  const bool loaded = WaitFor(180s, [&] {
    viewers = ProcessesOf(kViewer, run.mFolders.root());
    return viewers.size() == 1 && !run.mScreen.windowsOf(viewers.front()).empty() &&
           countOf(viewerLog(run.mFolders), kLoaded) > 0;
  });
  if (!viewers.empty() && !run.mScreen.windowsOf(viewers.front()).empty())
    run.mScreen.grab(viewerWindow(run, viewers.front())).save(QString::fromStdString(run.mFolders.file("viewer.png")));
  if (!loaded) {
    ADD_FAILURE() << viewers.size() << " viewer(s), no \"" << kLoaded << "\" (viewer.png kept):\n"
                  << tailOf(viewerLog(run.mFolders));
    return -1;
  }
  return viewers.front();
}

// The toolbar button of the viewer showing the picture `name` of the
// review plug-in at the toolbar's size, in screen coordinates.
std::optional<QPoint> toolbarButton(LocalHubRun& run, int viewer, const char* name) {
  const QRect area = viewerWindow(run, viewer);
  const QImage picture = Picture(QZ_PLUGIN_PICTURES, name).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  const std::optional<QPoint> corner = FindPicture(run.mScreen.grab(area), picture);
  if (!corner) return std::nullopt;
  return area.topLeft() + *corner + QPoint(12, 12);
}

// The screenshot as a user takes it: the quick export's "Export screenshot",
// the file named in the dialog that follows; the picture once written.
QImage takeAScreenshot(LocalHubRun& run, int viewer) {
  const std::string path = run.mFolders.file("screenshot.png");
  const std::optional<QPoint> quickExport = toolbarButton(run, viewer, "export");
  if (!quickExport) {
    run.mScreen.grab(viewerWindow(run, viewer)).save(QString::fromStdString(run.mFolders.file("failed.png")));
    ADD_FAILURE() << "no quick export button (failed.png kept)";
    return QImage();
  }
  std::vector<QRect> known = run.mScreen.windowsOf(viewer);
  // The first window of the viewer's that is none of `known`.
  const auto newWindow = [&](QRect& found) {
    for (const QRect& window : run.mScreen.windowsOf(viewer))
      if (std::find(known.begin(), known.end(), window) == known.end()) {
        found = window;
        return true;
      }
    return false;
  };
  run.mScreen.click(*quickExport);
  // The menu is a window of its own; "Export screenshot" is its first entry.
  QRect menu;
  EXPECT_TRUE(WaitFor(30s, [&] { return newWindow(menu); })) << "no export menu";
  known.push_back(menu);
  run.mScreen.key("Down");
  run.mScreen.key("Return");
  // The file dialog, another window again, which puts the keyboard focus
  // on the file's name once shown; the focus has no sign on the screen but
  // the field's blinking caret, so the test gives it a moment.
  QRect dialog;
  EXPECT_TRUE(WaitFor(30s, [&] { return newWindow(dialog); })) << "no file dialog";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(run.mScreen.type(path)) << path;
  run.mScreen.key("Return");
  QImage picture;
  qint64 size = -1;
  const bool written = WaitFor(120s, [&] {
    const qint64 now = QFileInfo(QString::fromStdString(path)).size();
    const bool still = now > 0 && now == size;
    size = now;
    return still && !(picture = QImage(QString::fromStdString(path))).isNull();
  });
  if (!written) {
    run.mScreen.grab(viewerWindow(run, viewer)).save(QString::fromStdString(run.mFolders.file("failed.png")));
    ADD_FAILURE() << "no screenshot written (failed.png kept):\n" << tailOf(viewerLog(run.mFolders));
  }
  return picture;
}

// The machine in its materials' colours, filling a good part of the view.
void checkThePicture(const QImage& picture) {
  ASSERT_FALSE(picture.isNull());
  const double off = shareOffBackground(picture);
  std::printf("screenshot %d x %d: %.1f %% off the background\n", picture.width(), picture.height(), 100.0 * off);
  EXPECT_GE(off, 0.20);
  for (const Tint& tint : kTints) {
    const double share = shareOfTint(picture, tint);
    std::printf("  %s: %.2f %%\n", tint.name, 100.0 * share);
    EXPECT_GE(share, 0.001) << tint.name;
  }
}

// Searches the sample's stations by the word of their names in the
// viewer's search field, selects the first result and checks that its row
// names a station.
void searchTheStations(LocalHubRun& run, int viewer) {
  const QRect area = viewerWindow(run, viewer);
  const QRect panel(area.left() + 764, area.top() + 70, 496, 400);
  const QImage before = run.mScreen.grab(panel);
  run.mScreen.click(area.topLeft() + QPoint(1000, 53));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(run.mScreen.type("station"));
  run.mScreen.key("Return");
  const bool shown = WaitFor(60s, [&] { return changedShare(before, run.mScreen.grab(panel)) > 0.5; });
  std::this_thread::sleep_for(2s);
  // The first row, selected, shows its label in white on the selection's
  // blue.
  const QRect firstRow(panel.left(), area.top() + 70, panel.width(), 36);
  run.mScreen.click(QPoint(firstRow.left() + 100, firstRow.center().y()));
  const QImage station = drawnText(QStringLiteral("Station S"), 10, qRgb(255, 255, 255), qRgb(0x4B, 0x68, 0x96));
  const bool named = WaitFor(30s, [&] { return showsPicture(run.mScreen.grab(firstRow), station); });
  run.mScreen.grab(area).save(QString::fromStdString(run.mFolders.file("search.png")));
  ASSERT_TRUE(shown) << "no search result (search.png kept)";
  EXPECT_TRUE(named) << "the first result does not name a station (search.png kept)";
}

// Quits the viewer through its window's close button, the last of its
// title bar, and waits until it has ended and the hub shows its window
// again.
void quitTheViewer(LocalHubRun& run, int viewer) {
  const QRect area = viewerWindow(run, viewer);
  ASSERT_FALSE(area.isEmpty());
  run.mScreen.click(QPoint(area.right() - 22, area.top() + 12));
  ASSERT_TRUE(WaitFor(60s, [&] { return ::kill(viewer, 0) != 0; })) << "the viewer did not end";
  ASSERT_TRUE(WaitFor(60s, [&] { return run.mWindow.find(LocalAccountPicture()).has_value(); }))
      << "the hub's window did not come back (" << run.mWindow.saveFailure(run.mFolders) << "):\n"
      << run.mHub.output();
}

class MainRoad : public ::testing::TestWithParam<Road> {};

TEST_P(MainRoad, TheSampleBuildInstallsOpensAndCloses) {
  LocalHubRun run;
  {
    QSettings viewerSettings(QString::fromStdString(settingsFile(run.mFolders, "Settings.ini")), QSettings::IniFormat);
    viewerSettings.setValue(QStringLiteral("engine"),
                            GetParam().software ? QStringLiteral("software") : QStringLiteral("deferred"));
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
  EXPECT_TRUE(run.mScreen.type(kPassPhrase));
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
  run.mWindow.save(run.mFolders.file("installed.png"));

  HeldResources held;
  int viewer = openTheSample(run);
  if (HasFailure()) return;
  NoteHeldResources(run.mFolders.root(), held);
  if (GetParam().viewerEnd == ViewerEnd::KilledThenOpenedAgain) {
    // The hub keeps working: it reports the crash, shows its window again
    // and opens the build once more.
    ::kill(viewer, SIGKILL);
    ASSERT_TRUE(WaitFor(60s, [&] { return run.mWindow.find(LocalAccountPicture()).has_value(); }))
        << "the hub's window did not come back (" << run.mWindow.saveFailure(run.mFolders) << "):\n"
        << run.mHub.output();
    EXPECT_TRUE(WaitFor(30s, [&] { return countOf(hubLog(run.mFolders), kCrashed) == 1; }))
        << tailOf(hubLog(run.mFolders));
    viewer = openTheSample(run);
    if (HasFailure()) return;
  }
  checkThePicture(takeAScreenshot(run, viewer));
  searchTheStations(run, viewer);
  NoteHeldResources(run.mFolders.root(), held);
  if (HasFatalFailure()) return;
  const std::size_t crashesBefore = countOf(hubLog(run.mFolders), kCrashed);
  quitTheViewer(run, viewer);
  if (HasFatalFailure()) return;
  // A viewer that the user quits has not crashed. The hub starts the next
  // viewer only once it has dealt with this one's end, crash line included.
  EXPECT_TRUE(WaitFor(60s, [&] {
    const std::vector<int> viewers = ProcessesOf(kViewer, run.mFolders.root());
    return viewers.size() == 1 && viewers.front() != viewer;
  })) << "no next viewer";
  EXPECT_EQ(countOf(hubLog(run.mFolders), kCrashed), crashesBefore) << tailOf(hubLog(run.mFolders));

  NoteHeldResources(run.mFolders.root(), held);
  if (GetParam().hubEnd == HubEnd::BySigterm) {
    run.mHub.sendSignal(SIGTERM);
  } else {
    QuitThroughTheCloseButton(run.mScreen, run.mWindow, run.mHub, accountButton, run.mFolders);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(run.mHub.waitForExit(120s)) << "the hub did not end:\n" << run.mHub.output();
  EXPECT_EQ(run.mHub.exitCode(), 0) << run.mHub.output();

  // Nothing of the hub's is left: no server, node or viewer, no port, no
  // shared-memory block (the hand-over block, the servers' own).
  std::vector<std::string> left;
  EXPECT_TRUE(WaitFor(30s, [&] { return (left = ProcessesNaming(run.mFolders.root())).empty(); })) << Joined(left);
  held.ports.insert({run.mSettings.pgPort, run.mSettings.elasticPort});
  held.sharedMemory.insert(blocks.begin(), blocks.end());
  for (const int port : held.ports) EXPECT_TRUE(ListeningAddresses(port).empty()) << "port " << port;
  for (const std::string& block : held.sharedMemory) EXPECT_FALSE(fs::exists(block)) << block;
  EXPECT_EQ(Joined(Complaints(run.mHub.output())), "") << "all output:\n" << run.mHub.output();
}

INSTANTIATE_TEST_SUITE_P(
    MainRoad, MainRoad,
    ::testing::Values(Road{"ThroughItsCloseButton", HubEnd::ThroughItsCloseButton, ViewerEnd::ThroughItsQuitButton, false},
                      Road{"BySigterm", HubEnd::BySigterm, ViewerEnd::ThroughItsQuitButton, false},
                      Road{"OnTheSoftwareEngine", HubEnd::ThroughItsCloseButton, ViewerEnd::ThroughItsQuitButton, true},
                      Road{"AfterTheViewerIsKilled", HubEnd::ThroughItsCloseButton, ViewerEnd::KilledThenOpenedAgain,
                           false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
