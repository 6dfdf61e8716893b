// The client session tools of the knife: session role and schema, random
// logins and pseudonyms.

#include <DaemonRelayCore/ServersSwissKnife.h>

#include "DaemonRelayCoreLog.h"
#include "PseudonymKey.h"

#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzSystemUtils.h>

#include <cstring>
#include <map>
#include <vector>

namespace kv::deployment {
namespace {

using kv::proxy::impl::Critical;

constexpr const char* kSessionScript = "#/server/pg_proxy_init_user_schema.sql";
constexpr std::size_t kLoginLength = 32;

/// Replaces every marker of `values` in one pass over the script: a value
/// is never searched again, so a login or session id that holds a marker's
/// text stays inside its own quotes.
std::string ReplaceMarkers(const std::string& script, const std::map<std::string, std::string>& values) {
  std::string text;
  text.reserve(script.size());
  std::size_t from = 0;
  for (std::size_t at = script.find("${"); at != std::string::npos; at = script.find("${", at)) {
    const std::size_t end = script.find('}', at);
    const auto value = end == std::string::npos ? values.end() : values.find(script.substr(at, end + 1 - at));
    if (value == values.end()) {
      at += 2;
      continue;
    }
    text.append(script, from, at - from).append(value->second);
    from = at = end + 1;
  }
  return text.append(script, from, std::string::npos);
}

} // namespace

bool ServersSwissKnife::CreateClientRole(qz::pg::qzPostgreConnectionLocker& connection, const std::string& sessionId,
                                         const std::string& userName, const std::string& buildDbName,
                                         const std::string& projectId, const std::string& login,
                                         const std::string& password, std::uint32_t validitySec) {
  std::string script;
  if (!qz::rc::GetResource(kSessionScript, script)) {
    Critical() << "Failed to open file " << kSessionScript;
    return false;
  }
  qz::pg::qzPostgreConnection* pg = connection.getConnection();
  if (!connection.isConnectionValid() || !pg) {
    Critical() << "Fail to create user schema " << connection.getLastError();
    return false;
  }
  // Statement logging of the server may keep the text: it holds the
  // verifier, which does not give the password back.
  std::string verifier;
  if (!pg->encryptPassword(login, password, verifier)) {
    Critical() << "Fail to create user schema " << pg->getLastError();
    return false;
  }
  const std::map<std::string, std::string> values = {
      {"${USER_ROLE}", qz::pg::ToQuotedIdentifier(login)},
      {"${USER_PWD}", qz::pg::ToQuottedAndEscapedString(verifier)},
      {"${ROLE_VALIDITY_SEC}", qz::pg::SecToInterval(validitySec)},
      {"${BUILD_ROLE}", qz::pg::ToQuotedIdentifier("build_usr_" + buildDbName)},
      {"${DOC_STORE_ROLE}", qz::pg::ToQuotedIdentifier("build_usr_" + projectId + "_docstore")},
      {"${USER_COMMENT}", qz::pg::ToQuottedAndEscapedString(userName + " " + sessionId)},
      {"${USER_SCHEMA}", qz::pg::ToQuotedIdentifier("UserData_" + sessionId)}};
  script = ReplaceMarkers(script, values);

  qz::pg::qzPostgreSynchronousGenericQuery query(*pg);
  if (query.execSynchronous(script)) return true;
  std::string details;
  qz::json::Json2Variant::Convert(query.getLastDetailedErrorMsg(), details, false);
  Critical() << "Fail to create user schema " << details;
  return false;
}

std::string ServersSwissKnife::GenerateRandomLogin(const std::string& prefix) {
  if (prefix.size() >= kLoginLength) return {};
  return prefix + PseudonymKey::RandomLettersAndDigits(kLoginLength - prefix.size());
}

std::string ServersSwissKnife::PseudoAnonymizeString(const std::string& text) {
  std::string key;
  if (!PseudonymKey::Get(key)) return {};
  std::vector<std::uint8_t> digest;
  std::string encoded;
  if (!qz::ComputeHmac(qz::HASH_SHA256, key.data(), key.size(), text.data(), text.size(), digest) ||
      !qz::base64Encode(digest.data(), digest.size(), encoded, qz::BASE64_STANDARD_NO_PADDING)) {
    Critical() << "Fail to compute the pseudonym";
    return {};
  }
  return encoded;
}

} // namespace kv::deployment
