#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QPixmap>
#include <QString>
#include <QVariantMap>

namespace kv {

/// One directory server the user registered, or the local entry of
/// stand-alone work, with a 64 x 64 icon made from it. A copyable value;
/// GUI thread only (the icon is a QPixmap).
class LUMERISHUBTRAY_EXPORT DirectoryItem {
public:
  /// The id of the local entry, shared with the local account.
  static const char* const kLocalId;

  explicit DirectoryItem(bool isLocal);
  DirectoryItem(const DirectoryItem& other) = default;
  /// Copies every field, the icon included.
  DirectoryItem& operator=(const DirectoryItem& other) = default;
  virtual ~DirectoryItem();

  /// kLocalId for the local entry, else "host_port".
  QString id() const;
  const QString& name() const { return mName; }
  const QString& directoryHost() const { return mHost; }
  int directoryPort() const { return mPort; }
  bool isLocal() const { return mIsLocal; }
  const QPixmap& icon() const { return mIcon; }

  /// The name only; the icon stays.
  void setName(const QString& name);
  /// Host and port, then a new icon.
  void setDirectoryAddress(const QString& host, int port);
  /// Name and host empty, port 0, no icon; the local flag stays.
  void clear();

  /// Fills the entry from one element of the directories file, then makes
  /// the icon. An element without "directoryHost" is the local entry.
  void fromVariantMap(const QVariantMap& map);
  /// Replaces the map's content with what the file stores for this entry.
  void toVariantMap(QVariantMap& map) const;
  /// A circle in a colour picked from the id, with the name's initial or,
  /// without name, the directory image.
  void generateDefaultPixmap();

  /// Name, host, port and local flag.
  bool operator==(const DirectoryItem& other) const;
  bool operator!=(const DirectoryItem& other) const { return !(*this == other); }

private:
  QString mName;
  QString mHost;
  QPixmap mIcon;
  int mPort = -1;
  bool mIsLocal;
};

} // namespace kv
