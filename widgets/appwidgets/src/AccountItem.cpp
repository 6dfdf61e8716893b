/*
 * Holds the data of one account, either the local one or one at a directory address, and converts
 * it to and from the variant map that AccountDatabase stores as JSON. Setters of stored fields
 * emit changed, which the database connects directly to its file write, so a field must have its
 * new value before the signal goes out. The id is derived from the subject id, host and port and
 * also names the picture file, so those must be set before a picture is made. Read messages carry
 * a validity and a stamp, and expired ones are dropped when the list is edited or the database
 * loads it.
 */
#include <AppWidgetKit/AccountItem.h>

#include "AccountFiles.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>

#include <QColor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QVariantList>

#include <cerrno>
#include <cstdlib>

namespace kv::client {

// Written as the value of "localId" for the local account; on reading, the presence of that key
// decides, and its value is not compared.
const char* const AccountItem::kLocalId = "{1757FE31-809E-4709-84D3-828BFDDBFE7B}";

namespace {

// The colours of the generated pictures, picked by the low four bits of the
// first byte of the id's MD5 digest.
constexpr QRgb kPictureColours[16] = {
    qRgb(27, 188, 155), qRgb(22, 160, 134), qRgb(45, 204, 112), qRgb(39, 174, 97),
    qRgb(53, 152, 219), qRgb(41, 127, 184), qRgb(154, 89, 181), qRgb(141, 68, 173),
    qRgb(52, 73, 92),   qRgb(45, 62, 80),   qRgb(232, 76, 61),  qRgb(210, 84, 0),
    qRgb(230, 127, 34), qRgb(243, 156, 17), qRgb(241, 196, 15), qRgb(193, 57, 43)};

constexpr int kPictureSize = 128;

/// A whole integer in the "C" conventions, base prefix honoured; 0 when any
/// character is left over or the value does not fit.
std::int64_t parseStamp(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  // strtoll sets errno on failure but does not reset it on success, so a value left by an earlier
  // call would turn a good stamp into 0.
  errno = 0;
  const locale_t c = qz::qzStringUtils::GetCLocale();
  // Base 0 lets the prefix choose the base: "0x10" gives 16 and "010" gives 8, while "12a" stops
  // at the "a" and ends as 0 in the check below.
  const long long value = c ? ::strtoll_l(text.c_str(), &end, 0, c) : std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end != text.c_str() + text.size()) return 0;
  return value;
}

QString text(const QVariant& value) { return value.toString(); }

} // namespace

AccountItem::AccountItem(bool localAccount, QObject* parent) : QObject(parent), mLocalAccountItem(localAccount) {}

AccountItem::~AccountItem() = default;

// Computed on each call, so a new subject id, host or port changes the id at once, and with it the
// database lookup and the name of the next picture file. The login is not part of it: subject "42"
// at host "dir" and port 80 gives "42@dir_80".
QString AccountItem::getAccountId() const {
  return mLocalAccountItem ? QString::fromLatin1(kLocalId) : GenerateId(mSubId, mDirectoryHost, mDirectoryPort);
}

QString AccountItem::GenerateId(const QString& subId, const QString& host, int port) {
  // One substitution of the three: a "%2" inside the subject id must stay
  // as it is, not be filled by the host.
  return QStringLiteral("%1@%2_%3").arg(subId, host, QString::number(port));
}

// The local account counts as not valid here, so AccountDatabase::addAccount refuses it; the
// database creates that one itself.
bool AccountItem::isValid() const { return !mLocalAccountItem && !mDirectoryHost.isEmpty() && mDirectoryPort > 0; }

void AccountItem::setLogin(const QString& login, const QString& subId) {
  // Returning on equal values spares a rewrite of the accounts file, since a connected database
  // writes on each changed signal.
  if (login == mLogin && subId == mSubId) return;
  mLogin = login;
  mSubId = subId;
  emit changed();
}

void AccountItem::setDirectoryAddress(const QString& host, int port) {
  if (host == mDirectoryHost && port == mDirectoryPort) return;
  mDirectoryHost = host;
  mDirectoryPort = port;
  // Sent once both parts are stored: the connected write runs inside this emit and would otherwise
  // save a new host with an old port.
  emit changed();
}

void AccountItem::setStartOnLastBuild(bool start) {
  if (start == mStartOnLastBuild) return;
  mStartOnLastBuild = start;
  emit changed();
}

void AccountItem::setLaunchLocalServerOnStart(bool launch) {
  if (launch == mLaunchLocalServerOnStart) return;
  mLaunchLocalServerOnStart = launch;
  emit changed();
}

