#include <LumerisHubTray/DirectoryDatabase.h>

#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/UsersHandler.h>

#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QFile>
#include <QSaveFile>
#include <QVariantList>

#include <algorithm>

namespace kv {

DirectoryDatabase::DirectoryDatabase(UsersHandler* usersHandler, QObject* parent)
    : QObject(parent), mUsersHandler(usersHandler) {
  readDirectoriesFile();
  const bool hasLocal =
      std::any_of(mItems.begin(), mItems.end(), [](const DirectoryItem* item) { return item->isLocal(); });
  if (mUsersHandler->isLocalAccountAllowed() && !hasLocal) {
    mItems.push_back(new DirectoryItem(true));
    writeAccountFile();
  }
}

DirectoryDatabase::~DirectoryDatabase() { clearDirectoryItems(); }

QString DirectoryDatabase::FilePath() { return HubSettings::HubFolder() + "/directories.json"; }

bool DirectoryDatabase::isStorable(const DirectoryItem& item) {
  return item.isLocal() || (!item.directoryHost().isEmpty() && item.directoryPort() >= 0);
}

bool DirectoryDatabase::addDirectory(const DirectoryItem& item) {
  if (exist(item.id()) || !isStorable(item)) return false;
  auto* copy = new DirectoryItem(item.isLocal());
  *copy = item;
  mItems.push_back(copy);
  emit directoryAdded(copy->id());
  writeAccountFile();
  return true;
}

bool DirectoryDatabase::removeDirectory(const QString& id) {
  const auto found =
      std::find_if(mItems.begin(), mItems.end(), [&id](const DirectoryItem* item) { return item->id() == id; });
  if (found == mItems.end()) return false;
  delete *found;
  mItems.erase(found);
  emit directoryRemoved(id);
  writeAccountFile();
  return true;
}

bool DirectoryDatabase::exist(const QString& id) const { return getDirectory(id) != nullptr; }

DirectoryItem* DirectoryDatabase::getDirectory(const QString& id) const {
  for (DirectoryItem* item : mItems)
    if (item->id() == id) return item;
  return nullptr;
}

void DirectoryDatabase::clearDirectoryItems() {
  for (DirectoryItem* item : mItems) delete item;
  mItems.clear();
}

void DirectoryDatabase::readDirectoriesFile() {
  clearDirectoryItems();
  const bool localAllowed = mUsersHandler->isLocalAccountAllowed();
  QFile file(FilePath());
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray text = file.readAll();
  QVariantList list;
  if (text.isEmpty() || !qz::json::Json2Qt::Convert(text.constData(), static_cast<std::uint64_t>(text.size()), list))
    return;
  for (const QVariant& element : list) {
    auto* item = new DirectoryItem(false);
    // An element that is no object reads as an object without keys.
    item->fromVariantMap(element.toMap());
    if (item->isLocal() && !localAllowed) {
      delete item;
      continue;
    }
    mItems.push_back(item);
  }
}

void DirectoryDatabase::writeAccountFile() {
  QVariantList list;
  for (const DirectoryItem* item : mItems) {
    if (!isStorable(*item)) continue;
    QVariantMap map;
    item->toVariantMap(map);
    list.append(map);
  }
  QByteArray text;
  const bool converted = qz::json::Json2Qt::Convert(list, text, true);
  // The old file stays whole until the new one is complete: the temporary
  // file is renamed over it only once every byte is written. Unbuffered, as
  // the commit does not check how a buffered flush went.
  const QString path = FilePath();
  QSaveFile file(path);
  if (!converted || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(text) != text.size() ||
      !file.commit()) {
    file.cancelWriting();
    qz::qzLogObject(qz::DEBUG, nullptr, qz::qzLog::editPtr()) << "Fail to write file " << path.toStdString();
  }
}

} // namespace kv
