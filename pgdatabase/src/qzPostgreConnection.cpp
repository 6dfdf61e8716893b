#include <qzPgDatabase/qzPostgreConnection.h>

#include "PgInternal.h"

#include <openssl/x509.h>

#include <poll.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qz::pg {
namespace {

/// The keyword arrays of PQconnectdbParams and PQpingParams. Values are
/// passed as they are: no connection string is ever assembled, so a quote or
/// a blank in a password cannot add an option.
class ConnectKeywords {
public:
  /// `probe`: for PQpingParams, which only asks whether a server answers; a
  /// refused certificate must not pass for a silent server, so TLS is not required.
  ConnectKeywords(const qzPostgreConnectionParameters& p, bool probe) {
    add("host", p.mHost);
    mPort = std::to_string(p.mPort);
    add("port", mPort);
    add("dbname", p.mDbName);
    add("user", p.mUser);
    add("password", p.mPassword);
    add("application_name", p.mApplicationName);
    add("client_encoding", p.mClientEncoding);
    if (p.mConnectTimeoutSec > 0) {
      mTimeout = std::to_string(p.mConnectTimeoutSec);
      add("connect_timeout", mTimeout);
    }
    mSslMode = probe ? "allow" : p.getSslMode();
    add("sslmode", mSslMode);
    if (p.mSslRequired && !probe) {
      // libpq 15 has no "system" root store: the roots are the file the
      // user names, else the one OpenSSL itself trusts by default.
      const char* named = std::getenv("PGSSLROOTCERT");
      const char* opensslNamed = std::getenv(X509_get_default_cert_file_env());
      mRootFile = named && *named                 ? named
                  : opensslNamed && *opensslNamed ? opensslNamed
                                                  : X509_get_default_cert_file();
      add("sslrootcert", mRootFile);
    }
    // The doubled quotes of ToQuottedAndEscapedString are exact only when a
    // backslash is an ordinary character in literals.
    add("options", "-c standard_conforming_strings=on");
    mKeys.push_back(nullptr);
    mValues.push_back(nullptr);
  }
  ConnectKeywords(const ConnectKeywords&) = delete;
  ConnectKeywords& operator=(const ConnectKeywords&) = delete;

  const char* const* keys() const { return mKeys.data(); }
  const char* const* values() const { return mValues.data(); }

private:
  // Empty texts are left out, so libpq's own defaults (environment, service
  // and password files) apply to them.
  void add(const char* key, const std::string& value) {
    if (value.empty()) return;
    mKeys.push_back(key);
    mValues.push_back(value.c_str());
  }
  void add(const char* key, const char* value) {
    mKeys.push_back(key);
    mValues.push_back(value);
  }

  std::string mPort, mTimeout, mSslMode, mRootFile;
  std::vector<const char*> mKeys, mValues;
};

/// Server notices (a ROLLBACK outside a transaction, ...) go to the DEBUG log,
/// not to standard error.
void NoticeToLog(void*, const char* message) {
  impl::Log(DEBUG) << "server notice : " << impl::CleanMessage(message);
}

} // namespace

qzPostgreConnection::qzPostgreConnection() = default;

qzPostgreConnection::qzPostgreConnection(const qzPostgreConnectionParameters& parameters)
    : mParameters(parameters) {}

qzPostgreConnection::~qzPostgreConnection() { close(); }

void qzPostgreConnection::setParameters(const qzPostgreConnectionParameters& parameters) {
  mParameters = parameters;
}

bool qzPostgreConnection::open(bool* serverReachable) {
  if (serverReachable) *serverReachable = true;
  close();
  const ConnectKeywords keywords(mParameters, false);
  mConnection = PQconnectdbParams(keywords.keys(), keywords.values(), 0);
  if (!mConnection || PQstatus(mConnection) != CONNECTION_OK) {
    mLastError = mConnection ? impl::CleanMessage(PQerrorMessage(mConnection))
                             : std::string("out of memory for a connection");
    PQfinish(mConnection);
    mConnection = nullptr;
    if (serverReachable) {
      const ConnectKeywords probe(mParameters, true);
      if (PQpingParams(probe.keys(), probe.values(), 0) == PQPING_NO_RESPONSE)
        *serverReachable = false;
    }
    impl::Log(WARNING) << "Fail to connect to " << mParameters.getDescription() << " : "
                       << mLastError;
    return false;
  }
  PQsetNoticeProcessor(mConnection, &NoticeToLog, nullptr);
  mLastError.clear();
  touch();
  // A channel that cannot be listened to is logged by listen; the session
  // itself is usable.
  for (const auto& entry : mListeners) listen(entry.first, true);
  return true;
}

void qzPostgreConnection::close() {
  if (!mConnection) return;
  PQfinish(mConnection);
  mConnection = nullptr;
  mPreparedStatements.clear();
}

bool qzPostgreConnection::isOpen() {
  if (!mConnection) return false;
  const auto lost = [this](const char* what) {
    mLastError = impl::CleanMessage(PQerrorMessage(mConnection));
    impl::Log(WARNING) << "Connection to " << mParameters.getDescription() << " " << what << " : "
                       << mLastError;
    close();
    return false;
  };
  if (PQstatus(mConnection) != CONNECTION_OK) return lost("lost");
  // A session the server ended sends its last message, then the end of the
  // stream: read again while the socket has more, so that the end is seen now.
  for (int round = 0; round < 4; ++round) {
    if (!PQconsumeInput(mConnection) || PQstatus(mConnection) != CONNECTION_OK) return lost("lost");
    deliverNotifications();
    if (!mConnection) return false; // a callback closed it
    pollfd socket{PQsocket(mConnection), POLLIN, 0};
    if (poll(&socket, 1, 0) <= 0) break;
  }
  // Not while a statement runs, nor in a failed transaction, which refuses
  // the heartbeat as it refuses everything until its end.
  const PGTransactionStatusType transaction = PQtransactionStatus(mConnection);
  if ((transaction == PQTRANS_IDLE || transaction == PQTRANS_INTRANS) &&
      std::chrono::steady_clock::now() - mLastActivity >= kHeartbeatPeriod) {
    PGresult* result = PQexec(mConnection, "SELECT 1");
    const bool alive = PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    if (!alive) return lost("failed its heartbeat");
    touch();
    deliverNotifications();
    if (!mConnection) return false;
  }
  return true;
}

