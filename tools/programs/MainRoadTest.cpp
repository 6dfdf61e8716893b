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
#include "MainRoad.h"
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

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace programstest;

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

// --- What the viewer and the hub log, in the user's settings folder.

std::string hubLog(const UserFolders& folders) { return ReadWholeFile(SettingsFile(folders, "log_hub.txt")); }

// --- The picture.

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

// Opens the installed build as a user does (the PROJECT tab, START) and
// waits until the viewer's log reports the visible geometry loaded; the
// viewer's process id, or 0.
pid_t openTheSample(LocalHubRun& run) {
  StartTheInstalledBuild(run);
  if (::testing::Test::HasFatalFailure()) return 0;
  return WaitUntilTheViewerHasLoaded(run, 180s);
}

// The toolbar button of the viewer showing the picture `name` of the
// review plug-in at the toolbar's size, in screen coordinates.
std::optional<QPoint> toolbarButton(LocalHubRun& run, pid_t viewer, const char* name) {
  const QRect area = ViewerWindow(run, viewer);
  const QImage picture = Picture(QZ_PLUGIN_PICTURES, name).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  const std::optional<QPoint> corner = FindPicture(run.mScreen.grab(area), picture);
  if (!corner) return std::nullopt;
  return area.topLeft() + *corner + QPoint(12, 12);
}

// The screenshot as a user takes it: the quick export's "Export screenshot",
// the file named in the dialog that follows; the picture once written.
QImage takeAScreenshot(LocalHubRun& run, pid_t viewer) {
  const std::string path = run.mFolders.file("screenshot.png");
  const std::optional<QPoint> quickExport = toolbarButton(run, viewer, "export");
  if (!quickExport) {
    run.mScreen.grab(ViewerWindow(run, viewer)).save(QString::fromStdString(run.mFolders.file("failed.png")));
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
    run.mScreen.grab(ViewerWindow(run, viewer)).save(QString::fromStdString(run.mFolders.file("failed.png")));
    ADD_FAILURE() << "no screenshot written (failed.png kept):\n" << TailOf(ViewerLog(run.mFolders));
  }
  return picture;
}

// The machine in its materials' colours, filling a good part of the view.
void checkThePicture(const QImage& picture) {
  ASSERT_FALSE(picture.isNull());
  const double off = shareOffBackground(picture);
  std::printf("screenshot %d x %d: %.1f %% off the background\n", picture.width(), picture.height(), 100.0 * off);
  EXPECT_GE(off, 0.20);
  for (const Tint& tint : kSampleTints) {
    const double share = ShareOfTint(picture, tint);
    std::printf("  %s: %.2f %%\n", tint.name, 100.0 * share);
    EXPECT_GE(share, 0.001) << tint.name;
  }
}

