#include <DaemonRelayCore/ProxyDbExtended.h>

#include <JsonKit/Json2Variant.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzStringUtils.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace kv::proxy {
namespace {

constexpr const char* kServedDbVersion = "7.0";

// The keys of a service event whose values may reach a log line.
constexpr const char* kPrintableEventKeys[] = {
    "type",          "proxies",        "filename",         "filepath",
    "buildid",       "directoryfrontendlogin", "forcebuild", "projectid",
    "removebuilds",  "allunused",      "projectids",       "projectcomment",
    "compressionlevel", "normalformat", "buildparametersdocid", "unit",
    "lightcleanup",  "before"};

bool IsPrintableEventKey(const std::string& key) {
  for (const char* printable : kPrintableEventKeys)
    if (key == printable) return true;
  return false;
}

// The first version component is `major`.
bool HasMajor(const std::string& version, const char* major) {
  return qz::qzStringUtils::compareSoftwareVersion(version, major,
                                                   std::numeric_limits<std::size_t>::max()) ==
         qz::qzStringUtils::EQUAL;
}

} // namespace

ProxyDbExtended::ProxyDbExtended(const qz::pg::qzPostgreConnectionParameters& parameters,
                                 std::uint16_t directoryUrlPort,
                                 const std::string& directoryUrlPath)
    : ProxyDb(parameters, LumerisProxies()), mDirectoryUrlPath(directoryUrlPath),
      mDirectoryUrlPort(directoryUrlPort) {}

ProxyDbExtended::~ProxyDbExtended() = default;

void ProxyDbExtended::onModification() { mModificationFlag = true; }

bool ProxyDbExtended::getAndClearModificationFlag() {
  const bool flag = mModificationFlag;
  mModificationFlag = false;
  return flag;
}

std::string ProxyDbExtended::getPgServerVersion() const {
  std::string version;
  if (!isConnectionOpen() || !getConnection()->getServerVersionWithRevision(version)) return {};
  return version;
}

bool ProxyDbExtended::hasLinkTable() const {
  return getConnection() && getProxyRole() != PR_Verdance;
}

bool ProxyDbExtended::getDaemonInfos(const std::string& schema, std::uint32_t aliveTimeoutSec,
                                     DaemonInfo& info) const {
  if (getProxyRole() == PR_Verdance) return false;
  info.clearDaemonInfo();
  if (!isConnectionOpen()) return false;
  info.mPgServerVersion = getPgServerVersion();
  if (!getPgDbVersion(info.mProxyDbVersion)) return false;
  if (info.mProxyDbVersion != kServedDbVersion) return true;
  info.mProxyRole = getProxyRole();

  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  if (!query.execSynchronous(
          "SELECT (lasttick + " + qz::pg::SecToInterval(aliveTimeoutSec) +
          "> now()::timestamp), daemonruntimesecret,daemonversion,softwareversion,hardwareinfo,"
          "elasticserverversion,httpserverversion,couchserverversion,fileserverhttpuri,"
          "couchdbhttpuri,elastichttpuri, ishttponline,iscouchonline,iselasticonline FROM " +
          qz::pg::ToQuotedIdentifier(schema) + ".\"DaemonInfo\" WHERE keyid=1;"))
    return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  if (result.getRowCount() != 1 || result.getColumnCount() != 14) return false;
  info.mIsAlive = result.getValueAsBool(0, 0);
  std::string* const texts[] = {&info.mDaemonRuntimeSecret, &info.mDaemonVersion,
                                &info.mSoftwareVersion,     &info.mHardwareInfo,
                                &info.mElasticServerVersion, &info.mHttpServerVersion,
                                &info.mCouchServerVersion,  &info.mFileServerHttpUri,
                                &info.mCouchDbHttpUri,      &info.mElasticHttpUri};
  int column = 1;
  for (std::string* text : texts) *text = result.getValueAsText(0, column++);
  info.mIsHttpOnline = result.getValueAsBool(0, column++);
  info.mIsCouchOnline = result.getValueAsBool(0, column++);
  info.mIsElasticOnline = result.getValueAsBool(0, column++);
  info.mIsCompatible = HasMajor(info.mPgServerVersion, "10") && info.mHttpServerVersion == "7.0" &&
                       info.mCouchServerVersion == "1.6.1" &&
                       HasMajor(info.mElasticServerVersion, "6") && info.mDaemonVersion == "2.0" &&
                       info.mProxyDbVersion == kServedDbVersion;
  return true;
}

std::string
ProxyDbExtended::ServiceEventToPrintableString(const qz::qzVariant::qzVariantMapImpl& event) {
  qz::qzVariant::qzVariantMapImpl printable;
  for (const auto& [key, value] : event)
    printable[key] = IsPrintableEventKey(key) ? value : qz::qzVariant("****");
  std::string text;
  qz::json::Json2Variant::Convert(printable, text, false);
  return text;
}

} // namespace kv::proxy
