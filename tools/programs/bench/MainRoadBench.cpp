// The main road measured: the sample build made by tools/samplebuild,
// installed through the running hub's packed-build installation and opened
// from the hub as the end-to-end test does, on llvmpipe (engine:0) and on
// the software engine (engine:1), beside f3d opening an OBJ export of the
// same assembly written by our OBJ writer. machines:435 is the build at
// scale: a plant of 435 sample machines, 1,002,240 component instances,
// installed and opened the same way; machines:100 (230,400) a step
// between. f3d has no run at scale: it loads the
// whole scene first, and the OBJ export of the plant would be some 19 GB.
//
// Run on a private X server of 1920 x 1080, as a user the local PostgreSQL
// accepts, on the reserved cores:
//   taskset -c 12-14 tools/xvfb-private.sh --screen 1920x1080x24
//     tools/pgtestcluster.sh as-server-user build/dev/bin/MainRoadBench
// (--benchmark_filter=machines:1/ for the sample alone).
//
// Ours, one run a benchmark iteration (the iteration time is the start to
// the first frame):
//   first_frame_s  from the click on START in the hub to the first grab of
//                  the viewer's window showing the sample's red and blue
//                  parts (polled every 50 ms);
//   sign_in_s      from the hub's start to its project page, signed in
//                  with the local account (its local servers started);
//   fps, frame_ms  while the right button drags across the view for 5 s
//                  (an orbit of the view's default navigation), once the
//                  viewer's log reports the visible geometry loaded, from
//                  the viewer's frame log (its setting "frameLog"): frames
//                  a second, and the median interval between frames;
//   peak_MB        the viewer's peak resident memory (VmHWM) at the end;
//   read_MB        every byte the viewer read through system calls from
//                  its start to the end (rchar): the streamed geometry,
//                  the database's answers and its own resources;
//   pack_MB        the size of the packed build, for scale.
// f3d, the same iteration layout:
//   first_frame_s  its start to its first picture written (--output), the
//                  end of the process included;
//   frame_ms, fps  the extra time of an interaction log of 200 pointer
//                  moves of a left-button drag, a frame each, per move;
//   peak_MB        its peak resident memory (the longer run's).
// Goals: our frame_ms at most f3d's on the same view; our first_frame_s at
// most f3d's plus our sign_in_s; at scale a first frame within 5 s and at
// least 10 fps on the software engine.
//
// With MAINROAD_WORKSHOP=<folder>, the packages and exports are kept there
// and reused by the next run (the package at scale takes minutes to write).
// MAINROAD_VIEWER_DEBUG_LOG=1 turns the viewer's debug lines on (its setting
// "enablediag"): the steps of opening a build, each with its time.
// MAINROAD_SOFT_THREADS=<n> sets the software engine's thread count (its
// setting "SoftRenderer/noThreads", 4 unless the user chooses another) for
// the viewer of every case, as a user would in the engine's settings.
// A profile of the viewer is taken from outside, as root (the benchmark runs
// as the servers' user): perf record -g -p <viewer pid>.

#include "FailureMark.h"
#include "HubSession.h"
#include "MainRoad.h"
#include "ProgramRun.h"
#include "UserFolders.h"

#include <SampleAssembly.h>
#include <SampleShapes.h>

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzObjMeshDriver.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSystem/qzSystemInit.h>

#include <QDataStream>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace programstest;
using Clock = std::chrono::steady_clock;

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr int kF3dMoves = 200;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long long wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

/// A field of /proc/<pid>/<file> ("VmHWM:" of status, "rchar:" of io) as a
/// number (kB for status, bytes for io); -1 when it cannot be read.
double procField(pid_t pid, const char* file, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr);
  return -1;
}