// Searches the sample's stations by the word of their names in the
// viewer's search field, selects the first result and checks that its row
// names a station.
void searchTheStations(LocalHubRun& run, pid_t viewer) {
  const QRect area = ViewerWindow(run, viewer);
  const QRect panel(area.left() + 764, area.top() + 70, 496, 400);
  const QImage before = run.mScreen.grab(panel);
  run.mScreen.click(area.topLeft() + QPoint(1000, 53));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(run.mScreen.type("station"));
  run.mScreen.key("Return");
  const bool shown = WaitFor(60s, [&] { return ChangedShare(before, run.mScreen.grab(panel)) > 0.5; });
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

// The sample's configurations and annotation view types, where a user
// finds them: the header's configuration button opens the selector, which
// lists "Compact line" first (by name); the tool bar's annotation button
// opens the panel of the build's annotation types, "3D". Both are drawn in
// the application's dark theme: white text of 10 points, on the list's grey
// and on the panel's window colour.
void checkTheConfigurationsAndAnnotationTypes(LocalHubRun& run, pid_t viewer) {
  const QRect area = ViewerWindow(run, viewer);
  const QRgb white = qRgb(255, 255, 255);
  run.mScreen.click(area.topLeft() + QPoint(195, 13));
  const QImage configuration = drawnText(QStringLiteral("Compact line"), 10, white, qRgb(0x40, 0x40, 0x40));
  // The selector's list, below its title; the panel, above the tool bar.
  const QRect list(area.topLeft() + QPoint(300, 100), QSize(700, 200));
  const QRect panel(area.topLeft() + QPoint(300, 620), QSize(420, 140));
  const bool listed = WaitFor(30s, [&] { return showsPicture(run.mScreen.grab(list), configuration); });
  run.mScreen.grab(area).save(QString::fromStdString(run.mFolders.file("configurations.png")));
  run.mScreen.key("Escape");
  EXPECT_TRUE(listed) << "the configuration selector lists no \"Compact line\" (configurations.png kept)";
  std::this_thread::sleep_for(1s);

  const std::optional<QPoint> annotations = toolbarButton(run, viewer, "annotation");
  ASSERT_TRUE(annotations) << "no annotation button";
  run.mScreen.click(*annotations);
  const QImage type = drawnText(QStringLiteral("3D"), 10, white, qRgb(0x30, 0x30, 0x30));
  const bool typed = WaitFor(30s, [&] { return showsPicture(run.mScreen.grab(panel), type); });
  run.mScreen.grab(area).save(QString::fromStdString(run.mFolders.file("annotations.png")));
  run.mScreen.key("Escape");
  EXPECT_TRUE(typed) << "the annotation panel lists no \"3D\" type (annotations.png kept)";
  std::this_thread::sleep_for(1s);
}

// Quits the viewer through its window's close button, the last of its
// title bar, and waits until it has ended and the hub shows its window
// again.
void quitTheViewer(LocalHubRun& run, pid_t viewer) {
  const QRect area = ViewerWindow(run, viewer);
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
    QSettings viewerSettings(QString::fromStdString(SettingsFile(run.mFolders, "Settings.ini")), QSettings::IniFormat);
    viewerSettings.setValue(QStringLiteral("engine"),
                            GetParam().software ? QStringLiteral("software") : QStringLiteral("deferred"));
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
  run.mWindow.save(run.mFolders.file("installed.png"));

  HeldResources held;
  pid_t viewer = openTheSample(run);
  if (HasFailure()) return;
  NoteHeldResources(run.mFolders.root(), held);
  if (GetParam().viewerEnd == ViewerEnd::KilledThenOpenedAgain) {
    // The hub keeps working: it reports the crash, shows its window again
    // and opens the build once more.
    ::kill(viewer, SIGKILL);
    ASSERT_TRUE(WaitFor(60s, [&] { return run.mWindow.find(LocalAccountPicture()).has_value(); }))
        << "the hub's window did not come back (" << run.mWindow.saveFailure(run.mFolders) << "):\n"
        << run.mHub.output();
    EXPECT_TRUE(WaitFor(30s, [&] { return CountOf(hubLog(run.mFolders), kCrashed) == 1; }))
        << TailOf(hubLog(run.mFolders));
    viewer = openTheSample(run);
    if (HasFailure()) return;
  }
  checkThePicture(takeAScreenshot(run, viewer));
  // The OpenGL engine renders it in tiles; only the software engine saves
  // a grab of its view.
  EXPECT_EQ(CountOf(ViewerLog(run.mFolders), "Screenshot HD is only supported by hardware renderer"),
            GetParam().software ? 1u : 0u);
  searchTheStations(run, viewer);
  checkTheConfigurationsAndAnnotationTypes(run, viewer);
  NoteHeldResources(run.mFolders.root(), held);
  if (HasFatalFailure()) return;
  const std::size_t crashesBefore = CountOf(hubLog(run.mFolders), kCrashed);
  quitTheViewer(run, viewer);
  if (HasFatalFailure()) return;
  // A viewer that the user quits has not crashed. The hub starts the next
  // viewer only once it has dealt with this one's end, crash line included.
  EXPECT_TRUE(WaitFor(60s, [&] {
    const pid_t next = TheViewer(run);
    return next != 0 && next != viewer;
  })) << "no next viewer";
  EXPECT_EQ(CountOf(hubLog(run.mFolders), kCrashed), crashesBefore) << TailOf(hubLog(run.mFolders));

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