// Unlike the setters above, this one does not compare first, so each call emits changed even when
// the values are the same.
void AccountItem::setProjectAndBuild(const QString& projectId, const QString& buildId, bool distant) {
  mProjectId = projectId;
  mBuildId = buildId;
  mDistantBuild = distant;
  emit changed();
}

void AccountItem::setCustomPath(const QString& name, const QString& value) {
  // An empty value is kept in memory and written out, but fromVariantMap skips it on reading;
  // getCustomPath gives an empty text in both cases.
  mCustomPaths[name.toStdString()] = value.toStdString();
  emit changed();
}

QString AccountItem::getCustomPath(const QString& name) const {
  const auto found = mCustomPaths.find(name.toStdString());
  return found == mCustomPaths.end() ? QString() : QString::fromStdString(found->second);
}

QString AccountItem::getDefaultExportFolder() const {
  const QString folder = getCustomPath(QStringLiteral("lastExportDirectory"));
  // The remembered folder may have been deleted or unmounted since, so it is used only while it is
  // still a directory.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return QString::fromStdString(qz::qzDirUtils::GetDocumentsFolderUtf8());
}

// An empty result means that the name would not land directly inside the pictures folder; callers
// then skip the file and store an empty picture path.
QString AccountItem::pictureFile(const QString& extension) const {
  const QString folder = impl::picturesFolder();
  const QString path = folder + QLatin1Char('/') + impl::pictureBaseName(getAccountId()) + extension;
  return impl::isDirectlyInside(path, folder) ? path : QString();
}

void AccountItem::generateDefaultPixmap() {
  // Only the stored path is looked at, not whether the file exists, so an account with a recorded
  // picture keeps it.
  if (!mPicturePath.isEmpty()) return;
  if (mLocalAccountItem) {
    setAccountPixmap(QPixmap(QStringLiteral(":/icons/icons/local.png")));
    return;
  }
  if (mLogin.isEmpty() || mDirectoryHost.isEmpty()) return;

  const QByteArray digest = QCryptographicHash::hash(getAccountId().toUtf8(), QCryptographicHash::Md5);
  // The colour follows from the id, so an account gets the same one each time: a first digest byte
  // of 0x2b masks to 0x0b, which picks entry 11, qRgb(210, 84, 0).
  const QColor colour(kPictureColours[static_cast<unsigned char>(digest.at(0)) & 0x0f]);
  QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, so it is filled before anything is painted on it.
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is turned into a pixmap; painting must be
    // finished by then.
    QPainter painter(&image);
    // Qt 5.15's antialiasing is its high-quality one.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRect(image.rect());
    QFont font(QStringLiteral("Euclid Flex B"));
    font.setWeight(75);
    font.setPixelSize(92);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Upper-casing comes before the cut because a capital form can be longer: "ß" becomes "SS", of
    // which one "S" is drawn.
    painter.drawText(image.rect(), Qt::AlignCenter, mLogin.toUpper().left(1));
  }
  setAccountPixmap(QPixmap::fromImage(image));
}

void AccountItem::setAccountPixmap(const QPixmap& pixmap) {
  // Saving a pixmap does not create missing folders, so the pictures folder has to exist first.
  QDir().mkpath(impl::picturesFolder());
  const QString path = pictureFile(QStringLiteral(".png"));
  if (!path.isEmpty()) pixmap.save(path, "PNG");
  // Set before the two signals, because the write started by changed stores this path.
  mPicturePath = path;
  emit pictureChanged();
  emit changed();
}

void AccountItem::writeAccountPixmap(const QVector<char>& bytes) {
  QDir().mkpath(impl::picturesFolder());
  // The bytes come without a format, so they go first into a file without an added extension.
  // QImageReader then detects the format from the content, and the file is renamed to match: for
  // PNG data, the id's name gains ".png".
  const QString temporary = pictureFile(QString());
  QByteArray format;
  if (!temporary.isEmpty()) {
    QFile file(temporary);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(bytes.constData(), bytes.size()) == bytes.size()) {
      // Closing flushes the buffered bytes; the reader opens the file by name and could otherwise
      // see only part of them.
      file.close();
      format = QImageReader(temporary).format();
    }
  }
  const QString path = pictureFile(QLatin1Char('.') + QString::fromLatin1(format));
  if (!temporary.isEmpty() && !path.isEmpty())
    qz::qzDirUtils::RenameFileUtf8(temporary.toStdString(), path.toStdString());
  mPicturePath = path;
  emit pictureChanged();
  emit changed();
}

