#pragma once

#include <AppWidgetKit/AppWidgetKitExport.h>

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class QPixmap;

namespace kv::client {

/// One account of the user at a directory server, or the local account of
/// stand-alone use: the user's preferences, named folders, picture file and
/// the server messages already read. The id is never stored; it is always
/// made from the fields (see getAccountId).
///
/// Setters that change what the accounts file holds emit changed(), which
/// the database turns into a write of the whole file; the picture setters
/// write the picture into the accounts' "Pictures" folder first. Nothing
/// throws; a picture that cannot be saved still has its path recorded.
/// GUI thread only (pictures are QPixmaps).
class APPWIDGETKIT_EXPORT AccountItem : public QObject {
  Q_OBJECT
public:
  /// The id of the local account.
  static const char* const kLocalId;

  using tReadMessages = std::map<std::string, std::pair<std::string, std::string>>;
  using tCustomPaths = std::map<std::string, std::string>;

  explicit AccountItem(bool localAccount = false, QObject* parent = nullptr);
  ~AccountItem() override;

  const QString& getLogin() const { return mLogin; }
  const QString& getSubId() const { return mSubId; }
  const QString& getDirectoryHost() const { return mDirectoryHost; }
  int getDirectoryPort() const { return mDirectoryPort; }
  const QString& getPicturePath() const { return mPicturePath; }
  const QString& getProjectId() const { return mProjectId; }
  const QString& getBuildId() const { return mBuildId; }
  bool isStartOnLastBuild() const { return mStartOnLastBuild; }
  bool isLaunchLocalServerOnStart() const { return mLaunchLocalServerOnStart; }
  bool isDistantBuild() const { return mDistantBuild; }
  bool isLocalAccountItem() const { return mLocalAccountItem; }
  const tCustomPaths& getCustomPaths() const { return mCustomPaths; }
  const tReadMessages& getReadMessages() const { return mReadMessages; }

  /// kLocalId for the local account, else GenerateId of its fields.
  QString getAccountId() const;
  /// "subId@host_port", the port in decimal.
  static QString GenerateId(const QString& subId, const QString& host, int port);
  /// Not local, with a host and a port above 0.
  bool isValid() const;

  // These emit changed() only when a value differs.
  void setLogin(const QString& login, const QString& subId);
  void setDirectoryAddress(const QString& host, int port);
  void setStartOnLastBuild(bool start);
  void setLaunchLocalServerOnStart(bool launch);
  // These always emit changed().
  void setProjectAndBuild(const QString& projectId, const QString& buildId, bool distant);
  void setCustomPath(const QString& name, const QString& value);

  /// Empty when the name is not set.
  QString getCustomPath(const QString& name) const;
  /// "lastExportDirectory" when it names an existing folder, else the
  /// user's documents folder.
  QString getDefaultExportFolder() const;

  /// Gives an account without picture its default one: the local icon, or
  /// for a signed-in account a square of colour with the login's initial.
  void generateDefaultPixmap();
  /// Saves the picture as PNG in "Pictures" under the account's file name.
  void setAccountPixmap(const QPixmap& pixmap);
  /// Stores the bytes of an image file as they are, with the extension of
  /// the format read from them.
  void writeAccountPixmap(const QVector<char>& bytes);

  bool isReadMessage(const std::string& messageId) const;
  /// validity: ISO 8601 date-time after which the entry is dropped; stamp:
  /// a decimal integer text.
  void appendReadMessage(const std::string& messageId, const std::string& validity, const std::string& stamp);
  void setMessageUnread(const std::string& messageId);
  /// Drops the entries whose validity is past or unreadable; emits changed().
  void cleanupReadMessage();

  /// 0 when nothing is stored under the key. The setter never emits: the
  /// stamps live in memory and are rebuilt from the read messages.
  std::int64_t getLastReceivedMessageStampForProxy(const std::string& key) const;
  void setLastReceivedMessageStampForProxy(const std::string& key, std::int64_t stamp);

  /// Back to the defaults but the maps; emits nothing.
  void clearAccountItem();

  /// Copies everything but the read messages and the stamps; emits nothing.
  AccountItem& operator=(const AccountItem& other);
  /// The ids are equal.
  bool operator==(const AccountItem& other) const;

  /// Reads one object of the accounts file. False when a signed-in
  /// account lacks "username", "directoryHost" or "directoryPort"; the
  /// other keys are read all the same, so that a rewrite keeps them.
  bool fromVariantMap(const QVariantMap& map);
  void toVariantMap(QVariantMap& map) const;

signals:
  void changed();
  void pictureChanged();
  void messageRead(std::string messageId);

private:
  /// The picture file of this account in "Pictures", with extension (its
  /// full stop included) appended; empty when the name would leave the
  /// folder.
  QString pictureFile(const QString& extension) const;
  void readMessageEntries(const QVariantMap& entries);

  QString mLogin;
  QString mSubId;
  QString mDirectoryHost;
  int mDirectoryPort = 0;
  QString mPicturePath;
  QString mProjectId;
  QString mBuildId;
  bool mStartOnLastBuild = true;
  bool mLaunchLocalServerOnStart = true;
  bool mDistantBuild = true;
  bool mLocalAccountItem;
  tCustomPaths mCustomPaths;
  tReadMessages mReadMessages;
  std::map<std::string, std::int64_t> mLastReceivedMessageStamps;
};

} // namespace kv::client
