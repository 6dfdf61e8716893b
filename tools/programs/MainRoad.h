#pragma once

#include "HubSession.h"

#include <QImage>

#include <sys/types.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace programstest {

/// The pass phrase of the sample packages.
extern const char* const kSamplePassPhrase;
/// What the viewer's log says once the streaming has caught up with the
/// view.
extern const char* const kVisibleGeometryLoaded;

/// The share of pixels that differ between two grabs of one window.
double ChangedShare(const QImage& before, const QImage& after);
/// Waits until the window of `pid` holds still for a second (two grabs
/// alike); false after `bound`.
bool Settles(XScreen& screen, pid_t pid, std::chrono::milliseconds bound);

/// A sample material's colour as a lit surface shows it: the proportions
/// of its channels, whatever the light.
struct Tint {
  const char* name;
  std::array<float, 3> colour;
};
/// The sample's red and blue paints, brass and copper.
extern const Tint kSampleTints[4];
/// Share of the picture's pixels of that tint: bright enough to tell, each
/// channel over the brightest within 0.12 of the material's.
double ShareOfTint(const QImage& image, const Tint& tint);

/// The file `name` of the user's settings folder for the viewer and the
/// hub (their settings and logs).
std::string SettingsFile(const UserFolders& folders, const char* name);
/// The viewer's log, whole.
std::string ViewerLog(const UserFolders& folders);
/// The last lines of a log, for a failure's message.
std::string TailOf(const std::string& text);
/// How many times `part` occurs in `text`.
std::size_t CountOf(const std::string& text, const std::string& part);

/// Writes a sample package at `package` with tools/samplebuild through the
/// local cluster's superuser (its scratch database dropped again);
/// `machines` above 1 asks for a plant of that many machines. Fatal
/// failures otherwise.
void WriteSample(const UserFolders& folders, const LocalSettings& settings, const std::string& package,
                 unsigned machines = 1, std::chrono::seconds bound = std::chrono::seconds(300));

/// Hands `package` to the running hub as a second start does, types the
/// pass phrase into the dialog that then covers the hub's window, and
/// waits within `bound` until the build is installed and published;
/// `record` is then its "status|build comment|project comment|generation
/// date". Fatal failures otherwise.
void InstallThroughTheHub(LocalHubRun& run, const std::string& package, std::chrono::seconds bound,
                          std::string& record);

/// Opens the installed build as a user does, once the hub's viewer waits
/// with a log of its own (the one of a viewer before is put aside when it
/// starts) and the hub's window holds still: the hub's PROJECT tab, then
/// START. Fatal failures when the tab does not open.
void StartTheInstalledBuild(LocalHubRun& run);

/// Waits within `bound` until the one viewer shows its window and its log
/// reports the visible geometry loaded; that viewer, whose window is kept
/// as viewer.png. A failure and 0 otherwise.
pid_t WaitUntilTheViewerHasLoaded(LocalHubRun& run, std::chrono::seconds bound);

/// The one viewer that the run's hub started, or 0.
pid_t TheViewer(const LocalHubRun& run);
/// The first window of `viewer`, or an empty one.
QRect ViewerWindow(LocalHubRun& run, pid_t viewer);

/// True when the viewer's window shows the sample's red and blue painted
/// parts; `picture` is then what it shows.
bool ShowsTheSample(LocalHubRun& run, pid_t viewer, QImage& picture);

} // namespace programstest