/// The folder of what the benchmark makes once and keeps between runs:
/// the packed builds and their OBJ exports. Removed at the process's end,
/// unless MAINROAD_WORKSHOP names it (then kept for the next process).
class Workshop {
public:
  static Workshop& Get() {
    static Workshop workshop;
    return workshop;
  }
  ~Workshop() {
    std::error_code ignored;
    if (!mRoot.empty() && !mKept) fs::remove_all(mRoot, ignored);
  }
  std::string file(const std::string& name) const { return mRoot + "/" + name; }

private:
  Workshop() {
    if (const char* kept = std::getenv("MAINROAD_WORKSHOP"); kept && *kept) {
      mRoot = kept;
      mKept = true;
      return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzmainroad-XXXXXX";
    if (::mkdtemp(pattern.data())) mRoot = pattern;
  }
  std::string mRoot;
  bool mKept = false;
};

std::string packageOf(unsigned machines) {
  return Workshop::Get().file("sample-" + std::to_string(machines) + ".parcela");
}

/// The sample assembly of `machines` written by our OBJ writer, one mesh
/// per component instance placed in the build's frame, each with its
/// material's colour. Empty with the reason in `error` when not written.
std::string objExportOf(unsigned machines, std::string& error) {
  const std::string path = Workshop::Get().file("sample-" + std::to_string(machines) + ".obj");
  if (fs::exists(path)) return path;
  static bool initialised = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    return true;
  }();
  (void)initialised;
  const qz::sample::SampleAssembly assembly(machines);
  std::vector<qz::qzPointer<qz::qzMaterialState>> materials;
  for (const qz::sample::SampleMaterial& material : assembly.materials()) {
    qz::qzPointer<qz::qzMaterialState> state(new qz::qzMaterialState());
    state->SetName(material.mName);
    state->setDiffuse(Wm4::ColorRGB(material.mColour[0], material.mColour[1], material.mColour[2]));
    materials.push_back(state);
  }
  qz::qzPointer<qz::qzNode> root(new qz::qzNode());
  for (const qz::sample::SampleInstance& instance : assembly.instances()) {
    if (!instance.mLeaf) continue;
    const qz::sample::SamplePart& part = assembly.part(instance.mPartId);
    qz::qzTriMesh* mesh = qz::sample::SampleShapes::Mesh(assembly.shapes()[std::size_t(part.mShape)], false,
                                                         "i" + std::to_string(instance.mInstanceId));
    mesh->setMaterialState(materials[std::size_t(part.mMaterialIndex)].get(), false);
    mesh->editLocalTransform(false).SetTranslate(
        Wm4::Vector3<float>(instance.mPosition[0], instance.mPosition[1], instance.mPosition[2]));
    root->attachChild(mesh);
  }
  root->UpdateGS_Flags();
  qz::qzCoreMeshDriver::tObjects objects{root.get()};
  if (!qz::qzObjMeshDriver().saveMeshes(objects, path, nullptr, {}, false)) {
    error = "our OBJ writer did not write " + path;
    return {};
  }
  return path;
}

/// A process of f3d with this process's environment, timed and measured
/// at its end; `status` -1 when it could not start or did not end.
struct Measured {
  double seconds = 0;
  double peakMB = 0;
  int status = -1;
};
Measured runMeasured(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Measured measured;
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return measured;
  // An f3d that hangs (a display that never answers) ends with its run, not
  // the benchmark's: killed after 5 minutes by a watchdog, while this thread
  // waits without taking the processors that f3d runs on. The wait leaves
  // the process unreaped until the watchdog is over, so that it never kills
  // another process of the same number.
  std::mutex lock;
  std::condition_variable over;
  bool ended = false;
  bool killed = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> held(lock);
    if (!over.wait_for(held, 300s, [&] { return ended; })) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
  });
  siginfo_t info{};
  while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  const double seconds = secondsSince(start);
  {
    const std::lock_guard<std::mutex> held(lock);
    ended = true;
  }
  over.notify_one();
  watchdog.join();
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || killed) return measured;
  measured.seconds = seconds;
  measured.peakMB = double(usage.ru_maxrss) / 1024.0;
  measured.status = status;
  return measured;
}

/// An interaction log of f3d: `moves` pointer moves of a left-button drag
/// across the view's middle, 4 pixels each.
std::string interactionLog(int moves) {
  const std::string path = Workshop::Get().file("orbit-" + std::to_string(moves) + ".log");
  std::ofstream log(path);
  const int y = kViewHeight / 2;
  int x = kViewWidth / 2 - 2 * moves;
  log << "# StreamVersion 1.2\n";
  log << "MouseMoveEvent " << x << ' ' << y << " 0 0 0 0 0\n";
  if (moves == 0) return path;
  log << "LeftButtonPressEvent " << x << ' ' << y << " 0 0 0 0 0\n";
  for (int i = 0; i < moves; ++i) log << "MouseMoveEvent " << (x += 4) << ' ' << y << " 0 0 0 0 0\n";
  log << "LeftButtonReleaseEvent " << x << ' ' << y << " 0 0 0 0 0\n";
  return path;
}

