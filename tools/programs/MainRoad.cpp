#include "MainRoad.h"

#include "ServerProbe.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace programstest {

using namespace std::chrono_literals;

const char* const kSamplePassPhrase = "sample road";

double ChangedShare(const QImage& before, const QImage& after) {
  if (before.size() != after.size() || before.isNull()) return 1.0;
  std::size_t changed = 0;
  for (int y = 0; y < before.height(); y += 2)
    for (int x = 0; x < before.width(); x += 2) changed += before.pixel(x, y) != after.pixel(x, y);
  return double(changed) / (double((before.width() + 1) / 2) * double((before.height() + 1) / 2));
}

double ShareNear(const QImage& image, int r, int g, int b) {
  std::size_t near = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      near += std::abs(qRed(pixel) - r) < 60 && std::abs(qGreen(pixel) - g) < 60 && std::abs(qBlue(pixel) - b) < 60;
    }
  return image.isNull() ? 0.0 : double(near) / (double(image.width()) * double(image.height()));
}

void WriteSample(const UserFolders& folders, const LocalSettings& settings, const std::string& package,
                 unsigned machines, std::chrono::seconds bound) {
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
  for (const char* c = kSamplePassPhrase; *c; ++c)
    run.mScreen.key(*c == ' ' ? "space" : std::string(1, *c).c_str());
  run.mScreen.key("Return");

  // Installed and published: status 5.
  const std::string query = "SELECT status || '|' || (buildproperties->>'buildcomment') || '|' || "
                            "(buildproperties->>'projectcomment') || "
                            "'|' || (buildproperties->>'generationdate') FROM \"ProxyAdministration\".\"Builds\"";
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
    const bool settled = ChangedShare(before, now) > 0.05 && ChangedShare(last, now) == 0.0;
    last = now;
    return settled;
  });
  run.mWindow.save(run.mFolders.file("project.png"));
  ASSERT_TRUE(paged) << "the PROJECT tab did not open, project.png kept:\n" << run.mHub.output();
  run.mScreen.click(hubArea.topLeft() + QPoint(450, 404));
}

pid_t TheViewer(const LocalHubRun& run) {
  const std::vector<int> viewers = ProcessesOf(QZ_BUILD_ROOT "/bin/3DAvaviLumeris.x64", run.mFolders.root());
  return viewers.size() == 1 ? viewers.front() : 0;
}

bool ShowsTheSample(LocalHubRun& run, pid_t viewer, QImage& picture) {
  if (viewer <= 0) return false;
  const std::vector<QRect> windows = run.mScreen.windowsOf(viewer);
  if (windows.empty()) return false;
  picture = run.mScreen.grab(windows.front());
  return ShareNear(picture, 199, 26, 26) > 0.0005 && ShareNear(picture, 26, 77, 199) > 0.0005;
}

} // namespace programstest
