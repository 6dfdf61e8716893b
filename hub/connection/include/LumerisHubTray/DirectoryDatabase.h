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
/// so a crash or a full disk leaves the old file whole; an add or a remove
/// whose write fails is undone, so the list stays what the file holds.
/// A file that is there but cannot be read or parsed is never replaced:
/// the first write after such a read moves it aside (see KeptAsidePath)
/// and logs where it went.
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
  /// 0 or more, whose id is new; writes, then signals. False when the
  /// entry is refused or the write fails; after a failed write the list
  /// is as before, nothing is signalled and error (when given) says why.
  bool addDirectory(const DirectoryItem& item, QString* error = nullptr);
  /// Deletes the first entry with the id; writes, then signals. A failed
  /// write keeps the entry in its place, as addDirectory does.
  bool removeDirectory(const QString& id, QString* error = nullptr);
  bool exist(const QString& id) const;
  /// The first entry with the id, or null; still owned by the list. A
  /// caller that changes it calls writeAccountFile itself.
  DirectoryItem* getDirectory(const QString& id) const;
  std::vector<DirectoryItem*> getDirectories() const { return mItems; }
  /// Deletes every entry without writing.
  void clearDirectoryItems();
  /// Where an unreadable file at path is moved: "<path>.unreadable", or
  /// with "-2", "-3" ... appended when that name is taken; empty when the
  /// first hundred names are all taken.
  static QString KeptAsidePath(const QString& path);

public Q_SLOTS:
  /// Replaces the list by the file's content; no signal.
  void readDirectoriesFile();
  /// Writes the local entries and those with a host and a port of 0 or
  /// more. False when it failed: the old file stays, a WARNING line is
  /// logged, and error (when given) names the file and the reason.
  bool writeAccountFile(QString* error = nullptr);

Q_SIGNALS:
  void directoryAdded(QString id);
  void directoryRemoved(QString id);

private:
  static bool isStorable(const DirectoryItem& item);
  /// Moves an unreadable file found by the last read out of the way of
  /// the next write; false with error set when it cannot be moved.
  bool keepUnreadableFileAside(const QString& path, QString& error);

  UsersHandler* mUsersHandler;
  std::vector<DirectoryItem*> mItems;
  // Set by a read that found a file it could not use; cleared once that
  // file is moved aside or a later read succeeds.
  bool mFileUnreadable = false;
};

} // namespace kv