void F3d(benchmark::State& state) {
  const unsigned machines = unsigned(state.range(0));
  std::string error;
  const std::string obj = objExportOf(machines, error);
  if (obj.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto picture = [](int moves) { return Workshop::Get().file("f3d-" + std::to_string(moves) + ".png"); };
  // A run counts when f3d ended well and wrote its picture afresh: a kept
  // workshop holds the pictures of the last process.
  const auto run = [&](int moves, bool& done) {
    std::error_code ignored;
    fs::remove(picture(moves), ignored);
    const Measured measured =
        runMeasured({"f3d", "--resolution=" + std::to_string(kViewWidth) + "," + std::to_string(kViewHeight),
                     "--interaction-test-play=" + interactionLog(moves), "--output=" + picture(moves), obj});
    done = done && WIFEXITED(measured.status) && WEXITSTATUS(measured.status) == 0 && fs::exists(picture(moves));
    return measured;
  };
  for (auto _ : state) {
    bool done = true;
    const Measured still = run(0, done);
    const Measured orbit = run(kF3dMoves, done);
    if (!done) {
      state.SkipWithError("f3d failed or wrote no picture (is the package f3d installed?)");
      return;
    }
    const double frameMs = 1000.0 * (orbit.seconds - still.seconds) / kF3dMoves;
    state.SetIterationTime(still.seconds);
    state.counters["first_frame_s"] = still.seconds;
    state.counters["frame_ms"] = frameMs;
    state.counters["fps"] = frameMs > 0 ? 1000.0 / frameMs : 0;
    state.counters["peak_MB"] = std::max(still.peakMB, orbit.peakMB);
    state.counters["obj_MB"] = double(fs::file_size(obj)) / 1e6;
  }
}

/// The window geometry, as the viewer's main window saves and restores it
/// (Qt's format 3.0), of a frameless window covering a 1920 x 1080 screen:
/// the X server has no window manager that could maximise it.
QByteArray fullScreenGeometry() {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_4_0);
  const QRect all(0, 0, kViewWidth, kViewHeight);
  out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << all << all << qint32(0) << quint8(0) << quint8(0)
      << qint32(kViewWidth) << all;
  return bytes;
}

/// The frame log's lines as (wall-clock ms, ms the tick took).
std::vector<std::pair<long long, double>> readFrameLog(const std::string& path) {
  std::vector<std::pair<long long, double>> frames;
  std::ifstream in(path);
  long long at = 0;
  double took = 0;
  while (in >> at >> took) frames.emplace_back(at, took);
  return frames;
}

/// Drags with the right button across the middle of `view` for `duration`,
/// 4 pixels every 10 ms, back and forth.
void orbit(XScreen& screen, const QRect& view, std::chrono::milliseconds duration) {
  const QPoint centre = view.center();
  QPoint at = centre - QPoint(view.width() / 4, 0);
  screen.moveTo(at);
  screen.button(3, true);
  int step = 4;
  const Clock::time_point end = Clock::now() + duration;
  while (Clock::now() < end) {
    if (at.x() > centre.x() + view.width() / 4 || at.x() < centre.x() - view.width() / 4) step = -step;
    at += QPoint(step, 0);
    screen.moveTo(at);
    std::this_thread::sleep_for(10ms);
  }
  screen.button(3, false);
}

