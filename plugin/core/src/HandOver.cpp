/*
 * Turns the JSON text handed over at sign-in into a HandOver and derives connection settings from
 * it. Read parses the text into one variant map and pulls each value out through small typed
 * readers, so a missing key or a value of another type becomes a default instead of an error. The
 * fill methods then copy the stored hosts, ports, paths and database login into the parameter
 * objects of the connections, and uncheckedAddresses goes through the same address filling so that
 * its list matches them.
 */
#include <LumerisPlugin/HandOver.h>

#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>


#include <cmath>
#include <limits>

namespace kv::client {

namespace {

using qz::qzVariant;

// Keys with "/" are paths into nested maps.
qzVariant valueAt(const qzVariant::qzVariantMapImpl& root, const char* path) {
  return root.getValuePath(path, qzVariant(), '/');
}

std::string utf8(const qzVariant::qzVariantMapImpl& root, const char* path) {
  const qzVariant value = valueAt(root, path);
  // No conversion is tried: a number or a list under a text key reads as an empty string, the same
  // as a missing key.
  return value.getType() == qzVariant::STRING ? value.getString() : std::string();
}

QString text(const qzVariant::qzVariantMapImpl& root, const char* path) {
  return QString::fromStdString(utf8(root, path));
}

// Whole numbers only; anything else, or a number outside the 64-bit range,
// reads as the key's absent value.
std::int64_t integer(const qzVariant& value, std::int64_t absent) {
  // Text is not parsed, so a port written as "8080" in quotes reads as absent, while 8080 and
  // 8080.0 both give 8080.
  if (value.getType() == qzVariant::INTEGER) return value.toInteger();
  if (value.getType() != qzVariant::REAL) return absent;
  const double number = value.toReal();
  // The limits lie just inside the signed 64-bit range (about 9.223e18), because casting a double
  // beyond it is undefined. For example 3.0 passes as 3, while 3.5, NaN and 1e19 give the absent
  // value.
  if (!std::isfinite(number) || number != std::trunc(number) || number < -9.2e18 || number > 9.2e18) return absent;
  return static_cast<std::int64_t>(number);
}

std::int64_t integer(const qzVariant::qzVariantMapImpl& root, const char* path, std::int64_t absent = 0) {
  return integer(valueAt(root, path), absent);
}

bool flag(const qzVariant::qzVariantMapImpl& root, const char* path, bool absent) {
  const qzVariant value = valueAt(root, path);
  return value.getType() == qzVariant::BOOL ? value.toBool() : absent;
}

qz::Url::tPath segments(const qzVariant::qzVariantMapImpl& root, const char* path) {
  const qzVariant value = valueAt(root, path);
  // A path arrives either as a ready string list or as a general list. In the general list,
  // entries that are not strings are dropped and the rest keep their order; any other type gives
  // an empty path.
  if (value.getType() == qzVariant::STRINGLIST) return value.getStringList();
  qz::Url::tPath result;
  if (value.getType() != qzVariant::LIST) return result;
  for (const qzVariant& segment : value.getList())
    if (segment.getType() == qzVariant::STRING) result.push_back(segment.getString());
  return result;
}

} // namespace

HandOver HandOver::Read(const QByteArray& json) {
  HandOver handOver;
  qzVariant::qzVariantMapImpl root;
  // Text that is no JSON object reads as an empty map.
  qz::json::Json2Variant::Convert(json.constData(), static_cast<std::uint64_t>(json.size()), root);
  // Top-level keys only: "type" and the resolution policy.
  handOver.type = integer(root.getValue("type", qzVariant()), 0);
  handOver.directoryHost = text(root, "directory/host");
  handOver.directoryPort = static_cast<std::uint32_t>(integer(root, "directory/port"));
  handOver.directoryUserName = text(root, "directory/username");
  handOver.directorySubId = text(root, "directory/oidcsubid");
  handOver.directorySessionId = utf8(root, "directory/sessionid");
  handOver.proxyHost = utf8(root, "proxy/host");
  handOver.proxyBearer = utf8(root, "proxybearer");
  handOver.buildId = utf8(root, "buildid");
  handOver.pgPort = static_cast<std::uint32_t>(integer(root, "proxy/pgport"));
  // The address ports keep their low 16 bits.
  handOver.httpPort = static_cast<std::uint16_t>(integer(root, "proxy/httpport"));
  handOver.cdbPort = static_cast<std::uint16_t>(integer(root, "proxy/cdbport"));
  handOver.esPort = static_cast<std::uint16_t>(integer(root, "proxy/esport"));
  handOver.proxySessionId = utf8(root, "proxy/sessionid");
  handOver.httpPath = segments(root, "proxy/httppath");
  handOver.cdbPath = segments(root, "proxy/cdbpath");
  handOver.esPath = segments(root, "proxy/espath");
  handOver.dmuPath = utf8(root, "dmupath");
  handOver.pgUser = utf8(root, "proxy/pguser");
  handOver.pgPassword = utf8(root, "proxy/pgpwd");
  handOver.buildInfo = utf8(root, "buildinfo");
  // Seconds to milliseconds; past 24.8 days the milliseconds no longer fit
  // the timer's 32 bits and stay at the largest value.
  const std::int64_t idleSeconds = integer(root, "maxidledurationsec");
  constexpr std::int64_t kMaxMs = std::numeric_limits<std::int32_t>::max();
  // For example 90 s gives 90000 and a zero, negative or missing value gives 0. The last value
  // multiplied is 2147483 s, giving 2147483000; from 2147484 s on the cap applies, and testing
  // before multiplying keeps the product in range.
  handOver.maxIdleDurationMs = idleSeconds <= 0 ? 0
                               : idleSeconds > kMaxMs / 1000 ? static_cast<std::int32_t>(kMaxMs)
                                                             : static_cast<std::int32_t>(idleSeconds * 1000);
  handOver.sendHwReport = flag(root, "sendhwreport", false);
  handOver.sendUsageReport = flag(root, "sendusagereport", false);
  handOver.resolutionPolicy = static_cast<qz::http::HostNameResolutionPolicy>(
      static_cast<std::int32_t>(integer(root.getValue("hostnameresolutionpolicy", qzVariant()), 0)));
  handOver.timeDiscrepancy = integer(root, "timediscrepancy");
  handOver.teams = valueAt(root, "teams").toMap();
  handOver.tags = valueAt(root, "tags").toList();
  // The default here is true, unlike the report flags: only an explicit false in the JSON turns
  // peer verification off.
  handOver.verifySslPeer = flag(root, "security/verifysslpeer", true);
  return handOver;
}

std::vector<std::pair<std::string, std::uint16_t>> HandOver::uncheckedAddresses() const {
  std::vector<std::pair<std::string, std::uint16_t>> addresses;
  // With verification on there is nothing to exempt. Otherwise the list holds one entry for each
  // of the three ports, in this order, even when two ports are equal.
  if (verifySslPeer) return addresses;
  // As the connections will name them (an IPv6 host in brackets).
  for (const std::uint16_t port : {httpPort, cdbPort, esPort}) {
    qz::Url address;
    fillAddress(address, port, {});
    addresses.emplace_back(address.getHost(), address.getPort());
  }
  return addresses;
}

void HandOver::fillAddress(qz::Url& address, std::uint16_t port, const qz::Url::tPath& path) const {
  address.setSchema(getScheme());
  address.setHost(proxyHost);
  address.setPort(port);
  address.setPath(path);
}

void HandOver::fillDatabase(qz::pg::qzPostgreConnectionParameters& parameters,
                            const std::string& applicationVersion) const {
  // The build's id serves as the database name. User and password are those of the hand-over, and
  // the plug-in replaces them when a proxy session is authenticated.
  parameters.mDbName = buildId;
  parameters.mUser = pgUser;
  parameters.mPassword = pgPassword;
  parameters.mHost = proxyHost;
  parameters.mPort = pgPort;
  parameters.mConnectTimeoutSec = 60;
  parameters.mApplicationName = "3DAvavi Lumeris " + applicationVersion;
  parameters.mSslRequired = isConnected();
}

} // namespace kv::client
