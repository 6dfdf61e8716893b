#include <DaemonRelayCore/ProxyDb.h>

#include "DaemonRelayCoreLog.h"

#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzStringUtils.h>

#include <cstring>
#include <string.h>

namespace kv::proxy {
namespace {

constexpr const char* kDatabaseName = "LumerisProxy";
constexpr const char* kChannel = "ProxyDbChangeChannel";
constexpr const char* kDeletedBuildPrefix = "D_Bui ";
constexpr std::size_t kSaltFieldSize = 128;

struct Payload {
  const char* mWord;
  std::int32_t mFlag;
};
// In the order they are tested.
constexpr Payload kPayloads[] = {
    {"I_Bui", ProxyDb::NF_BuildInserted},  {"U_Bui", ProxyDb::NF_BuildUpdated},
    {"I_Evt", ProxyDb::NF_EventPushed},    {"U_Src", ProxyDb::NF_SourcesChanged},
    {"I_Dir", ProxyDb::NF_DirectoryChanged}, {"U_Prj", ProxyDb::NF_ProjectStatusChanged},
};

} // namespace

ProxyDb::ProxyDb(const qz::pg::qzPostgreConnectionParameters& parameters,
                 const std::vector<ProxyRole>& acceptedRoles)
    : mConnectionParameters(parameters), mAcceptedRoles(acceptedRoles) {
  mConnectionParameters.mDbName = kDatabaseName;
}

ProxyDb::~ProxyDb() { closeProxyConnection(); }

std::vector<ProxyRole> ProxyDb::AllProxies() {
  return {PR_Replicating, PR_Static, PR_Generator, PR_Verdance};
}
std::vector<ProxyRole> ProxyDb::LumerisProxies() {
  return {PR_Replicating, PR_Static, PR_Generator};
}
std::vector<ProxyRole> ProxyDb::VerdanceProxy() { return {PR_Verdance}; }

std::string ProxyDb::describeServer() const {
  return "ProxyDb " + mConnectionParameters.mHost + ":" +
         std::to_string(mConnectionParameters.mPort) + " ";
}

bool ProxyDb::openProxyConnection(qz::pg::qzPostgreConnectionPool& pool, bool* serverReachable,
                                  bool* connectionObtained) {
  closeProxyConnection();
  if (connectionObtained) *connectionObtained = false;
  std::string error;
  mConnection = pool.retrieveConnection(mConnectionParameters,
                                        qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP,
                                        &error, serverReachable);
  if (!mConnection) {
    impl::Critical() << describeServer() << error;
    closeProxyConnection();
    return false;
  }
  if (connectionObtained) *connectionObtained = true;
  return readProxyRole();
}

bool ProxyDb::openProxyConnection(bool* serverReachable, bool* connectionOpened,
                                  std::string* errorText) {
  closeProxyConnection();
  bool localReachable = false;
  bool localOpened = false;
  if (!serverReachable) serverReachable = &localReachable;
  if (!connectionOpened) connectionOpened = &localOpened;
  *serverReachable = false;
  *connectionOpened = false;
  mOwnConnection = std::make_unique<qz::pg::qzPostgreConnection>(mConnectionParameters);
  mConnection = mOwnConnection.get();
  if (mConnection->open(serverReachable)) *connectionOpened = true;
  if (mConnection->isOpen()) return readProxyRole();
  std::string text = describeServer() + mConnection->getLastError();
  if (errorText)
    *errorText = std::move(text);
  else
    impl::Critical() << text;
  closeProxyConnection();
  return false;
}

void ProxyDb::closeProxyConnection() {
  unregisterCallbacks();
  if (mConnection) {
    if (qz::pg::qzPostgreConnectionPool* pool = mConnection->getConnectionPool())
      pool->releaseConnection(mConnection);
    mOwnConnection.reset();
    mConnection = nullptr;
  }
  mProxyRole = PR_Unknown;
}

bool ProxyDb::isConnectionOpen() const { return mConnection && mConnection->isOpen(); }

bool ProxyDb::readProxyRole() {
  if (!mConnection) return false;
  if (!mConnection->isOpen()) {
    closeProxyConnection();
    return false;
  }
  mProxyRole = PR_Unknown;
  qz::pg::qzPostgreSynchronousBinaryQuery query(mConnection);
  if (query.execSynchronous(
          "SELECT rIsGenerator,rIsStatic, rIsVerdance FROM \"ProxyAdministration\".getProxyRole()") &&
      query.getResult().getRowCount() == 1) {
    const qz::pg::qzPostgreResult& result = query.getResult();
    if (result.getValueAsBool(0, 0))
      mProxyRole = PR_Generator;
    else if (result.getValueAsBool(0, 1))
      mProxyRole = result.getValueAsBool(0, 2) ? PR_Verdance : PR_Static;
    else
      mProxyRole = PR_Replicating;
  }
  mNotificationFlags = -1;
  mPendingNotificationFlags = -1;
  mConsumedNotificationFlags = 0;
  return true;
}

bool ProxyDb::getPgDbVersion(int& major, int& minor) const {
  if (!mConnection) return false;
  major = 0;
  minor = 0;
  qz::pg::qzPostgreSynchronousBinaryQuery query(mConnection);
  if (!query.execSynchronous("SELECT major, minor FROM \"ProxyAdministration\".\"Version\"")) {
    impl::Critical() << "Proxy DB version error (sql error) : " << query.getLastErrorMsg();
    return false;
  }
  if (query.getResult().getRowCount() != 1) {
    impl::Critical() << "Proxy DB version error (too many lines), exiting";
    return false;
  }
  major = query.getResult().getValueAsInt32(0, 0);
  minor = query.getResult().getValueAsInt32(0, 1);
  return true;
}

bool ProxyDb::getPgDbVersion(std::string& version) const {
  version.clear();
  int major = 0;
  int minor = 0;
  if (!getPgDbVersion(major, minor)) return false;
  version = std::to_string(major) + "." + std::to_string(minor);
  return true;
}

std::map<std::string, std::string> ProxyDb::getSettings() const {
  std::map<std::string, std::string> settings;
  if (!mConnection) return settings;
  qz::pg::qzPostgreSynchronousBinaryQuery query(mConnection);
  if (!query.execSynchronous(
          "SELECT propname, propvalue FROM \"ProxyAdministration\".\"Settings\""))
    return settings;
  const qz::pg::qzPostgreResult& result = query.getResult();
  for (int row = 0; row < result.getRowCount(); ++row)
    settings[result.getValueAsText(row, 0)] = result.getValueAsText(row, 1);
  return settings;
}

bool ProxyDb::getDbComment(const std::string& dbName, std::string& comment) const {
  comment.clear();
  if (!mConnection) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(mConnection);
  if (!query.execSynchronous("SELECT description FROM (pg_database JOIN pg_shdescription ON "
                             "objoid=pg_database.oid) WHERE datname=" +
                             qz::pg::ToQuottedAndEscapedString(dbName)) ||
      query.getResult().getRowCount() != 1)
    return false;
  comment = query.getResult().getValueAsText(0, 0);
  return true;
}

std::string ProxyDb::ByteaToHexString(const std::vector<char>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    text += kDigits[value >> 4];
    text += kDigits[value & 0x0f];
  }
  return text;
}

