/*
 * Packs what a started build needs to know into one nested map and turns that map into JSON text
 * for the receiving side. makeMap joins the record's own fields, such as the addresses, ports and
 * credentials of the proxy, with the session-wide values of the context. MakeUserData then wraps
 * the text in a list.
 */
#include <LumerisHubTray/HandOverRecord.h>

#include <JsonKit/Json2Variant.h>

#include <QVariantList>

namespace kv {

namespace {

using Variant = qz::qzVariant;

Variant stringList(const std::vector<std::string>& items) {
  Variant list(Variant::STRINGLIST);
  list.editStringList() = items;
  return list;
}

// The '/' separates the levels of a path, so "proxy/host" and "proxy/pgport" become two keys of
// one inner map "proxy".
void put(qz::qzVariant::qzVariantMapImpl& map, const char* path, const Variant& value) {
  map.editValuePath(path, Variant(), '/') = value;
}

} // namespace

// The key names and nesting are the contract with the reader of the map, so renaming one here
// breaks the hand-over. The map carries the proxy bearer and the database password in readable
// form; keep it and its text out of logs.
qz::qzVariant::qzVariantMapImpl HandOverRecord::makeMap(const Context& context) const {
  qz::qzVariant::qzVariantMapImpl map;
  put(map, "type", Variant(std::int64_t(mType)));
  put(map, "directory/host", Variant(mDirectoryHost));
  put(map, "directory/port", Variant(std::int64_t(mDirectoryPort)));
  put(map, "directory/username", Variant(mUserName));
  put(map, "directory/oidcsubid", Variant(mSubjectId));
  put(map, "directory/sessionid", Variant(context.mDirectorySessionId));
  put(map, "proxybearer", Variant(mProxyBearer));
  put(map, "buildid", Variant(mBuildId));
  put(map, "proxy/host", Variant(mProxyHost));
  put(map, "proxy/pgport", Variant(std::int64_t(mPgPort)));
  put(map, "proxy/httpport", Variant(std::int64_t(mHttpPort)));
  put(map, "proxy/cdbport", Variant(std::int64_t(mCouchPort)));
  put(map, "proxy/esport", Variant(std::int64_t(mElasticsearchPort)));
  put(map, "proxy/httppath", stringList(mHttpPath));
  put(map, "proxy/cdbpath", stringList(mCouchPath));
  put(map, "proxy/espath", stringList(mElasticsearchPath));
  put(map, "proxy/pguser", Variant(mPgUser));
  put(map, "proxy/pgpwd", Variant(mPgPassword));
  put(map, "proxy/sessionid", Variant(mProxySessionId));
  put(map, "dmupath", Variant(mBuildFolder));
  put(map, "buildinfo", Variant(mBuildInformation));
  put(map, "teams", Variant(mTeams));
  put(map, "tags", Variant(mTags));
  put(map, "maxidledurationsec", Variant(context.mMaxIdleDurationSec));
  // The two report flags travel as the integers 1 and 0, unlike the boolean verifysslpeer below.
  put(map, "sendhwreport", Variant(std::int64_t(context.mSendHardwareReport ? 1 : 0)));
  put(map, "sendusagereport", Variant(std::int64_t(context.mSendUsageReport ? 1 : 0)));
  put(map, "hostnameresolutionpolicy", Variant(context.mHostNameResolutionPolicy));
  put(map, "timediscrepancy", Variant(context.mTimeDiscrepancySec));
  // For a local account build this is false whatever the context says; for other types the context
  // decides.
  put(map, "security/verifysslpeer",
      Variant(mType != kLocalAccountBuild && context.mVerifySslPeer));
  return map;
}

// Gives a list with the JSON text as its one element, or an empty list when the conversion fails,
// so the receiver must check the size before taking the first element.
QVariant HandOverRecord::MakeUserData(const qz::qzVariant::qzVariantMapImpl& map) {
  std::string text;
  QVariantList list;
  if (qz::json::Json2Variant::Convert(map, text, false))
    list.append(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  return list;
}

} // namespace kv
