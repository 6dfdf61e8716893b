#include <LumerisPlugin/HandOver.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>
#include <limits>

namespace kv::client {

namespace {

// The value at a "/"-separated path of nested objects; undefined when a step
// is missing or no object.
QJsonValue valueAt(const QJsonObject& root, const QString& path) {
  const QStringList steps = path.split(QLatin1Char('/'));
  QJsonValue value(root);
  for (const QString& step : steps) {
    if (!value.isObject()) return QJsonValue(QJsonValue::Undefined);
    value = value.toObject().value(step);
  }
  return value;
}

QString text(const QJsonObject& root, const char* path) {
  return valueAt(root, QString::fromLatin1(path)).toString();
}

std::string utf8(const QJsonObject& root, const char* path) { return text(root, path).toStdString(); }

// Whole numbers outside the 64-bit range and fractions give 0, like a
// missing key.
std::int64_t integer(const QJsonValue& value, std::int64_t absent) {
  if (!value.isDouble()) return absent;
  const double number = value.toDouble();
  if (!std::isfinite(number) || number != std::trunc(number) || number < -9.2e18 || number > 9.2e18) return absent;
  return static_cast<std::int64_t>(number);
}

std::int64_t integer(const QJsonObject& root, const char* path, std::int64_t absent = 0) {
  return integer(valueAt(root, QString::fromLatin1(path)), absent);
}

bool flag(const QJsonObject& root, const char* path, bool absent) {
  const QJsonValue value = valueAt(root, QString::fromLatin1(path));
  return value.isBool() ? value.toBool() : absent;
}

qz::Url::tPath segments(const QJsonObject& root, const char* path) {
  qz::Url::tPath result;
  const QJsonValue value = valueAt(root, QString::fromLatin1(path));
  if (!value.isArray()) return result;
  for (const QJsonValue& segment : value.toArray())
    if (segment.isString()) result.push_back(segment.toString().toStdString());
  return result;
}

} // namespace

HandOver HandOver::Read(const QByteArray& json) {
  HandOver handOver;
  const QJsonObject root = json.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(json).object();
  // Top-level keys only: "type" and the resolution policy.
  handOver.type = integer(root.value(QStringLiteral("type")), 0);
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
  handOver.maxIdleDurationMs = idleSeconds <= 0 ? 0
                               : idleSeconds > kMaxMs / 1000 ? static_cast<std::int32_t>(kMaxMs)
                                                             : static_cast<std::int32_t>(idleSeconds * 1000);
  handOver.sendHwReport = flag(root, "sendhwreport", false);
  handOver.sendUsageReport = flag(root, "sendusagereport", false);
  handOver.resolutionPolicy = static_cast<qz::http::HostNameResolutionPolicy>(
      static_cast<std::int32_t>(integer(root.value(QStringLiteral("hostnameresolutionpolicy")), 0)));
  handOver.timeDiscrepancy = integer(root, "timediscrepancy");
  handOver.teams = valueAt(root, QStringLiteral("teams")).toObject().toVariantMap();
  handOver.tags = valueAt(root, QStringLiteral("tags")).toArray().toVariantList();
  handOver.verifySslPeer = flag(root, "security/verifysslpeer", true);
  return handOver;
}

void HandOver::fillAddress(qz::Url& address, std::uint16_t port, const qz::Url::tPath& path) const {
  address.setSchema(getScheme());
  address.setHost(proxyHost);
  address.setPort(port);
  address.setPath(path);
}

void HandOver::fillDatabase(qz::pg::qzPostgreConnectionParameters& parameters,
                            const std::string& applicationVersion) const {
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
