#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>

#include <cstdint>
#include <string>

namespace qz::pg {

/// Where and how one database of one server is reached. A plain value:
/// callers copy it and replace the database name to reach another database
/// of the same server. The password is kept in memory only; nothing of this
/// library logs or reports it (`getDescription` leaves it out).
///
/// With `mSslRequired` the connection uses TLS and verifies the server's
/// certificate and host name (sslmode "verify-full"), trusting the roots of
/// $PGSSLROOTCERT when set, else OpenSSL's default file; without it
/// ("allow") TLS is used only when the server insists. Like any value, one
/// object is written by one thread at a time.
struct QZPGDATABASE_EXPORT qzPostgreConnectionParameters {
  std::string mDbName;          // database name
  std::string mUser;
  std::string mPassword;
  std::string mHost = "127.0.0.1";
  std::string mApplicationName; // empty: libpq's default
  std::string mClientEncoding = "UTF8";
  std::uint32_t mPort = 5432;
  std::uint32_t mConnectTimeoutSec = 10; // 0: wait without limit
  bool mSslRequired = false;

  qzPostgreConnectionParameters();
  qzPostgreConnectionParameters(std::string dbName, std::string user, std::string password,
                                std::string host, std::string applicationName,
                                std::string clientEncoding, std::uint32_t port,
                                std::uint32_t connectTimeoutSec, bool sslRequired);
  qzPostgreConnectionParameters(const qzPostgreConnectionParameters&);
  qzPostgreConnectionParameters(qzPostgreConnectionParameters&&) noexcept;
  qzPostgreConnectionParameters& operator=(const qzPostgreConnectionParameters&);
  qzPostgreConnectionParameters& operator=(qzPostgreConnectionParameters&&) noexcept;
  ~qzPostgreConnectionParameters();

  /// Every field equal (the pool hands out a connection only for equal ones).
  bool operator==(const qzPostgreConnectionParameters& other) const;
  bool operator!=(const qzPostgreConnectionParameters& other) const { return !(*this == other); }

  /// "user@host:port/database" for log lines; never the password.
  std::string getDescription() const;
  /// "verify-full" or "allow".
  const char* getSslMode() const { return mSslRequired ? "verify-full" : "allow"; }
};

} // namespace qz::pg
