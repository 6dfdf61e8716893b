#pragma once

#include "HubSession.h"

#include <QImage>

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace programstest {

/// The pass phrase of the sample packages: letters and blanks only, each
/// typed as the key of its name.
extern const char* const kSamplePassPhrase;

/// The share of pixels that differ between two grabs of one window.
double ChangedShare(const QImage& before, const QImage& after);
/// Share of the picture's pixels near the colour (r, g, b), each channel
/// within 60.
double ShareNear(const QImage& image, int r, int g, int b);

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

/// Opens the installed build as a user does: the hub's PROJECT tab, then
/// START. Fatal failures when the tab does not open.
void StartTheInstalledBuild(LocalHubRun& run);

/// The one viewer that the run's hub started, or 0.
pid_t TheViewer(const LocalHubRun& run);

/// True when the viewer's window shows the sample's red and blue painted
/// parts; `picture` is then what it shows.
bool ShowsTheSample(LocalHubRun& run, pid_t viewer, QImage& picture);

} // namespace programstest
