/*
 * Asks the desktop's file manager over the session D-Bus, without blocking, to show a folder with
 * its newest readable file selected; with no such file, no bus or a failed call, it simply opens
 * the folder.
 */
#include <LumerisPlugin/FileManagerFolder.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kv::client {

void showFolderInFileManager(const QString& folder) {
  const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Time);
  const QUrl folderUrl = QUrl::fromLocalFile(folder);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (files.isEmpty() || !bus.isConnected()) {
    QDesktopServices::openUrl(folderUrl);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // QDir::Time sorts newest first, so front() is the file modified last.
  call << QStringList{QUrl::fromLocalFile(files.front().absoluteFilePath()).toString()} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folderUrl](QDBusPendingCallWatcher* done) {
    if (done->isError()) QDesktopServices::openUrl(folderUrl);
    // The watcher has no parent and must free itself; deleteLater waits until its signal has been
    // delivered.
    done->deleteLater();
  });
}

} // namespace kv::client
