#include <LumerisHubTray/DirectoryDatabase.h>

#include <LumerisHubTray/DirectoryItem.h>

namespace kv {

DirectoryDatabase::DirectoryDatabase(UsersHandler* usersHandler, QObject* parent)
    : QObject(parent), mUsersHandler(usersHandler) {}

DirectoryDatabase::~DirectoryDatabase() { clearDirectoryItems(); }

QString DirectoryDatabase::FilePath() { return {}; }

bool DirectoryDatabase::addDirectory(const DirectoryItem&) { return false; }

bool DirectoryDatabase::removeDirectory(const QString&) { return false; }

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

void DirectoryDatabase::readDirectoriesFile() {}

void DirectoryDatabase::writeAccountFile() {}

bool DirectoryDatabase::isStorable(const DirectoryItem&) { return false; }

} // namespace kv
