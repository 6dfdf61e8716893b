#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

struct pg_conn;

namespace qz::pg {

class qzPostgreConnectionPool;
namespace impl {
class PgConnectionAccess;
}

/// One libpq connection to one database, opened from a parameter record
/// (keyword arrays, never a connection string, so no value can add an
/// option). Every connection pins standard_conforming_strings to on.
///
/// Notifications: `registerNotifyCallback` records one callback per channel
/// and LISTENs on it (the channel quoted as an identifier, so its case is
/// kept) now and after every later open. Callbacks run on the thread that
/// uses the connection, from `isOpen` and at the end of every query run on
/// it; a callback may unregister itself or others, and run queries on the
/// connection, but must not destroy it.
///
/// Not thread-safe: one thread at a time uses a connection (the pool hands
/// each to one borrower). Failures answer false and leave a text in
/// `getLastError`; nothing here throws.
class QZPGDATABASE_EXPORT qzPostgreConnection {
public:
  /// callback(channel, payload, userData)
  using tNotifyCallback = void (*)(const std::string& channel, const std::string& payload,
                                   void* userData);

  /// An idle connection is probed with "SELECT 1" by `isOpen` after this long.
  static constexpr std::chrono::seconds kHeartbeatPeriod{59};

  qzPostgreConnection();
  explicit qzPostgreConnection(const qzPostgreConnectionParameters& parameters);
  /// Closes the connection.
  ~qzPostgreConnection();
  qzPostgreConnection(const qzPostgreConnection&) = delete;
  qzPostgreConnection& operator=(const qzPostgreConnection&) = delete;

  /// Used by the next `open`; an open connection stays as it is until then.
  void setParameters(const qzPostgreConnectionParameters& parameters);
  const qzPostgreConnectionParameters& getParameters() const { return mParameters; }

  /// Closes any previous session and connects. `serverReachable` (may be
  /// null) is set true first, and false when the open failed because no
  /// server answered at the address (a server that answered but refused the
  /// database, the user or the certificate leaves it true). Re-LISTENs every
  /// registered channel. Logs a WARNING on failure.
  bool open(bool* serverReachable = nullptr);
  void close();

  /// True when the session is usable. Reads what the server sent, delivers
  /// pending notifications, and after kHeartbeatPeriod without traffic runs
  /// "SELECT 1"; a failure logs a WARNING, closes the connection and answers false.
  bool isOpen();

  /// The pool that handed this connection out, or null.
  qzPostgreConnectionPool* getConnectionPool() const { return mPool; }
  const std::string& getLastError() const { return mLastError; }

  /// "major.minor" of the server (for example "15.18"); false when not open.
  bool getServerVersionWithRevision(std::string& version) const;
  /// The SCRAM-SHA-256 verifier of `password` for the role `user`, made by
  /// libpq on this side: a statement that sets a password can carry the
  /// verifier instead of the clear text. False, with the last error set,
  /// when the connection is not open or libpq refuses.
  bool encryptPassword(const std::string& user, const std::string& password, std::string& verifier);
  /// Fills the map (emptied first) with the description of the connection:
  /// database, user, host, port, application name, client encoding, sslmode,
  /// open, and when open the server version, backend pid and TLS use. Never
  /// the password.
  void getConnectionInfo(qzVariant::qzVariantMapImpl& info) const;

  /// Creates the database named by the parameters' database name (UTF-8),
  /// through a connection to "postgres" with the same parameters. The name
  /// goes quoted as an identifier, whatever it holds.
  static bool CreatePgDb(const qzPostgreConnectionParameters& parameters);
  /// Drops the database named by the parameters' database name; refuses
  /// "postgres". Closes and forgets the pool's connections to it (pool may be
  /// null), ends the other sessions on it, then DROP DATABASE IF EXISTS.
  static bool DropPgDb(const qzPostgreConnectionParameters& parameters,
                       qzPostgreConnectionPool* pool = nullptr);

  /// False with "Callback for channel CHANNEL is already registered" when the
  /// channel has a callback, and for a null callback; false also when the
  /// LISTEN of an open connection fails (the registration is kept and
  /// replayed at the next open).
  bool registerNotifyCallback(const std::string& channel, tNotifyCallback callback,
                              void* userData);
  /// Removes the channel's callback when it is `callback` and UNLISTENs; false
  /// when there is no such registration.
  bool unregisterNotifyCallback(const std::string& channel, tNotifyCallback callback);

private:
  friend class qzPostgreConnectionPool;
  friend class impl::PgConnectionAccess;

  struct Listener {
    tNotifyCallback mCallback;
    void* mUserData;
  };

  QZPGDATABASE_NO_EXPORT bool listen(const std::string& channel, bool on);
  QZPGDATABASE_NO_EXPORT void deliverNotifications();
  void touch() { mLastActivity = std::chrono::steady_clock::now(); }

  qzPostgreConnectionParameters mParameters;
  pg_conn* mConnection = nullptr;
  qzPostgreConnectionPool* mPool = nullptr;
  std::string mLastError;
  std::map<std::string, Listener> mListeners;
  // Statements prepared in the current session: key (types and text) to name.
  std::map<std::string, std::string> mPreparedStatements;
  std::chrono::steady_clock::time_point mLastActivity;
  bool mDelivering = false;
};

} // namespace qz::pg
