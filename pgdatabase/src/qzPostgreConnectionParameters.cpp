/*
 * Holds the settings of one connection as a plain value whose equality decides, in the pool,
 * whether an idle session can serve a request.
 */
#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <tuple>
#include <utility>

namespace qz::pg {

qzPostgreConnectionParameters::qzPostgreConnectionParameters() = default;
qzPostgreConnectionParameters::qzPostgreConnectionParameters(
    std::string dbName, std::string user, std::string password, std::string host,
    std::string applicationName, std::string clientEncoding, std::uint32_t port,
    std::uint32_t connectTimeoutSec, bool sslRequired)
    : mDbName(std::move(dbName)), mUser(std::move(user)), mPassword(std::move(password)),
      mHost(std::move(host)), mApplicationName(std::move(applicationName)),
      mClientEncoding(std::move(clientEncoding)), mPort(port),
      mConnectTimeoutSec(connectTimeoutSec), mSslRequired(sslRequired) {}
qzPostgreConnectionParameters::qzPostgreConnectionParameters(
    const qzPostgreConnectionParameters&) = default;
qzPostgreConnectionParameters::qzPostgreConnectionParameters(
    qzPostgreConnectionParameters&&) noexcept = default;
qzPostgreConnectionParameters&
qzPostgreConnectionParameters::operator=(const qzPostgreConnectionParameters&) = default;
qzPostgreConnectionParameters&
qzPostgreConnectionParameters::operator=(qzPostgreConnectionParameters&&) noexcept = default;
qzPostgreConnectionParameters::~qzPostgreConnectionParameters() = default;

// Every setting takes part, so two requests that differ only in application name or time-out never
// share a session. The two lists must name the same fields in the same order, and a new field
// belongs in both.
bool qzPostgreConnectionParameters::operator==(const qzPostgreConnectionParameters& o) const {
  return std::tie(mDbName, mUser, mPassword, mHost, mApplicationName, mClientEncoding, mPort,
                  mConnectTimeoutSec, mSslRequired) ==
         std::tie(o.mDbName, o.mUser, o.mPassword, o.mHost, o.mApplicationName, o.mClientEncoding,
                  o.mPort, o.mConnectTimeoutSec, o.mSslRequired);
}

// Leaves the password out, so the text can be shown to users: user app on host db1, port 5432,
// database sales gives "app@db1:5432/sales".
std::string qzPostgreConnectionParameters::getDescription() const {
  return mUser + "@" + mHost + ":" + std::to_string(mPort) + "/" + mDbName;
}

} // namespace qz::pg
