/*
 * Drives a task bar indicator through start, progress, error and stop, and checks both what
 * reaches its backend and whether it still counts as active. The first three tests hand the
 * indicator a backend that writes each call into a vector owned by the test, so order and repeats
 * can be compared exactly. The last two use the indicator's default backend: one with no desktop
 * file name set, the other against a private session bus where a listener collects the signals.
 * That last test depends on its order, because it starts the bus, uses it, kills it and then goes
 * on without it.
 */
#include <LumerisPlugin/TaskbarProgress.h>

#include "QzLogCapture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QVariantMap>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::client::TaskbarProgress;

// Writes down what the indicator sends, one line per call, in place of the
// desktop's task bar, which cannot be read back.
class RecordingBackend : public TaskbarProgress::Backend {
public:
  // Holds only a reference, so the vector must outlive the indicator that owns this backend. The
  // tests declare the vector first, which also lets calls made from the indicator's destructor be
  // recorded.
  explicit RecordingBackend(std::vector<std::string>& calls) : mCalls(calls) {}
  void setState(TaskbarProgress::State state) override {
    switch (state) {
    case TaskbarProgress::State::NoProgress: mCalls.push_back("none"); break;
    case TaskbarProgress::State::Indeterminate: mCalls.push_back("busy"); break;
    case TaskbarProgress::State::Error: mCalls.push_back("error"); break;
    }
  }
  void setValue(std::uint64_t value, std::uint64_t total) override {
    mCalls.push_back(std::to_string(value) + "/" + std::to_string(total));
  }

private:
  std::vector<std::string>& mCalls;
};

enum class Step { Start, Stop, Error, Progress };

// One scripted run. The float counts only for Progress steps and is a filler 0 for the others;
// `sent` is the complete expected list, so an extra or repeated call fails the case too.
struct Case {
  const char* name;
  std::vector<std::pair<Step, float>> steps;
  std::vector<std::string> sent;
  bool activeAfter;
};

TEST(TaskbarProgress, SendsStatesAndChangedValuesOnlyWhileActive) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Fractions are scaled to 4096 steps and truncated: 0.99999 gives 4095.96, sent as 4095. A value
  // equal to the last one is not sent again, but a new start or a switch to busy forgets it, which
  // is why 2048 or 1024 can appear twice in a list.
  const Case cases[] = {
      {"half once", {{Step::Start, 0}, {Step::Progress, 0.5f}, {Step::Progress, 0.5f}}, {"busy", "2048/4096"}, true},
      {"again after another start",
       {{Step::Start, 0}, {Step::Progress, 0.5f}, {Step::Start, 0}, {Step::Progress, 0.5f}},
       {"busy", "2048/4096", "busy", "2048/4096"},
       true},
      {"above one is the total", {{Step::Start, 0}, {Step::Progress, 2.0f}}, {"busy", "4096/4096"}, true},
      {"infinity is the total", {{Step::Start, 0}, {Step::Progress, inf}}, {"busy", "4096/4096"}, true},
      {"zero and truncation", {{Step::Start, 0}, {Step::Progress, 0.0f}, {Step::Progress, 0.99999f}},
       {"busy", "0/4096", "4095/4096"}, true},
      {"before start", {{Step::Progress, 0.5f}}, {}, false},
      {"after stop", {{Step::Start, 0}, {Step::Stop, 0}, {Step::Progress, 0.5f}}, {"busy", "none"}, false},
      {"negative is busy, stays active",
       {{Step::Start, 0}, {Step::Progress, 0.25f}, {Step::Progress, -1.0f}, {Step::Progress, 0.25f}},
       {"busy", "1024/4096", "busy", "1024/4096"},
       true},
      {"NaN is busy, stays active", {{Step::Start, 0}, {Step::Progress, nan}, {Step::Progress, 0.5f}},
       {"busy", "busy", "2048/4096"}, true},
      {"error ends the activity", {{Step::Start, 0}, {Step::Error, 0}, {Step::Progress, 0.5f}}, {"busy", "error"},
       false},
  };
  QWidget window;
  for (const Case& c : cases) {
    std::vector<std::string> sent;
    // A fresh indicator per case keeps the active flag and last value from leaking into the next
    // one.
    TaskbarProgress progress(&window, std::make_unique<RecordingBackend>(sent));
    for (const auto& [step, fraction] : c.steps) {
      switch (step) {
      case Step::Start: progress.start(); break;
      case Step::Stop: progress.stop(); break;
      case Step::Error: progress.setError(); break;
      case Step::Progress: progress.setProgress(fraction); break;
      }
    }
    // Compared while the indicator is still alive, so a "none" sent by its destructor is not part
    // of the expected lists.
    EXPECT_EQ(sent, c.sent) << c.name;
    EXPECT_EQ(progress.isActive(), c.activeAfter) << c.name;
  }
}

TEST(TaskbarProgress, GoingWhileBusyClearsTheBarAndOnlyThen) {
  QWidget window;
  std::vector<std::string> sent;
  {
    // The inner scope ends the indicator before the check, since its destructor is what sends the
    // final "none".
    TaskbarProgress progress(&window, std::make_unique<RecordingBackend>(sent));
    progress.start();
    progress.setProgress(0.5f);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"busy", "2048/4096", "none"}));
  sent.clear();
  {
    TaskbarProgress progress(&window, std::make_unique<RecordingBackend>(sent));
    progress.start();
    progress.setError();
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"busy", "error"})) << "the error state stays";
}

