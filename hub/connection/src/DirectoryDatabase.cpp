/*
 * Holds the directories the user can sign in at as owned DirectoryItem pointers and mirrors them
 * to directories.json in the hub's folder. The constructor reads that file and adds the local
 * entry where the users handler allows it. Adding or removing a directory changes the list in
 * memory first, writes the whole list, and undoes the change if the write fails. The signals go
 * out after a successful write, so listeners see what is already on disk. A file that could not be
 * read sets mFileUnreadable, and the next write moves it aside before putting a new one in its
 * place.
 */
#include <LumerisHubTray/DirectoryDatabase.h>

#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/UsersHandler.h>

#include <AppWidgetKit/WholeWrite.h>
#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariantList>

#include <algorithm>

namespace kv {

namespace {

QString trDirectories(const char* text) { return QCoreApplication::translate("DirectoryDatabase", text); }

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

} // namespace

DirectoryDatabase::DirectoryDatabase(UsersHandler* usersHandler, QObject* parent)
    : QObject(parent), mUsersHandler(usersHandler) {
  readDirectoriesFile();
  // The local entry is stored as an object without keys and reads back as local, so it is added
  // once and not again at each start.
  const bool hasLocal =
      std::any_of(mItems.begin(), mItems.end(), [](const DirectoryItem* item) { return item->isLocal(); });
  if (mUsersHandler->isLocalAccountAllowed() && !hasLocal) {
    mItems.push_back(new DirectoryItem(true));
    writeAccountFile();
  }
}

DirectoryDatabase::~DirectoryDatabase() { clearDirectoryItems(); }

QString DirectoryDatabase::FilePath() { return HubSettings::HubFolder() + "/directories.json"; }

// A remote entry needs a host and a port of 0 or more; the local one has neither and still
// qualifies. writeAccountFile skips what fails this test, so addDirectory refuses such an item up
// front.
bool DirectoryDatabase::isStorable(const DirectoryItem& item) {
  return item.isLocal() || (!item.directoryHost().isEmpty() && item.directoryPort() >= 0);
}

bool DirectoryDatabase::addDirectory(const DirectoryItem& item, QString* error) {
  // A duplicate id or an unstorable item is refused without touching the error text, which is set
  // when the write fails.
  if (exist(item.id()) || !isStorable(item)) return false;
  auto* copy = new DirectoryItem(item.isLocal());
  *copy = item;
  mItems.push_back(copy);
  if (!writeAccountFile(error)) {
    // The new entry is still the last one, so pop_back undoes exactly this addition.
    mItems.pop_back();
    delete copy;
    return false;
  }
  emit directoryAdded(copy->id());
  return true;
}

bool DirectoryDatabase::removeDirectory(const QString& id, QString* error) {
  const auto found =
      std::find_if(mItems.begin(), mItems.end(), [&id](const DirectoryItem* item) { return item->id() == id; });
  if (found == mItems.end()) return false;
  // The position is kept as an index because erase invalidates the iterator, and a failed write
  // puts the entry back in its old place.
  const std::ptrdiff_t at = found - mItems.begin();
  DirectoryItem* removed = *found;
  mItems.erase(found);
  if (!writeAccountFile(error)) {
    mItems.insert(mItems.begin() + at, removed);
    return false;
  }
  delete removed;
  emit directoryRemoved(id);
  return true;
}

bool DirectoryDatabase::exist(const QString& id) const { return getDirectory(id) != nullptr; }

// The returned item stays owned by the database and dangles once it is removed or the file is read
// again. If the file holds an id twice, the first entry wins.
DirectoryItem* DirectoryDatabase::getDirectory(const QString& id) const {
  for (DirectoryItem* item : mItems)
    if (item->id() == id) return item;
  return nullptr;
}

void DirectoryDatabase::clearDirectoryItems() {
  for (DirectoryItem* item : mItems) delete item;
  mItems.clear();
}

// Replaces the list in memory by the file's. A missing file gives an empty list and counts as
// readable, so the next write simply creates it.
void DirectoryDatabase::readDirectoriesFile() {
  clearDirectoryItems();
  const bool localAllowed = mUsersHandler->isLocalAccountAllowed();
  mFileUnreadable = false;
  QFile file(FilePath());
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    mFileUnreadable = true;
    return;
  }
  const QByteArray text = file.readAll();
  QVariantList list;
  // An empty file holds nothing to keep; any other text that is no list
  // (cut, garbled, unreadable) is kept for the user to recover.
  if (file.error() == QFileDevice::NoError && text.isEmpty()) return;
  if (file.error() != QFileDevice::NoError ||
      !qz::json::Json2Qt::Convert(text.constData(), static_cast<std::uint64_t>(text.size()), list)) {
    mFileUnreadable = true;
    return;
  }
  for (const QVariant& element : list) {
    auto* item = new DirectoryItem(false);
    // An element that is no object reads as an object without keys.
    item->fromVariantMap(element.toMap());
    // A local entry that is no longer allowed is dropped from memory, and so from the file at the
    // next write.
    if (item->isLocal() && !localAllowed) {
      delete item;
      continue;
    }
    mItems.push_back(item);
  }
}

// Tries the path with ".unreadable", then ".unreadable-2" up to ".unreadable-100", and returns an
// empty string when all are taken. The link test is needed because exists() follows links and
// reports a dangling one as absent.
QString DirectoryDatabase::KeptAsidePath(const QString& path) {
  const QString base = path + QStringLiteral(".unreadable");
  for (int n = 1; n <= 100; ++n) {
    const QString candidate = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
    if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
  }
  return {};
}

bool DirectoryDatabase::keepUnreadableFileAside(const QString& path, QString& error) {
  const QString aside = KeptAsidePath(path);
  QFile file(path);
  if (aside.isEmpty() || !file.rename(aside)) {
    error = trDirectories("Cannot move the unreadable directory list %1 aside: %2")
                .arg(path, aside.isEmpty() ? trDirectories("every spare name is taken") : file.errorString());
    return false;
  }
  qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
      << "Unreadable file " << path.toStdString() << " kept as " << aside.toStdString();
  mFileUnreadable = false;
  return true;
}

bool DirectoryDatabase::writeAccountFile(QString* error) {
  const QString path = FilePath();
  QString reason;
  if (mFileUnreadable) {
    // Once the unreadable file is gone (moved or deleted by the user), the
    // file this write makes is ours and must not be moved by the next one.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
      if (!keepUnreadableFileAside(path, reason)) {
        qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << reason.toStdString();
        setError(error, reason);
        return false;
      }
    } else {
      mFileUnreadable = false;
    }
  }
  QVariantList list;
  for (const DirectoryItem* item : mItems) {
    if (!isStorable(*item)) continue;
    QVariantMap map;
    item->toVariantMap(map);
    list.append(map);
  }
  QByteArray text;
  // The old file stays whole until the new one is complete: the temporary
  // file is renamed over it only once every byte is written. Unbuffered, as
  // the commit does not check how a buffered flush went.
  QSaveFile file(path);
  // The chain stops at the first step that fails, so errorString() belongs to that step. A reason
  // still empty afterwards means that the commit went through.
  if (!qz::json::Json2Qt::Convert(list, text, true))
    reason = trDirectories("the entries could not be converted to JSON");
  else if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !client::WriteWhole(file, text) || !file.commit())
    reason = file.errorString();
  if (reason.isEmpty()) return true;
  file.cancelWriting();
  qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << "Fail to write file " << path.toStdString();
  setError(error, trDirectories("Cannot save the directory list in %1: %2").arg(path, reason));
  return false;
}

} // namespace kv
