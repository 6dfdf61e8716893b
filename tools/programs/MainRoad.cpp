/*
 * Drives the hub and its viewer from outside, through windows, keystrokes, process lists, logs and
 * the database, so that a test can take a sample build from package to picture. The calls build on
 * each other: WriteSample makes the package, InstallThroughTheHub gets it published,
 * StartTheInstalledBuild clicks it open and WaitUntilTheViewerHasLoaded yields the viewer's
 * process id for the picture checks. LocalHubRun carries the shared screen, folders, hub and
 * settings between them. A fatal assertion leaves only the function it stands in, so callers check
 * for failures before the next step.
 */
#include "MainRoad.h"

#include "ServerProbe.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace programstest {

using namespace std::chrono_literals;

// Written to the phrase file for the package and typed into the hub's dialog, so both sides use
// this one constant.
const char* const kSamplePassPhrase = "sample road";
const char* const kVisibleGeometryLoaded = "Streaming: the visible geometry is loaded";
// ShowsTheSample takes the first two entries by index, so red and blue have to stay in front.
const Tint kSampleTints[4] = {{"red paint", {0.78f, 0.10f, 0.10f}},
                              {"blue paint", {0.10f, 0.30f, 0.78f}},
                              {"brass", {0.85f, 0.65f, 0.20f}},
                              {"copper", {0.80f, 0.45f, 0.25f}}};

// Compares every second pixel of every second row: a 900 x 600 grab gives 450 x 300 samples. Grabs
// of different sizes, or a null first one, count as wholly changed, so a resized window never
// passes for a still one.
double ChangedShare(const QImage& before, const QImage& after) {
  if (before.size() != after.size() || before.isNull()) return 1.0;
  std::size_t changed = 0;
  for (int y = 0; y < before.height(); y += 2)
    for (int x = 0; x < before.width(); x += 2) changed += before.pixel(x, y) != after.pixel(x, y);
  return double(changed) / (double((before.width() + 1) / 2) * double((before.height() + 1) / 2));
}

// The first grab has nothing to be compared with, so success takes at least two rounds, each the
// 800 ms pause here plus WaitFor's polling interval.
bool Settles(XScreen& screen, pid_t pid, std::chrono::milliseconds bound) {
  QImage last;
  return WaitFor(bound, [&] {
    const std::vector<QRect> windows = screen.windowsOf(pid);
    if (windows.empty()) return false;
    std::this_thread::sleep_for(800ms);
    const QImage now = screen.grab(windows.front());
    const bool still = !last.isNull() && ChangedShare(last, now) == 0.0;
    last = now;
    return still;
  });
}

// Dividing by the brightest channel takes the light out of the comparison. Red paint becomes 1,
// 0.13, 0.13; a pixel of 200, 30, 30 gives 1, 0.15, 0.15 and counts, as does the same paint at
// half that brightness.
double ShareOfTint(const QImage& image, const Tint& tint) {
  if (image.isNull()) return 0.0;
  const float top = std::max({tint.colour[0], tint.colour[1], tint.colour[2]});
  std::size_t found = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      const int brightest = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
      // Dark pixels have too coarse proportions to tell a tint; skipping them also keeps a black
      // pixel from dividing by zero. They still count in the total that the share is taken of.
      if (brightest < 60) continue;
      const float channels[] = {float(qRed(pixel)), float(qGreen(pixel)), float(qBlue(pixel))};
      bool near = true;
      for (int k = 0; k < 3; ++k)
        near = near && std::abs(channels[k] / float(brightest) - tint.colour[std::size_t(k)] / top) < 0.12f;
      found += near;
    }
  return double(found) / (double(image.width()) * double(image.height()));
}

std::string SettingsFile(const UserFolders& folders, const char* name) {
  return folders.home() + "/.config/3DAvaviLumerisX64/" + name;
}

std::string ViewerLog(const UserFolders& folders) { return ReadWholeFile(SettingsFile(folders, "log.txt")); }

std::string TailOf(const std::string& text) {
  std::size_t at = text.size();
  for (int lines = 0; lines < 15 && at > 0; ++lines) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at);
}

