// The directory registration of "ProxyAdministration"."DirectoryUrl": which
// directory to contact, under which id it knows the proxy, its settings and
// the client message. The JSON texts and the path reach the statements only
// as quoted literals, inside a block whose dollar quote none of them holds.

#include <DaemonRelayCore/ProxyDbExtended.h>

#include "DaemonRelayCoreLog.h"

#include <JsonKit/Json2Variant.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

namespace kv::proxy {
namespace {

// The map as JSON text; empty, with a WARNING line, when it cannot be written.
std::string JsonOf(const qz::qzVariant::qzVariantMapImpl& map, const char* failure) {
  std::string text;
  if (!qz::json::Json2Variant::Convert(map, text, false)) {
    impl::Warning() << failure;
    text.clear();
  }
  return text;
}

} // namespace

std::string ProxyDbExtended::getComputeDirectoryUrlSql() const {
  return "COALESCE((SELECT 'https://' || (CASE WHEN family(client_addr) = 6 THEN '[' || "
         "host(client_addr) || ']' ELSE host(client_addr) END) || ':" +
         std::to_string(mDirectoryUrlPort) + "' || " +
         qz::pg::ToQuottedAndEscapedString(mDirectoryUrlPath) +
         " FROM pg_stat_activity WHERE pid = pg_backend_pid()),'')";
}

bool ProxyDbExtended::setDirectoryUrlForProxy(
    std::uint64_t proxyId, std::uint32_t validityMinutes,
    const qz::qzVariant::qzVariantMapImpl& directorySettings,
    const qz::qzVariant::qzVariantMapImpl& clientMessage) {
  if (!getConnection()) return false;
  const std::string settings = JsonOf(directorySettings, "Failed to send settings to proxy");
  const std::string message =
      clientMessage.empty() ? "null" : JsonOf(clientMessage, "Failed to send client message to proxy");
  const std::string body =
      "\nDECLARE\nlRecord RECORD;\nlNewUrl TEXT;\nlNewProxyId BIGINT;\n"
      "lNewDirectorySettings JSON;\nlNewClientMessage JSON;\nBEGIN\n"
      "lNewUrl = " + getComputeDirectoryUrlSql() + ";\n"
      "lNewProxyId = " + std::to_string(proxyId) + ";\n"
      "lNewDirectorySettings = " + qz::pg::ToQuottedAndEscapedString(settings) + "::json;\n"
      "lNewClientMessage = " + qz::pg::ToQuottedAndEscapedString(message) + "::json;\n"
      "DELETE FROM \"ProxyAdministration\".\"DirectoryUrl\";\n"
      "INSERT INTO \"ProxyAdministration\".\"DirectoryUrl\" (directoryurl, proxyid, validuntil, "
      "directorysettings, clientmessage) VALUES (lNewUrl,lNewProxyId,now() + " +
      qz::pg::SecToInterval(static_cast<std::uint64_t>(validityMinutes) * 60) +
      ",lNewDirectorySettings, lNewClientMessage);\n"
      "END;";
  // A "$$" in the path or the JSON texts would end the block early: the tag
  // is then one that none of them holds.
  const std::string block = "DO\nLANGUAGE plpgsql\n" + qz::pg::ToDollarQuotedString(body) + ";\n";
  onModification();
  qz::pg::qzPostgreSynchronousGenericQuery query(getConnection());
  return query.execSynchronous(block);
}

bool ProxyDbExtended::clearDirectoryUrlForProxy() {
  if (!getConnection()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(getConnection());
  return query.execSynchronous(
      "DELETE FROM \"ProxyAdministration\".\"DirectoryUrl\" WHERE directoryurl=" +
      getComputeDirectoryUrlSql() + ";");
}

bool ProxyDbExtended::getDirectorySettingsForProxy(
    std::string& directoryUrl, std::uint64_t& proxyId,
    qz::qzVariant::qzVariantMapImpl& directorySettings,
    qz::qzVariant::qzVariantMapImpl& clientMessage, std::string& error) {
  if (!getConnection()) {
    error = "no connection object";
    return false;
  }
  directorySettings.clear();
  clientMessage.clear();
  directoryUrl.clear();
  proxyId = 0;
  qz::pg::qzPostgreSynchronousGenericQuery query(getConnection());
  if (!query.execSynchronous("SELECT directoryurl, proxyid, directorysettings, clientmessage FROM "
                             "\"ProxyAdministration\".\"DirectoryUrl\" WHERE validuntil > now();")) {
    error = "sql error";
    return false;
  }
  const qz::pg::qzPostgreResult& result = query.getResult();
  if (result.getRowCount() == 0) {
    error = "no entry in \"DirectoryUrl\" table";
    return false;
  }
  if (result.getRowCount() > 1) {
    error = "too many entries in \"DirectoryUrl\" table";
    return false;
  }
  directoryUrl = result.getValueAsText(0, 0);
  proxyId = static_cast<std::uint64_t>(result.getValueAsInt64(0, 1));
  result.getValueAsJson(0, 2, directorySettings);
  result.getValueAsJson(0, 3, clientMessage);
  return true;
}

} // namespace kv::proxy