bool qzPostgreConnection::encryptPassword(const std::string& user, const std::string& password,
                                          std::string& verifier) {
  verifier.clear();
  if (!mConnection || PQstatus(mConnection) != CONNECTION_OK) {
    mLastError = "Connection is not open";
    return false;
  }
  char* encrypted = PQencryptPasswordConn(mConnection, password.c_str(), user.c_str(), "scram-sha-256");
  if (!encrypted) {
    mLastError = PQerrorMessage(mConnection);
    return false;
  }
  verifier = encrypted;
  PQfreemem(encrypted);
  return true;
}

bool qzPostgreConnection::getServerVersionWithRevision(std::string& version) const {
  if (!mConnection || PQstatus(mConnection) != CONNECTION_OK) return false;
  const int number = PQserverVersion(mConnection);
  if (number <= 0) return false;
  // Since major version 10 the number is major * 10000 + minor; before, it
  // was major * 10000 + minor * 100 + revision with a two-part major.
  if (number >= 100000)
    version = std::to_string(number / 10000) + "." + std::to_string(number % 10000);
  else
    version = std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
              std::to_string(number % 100);
  return true;
}

void qzPostgreConnection::getConnectionInfo(qzVariant::qzVariantMapImpl& info) const {
  info.clear();
  info["database"] = mParameters.mDbName;
  info["user"] = mParameters.mUser;
  info["host"] = mParameters.mHost;
  info["port"] = static_cast<std::int64_t>(mParameters.mPort);
  info["application_name"] = mParameters.mApplicationName;
  info["client_encoding"] = mParameters.mClientEncoding;
  info["connect_timeout"] = static_cast<std::int64_t>(mParameters.mConnectTimeoutSec);
  info["sslmode"] = mParameters.getSslMode();
  const bool open = mConnection && PQstatus(mConnection) == CONNECTION_OK;
  info["open"] = open;
  if (!open) return;
  std::string version;
  if (getServerVersionWithRevision(version)) info["server_version"] = version;
  info["backend_pid"] = static_cast<std::int64_t>(PQbackendPID(mConnection));
  const bool tls = PQsslInUse(mConnection) != 0;
  info["ssl"] = tls;
  if (tls) {
    if (const char* protocol = PQsslAttribute(mConnection, "protocol")) info["ssl_protocol"] = protocol;
    if (const char* cipher = PQsslAttribute(mConnection, "cipher")) info["ssl_cipher"] = cipher;
  }
}

bool qzPostgreConnection::registerNotifyCallback(const std::string& channel,
                                                 tNotifyCallback callback, void* userData) {
  if (!callback) {
    mLastError = "No callback given for channel " + channel;
    return false;
  }
  if (mListeners.count(channel)) {
    mLastError = "Callback for channel " + channel + " is already registered";
    impl::Log(WARNING) << mLastError;
    return false;
  }
  mListeners[channel] = Listener{callback, userData};
  if (!mConnection || listen(channel, true)) return true;
  // Refused by the server: kept, it would block every later registration.
  mListeners.erase(channel);
  return false;
}

bool qzPostgreConnection::unregisterNotifyCallback(const std::string& channel,
                                                   tNotifyCallback callback) {
  const auto found = mListeners.find(channel);
  if (found == mListeners.end() || found->second.mCallback != callback) return false;
  mListeners.erase(found);
  return !mConnection || listen(channel, false);
}

bool qzPostgreConnection::listen(const std::string& channel, bool on) {
  // Quoted: unquoted, the server folds the name to lower case and a
  // mixed-case NOTIFY never arrives.
  char* quoted = PQescapeIdentifier(mConnection, channel.data(), channel.size());
  if (!quoted) {
    mLastError = impl::CleanMessage(PQerrorMessage(mConnection));
    return false;
  }
  const std::string sql = std::string(on ? "LISTEN " : "UNLISTEN ") + quoted;
  PQfreemem(quoted);
  PGresult* result = PQexec(mConnection, sql.c_str());
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) {
    mLastError = impl::CleanMessage(PQresultErrorMessage(result));
    impl::Log(WARNING) << "Fail to " << (on ? "listen" : "unlisten") << " on channel " << channel
                       << " : " << mLastError;
  }
  PQclear(result);
  touch();
  return ok;
}

void qzPostgreConnection::deliverNotifications() {
  // A callback that queries this connection ends here again: the outer walk
  // delivers what arrives meanwhile.
  if (mDelivering) return;
  mDelivering = true;
  while (mConnection) {
    PGnotify* notify = PQnotifies(mConnection);
    if (!notify) break;
    const std::string channel = notify->relname;
    const std::string payload = notify->extra ? notify->extra : "";
    PQfreemem(notify);
    // Looked up afresh for every notification: a callback may have removed
    // itself or another one.
    const auto found = mListeners.find(channel);
    if (found == mListeners.end()) continue;
    const Listener listener = found->second;
    listener.mCallback(channel, payload, listener.mUserData);
  }
  mDelivering = false;
}

} // namespace qz::pg
