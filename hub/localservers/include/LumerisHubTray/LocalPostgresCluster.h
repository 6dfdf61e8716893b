#pragma once

#include <LumerisHubTray/LocalServerHooks.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <cstdint>
#include <string>

namespace qz {
class qzProcess;
namespace pg {
struct qzPostgreConnectionParameters;
}
} // namespace qz

namespace kv {

/// The local PostgreSQL cluster of the stand-alone hub: finds the programs
/// under the server folder, creates the cluster the first time, keeps
/// "postgresql.conf" and "pg_hba.conf" as the hub wants them, gives the
/// superuser its password, starts and stops the server with pg_ctl and
/// checks that it accepts connections on 127.0.0.1. The server writes its
/// log into serverLogPath(); a failed start logs that log's last lines.
///
/// Owned and called by the servers thread only; the abort flag of the hooks
/// is the one thing other threads touch. The credential is the caller's and
/// is never logged.
class LUMERISHUBTRAY_EXPORT LocalPostgresCluster {
public:
  struct Settings {
    std::string mDatabasePath; ///< root of the servers' data, "/" as separator
    std::string mServerPath;   ///< folder holding the "postgresql*" program folder
    std::uint32_t mPort = 0;
    std::string mRoleName;     ///< the local superuser
    std::string mPassword;
  };

  /// The settings are empty until setSettings.
  explicit LocalPostgresCluster(LocalServerHooks hooks);
  LocalPostgresCluster(const LocalPostgresCluster&) = delete;
  LocalPostgresCluster& operator=(const LocalPostgresCluster&) = delete;

  /// Taken before every command; a running server is not touched.
  void setSettings(const Settings& settings);
  const Settings& getSettings() const { return mSettings; }

  /// Database path + "/postgres".
  std::string clusterFolder() const;
  /// Database path + "/postgres.log": what the server wrote since its last
  /// start (each start empties it).
  std::string serverLogPath() const;
  /// The first folder directly in the server path whose name starts with
  /// "postgresql" (names sorted), + "/bin"; empty when there is none.
  std::string pgBinFolder() const;

  /// Runs pg_ctl with "start" (the server's log into serverLogPath(); when
  /// that file cannot be emptied, a WARNING line and no log) or "stop"
  /// ("-m i") and waits; a start waits without limit unless aborted,
  /// and an aborted start is followed by an immediate stop. reportFailure:
  /// a failure writes the CRITICAL line "Failed to <command> postgres
  /// cluster" and a second one saying why (pg_ctl not run, cut short, or
  /// its exit code and, for a start, the end of the server's log).
  bool runPgCtl(const std::string& command, bool reportFailure);
  bool startPg() { return runPgCtl("start", true); }
  bool stopPg(bool reportFailure) { return runPgCtl("stop", reportFailure); }

  /// Creates the cluster when its configuration files are missing, edits
  /// "postgresql.conf", sets the password and installs "pg_hba.conf" when
  /// that file is not the hub's, then starts the server and connects. True
  /// when the server runs and accepts the credential.
  bool ensurePgCluster();

  bool editPostgresqlConf();
  bool isPgHbaUpToDate() const;
  bool installPgHba();
  bool setSuperuserPassword();
  bool isPgReachable();

  /// Database "postgres" on 127.0.0.1 at the port, with the credential,
  /// connect time-out 30 s.
  qz::pg::qzPostgreConnectionParameters checkParameters() const;

  /// The text of the hub's "pg_hba.conf" (a resource compiled in).
  static std::string PgHbaResource();

private:
  bool createCluster();
  /// Waits for a started program as the start steps do: 2 s, then polls
  /// every 250 ms until it ends or the abort flag is set, reporting a long
  /// wait when tooLong. True when it ended.
  bool waitStarted(qz::qzProcess& process, bool tooLong);
  /// Why the program failed: not run, cut short, or its exit code, with
  /// the end of the server's log when withServerLog.
  std::string failureReason(const std::string& program, qz::qzProcess& process, bool cutShort,
                            bool withServerLog) const;

  LocalServerHooks mHooks;
  Settings mSettings;
};

} // namespace kv
