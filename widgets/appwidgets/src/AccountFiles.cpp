/*
 * Computes where the accounts file and its pictures live, turns account ids into file names, and
 * makes the file's writers take turns through a companion lock file. The places all derive from
 * accountFolder, so a change there moves the accounts file and the pictures together.
 */
#include "AccountFiles.h"

#include <qzSystem/qzDirUtils.h>

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv::client::impl {

QString accountFolder() {
  QString base = QString::fromStdString(qz::qzDirUtils::GetAppDataFolderUtf8());
  base.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return base + QStringLiteral("/3DAvaviLumerisX64");
}

QString accountFile() { return accountFolder() + QStringLiteral("/directories_accounts.json"); }

QString picturesFolder() { return accountFolder() + QStringLiteral("/Pictures"); }

QString pictureBaseName(const QString& accountId) {
  QString name = accountId;
  for (QChar& c : name) {
    const char16_t u = c.unicode();
    if (u == u'|' || u == u'/' || u == u'\\' || u < 0x20 || u == 0x7f) c = QLatin1Char('_');
  }
  return name;
}

bool isDirectlyInside(const QString& path, const QString& folder) {
  const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
  const QString cleanPath = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
  // The added "/" keeps out a sibling whose name starts alike: for folder "/a/Pictures", "x.png"
  // passes, while "../Pictures2/x.png" becomes "/a/Pictures2/x.png" and fails.
  if (!cleanPath.startsWith(cleanFolder + QLatin1Char('/'))) return false;
  const QString name = cleanPath.mid(cleanFolder.size() + 1);
  return !name.isEmpty() && !name.contains(QLatin1Char('/'));
}

WriteLock::WriteLock(const QString& file) {
  const QByteArray path = QFile::encodeName(file + QStringLiteral(".lock"));
  // O_CLOEXEC keeps a program started meanwhile from inheriting the handle, which would hold the
  // lock after this object is gone; O_NOFOLLOW makes the open fail on a link.
  mHandle = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (mHandle < 0) return;
  while (::flock(mHandle, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(mHandle);
    mHandle = -1;
    return;
  }
}

WriteLock::~WriteLock() {
  // Closing drops the lock; the file stays so that every writer locks the
  // same one (removing it would let two writers lock two files).
  if (mHandle >= 0) ::close(mHandle);
}

} // namespace kv::client::impl