// The search moves on by one character after each hit, so overlapping occurrences count too: "aa"
// is found twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void WriteSample(const UserFolders& folders, const LocalSettings& settings, const std::string& package,
                 unsigned machines, std::chrono::seconds bound) {
  // The temporary stream closes at the end of this statement, so the phrase is in the file before
  // the program starts.
  std::ofstream(folders.file("phrase.txt")) << kSamplePassPhrase << "\n";
  setenv("PGHOST", "127.0.0.1", 1);
  setenv("PGPORT", std::to_string(settings.pgPort).c_str(), 1);
  setenv("PGUSER", settings.role.c_str(), 1);
  setenv("PGPASSWORD", settings.password.c_str(), 1);
  std::vector<std::string> arguments{package, folders.file("phrase.txt")};
  if (machines > 1) arguments.push_back(std::to_string(machines));
  ProgramRun sample(QZ_BUILD_ROOT "/bin/samplebuild", arguments, folders.home(), folders.runtime(),
                    folders.file("samplebuild.txt"));
  std::string error;
  const bool started = sample.start(error);
  // Removed before the first assertion, which may return, so that a failed start does not leave
  // the password in this process's environment.
  for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGPASSWORD"}) unsetenv(name);
  ASSERT_TRUE(started) << error;
  ASSERT_TRUE(sample.waitForExit(bound)) << sample.output();
  ASSERT_EQ(sample.exitCode(), 0) << sample.output();
  ASSERT_TRUE(std::filesystem::exists(package)) << sample.output();
}

void InstallThroughTheHub(LocalHubRun& run, const std::string& package, std::chrono::seconds bound,
                          std::string& record) {
  // The second start hands the request to the running hub, whose
  // pass-phrase dialog then covers its window. The hub takes requests once
  // its servers' preparation is over: one refused meanwhile is made again.
  std::string error;
  bool asked = false;
  for (int attempt = 0; attempt < 30 && !asked; ++attempt) {
    ASSERT_TRUE(run.mWindow.shown());
    // Taken anew for each attempt, so that whatever the hub's window changed since the last one is
    // not mistaken for the dialog.
    const QImage before = run.mScreen.grab(run.mScreen.windowsOf(run.mHub.pid()).front());
    ProgramRun request(QZ_BUILD_ROOT "/3dAvaviLumerisHub", {"-installparcela", package}, run.mFolders.home(),
                       run.mFolders.runtime(), run.mFolders.file("request.txt"));
    ASSERT_TRUE(request.start(error)) << error;
    ASSERT_TRUE(request.waitForExit(30s)) << request.output();
    EXPECT_EQ(request.exitCode(), 0) << request.output();
    asked = WaitFor(5s, [&] {
      const std::vector<QRect> windows = run.mScreen.windowsOf(run.mHub.pid());
      return !windows.empty() && ChangedShare(before, run.mScreen.grab(windows.front())) > 0.3;
    });
    if (!asked) std::this_thread::sleep_for(2s);
  }
  ASSERT_TRUE(asked) << "no pass-phrase dialog (" << run.mWindow.saveFailure(run.mFolders) << "):\n"
                     << run.mHub.output();
  run.mWindow.save(run.mFolders.file("passphrase.png"));
  // Typed at once: the dialog's field has the keyboard focus, and Return
  // installs.
  EXPECT_TRUE(run.mScreen.type(kSamplePassPhrase));
  run.mScreen.key("Return");

  // Installed and published: status 5.
  const std::string query = "SELECT status || '|' || (buildproperties->>'buildcomment') || '|' || "
                            "(buildproperties->>'projectcomment') || "
                            "'|' || (buildproperties->>'generationdate') FROM \"ProxyAdministration\".\"Builds\"";
  // Only a record that begins with "5|" ends the wait; a status of 15 would not match. A property
  // missing from the build makes the whole concatenation null in SQL, not just its own part. The
  // hub has to be running as well, so a published row does not hide a hub that has ended.
  ASSERT_TRUE(WaitFor(bound,
                      [&] {
                        return run.mHub.running() &&
                               PostgresValue(run.mSettings.pgPort, run.mSettings.role, run.mSettings.password,
                                             "LumerisProxy", query, record, error) &&
                               record.rfind("5|", 0) == 0;
                      }))
      << "not installed [" << record << "] (" << run.mWindow.saveFailure(run.mFolders) << "): " << error << "\n"
      << run.mHub.output();
}

