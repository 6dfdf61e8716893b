/*
 * Runs the hub program on an X screen as a user would: it looks for known pictures in a grab of
 * the window, clicks where they are and polls until the expected effect shows. LocalHubRun::start
 * gives the order: open the screen, set up the local servers, then start the hub and click its
 * local tile until PostgreSQL and the search node answer. Steps report through gtest's fatal
 * assertions, which leave only the function they stand in, so a caller has to check before it goes
 * on.
 */
#include "HubSession.h"

#include "FailureMark.h"
#include "ServerProbe.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace programstest {

using namespace std::chrono_literals;

// The condition is tried before the clock is read, so even a bound of zero gives it one chance.
// The wait may overrun: with a bound of 300 ms and quick checks, they run at about 0, 200 and 400
// ms, and the last one gives up.
bool WaitFor(std::chrono::milliseconds bound, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

QImage Picture(const char* folder, const char* name) {
  return QImage(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Takes a fresh grab of the first window listed for the hub's process. Without a window the
// previous area and image stay as they were, so they count only after a true result.
bool HubWindow::shown() {
  const std::vector<QRect> windows = mScreen.windowsOf(mHub.pid());
  if (windows.empty()) return false;
  mArea = windows.front();
  mImage = mScreen.grab(mArea);
  return !mImage.isNull();
}

std::optional<QPoint> HubWindow::find(const QImage& wanted) {
  if (!shown()) return std::nullopt;
  const std::optional<QPoint> corner = FindPicture(mImage, wanted);
  if (!corner) return std::nullopt;
  // The result is the picture's centre in screen coordinates, ready to be clicked. For a window at
  // (100, 50), a match at (20, 30) and a 64 by 64 picture it is (152, 112).
  return mArea.topLeft() + *corner + QPoint(wanted.width() / 2, wanted.height() / 2);
}

bool HubWindow::save(const std::string& path) { return shown() && mImage.save(QString::fromStdString(path)); }

std::string HubWindow::saveFailure(const UserFolders& folders) {
  // The text goes into a failure message. "no window" also stands for a picture that could not be
  // written.
  return save(folders.file("failed.png")) ? "failed.png" : "no window";
}

bool ReadLocalSettings(const std::string& folder, LocalSettings& settings) {
  QSettings ini(QString::fromStdString(folder + "/Settings.ini"), QSettings::IniFormat);
  settings.pgPort = ini.value(QStringLiteral("localserver/pgport")).toInt();
  settings.elasticPort = ini.value(QStringLiteral("localserver/elasticport")).toInt();
  std::istringstream superuser(ReadWholeFile(folder + "/LocalSuperuser"));
  std::getline(superuser, settings.role);
  std::getline(superuser, settings.password);
  // A missing or non-numeric port reads as 0 and fails here. The password may be empty, and the
  // fields are filled in even when the result is false.
  return settings.pgPort > 0 && settings.elasticPort > 0 && !settings.role.empty();
}

bool LoopbackOnly(const std::vector<std::string>& addresses) {
  for (const std::string& address : addresses)
    if (address != "127.0.0.1" && address != "::1") return false;
  // An empty list is no proof of a loopback-only server, so it counts as false.
  return !addresses.empty();
}

std::string LocalManagerFolder(const UserFolders& folders) {
  return folders.home() + "/.local/share/3DAvaviLocalDMUManagerX64";
}

void PrepareLocalServers(const UserFolders& folders) {
  ProgramRun setup("/usr/bin/python3", {QZ_SOURCE_TOOLS "/local_servers_setup.py", "--build", QZ_BUILD_ROOT},
                   folders.home(), folders.runtime(), folders.file("setup.txt"));
  std::string error;
  ASSERT_TRUE(setup.start(error)) << error;
  ASSERT_TRUE(setup.waitForExit(120s));
  ASSERT_EQ(setup.exitCode(), 0) << setup.output();
  ASSERT_TRUE(std::filesystem::exists(LocalManagerFolder(folders) + "/Settings.ini")) << setup.output();
}

QImage LocalTilePicture() {
  return Picture(QZ_APPWIDGETS_PICTURES, "local").scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage LocalAccountPicture() {
  return Picture(QZ_APPWIDGETS_PICTURES, "local").scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void StartTheLocalServers(XScreen& screen, ProgramRun& hub, HubWindow& window, const UserFolders& folders,
                          LocalSettings& settings) {
  // The login page's "Local" tile shows the picture of an installed, up to
  // date extension. A click on it starts both servers, which then answer.
  const QImage local = LocalTilePicture();
  std::string error;
  ASSERT_TRUE(hub.start(error)) << error;
  std::optional<QPoint> tile;
  // The wait also ends when the hub exits, which spares the rest of the two minutes. The tile is
  // then still empty, and the next assertion reports it.
  ASSERT_TRUE(WaitFor(120s, [&] { return !hub.running() || (tile = window.find(local)); }))
      << "no local tile showing the local picture (" << window.saveFailure(folders) << "):\n"
      << hub.output();
  ASSERT_TRUE(tile) << hub.output();
  window.save(folders.file("login.png"));
  screen.click(*tile);
  std::string pgError = "not tried";
  std::string nodeError = "not tried";
  const std::string manager = LocalManagerFolder(folders);
  const bool running = WaitFor(180s, [&] {
    if (!hub.running()) return false;
    // Read again on each round, since the files may change while the servers start.
    if (!ReadLocalSettings(manager, settings)) return false;
    // The search node is asked only once PostgreSQL answers, so a remaining "not tried" shows how
    // far the start came.
    return PostgresAnswers(settings.pgPort, settings.role, settings.password, pgError) &&
           SearchNodeAnswers(settings.elasticPort, nodeError);
  });
  ASSERT_TRUE(running) << "PostgreSQL: " << pgError << "\nsearch node: " << nodeError << "\n" << hub.output();
}

LocalHubRun::LocalHubRun()
    : mHub(QZ_BUILD_ROOT "/3dAvaviLumerisHub", {}, mFolders.home(), mFolders.runtime(), mFolders.file("hub.txt")),
      mWindow(mScreen, mHub) {}

void LocalHubRun::start() {
  const FailureMark failures;
  std::string error;
  ASSERT_TRUE(mScreen.open(error)) << error;
  PrepareLocalServers(mFolders);
  // A fatal failure in PrepareLocalServers returns only from there, and without this check the hub
  // would start on servers that were not set up.
  if (failures.fatallyFailed()) return;
  StartTheLocalServers(mScreen, mHub, mWindow, mFolders, mSettings);
}

void QuitThroughTheCloseButton(XScreen& screen, HubWindow& window, ProgramRun& hub,
                               const std::optional<QPoint>& accountButton, const UserFolders& folders) {
  ASSERT_TRUE(accountButton) << hub.output();
  // Counted before the click, as the menu is recognised only by the number of windows growing.
  const std::size_t windows = screen.windowsOf(hub.pid()).size();
  screen.click(*accountButton);
  // The menu is a window of its own; "Log out" is its last entry.
  EXPECT_TRUE(WaitFor(30s, [&] { return screen.windowsOf(hub.pid()).size() > windows; })) << "no account menu";
  // On a freshly opened menu, Up wraps round to the last entry.
  screen.key("Up");
  screen.key("Return");
  const QImage local = LocalTilePicture();
  const QImage close = Picture(QZ_HUB_PICTURES, "window_close");
  std::optional<QPoint> closeButton;
  ASSERT_TRUE(WaitFor(120s, [&] { return window.find(local) && (closeButton = window.find(close)); }))
      << "the login page did not come back (" << window.saveFailure(folders) << "):\n"
      << hub.output();
  // Does not wait for the hub to exit; that is left to the caller.
  screen.click(*closeButton);
}

} // namespace programstest
