#pragma once

#include "ProgramRun.h"
#include "UserFolders.h"
#include "XScreen.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace programstest {

/// True once `done` holds, polled every 200 ms; false after `bound`.
bool WaitFor(std::chrono::milliseconds bound, const std::function<bool()>& done);
/// The lines, each ended by a line feed.
std::string Joined(const std::vector<std::string>& lines);
/// The file's bytes, empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
/// The picture `name`.png of `folder`.
QImage Picture(const char* folder, const char* name);

/// The hub's main window with what it shows, read again on each call.
class HubWindow {
public:
  HubWindow(XScreen& screen, ProgramRun& hub) : mScreen(screen), mHub(hub) {}
  bool shown();
  /// Where `wanted` shows in the window, in screen coordinates (its centre).
  std::optional<QPoint> find(const QImage& wanted);
  bool save(const std::string& path);
  /// "failed.png" when the window was saved as `folders`' file of that name.
  std::string saveFailure(const UserFolders& folders);

private:
  XScreen& mScreen;
  ProgramRun& mHub;
  QRect mArea;
  QImage mImage;
};

/// What the local servers' settings and superuser file of the local
/// manager's folder name.
struct LocalSettings {
  int pgPort = 0;
  int elasticPort = 0;
  std::string role;
  std::string password;
};
bool ReadLocalSettings(const std::string& folder, LocalSettings& settings);
/// True when every address is a loopback one, and there is one.
bool LoopbackOnly(const std::vector<std::string>& addresses);

/// The local manager's folder that the setup step prepares in `folders`' home.
std::string LocalManagerFolder(const UserFolders& folders);
/// Runs the local servers' setup step (tools/local_servers_setup.py) as
/// the user would, for the extension modules of this build tree; fails the
/// test when it does not end well.
void PrepareLocalServers(const UserFolders& folders);

/// Pictures of the hub's login page and project page at the size it shows
/// them: the "Local" tile and the local account's button.
QImage LocalTilePicture();
QImage LocalAccountPicture();

/// Starts `hub`, clicks its "Local" tile and waits until both local servers
/// answer with the settings then read into `settings` (fatal failures
/// otherwise).
void StartTheLocalServers(XScreen& screen, ProgramRun& hub, HubWindow& window, const UserFolders& folders,
                          LocalSettings& settings);

/// A hub of the build tree in a user folder of its own, on the X server of
/// $DISPLAY, with its output in "hub.txt". Not copyable; one thread.
struct LocalHubRun {
  LocalHubRun();
  /// Opens the screen, prepares the local servers as their installer
  /// would, starts the hub and its local servers through the "Local" tile
  /// (fatal failures otherwise).
  void start();

  XScreen mScreen;
  UserFolders mFolders;
  ProgramRun mHub;
  HubWindow mWindow;
  LocalSettings mSettings;
};

/// Logs out through the account menu at `accountButton`, then closes the
/// login page.
void QuitThroughTheCloseButton(XScreen& screen, HubWindow& window, ProgramRun& hub,
                               const std::optional<QPoint>& accountButton, const UserFolders& folders);

} // namespace programstest
