// The power side over a real message bus: a private dbus-daemon stands in
// for the system bus, and a small stand-in of logind's manager object (the
// one fake here: logind itself cannot run in this machine) owns its name,
// answers Inhibit with a pipe and sends PrepareForSleep.
#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// logind's Inhibit: the caller keeps the lock while it holds the read end of
// the pipe; the write end here tells whether anybody still does.
class FakeLogind : public QDBusVirtualObject {
public:
  ~FakeLogind() override {
    for (int fd : mWriteEnds) ::close(fd);
  }
  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Inhibit")) return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mWriteEnds.push_back(ends[1]);
      const QList<QVariant> args = message.arguments();
      mCalls.push_back(args.value(0).toString() + QLatin1Char('/') + args.value(3).toString());
    }
    connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[0]))));
    ::close(ends[0]);
    return true;
  }
  std::vector<QString> calls() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }
  // How many of the handed-out locks are still held by the caller.
  int held() {
    std::lock_guard<std::mutex> lock(mMutex);
    int count = 0;
    for (int fd : mWriteEnds) {
      pollfd entry{fd, POLLOUT, 0};
      ::poll(&entry, 1, 0);
      count += (entry.revents & POLLERR) ? 0 : 1;
    }
    return count;
  }

private:
  std::mutex mMutex;
  std::vector<int> mWriteEnds;
  std::vector<QString> mCalls;
};

bool waitFor(const std::function<bool()>& predicate) {
  QElapsedTimer clock;
  clock.start();
  while (!predicate()) {
    if (clock.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

class PowerOverBus : public ::testing::Test {
protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    // Qt's D-Bus thread hands every message over through atomics inside the
    // uninstrumented Qt libraries: each one would read as a race. The thread
    // logic of our own runs under the sanitizer in the other power tests.
    GTEST_SKIP() << "Qt's D-Bus thread is invisible to ThreadSanitizer";
#endif
    // The session configuration listens in /tmp; the bus socket goes into
    // the test's own folder instead, so that nothing is left behind.
    ASSERT_TRUE(mSocketDir.isValid());
    mDaemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                   QStringLiteral("--address=unix:dir=") + mSocketDir.path()});
    ASSERT_TRUE(mDaemon.waitForStarted(10000));
    ASSERT_TRUE(mDaemon.waitForReadyRead(10000));
    const QByteArray address = mDaemon.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Read by Qt when the application first opens the system bus.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.constData(), 1);

    mThread.start();
    mLogind = new FakeLogind;
    mLogind->moveToThread(&mThread);
    mBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fake-logind")));
    ASSERT_TRUE(mBus->isConnected());
    ASSERT_TRUE(mBus->registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(mBus->registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), mLogind));
  }
  void TearDown() override {
    if (mBus) mBus->unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    mBus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    mThread.quit();
    mThread.wait();
    delete mLogind;
    mDaemon.kill();
    mDaemon.waitForFinished();
  }
  void announce(bool suspend) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << suspend;
    ASSERT_TRUE(mBus->send(signal));
  }

  QTemporaryDir mSocketDir;
  QProcess mDaemon;
  QThread mThread;
  FakeLogind* mLogind = nullptr;
  std::unique_ptr<QDBusConnection> mBus;
};

TEST_F(PowerOverBus, SuspendSignalKeepAwakeAndInhibitors) {
  auto* application = qobject_cast<qz::qzHandleSuspendAndCloseQApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  QSignalSpy suspends(application, &qz::qzHandleSuspendAndCloseQApplication::computerSuspend);
  QSignalSpy resumes(application, &qz::qzHandleSuspendAndCloseQApplication::computerResumedFromSleep);

  application->setSuspendSignalEnabled(true);
  EXPECT_TRUE(waitFor([&] { return mLogind->held() == 1; }));
  // Anybody on the bus may send a signal of that name: only logind's counts.
  {
    // Started by whatever the bus hands the application's connection.
    QTimer delivered;
    delivered.setInterval(3600000);
    ASSERT_TRUE(QDBusConnection::systemBus().connect(
        QString(), QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"), &delivered, SLOT(start())));
    QDBusConnection other = QDBusConnection::connectToBus(
        QString::fromLocal8Bit(std::getenv("DBUS_SYSTEM_BUS_ADDRESS")), QStringLiteral("other-peer"));
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    forged << true;
    ASSERT_TRUE(other.send(forged));
    // Round trips through the daemon, first of the sender, then of the
    // application: the forged signal is then delivered if it ever is.
    QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    other.call(ping);
    QDBusConnection::systemBus().call(ping);
    ASSERT_TRUE(waitFor([&] { return delivered.isActive(); }));
    QDBusConnection::disconnectFromBus(QStringLiteral("other-peer"));
  }
  EXPECT_EQ(suspends.count(), 0);
  EXPECT_FALSE(application->isSuspended());
  announce(true);
  ASSERT_TRUE(waitFor([&] { return suspends.count() == 1; }));
  // The receivers ran: the suspend may go on.
  EXPECT_TRUE(waitFor([&] { return mLogind->held() == 0; }));
  announce(false);
  ASSERT_TRUE(waitFor([&] { return resumes.count() == 1; }));
  EXPECT_TRUE(waitFor([&] { return mLogind->held() == 1; }));
  application->setSuspendSignalEnabled(false);
  EXPECT_TRUE(waitFor([&] { return mLogind->held() == 0; }));

  application->setKeepAwake(true);
  EXPECT_TRUE(waitFor([&] { return mLogind->held() == 1; }));
  application->setKeepAwake(false);
  EXPECT_TRUE(waitFor([&] { return mLogind->held() == 0; }));
  EXPECT_EQ(mLogind->calls(), (std::vector<QString>{QStringLiteral("sleep/delay"), QStringLiteral("sleep/delay"),
                                                    QStringLiteral("sleep:idle/block")}));
}

} // namespace
