// The viewer started for real: the host program, run by the stand-in hub
// from a program folder of its own that holds the stand-in plug-in, with
// private settings, runtime and cache folders.
#include <SplashShared/SplashSharedMemory.h>

#include <qzSystem/qzProcess.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>

// The environment of this process as a null-terminated array of NAME=value strings; ViewerRun
// copies it as the base of what its children get.
extern char** environ;

namespace {

// One viewer with everything it touches below a single temporary folder. The constructor only lays
// out files, settings and environment, so a test can still change settings or add plug-in files
// before startHub. What the processes did is then read back from the text files they write into
// that folder.
class ViewerRun {
public:
  explicit ViewerRun(const QString& engine, const std::vector<std::string>& extraEnvironment = {}) {
    const QString program = mRoot.filePath(QStringLiteral("prog"));
    QDir().mkpath(program + QStringLiteral("/plugins"));
    mHost = program + QStringLiteral("/3DAvaviLumeris.x64");
    QFile::copy(QStringLiteral(KALVIEWER_HOST), mHost);
    QFile::copy(QStringLiteral(KALVIEWER_STANDIN_PLUGIN), program + QStringLiteral("/plugins/standin.gui"));
    // The copied host no longer lies beside its resources and libraries, so the first are linked
    // into the new folder and the second are found through LD_LIBRARY_PATH below.
    const QString bin = QFileInfo(QStringLiteral(KALVIEWER_HOST)).absolutePath();
    QFile::link(bin + QStringLiteral("/resources"), program + QStringLiteral("/resources"));
    QDir().mkpath(path("run"));
    // A runtime folder has to be closed to all but its owner (mode 0700), while mkpath leaves the
    // access to the umask.
    QFile::setPermissions(path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // This path lies under the folder that XDG_CONFIG_HOME names below, so the viewer reads these
    // values and not the settings of the user who runs the tests.
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("engine"), engine);
    settings.setValue(QStringLiteral("enablediag"), QStringLiteral("true"));
    settings.setValue(QStringLiteral("Logging/logFile"), path("log.txt"));
    settings.setValue(QStringLiteral("frameLog"), path("frames.txt"));
    settings.sync();

    // The inherited entries come first so that setVariable can then replace them; in the other
    // order an inherited XDG_CONFIG_HOME would stand beside the private one.
    for (char** entry = environ; *entry; ++entry) mEnvironment.emplace_back(*entry);
    const std::vector<std::pair<const char*, QString>> overrides = {
        {"LD_LIBRARY_PATH", bin},
        {"XDG_CONFIG_HOME", path("config")},
        {"XDG_DATA_HOME", path("data")},
        {"XDG_CACHE_HOME", path("cache")},
        {"XDG_RUNTIME_DIR", path("run")},
        {"KALVIEWER_STANDIN_REPORT", path("plugin.txt")},
        {"KALVIEWER_STANDIN_WAIT_STATE", QStringLiteral("1")},
    };
    for (const auto& [name, value] : overrides) setVariable(name, value.toStdString());
    // Under the sanitizers the viewer's memory errors end it, but its leak
    // report is left out: the OpenGL, Vulkan and OpenCL drivers it loads
    // keep allocations whose frames cannot be named (frame pointers are
    // missing, or the driver is unloaded by then). The leaks of the viewer's
    // own objects are checked in this process.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options are separated by colons and a later one overrides an earlier one, so
    // "abort_on_error=1" becomes "abort_on_error=1:detect_leaks=0" and the caller's other choices
    // stay. Without the variable nothing is added.
    if (asan) setVariable("ASAN_OPTIONS", std::string(asan) + ":detect_leaks=0");
    for (const std::string& entry : extraEnvironment) mEnvironment.push_back(entry);
  }

  /// A test that failed half-way leaves no viewer behind: while the hub
  /// runs, its viewer is its child and cannot have been reaped.
  ~ViewerRun() {
    // Once the hub has ended, the viewer's number may already belong to another process, so
    // nothing is killed by number then.
    if (mHub.getState() != qz::qzProcess::Running) return;
    // The viewer goes before the hub, whose life keeps the number reserved. A pid of 0 must not
    // reach kill, which would signal the whole process group of the test.
    if (const pid_t viewer = viewerPid()) ::kill(viewer, SIGKILL);
    mHub.killProcess();
    mHub.waitForFinished(5000);
  }