void StartTheInstalledBuild(LocalHubRun& run) {
  // No loaded line may be in the log yet, because WaitUntilTheViewerHasLoaded takes any such line
  // as the sign that this build is open.
  ASSERT_TRUE(WaitFor(60s, [&] {
    return TheViewer(run) != 0 && CountOf(ViewerLog(run.mFolders), kVisibleGeometryLoaded) == 0;
  })) << "no viewer waiting with a log of its own";
  ASSERT_TRUE(Settles(run.mScreen, run.mHub.pid(), 60s)) << "the hub's window does not hold still";
  const std::vector<QRect> hubWindows = run.mScreen.windowsOf(run.mHub.pid());
  ASSERT_FALSE(hubWindows.empty()) << "the hub shows no window:\n" << run.mHub.output();
  const QRect hubArea = hubWindows.front();
  // Where the hub's 900 x 600 window shows its PROJECT tab and START: the
  // places hold only at that size.
  ASSERT_EQ(hubArea.size(), QSize(900, 600));
  // Offsets count from the window's corner: with the hub at 100, 50 the click lands at 171, 119.
  run.mScreen.click(hubArea.topLeft() + QPoint(71, 69));
  // Gives the click time to take effect, since Settles would also accept the old page standing
  // still.
  std::this_thread::sleep_for(500ms);
  const bool paged = Settles(run.mScreen, run.mHub.pid(), 30s);
  // Saved before the assertion, so the picture exists when the tab did not settle.
  run.mWindow.save(run.mFolders.file("project.png"));
  ASSERT_TRUE(paged) << "the PROJECT tab did not settle, project.png kept:\n" << run.mHub.output();
  run.mScreen.click(hubArea.topLeft() + QPoint(450, 404));
}

pid_t WaitUntilTheViewerHasLoaded(LocalHubRun& run, std::chrono::seconds bound) {
  // Rewritten on each poll, so after a timeout it still tells whether the last look found a
  // viewer, for the picture and the message below.
  pid_t viewer = 0;
  const bool loaded = WaitFor(bound, [&] {
    viewer = TheViewer(run);
    return viewer != 0 && !ViewerWindow(run, viewer).isEmpty() &&
           CountOf(ViewerLog(run.mFolders), kVisibleGeometryLoaded) > 0;
  });
  if (viewer != 0 && !ViewerWindow(run, viewer).isEmpty())
    run.mScreen.grab(ViewerWindow(run, viewer)).save(QString::fromStdString(run.mFolders.file("viewer.png")));
  if (!loaded) {
    // Not a fatal failure: the caller has to look at the returned 0 or at the test's failure state
    // before going on.
    ADD_FAILURE() << (viewer ? "the viewer" : "no single viewer") << ", no \"" << kVisibleGeometryLoaded
                  << "\" (viewer.png kept):\n"
                  << TailOf(ViewerLog(run.mFolders));
    return 0;
  }
  return viewer;
}

pid_t TheViewer(const LocalHubRun& run) {
  const std::vector<int> viewers = ProcessesOf(QZ_BUILD_ROOT "/bin/3DAvaviLumeris.x64", run.mFolders.root());
  // Several viewers give 0 just as none does, so callers that poll wait until exactly one is left.
  return viewers.size() == 1 ? viewers.front() : 0;
}

QRect ViewerWindow(LocalHubRun& run, pid_t viewer) {
  // Lets callers pass on the 0 of TheViewer unchecked and test just for an empty rectangle.
  if (viewer <= 0) return QRect();
  const std::vector<QRect> windows = run.mScreen.windowsOf(viewer);
  return windows.empty() ? QRect() : windows.front();
}

bool ShowsTheSample(LocalHubRun& run, pid_t viewer, QImage& picture) {
  const QRect window = ViewerWindow(run, viewer);
  if (window.isEmpty()) return false;
  picture = run.mScreen.grab(window);
  // In a 1000 x 800 window each paint needs more than 400 pixels. The picture is set even when the
  // colours are missing, but left as it was when there is no window.
  return ShareOfTint(picture, kSampleTints[0]) > 0.0005 && ShareOfTint(picture, kSampleTints[1]) > 0.0005;
}

} // namespace programstest
