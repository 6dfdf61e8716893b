#include <LumerisPlugin/FileManagerFolder.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's file manager on the test's own session bus:
// no file manager runs here.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
  QList<QStringList> shown;
public slots:
  void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

// Keeps the URLs the desktop's URL handler was asked to open.
class OpenedUrls : public QObject {
  Q_OBJECT
public:
  QList<QUrl> urls;
public slots:
  void open(const QUrl& url) { urls.append(url); }
};

template <class Done> void WaitFor(Done done) {
  // A guard against a hang only: the bus answers long before it.
  QDeadlineTimer deadline(60000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void WriteFile(const QString& path, const QDateTime& modified) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
  // Written out first: a write left in the buffer until the close would
  // stamp the file with the time of the close.
  ASSERT_TRUE(file.flush());
  ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// The process must not have used another session bus before: ctest runs
// each test in a process of its own.
TEST(LumerisPluginFileManagerFolder, NewestFileThroughTheBusElseTheFolderItself) {
  QProcess daemon;
  daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
  ASSERT_TRUE(daemon.waitForStarted(60000)) << "dbus-daemon: " << daemon.errorString().toStdString();
  // The address may come in more than one read: take the whole line.
  while (!daemon.canReadLine() && daemon.waitForReadyRead(60000)) {
  }
  ASSERT_TRUE(daemon.canReadLine()) << "dbus-daemon printed no address";
  const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
  qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

  FakeFileManager fileManager;
  QDBusConnection serviceBus = QDBusConnection::connectToBus(address, QStringLiteral("fakeFileManager"));
  ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                        QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  OpenedUrls opened;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");

  QTemporaryDir folder;
  const QDateTime now = QDateTime::currentDateTime();
  WriteFile(folder.filePath("newest.stp"), now);
  WriteFile(folder.filePath("older.stp"), now.addSecs(-60));
  kv::client::showFolderInFileManager(folder.path());
  WaitFor([&] { return !fileManager.shown.isEmpty(); });
  ASSERT_EQ(fileManager.shown.size(), 1);
  EXPECT_EQ(fileManager.shown[0], QStringList{QUrl::fromLocalFile(folder.filePath("newest.stp")).toString()})
      << fileManager.shown[0].join(' ').toStdString();
  EXPECT_TRUE(opened.urls.isEmpty());

  QTemporaryDir empty;
  kv::client::showFolderInFileManager(empty.path());
  EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(empty.path())}) << "no file: the folder";

  // No file manager on the bus: the folder is opened once the call fails.
  ASSERT_TRUE(serviceBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
  kv::client::showFolderInFileManager(folder.path());
  WaitFor([&] { return opened.urls.size() == 2; });
  ASSERT_EQ(opened.urls.size(), 2);
  EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile(folder.path()));
  EXPECT_EQ(fileManager.shown.size(), 1);

  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fakeFileManager"));
  daemon.kill();
  daemon.waitForFinished(5000);
}

} // namespace

#include "FileManagerFolderTest.moc"
