#include <LumerisHubTray/ProxyAccessReader.h>

#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QCoreApplication>

namespace kv {

namespace {

using Map = qz::qzVariant::qzVariantMapImpl;

QString tr(const char* text) { return QCoreApplication::translate("ConnectionHandler", text); }

QString incorrect(const char* key) {
  return tr("Failed to parse proxies, incorrect ") + QString::fromLatin1(key);
}

const qz::qzVariant* member(const Map& map, const char* key, qz::qzVariant::Type type) {
  const auto found = map.find(key);
  return found != map.end() && found->second.getType() == type ? &found->second : nullptr;
}

// The members of one proxy, in the order they are checked.
QString readProxy(const qz::qzVariant& value, ProxyEntry& proxy) {
  if (value.getType() != qz::qzVariant::MAP) return tr("Failed to parse proxies, incorrect proxy type");
  const Map& map = value.getMap();
  const std::pair<const char*, std::uint32_t*> ports[] = {{"portcouch", &proxy.mPortCouch},
                                                          {"portelasticsearch", &proxy.mPortElasticsearch},
                                                          {"porthttp", &proxy.mPortHttp},
                                                          {"portpg", &proxy.mPortPg}};
  for (const auto& [key, port] : ports) {
    const qz::qzVariant* number = member(map, key, qz::qzVariant::INTEGER);
    if (!number) return incorrect(key);
    *port = static_cast<std::uint32_t>(number->toInteger());
  }
  const std::pair<const char*, std::string*> texts[] = {
      {"url", &proxy.mUrl}, {"label", &proxy.mLabel}, {"build_access_token", &proxy.mBuildAccessToken}};
  for (const auto& [key, text] : texts) {
    const qz::qzVariant* string = member(map, key, qz::qzVariant::STRING);
    if (!string) return incorrect(key);
    *text = string->getString();
  }
  const std::pair<const char*, bool*> flags[] = {{"haspack", &proxy.mHasPack}, {"hasweb", &proxy.mHasWeb}};
  for (const auto& [key, flag] : flags) {
    const qz::qzVariant* boolean = member(map, key, qz::qzVariant::BOOL);
    if (!boolean) return incorrect(key);
    *flag = boolean->toBool();
  }
  const std::pair<const char*, std::vector<std::string>*> paths[] = {
      {"couchserverpath", &proxy.mCouchPath},
      {"elasticsearchserverpath", &proxy.mElasticsearchPath},
      {"fileserverpath", &proxy.mFileServerPath}};
  for (const auto& [key, path] : paths) {
    const qz::qzVariant* string = member(map, key, qz::qzVariant::STRING);
    if (!string) return incorrect(key);
    *path = qz::qzStringUtils::Split(string->getString(), '/', true);
  }
  return {};
}

} // namespace

std::string ProxyAccessReader::ExpectedBuildVersion() {
  return qz::qzStringUtils::fromInt(8) + "." + qz::qzStringUtils::fromInt(0);
}

QString ProxyAccessReader::Read(const std::string& text, std::vector<ProxyEntry>& proxies) {
  proxies.clear();
  Map map;
  // An empty text would read as an empty object.
  if (text.empty() || !qz::json::Json2Variant::Convert(text.data(), text.size(), map))
    return tr("Failed to parse proxies, incorrect json");
  const qz::qzVariant* list = member(map, "proxies", qz::qzVariant::LIST);
  if (!list) return tr("Failed to parse proxies, cannot find proxies");
  for (const qz::qzVariant& item : list->getList()) {
    ProxyEntry proxy;
    const QString error = readProxy(item, proxy);
    if (!error.isEmpty()) return error;
    proxies.push_back(std::move(proxy));
  }

  const qz::qzVariant* properties = member(map, "buildproperties", qz::qzVariant::MAP);
  if (!properties) return tr("Failed to parse proxies, cannot find buildproperties");
  std::string written;
  if (!qz::json::Json2Variant::Convert(properties->getMap(), written, false))
    return tr("Failed to parse proxies, cannot parse buildproperties");
  const qz::qzVariant* version = member(properties->getMap(), "buildversion", qz::qzVariant::STRING);
  if (!version) return tr("Failed to parse buildproperties, cannot find valid buildversion");
  if (version->getString() != ExpectedBuildVersion()) return tr("Client and server build versions are incompatible.");
  return {};
}

} // namespace kv
