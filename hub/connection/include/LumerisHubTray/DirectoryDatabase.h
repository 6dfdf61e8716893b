#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QObject>
#include <QString>

#include <vector>

namespace kv {

class DirectoryItem;
class UsersHandler;

/// The ordered list of directory entries, kept in "directories.json" in the
/// hub folder: read when made, written whole after every add and remove.
/// The file is written to a temporary file beside it and renamed over it,
/// so a crash or a full disk leaves the old file whole.
///
/// The list owns its entries; the pointers it hands out die with the next
/// read, removal or clear. Entries read from the file are kept as they are
/// (duplicates too); entries added get unique ids. When the users handler
/// allows local accounts, the list holds a local entry after construction;
/// when it does not, none. GUI thread only.
class LUMERISHUBTRAY_EXPORT DirectoryDatabase : public QObject {
  Q_OBJECT
public:
  /// usersHandler is asked whether local accounts are allowed; not owned.
  DirectoryDatabase(UsersHandler* usersHandler, QObject* parent);
  ~DirectoryDatabase() override;

  /// The directories file's path.
  static QString FilePath();

  /// Appends a copy of a local entry, or of one with a host and a port of
  /// 0 or more, whose id is new; signals, then writes.
  bool addDirectory(const DirectoryItem& item);
  /// Deletes the first entry with the id; signals, then writes.
  bool removeDirectory(const QString& id);
  bool exist(const QString& id) const;
  /// The first entry with the id, or null; still owned by the list. A
  /// caller that changes it calls writeAccountFile itself.
  DirectoryItem* getDirectory(const QString& id) const;
  std::vector<DirectoryItem*> getDirectories() const { return mItems; }
  /// Deletes every entry without writing.
  void clearDirectoryItems();

public Q_SLOTS:
  /// Replaces the list by the file's content; no signal.
  void readDirectoriesFile();
  /// Writes the local entries and those with a host and a port of 0 or
  /// more; a failure logs a DEBUG line and leaves the old file.
  void writeAccountFile();

Q_SIGNALS:
  void directoryAdded(QString id);
  void directoryRemoved(QString id);

private:
  static bool isStorable(const DirectoryItem& item);

  UsersHandler* mUsersHandler;
  std::vector<DirectoryItem*> mItems;
};

} // namespace kv