void ProxyDb::createHash(const std::vector<char>& salt, const std::string& text,
                         std::vector<char>& hash) const {
  hash.clear();
  if (salt.size() > kSaltFieldSize) {
    impl::Critical() << "Fail to create hash : the salt of " << salt.size()
                     << " bytes does not fit the " << kSaltFieldSize << "-byte salt field";
    return;
  }
  std::vector<char> buffer(text.size() + kSaltFieldSize, '\0');
  std::memcpy(buffer.data(), text.data(), text.size());
  if (!salt.empty()) std::memcpy(buffer.data() + text.size(), salt.data(), salt.size());
  std::vector<std::uint8_t> digest;
  const bool hashed = qz::ComputeHash(buffer.data(), buffer.size(), qz::HASH_SHA512, digest);
  // The text may be a password and the salt is secret too.
  explicit_bzero(buffer.data(), buffer.size());
  if (!hashed) {
    impl::Critical() << "Fail to create hash : SHA-512 failed";
    return;
  }
  hash.assign(digest.begin(), digest.end());
  explicit_bzero(digest.data(), digest.size());
}

void ProxyDb::registerCallbacks() {
  if (mConnection) mConnection->registerNotifyCallback(kChannel, &PgNotifyCallback, this);
}

void ProxyDb::unregisterCallbacks() {
  if (mConnection) mConnection->unregisterNotifyCallback(kChannel, &PgNotifyCallback);
}

void ProxyDb::PgNotifyCallback(const std::string& channel, const std::string& payload,
                               void* userData) {
  auto* self = static_cast<ProxyDb*>(userData);
  if (!self) return;
  if (channel != kChannel) {
    qz::qzLogObject(qz::DEBUG, "", qz::qzLog::editPtr()) << "Unknown notification channel : "
                                                         << channel;
    return;
  }
  if (qz::qzStringUtils::StartsWith(payload, kDeletedBuildPrefix)) {
    self->mPendingRemovedBuildProjects.insert(payload.substr(std::strlen(kDeletedBuildPrefix)));
    self->mPendingNotificationFlags |= NF_BuildDeleted;
    return;
  }
  for (const Payload& known : kPayloads) {
    if (payload != known.mWord) continue;
    self->mPendingNotificationFlags |= known.mFlag;
    if (known.mFlag == NF_ProjectStatusChanged) self->onModification();
    return;
  }
  impl::Critical() << "Unknown notification argument (" << payload << ") for channel " << channel;
}

bool ProxyDb::isNotificationFlagSet(std::int32_t flags) {
  mConsumedNotificationFlags |= flags;
  return (mNotificationFlags & flags) != 0;
}

void ProxyDb::clearAndUpdateNotificationFlags() {
  if (!mConnection) return;
  // Delivers what has arrived to PgNotifyCallback first.
  (void)mConnection->isOpen();
  mRemovedBuildProjects = mPendingRemovedBuildProjects;
  mPendingRemovedBuildProjects.clear();
  mNotificationFlags = (mNotificationFlags & ~mConsumedNotificationFlags) | mPendingNotificationFlags;
  mPendingNotificationFlags = 0;
  mConsumedNotificationFlags = 0;
}

} // namespace kv::proxy