bool AccountItem::isReadMessage(const std::string& messageId) const {
  return mReadMessages.find(messageId) != mReadMessages.end();
}

void AccountItem::appendReadMessage(const std::string& messageId, const std::string& validity,
                                    const std::string& stamp) {
  // The first validity and stamp win: a message already marked read is neither updated nor
  // announced again.
  if (isReadMessage(messageId)) return;
  mReadMessages[messageId] = {validity, stamp};
  // Runs after the insertion, so an entry whose validity is past or cannot be parsed is dropped
  // again at once; messageRead is still emitted for it.
  cleanupReadMessage();
  emit messageRead(messageId);
  emit changed();
}

void AccountItem::setMessageUnread(const std::string& messageId) {
  const auto found = mReadMessages.find(messageId);
  if (found == mReadMessages.end()) return;
  mReadMessages.erase(found);
  cleanupReadMessage();
  emit changed();
}

// Drops entries whose validity is before now or is not an ISO date. A validity without a time zone
// is taken as local time, and the comparison with the UTC clock is between instants.
void AccountItem::cleanupReadMessage() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (auto entry = mReadMessages.begin(); entry != mReadMessages.end();) {
    const QDateTime validity = QDateTime::fromString(QString::fromStdString(entry->second.first), Qt::ISODate);
    if (!validity.isValid() || validity < now)
      entry = mReadMessages.erase(entry);
    else
      ++entry;
  }
  // Emitted even when nothing was dropped; AccountDatabase::readAccountFile relies on its mReading
  // flag to ignore this while it loads.
  emit changed();
}

std::int64_t AccountItem::getLastReceivedMessageStampForProxy(const std::string& key) const {
  const auto found = mLastReceivedMessageStamps.find(key);
  // 0 stands for an unknown key as well as for a stamp that could not be parsed.
  return found == mLastReceivedMessageStamps.end() ? 0 : found->second;
}

void AccountItem::setLastReceivedMessageStampForProxy(const std::string& key, std::int64_t stamp) {
  // No changed signal here: toVariantMap does not write this map. Loading fills it from the stamps
  // of the read messages instead.
  mLastReceivedMessageStamps[key] = stamp;
}

// Turns the item into a non-local account without login or address. No signal is emitted, and the
// custom paths, read messages and stamps stay.
void AccountItem::clearAccountItem() {
  mLogin.clear();
  mDirectoryHost.clear();
  mDirectoryPort = 0;
  mLocalAccountItem = false;
  mPicturePath.clear();
  mProjectId.clear();
  mBuildId.clear();
  mSubId.clear();
  mStartOnLastBuild = true;
  mLaunchLocalServerOnStart = true;
  mDistantBuild = true;
}

// QObject cannot be copied, so the fields are copied by hand, and a new field must be added here
// to reach the copy that addAccount makes. Parent, connections, read messages and stamps remain
// those of the target, and no signal is emitted.
AccountItem& AccountItem::operator=(const AccountItem& other) {
  if (this == &other) return *this;
  mLocalAccountItem = other.mLocalAccountItem;
  mLogin = other.mLogin;
  mDirectoryHost = other.mDirectoryHost;
  mDirectoryPort = other.mDirectoryPort;
  mSubId = other.mSubId;
  mPicturePath = other.mPicturePath;
  mProjectId = other.mProjectId;
  mBuildId = other.mBuildId;
  mStartOnLastBuild = other.mStartOnLastBuild;
  mLaunchLocalServerOnStart = other.mLaunchLocalServerOnStart;
  mDistantBuild = other.mDistantBuild;
  mCustomPaths = other.mCustomPaths;
  return *this;
}

bool AccountItem::operator==(const AccountItem& other) const { return getAccountId() == other.getAccountId(); }