void Ours(benchmark::State& state) {
  const unsigned machines = unsigned(state.range(0));
  const bool software = state.range(1) != 0;
  for (auto _ : state) {
    // Only this case's failures end it: those of an earlier case stay in
    // gtest's result of the process.
    const FailureMark failures;
    LocalHubRun run;
    const std::string frameLog = run.mFolders.file("frames.txt");
    {
      QSettings viewer(QString::fromStdString(SettingsFile(run.mFolders, "Settings.ini")), QSettings::IniFormat);
      if (software) viewer.setValue(QStringLiteral("engine"), QStringLiteral("software"));
      viewer.setValue(QStringLiteral("frameLog"), QString::fromStdString(frameLog));
      viewer.setValue(QStringLiteral("KevraneWidget/geometry"), fullScreenGeometry());
      if (const char* diagnose = std::getenv("MAINROAD_VIEWER_DEBUG_LOG"); diagnose && *diagnose)
        viewer.setValue(QStringLiteral("enablediag"), true);
      if (const char* threads = std::getenv("MAINROAD_SOFT_THREADS"); threads && *threads)
        viewer.setValue(QStringLiteral("SoftRenderer/noThreads"), QString::fromUtf8(threads).toUInt());
    }
    const Clock::time_point hubStart = Clock::now();
    run.start();
    if (failures.fatallyFailed()) {
      state.SkipWithError("the hub and its local servers did not start (see the output above)");
      return;
    }
    const bool signedIn = WaitFor(120s, [&] {
      return run.mWindow.find(LocalAccountPicture()) && !run.mWindow.find(LocalTilePicture());
    });
    const double signIn = secondsSince(hubStart);
    if (!signedIn) {
      state.SkipWithError("the hub did not show its project page");
      return;
    }
    const std::string package = packageOf(machines);
    if (!fs::exists(package)) {
      WriteSample(run.mFolders, run.mSettings, package, machines, 7200s);
      if (failures.fatallyFailed()) {
        state.SkipWithError("the sample package was not written (see the output above)");
        return;
      }
    }
    std::string record;
    InstallThroughTheHub(run, package, machines > 1 ? 7200s : 240s, record);
    if (failures.fatallyFailed()) {
      state.SkipWithError("the sample did not install (see the output above)");
      return;
    }
    std::this_thread::sleep_for(2s);
    StartTheInstalledBuild(run);
    const Clock::time_point start = Clock::now();
    if (failures.fatallyFailed()) {
      state.SkipWithError("the hub's project page did not open");
      return;
    }
    pid_t viewer = 0;
    QImage picture;
    bool drawn = false;
    pid_t opening = 0;
    while (!drawn && secondsSince(start) < (machines > 1 ? 1800 : 180)) {
      viewer = TheViewer(run);
      // The hub starts a viewer again once one has ended.
      if (opening && viewer != opening) break;
      if (viewer && !opening) opening = viewer;
      drawn = ShowsTheSample(run, viewer, picture);
      if (!drawn) std::this_thread::sleep_for(50ms);
    }
    const double firstFrame = secondsSince(start);
    picture.save(QString::fromStdString(run.mFolders.file("first-frame.png")));
    if (!drawn) {
      state.SkipWithError(opening && viewer != opening ? "the viewer ended while opening the build"
                                                       : "the viewer did not draw the sample");
      return;
    }
    // What streams after the first frame would stream while the orbit runs
    // too: the orbit starts once the viewer's log reports the visible
    // geometry loaded.
    if (WaitUntilTheViewerHasLoaded(run, machines > 1 ? 1800s : 180s) != viewer) {
      state.SkipWithError("the viewer did not report the visible geometry loaded");
      return;
    }
    // The view: the viewer's window (the 3D view fills most of it).
    const QRect window = ViewerWindow(run, viewer);
    const long long orbitFrom = wallMs();
    orbit(run.mScreen, window, 5s);
    const long long orbitTo = wallMs();
    std::this_thread::sleep_for(500ms);
    run.mScreen.grab(window).save(QString::fromStdString(run.mFolders.file("orbited.png")));
    std::vector<double> intervals;
    long long previous = -1;
    std::size_t frames = 0;
    for (const auto& [at, took] : readFrameLog(frameLog)) {
      if (at < orbitFrom || at > orbitTo) continue;
      ++frames;
      if (previous >= 0) intervals.push_back(double(at - previous));
      previous = at;
    }
    if (intervals.empty()) {
      state.SkipWithError("the viewer's frame log holds no two frames of the orbit");
      return;
    }
    std::sort(intervals.begin(), intervals.end());
    const double peakMB = procField(viewer, "status", "VmHWM:") / 1024.0;
    const double readMB = procField(viewer, "io", "rchar:") / 1e6;
    ::kill(viewer, SIGTERM);
    WaitFor(60s, [&] { return run.mWindow.find(LocalAccountPicture()).has_value(); });
    run.mHub.sendSignal(SIGTERM);
    run.mHub.waitForExit(120s);

    state.SetIterationTime(firstFrame);
    state.counters["first_frame_s"] = firstFrame;
    state.counters["sign_in_s"] = signIn;
    state.counters["fps"] = double(frames) / (double(orbitTo - orbitFrom) / 1000.0);
    state.counters["frame_ms"] = intervals[intervals.size() / 2];
    state.counters["peak_MB"] = peakMB;
    state.counters["read_MB"] = readMB;
    state.counters["pack_MB"] = double(fs::file_size(package)) / 1e6;
    state.counters["view_w"] = window.width();
    state.counters["view_h"] = window.height();
  }
}

BENCHMARK(Ours)
    ->ArgNames({"machines", "engine"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({435, 0})
    ->Args({435, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(F3d)->ArgNames({"machines"})->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