TEST(TaskbarProgress, WithoutAWindowOnlyTheActiveFlagChanges) {
  std::vector<std::string> sent;
  // With a null window the backend is never called, yet start and setError still switch the active
  // flag.
  TaskbarProgress progress(nullptr, std::make_unique<RecordingBackend>(sent));
  progress.start();
  EXPECT_TRUE(progress.isActive());
  progress.setProgress(0.5f);
  progress.setError();
  EXPECT_FALSE(progress.isActive());
  EXPECT_TRUE(sent.empty());
}

TEST(TaskbarProgress, TheDesktopBackendWithoutADesktopFileIsANoOp) {
  // The desktop file name is global to the application, so it is saved here and put back at the
  // end.
  const QString before = QGuiApplication::desktopFileName();
  QGuiApplication::setDesktopFileName(QString());
  QWidget window;
  TaskbarProgress progress(&window);
  progress.start();
  progress.setProgress(0.5f);
  progress.setError();
  EXPECT_FALSE(progress.isActive());
  QGuiApplication::setDesktopFileName(before);
}

// Keeps the launcher-entry updates seen on a bus.
class LauncherListener : public QObject {
  Q_OBJECT
public:
  QList<QDBusMessage> updates;
public slots:
  // Taking the whole message, not unpacked arguments, lets the test decode them later.
  void onUpdate(const QDBusMessage& message) { updates.append(message); }
};

// The desktop backend on a session bus of the test's own dbus-daemon (the
// process must not have used another session bus before: ctest runs each
// test in a process of its own).
TEST(TaskbarProgress, TheDesktopBackendUpdatesTheLauncherEntryOnTheSessionBus) {
  QProcess daemon;
  // `--nofork` keeps the daemon as this direct child so that kill() reaches it, and
  // `--print-address` writes the address read below to its standard output.
  daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
  ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon: " << daemon.errorString().toStdString();
  ASSERT_TRUE(daemon.waitForReadyRead(5000));
  const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
  // Must come before the first use of the session bus, because Qt connects once and keeps that
  // connection.
  qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  const QString before = QGuiApplication::desktopFileName();
  QGuiApplication::setDesktopFileName(QStringLiteral("lumeris-viewer"));

  LauncherListener listener;
  // A separate named connection, so the updates really travel through the daemon. The empty
  // service and path below match any sender and object.
  QDBusConnection listenerBus = QDBusConnection::connectToBus(address, QStringLiteral("launcherListener"));
  ASSERT_TRUE(listenerBus.isConnected());
  ASSERT_TRUE(listenerBus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                  QStringLiteral("Update"), &listener, SLOT(onUpdate(QDBusMessage))));
  QWidget window;
  auto progress = std::make_unique<TaskbarProgress>(&window);
  progress->start();
  progress->setProgress(0.5f);
  progress->setError();
  // Signals arrive asynchronously, so events are processed until all three updates are in or five
  // seconds have passed.
  QDeadlineTimer deadline(5000);
  while (listener.updates.size() < 3 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QDBusConnection::disconnectFromBus(QStringLiteral("launcherListener"));
  daemon.kill();
  daemon.waitForFinished(5000);

  // The bus goes away under a live indicator: its updates are dropped.
  QDeadlineTimer gone(5000);
  // The loss of the connection is also noticed asynchronously; going on earlier could still find
  // the bus connected.
  while (QDBusConnection::sessionBus().isConnected() && !gone.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
  progress->start();
  progress->setProgress(0.25f);
  EXPECT_TRUE(progress->isActive());
  // Destroys the indicator while it is active and the bus is gone, so its cleanup runs in that
  // state too.
  progress.reset();
  // Without a bus from the start, the indicator is a no-op that says so once.
  qztest::LogCapture log;
  TaskbarProgress unconnected(&window);
  unconnected.start();
  unconnected.setProgress(0.5f);
  unconnected.setError();
  // A second start checks that the message is not logged again.
  unconnected.start();
  EXPECT_TRUE(unconnected.isActive());
  const std::vector<qztest::CapturedLine> lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const qztest::CapturedLine& line) {
                            return line.message.find("No task bar progress: no session bus") == 0;
                          }),
            1);
  QGuiApplication::setDesktopFileName(before);

  // Stops the test on a wrong count, which keeps the indexing below in range. It follows the
  // restore above because a failed ASSERT returns at once.
  ASSERT_EQ(listener.updates.size(), 3);
  struct Expected {
    bool visible;
    bool urgent;
    double progress;
  };
  // One row each for start, setProgress(0.5) and setError, in that order; -1 means the progress
  // value is not checked.
  const Expected expected[] = {{false, false, -1}, {true, false, 0.5}, {false, true, -1}};
  for (int index = 0; index < 3; ++index) {
    const QList<QVariant> arguments = listener.updates[index].arguments();
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments[0].toString(), "application://lumeris-viewer.desktop");
    // The property map arrives still marshalled inside the variant, so it needs qdbus_cast to
    // unpack it.
    const auto properties = qdbus_cast<QVariantMap>(arguments[1]);
    EXPECT_EQ(properties.value("progress-visible").toBool(), expected[index].visible) << index;
    EXPECT_EQ(properties.value("urgent").toBool(), expected[index].urgent) << index;
    if (expected[index].progress >= 0) EXPECT_DOUBLE_EQ(properties.value("progress").toDouble(), 0.5);
  }
}

} // namespace

#include "TaskbarProgressTest.moc"