// Returns false when the login, host or port key is missing from a non-local account; the rest is
// still read, but no default picture is made. Custom paths and read messages are merged into what
// the item holds, so an exact load needs a new item.
bool AccountItem::fromVariantMap(const QVariantMap& map) {
  bool complete = true;
  if (!map.contains(QStringLiteral("localId"))) {
    mLocalAccountItem = false;
    // Each required key is read when present: an account that lacks one
    // keeps what it has, and a rewrite of the file loses nothing more.
    const auto login = map.find(QStringLiteral("username"));
    if (login != map.end()) mLogin = text(*login); else complete = false;
    const auto host = map.find(QStringLiteral("directoryHost"));
    if (host != map.end()) mDirectoryHost = text(*host); else complete = false;
    const auto port = map.find(QStringLiteral("directoryPort"));
    // Text that is not a number gives port 0 here, which isValid refuses.
    if (port != map.end()) mDirectoryPort = port->toInt(); else complete = false;
    const auto subId = map.find(QStringLiteral("subid"));
    if (subId != map.end()) mSubId = text(*subId);
  } else {
    mLocalAccountItem = true;
    mLogin.clear();
    mDirectoryHost.clear();
    mSubId.clear();
    mDirectoryPort = 0;
  }

  const auto readText = [&map](const char* key, QString& field) {
    const auto found = map.find(QLatin1String(key));
    if (found != map.end()) field = text(*found);
  };
  const auto readBool = [&map](const char* key, bool& field) {
    const auto found = map.find(QLatin1String(key));
    if (found != map.end()) field = found->toBool();
  };
  readText("picturePath", mPicturePath);
  readText("projectId", mProjectId);
  readText("buildId", mBuildId);
  readBool("isBuildDistant", mDistantBuild);
  readBool("startOnLastBuild", mStartOnLastBuild);
  readBool("launchLocalServerOnStart", mLaunchLocalServerOnStart);

  const QVariantMap paths = map.value(QStringLiteral("customPaths")).toMap();
  for (auto path = paths.begin(); path != paths.end(); ++path) {
    const QString value = text(path.value());
    if (!value.isEmpty()) mCustomPaths[path.key().toStdString()] = value.toStdString();
  }
  readMessageEntries(map.value(QStringLiteral("readMessages")).toMap());

  if (!complete) return false;
  // Comes last because it needs the id's parts and the login, and must see a picture path from the
  // map; run earlier, it would replace the recorded picture with a generated one.
  generateDefaultPixmap();
  return true;
}

void AccountItem::readMessageEntries(const QVariantMap& entries) {
  for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
    // Only a list of exactly two non-empty strings counts: a single string,
    // or numbers, would otherwise convert into one.
    if (entry.value().userType() != QMetaType::QVariantList) continue;
    const QVariantList values = entry.value().toList();
    if (values.size() != 2) continue;
    bool texts = true;
    for (const QVariant& value : values)
      texts = texts && value.userType() == QMetaType::QString && !value.toString().isEmpty();
    if (!texts) continue;
    const std::string id = entry.key().toStdString();
    const std::string stamp = values[1].toString().toStdString();
    mReadMessages[id] = {values[0].toString().toStdString(), stamp};
    const std::int64_t parsed = parseStamp(stamp);
    // A known stamp can only rise here: with 16 stored, a stamp of "7" changes nothing and "0x20"
    // raises it to 32.
    const auto known = mLastReceivedMessageStamps.find(id);
    if (known == mLastReceivedMessageStamps.end())
      mLastReceivedMessageStamps[id] = parsed;
    else if (parsed > known->second)
      known->second = parsed;
  }
}

// The keys must match those in fromVariantMap. The local account is written without login or
// address, which reading clears anyway.
void AccountItem::toVariantMap(QVariantMap& map) const {
  if (mLocalAccountItem) {
    map.insert(QStringLiteral("localId"), QString::fromLatin1(kLocalId));
  } else {
    map.insert(QStringLiteral("username"), mLogin);
    map.insert(QStringLiteral("directoryHost"), mDirectoryHost);
    map.insert(QStringLiteral("directoryPort"), mDirectoryPort);
    map.insert(QStringLiteral("subid"), mSubId);
  }
  map.insert(QStringLiteral("picturePath"), mPicturePath);
  map.insert(QStringLiteral("projectId"), mProjectId);
  map.insert(QStringLiteral("buildId"), mBuildId);
  map.insert(QStringLiteral("isBuildDistant"), mDistantBuild);
  map.insert(QStringLiteral("startOnLastBuild"), mStartOnLastBuild);
  map.insert(QStringLiteral("launchLocalServerOnStart"), mLaunchLocalServerOnStart);
  QVariantMap paths;
  for (const auto& [name, value] : mCustomPaths)
    paths.insert(QString::fromStdString(name), QString::fromStdString(value));
  map.insert(QStringLiteral("customPaths"), paths);
  QVariantMap messages;
  for (const auto& [id, entry] : mReadMessages)
    messages.insert(QString::fromStdString(id),
                    QVariantList{QString::fromStdString(entry.first), QString::fromStdString(entry.second)});
  // Each value is the list of validity, then stamp, in the order readMessageEntries expects; a
  // list of another length would be skipped on reading.
  map.insert(QStringLiteral("readMessages"), messages);
}

} // namespace kv::client