  QString path(const char* name) const { return mRoot.filePath(QLatin1String(name)); }
  QString settingsFile() const { return path("config") + QStringLiteral("/3DAvaviLumerisX64/Settings.ini"); }

  // True says only that the hub process started. The viewer comes up later, so a test goes on with
  // waitForPlugin or waitForHub.
  bool startHub(const char* mode) {
    mHub.setProcessEnvironmentUtf8(mEnvironment);
    return mHub.startProcess(KALVIEWER_TEST_HUB, {mHost.toStdString(), path("hub.txt").toStdString(), mode}, false,
                             qz::qzProcess::Inherit);
  }
  bool waitForHub(std::uint32_t ms) { return mHub.waitForFinished(ms); }

  /// Another start of the same program; its exit code (or -100 on time-out).
  int secondStart(const std::vector<std::string>& arguments, qint64* elapsed = nullptr) {
    qz::qzProcess second;
    // The same environment as the first start, hence the same runtime and settings folders,
    // through which the two starts belong together.
    second.setProcessEnvironmentUtf8(mEnvironment);
    QElapsedTimer clock;
    clock.start();
    // -101 stands for a program that could not be started, and elapsed is left unset then. Like
    // -100 it lies outside the exit codes 0 to 255, so neither can pass for a real result.
    if (!second.startProcess(mHost.toStdString(), arguments, false, qz::qzProcess::Inherit)) return -101;
    const bool ended = second.waitForFinished(15000);
    if (elapsed) *elapsed = clock.elapsed();
    if (!ended) {
      second.killProcess();
      return -100;
    }
    return second.exitCode();
  }

