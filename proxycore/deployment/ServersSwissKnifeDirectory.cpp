// The directory database and its front end's roles.

#include <DaemonRelayCore/ServersSwissKnife.h>

#include "DaemonRelayCoreLog.h"

#include <qzOpenSSL/qzBase64.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <string>

namespace kv::deployment {
namespace {

using kv::proxy::impl::Critical;

constexpr const char* kDirectoryDbName = "LumerisDirectory";
constexpr const char* kFrontEndRole = "directoryfrontendrole";
constexpr const char* kFrontEndScript = "#/server/pg_directory_init_user.sql";
constexpr std::size_t kPasswordBytes = 32;

// 32 random bytes in standard Base64 with padding (44 characters).
std::string NewPassword() {
  std::string bytes(kPasswordBytes, '\0');
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  qz::qzSystemUtils::Rand(data, bytes.size());
  std::string password;
  qz::base64Encode(data, bytes.size(), password, qz::BASE64_STANDARD);
  qz::qzStringUtils::SecureClear(bytes);
  return password;
}

} // namespace

bool ServersSwissKnife::createDirectoryDb(const qz::pg::qzPostgreConnectionParameters& parameters) {
  qz::pg::qzPostgreConnectionParameters directory = parameters;
  directory.mDbName = kDirectoryDbName;
  if (!qz::pg::qzPostgreConnection::CreatePgDb(directory)) {
    Critical() << "createDirectoryDb : failed to create the db " << directory.mDbName;
    return false;
  }
  bool done = false;
  {
    qz::pg::qzPostgreConnection connection(directory);
    if (!connection.open()) {
      Critical() << "createDirectoryDb : fail to open postgres connection " << connection.getLastError();
    } else if (runPgScript(connection, "#/server/pg_directory_init.sql")) {
      done = runPgScript(connection, "#/server/pg_directory_version_init.sql");
      if (!done) Critical() << "createDirectoryDb failed to create version";
    }
  }
  if (!done) qz::pg::qzPostgreConnection::DropPgDb(directory, mPool);
  return done;
}

bool ServersSwissKnife::createOrUpdateFrontEndConnectRole(
    const qz::pg::qzPostgreConnectionParameters& parameters, std::string& password) {
  qz::qzStringUtils::SecureClear(password);
  password.clear();
  qz::pg::qzPostgreConnectionParameters directory = parameters;
  directory.mDbName = kDirectoryDbName;
  std::string script;
  if (!qz::rc::GetResource(kFrontEndScript, script)) {
    Critical() << "Fail to load ressource file " << kFrontEndScript;
    return false;
  }
  qz::pg::qzPostgreConnection connection(directory);
  if (!connection.open()) {
    Critical() << "createOrUpdateFrontEndConnectRole : fail to open postgres connection "
               << connection.getLastError();
    return false;
  }
  // Statement logging of the server may keep the text: it holds the
  // verifier, which does not give the password back.
  std::string fresh = NewPassword();
  std::string verifier;
  if (!connection.encryptPassword(kFrontEndRole, fresh, verifier)) {
    Critical() << "createOrUpdateFrontEndConnectRole failed to create admin acount : "
               << connection.getLastError();
    qz::qzStringUtils::SecureClear(fresh);
    return false;
  }
  qz::qzStringUtils::ReplaceAllOccurences(script, "%{PWD}", qz::pg::ToQuottedAndEscapedString(verifier));
  if (!runPgCommandes(connection, script)) {
    Critical() << "createOrUpdateFrontEndConnectRole failed to create admin acount";
    qz::qzStringUtils::SecureClear(fresh);
    return false;
  }
  password = std::move(fresh);
  return true;
}

} // namespace kv::deployment