  static QByteArray read(const QString& file) {
    QFile f(file);
    // A file that cannot be opened reads as empty, which lets the tests poll for reports that have
    // not been created yet.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QByteArray pluginReport() const { return read(path("plugin.txt")); }
  QByteArray hubReport() const { return read(path("hub.txt")); }
  QByteArray log() const { return read(path("log.txt")); }
  // Reads the whole report again on each poll and looks for the text anywhere in it. A trailing
  // "\n" in the argument makes sure that the line was written to its end.
  bool waitForPlugin(const QByteArray& line, int ms = 30000) {
    return QTest::qWaitFor([&] { return pluginReport().contains(line); }, ms);
  }
  pid_t viewerPid() const {
    // Takes the first line of the form "pid 4321" and parses what follows its four leading
    // characters; 0 means that the hub has reported no viewer.
    for (const QByteArray& line : hubReport().split('\n'))
      if (line.startsWith("pid ")) return static_cast<pid_t>(line.mid(4).toLongLong());
    return 0;
  }
  /// The progress values the hub saw, with the milliseconds since its start.
  std::vector<std::pair<float, qint64>> progress() const {
    std::vector<std::pair<float, qint64>> values;
    for (const QByteArray& line : hubReport().split('\n')) {
      const QList<QByteArray> parts = line.split(' ');
      // "progress 0.95 1800" gives the pair (0.95, 1800); a line with any other word or number of
      // parts is passed over.
      if (parts.size() == 3 && parts[0] == "progress") values.emplace_back(parts[1].toFloat(), parts[2].toLongLong());
    }
    return values;
  }

private:
  void setVariable(const char* name, const std::string& value) {
    // The "=" belongs to the prefix, so setting PATH leaves an entry such as PATH_EXTRA alone. All
    // earlier entries of the name go, which leaves exactly one.
    const std::string prefix = std::string(name) + "=";
    std::erase_if(mEnvironment, [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
    mEnvironment.push_back(prefix + value);
  }

  // Declared first and so destroyed last: the folder is removed only after the hub's process
  // object is gone.
  QTemporaryDir mRoot;
  QString mHost;
  std::vector<std::string> mEnvironment;
  qz::qzProcess mHub;
};

TEST(KalViewerLaunch, StartsBehindTheSplashRunsAndTakesSecondStarts) {
  ViewerRun run(QStringLiteral("software"));
  ASSERT_TRUE(run.startHub("hand-over"));
  ASSERT_TRUE(run.waitForPlugin("frame")) << run.pluginReport().constData() << run.log().constData();

  const QByteArray plugin = run.pluginReport();
  EXPECT_TRUE(plugin.contains("state 1\n"));
  EXPECT_TRUE(plugin.contains("userData {\"session\":\"standin\"}\n"));
  EXPECT_FALSE(plugin.contains("box ")) << plugin.constData();
  EXPECT_TRUE(run.log().contains("App exec called")) << run.log().constData();
  // The setting "frameLog" names the file that the frames append to.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !run.read(run.path("frames.txt")).isEmpty(); }, 5000));

  const auto progress = run.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_FLOAT_EQ(progress.back().first, 1.0f);
  EXPECT_GE(progress.back().second, 2000) << "the splash stays 2000 ms at least";
  // Needed before the next line, where the unsigned size() - 2 would wrap round for a single
  // value.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_NEAR(progress[progress.size() - 2].first, 0.95f, 1e-4) << "the stages add up to 0.95";

  qint64 elapsed = 0;
  EXPECT_EQ(run.secondStart({"-x", "a b"}, &elapsed), 0);
  EXPECT_LT(elapsed, 5000);
  // The running viewer gets the arguments of the second start joined by "|", and the blank inside
  // "a b" does not split that argument.
  EXPECT_TRUE(run.waitForPlugin("message -x|a b\n", 10000)) << run.pluginReport().constData();

  // A viewer that does not answer: the second start still ends with 0 in time.
  const pid_t viewer = run.viewerPid();
  ASSERT_GT(viewer, 0);
  // A stopped process still exists with its pid and open files, so the second start finds a viewer
  // that never replies.
  ASSERT_EQ(::kill(viewer, SIGSTOP), 0);
  // An EXPECT, so that a failure here still reaches the SIGCONT below.
  EXPECT_EQ(run.secondStart({"late"}, &elapsed), 0);
  ::kill(viewer, SIGCONT);
  EXPECT_LT(elapsed, 7000);
  // With the limit above, this brackets a wait of about five seconds: 100 ms of slack below, two
  // seconds above for starting the program.
  EXPECT_GE(elapsed, 4900) << "it waited for the answer";

  // The 0 belongs to the second start alone. That the first viewer ended as well is shown by the
  // hub's end and its "exit 0" line.
  EXPECT_EQ(run.secondStart({"--standin-quit"}), 0);
  ASSERT_TRUE(run.waitForHub(30000));
  EXPECT_TRUE(run.hubReport().contains("exit 0\n")) << run.hubReport().constData();
  EXPECT_TRUE(run.pluginReport().contains("finalized\n"));
  EXPECT_TRUE(run.log().contains("End App exec"));
  EXPECT_EQ(QSettings(run.settingsFile(), QSettings::IniFormat).value(QStringLiteral("Plugins/InstalledPlugins")),
            QStringLiteral("{F4931BDB-4679-41C4-BD65-786670916A45}"));
}

TEST(KalViewerLaunch, TheHubsEndBeforeTheLoopEndsTheViewerWithMinusOne) {
  // The viewer outlives the hub; it becomes this process's child.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // Started only after the subreaper flag is set, because the orphaned viewer is handed over at
  // the moment the hub dies; without the flag waitpid could not collect it.
  ViewerRun run(QStringLiteral("software"));
  ASSERT_TRUE(run.startHub("die"));
  ASSERT_TRUE(run.waitForHub(30000));
  const pid_t viewer = run.viewerPid();
  ASSERT_GT(viewer, 0);
  int status = 0;
  pid_t done = 0;
  (void)QTest::qWaitFor([&] { return (done = ::waitpid(viewer, &status, WNOHANG)) != 0; }, 30000);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  // The poll ends on any result but 0, thus also on the -1 of a failed waitpid; this comparison
  // tells the two apart, and a time-out leaves 0.
  ASSERT_EQ(done, viewer) << run.pluginReport().constData();
  ASSERT_TRUE(WIFEXITED(status));
  // An exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_TRUE(run.pluginReport().contains("state -2\n")) << run.pluginReport().constData();
}

TEST(KalViewerLaunch, ARefusedSettingEndsTheStartWithItsMessage) {
  ViewerRun run(QStringLiteral("software"));
  // The temporary QSettings writes the file when it is destroyed at the end of this statement,
  // before the hub starts.
  QSettings(run.settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("StandIn/refused"), QStringLiteral("yes"));
  // A plug-in file that is no library is reported, and the start goes on.
  QFile bad(run.path("prog/plugins/bad.gui"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.close();
  ASSERT_TRUE(run.startHub("hand-over"));
  ASSERT_TRUE(run.waitForHub(30000));
  EXPECT_TRUE(run.hubReport().contains("exit 1\n")) << run.hubReport().constData();
  const QByteArray report = run.pluginReport();
  const int plugins = report.indexOf("box 3DAvavi Lumeris - Plugins Error | Impossible to load plugins : \n\t-bad.gui\n\n");
  const int settings = report.indexOf("box 3DAvavi Lumeris - Fatal Error | StandIn/refused is refused\n");
  EXPECT_GE(plugins, 0) << report.constData();
  // indexOf gives -1 for a missing text, so together with the check above this proves that both
  // boxes were shown, the plug-in box first.
  EXPECT_GT(settings, plugins) << report.constData();
  EXPECT_FALSE(QFile::exists(run.settingsFile()));
}

// One OpenGL context as Mesa is told to present it, and whether the deferred engine may run on it.
struct GlCase {
  const char* version;
  bool withShader4;
  bool accepted;
};

class KalViewerGlCheck : public ::testing::TestWithParam<GlCase> {};

TEST_P(KalViewerGlCheck, TheContextDecidesTheEngine) {
  const GlCase& c = GetParam();
  std::vector<std::string> environment = {std::string("MESA_GL_VERSION_OVERRIDE=") + c.version};
  // The leading minus takes the extension out of the list that Mesa reports.
  if (!c.withShader4) environment.emplace_back("MESA_EXTENSION_OVERRIDE=-GL_EXT_gpu_shader4");
  ViewerRun run(QStringLiteral("deferred"), environment);
  ASSERT_TRUE(run.startHub("hand-over"));
  // An accepted viewer keeps running and has to be told to quit, while a refused one ends by
  // itself with code 6.
  if (c.accepted) {
    ASSERT_TRUE(run.waitForPlugin("frame")) << run.pluginReport().constData() << run.log().constData();
    EXPECT_EQ(run.secondStart({"--standin-quit"}), 0);
    ASSERT_TRUE(run.waitForHub(30000));
    EXPECT_TRUE(run.hubReport().contains("exit 0\n"));
    EXPECT_FALSE(run.log().contains("Invalid OpenGL capabilities"));
    return;
  }
  ASSERT_TRUE(run.waitForHub(30000));
  EXPECT_TRUE(run.hubReport().contains("exit 6\n")) << run.hubReport().constData();
  const QByteArray log = run.log();
  EXPECT_TRUE(log.contains("Invalid OpenGL capabilities")) << log.constData();
  EXPECT_TRUE(log.contains("Hwinfo : ")) << log.constData();
  const QByteArray plugin = run.pluginReport();
  EXPECT_TRUE(plugin.contains("box 3DAvavi Lumeris -  Fatal Error | 3DAvavi Lumeris could not run in \"Hardware\""))
      << plugin.constData();
  EXPECT_TRUE(plugin.contains("boxengine software\n")) << "stored before the box opened";
}

// 3.0 passes without the extension, 2.1 only with it, and 2.0 not even with it.
INSTANTIATE_TEST_SUITE_P(Versions, KalViewerGlCheck,
                         ::testing::Values(GlCase{"3.0", false, true}, GlCase{"2.1", true, true},
                                           GlCase{"2.1", false, false}, GlCase{"2.0", true, false}),
                         [](const ::testing::TestParamInfo<GlCase>& info) {
                           // Test names may not contain a dot, so 2.1 with the extension becomes
                           // "GL21WithShader4". The suffix also keeps the two 2.1 cases apart, as
                           // names must be unique.
                           std::string name = std::string("GL") + info.param.version + (info.param.withShader4 ? "WithShader4" : "");
                           std::erase(name, '.');
                           return name;
                         });

} // namespace
