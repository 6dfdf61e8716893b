#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>
#include <DaemonRelayCore/ProxyDb.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreSynchronousBinaryQuery;
}

namespace kv::proxy {

struct tProxyReplicationLink;
struct tProxySourceInfo;

/// The proxy service's view of its administration database: a ProxyDb that
/// accepts the roles replicating, static and generator, raises a
/// modification flag at every change made through it, reads the running
/// daemon's record, and keeps the signed source list and the replication
/// links with their secrets enciphered.
///
/// Connection, ownership and threads as ProxyDb: one thread at a time, no
/// lock of its own. Every operation answers false without a connection.
/// In the role of the hub's local proxy (10), which has none of these
/// tables, the source operations answer true and do nothing, the link
/// operations and getDaemonInfos false. The source and link operations
/// leave the modification flag alone: the source table announces its own
/// changes ("U_Src"), and links are the service's own bookkeeping.
class DAEMONRELAYCORE_EXPORT ProxyDbExtended : public ProxyDb {
public:
  /// The status record of a running daemon, as getDaemonInfos reads it.
  struct DAEMONRELAYCORE_EXPORT DaemonInfo {
    std::string mPgServerVersion;
    std::string mHttpServerVersion;
    std::string mElasticServerVersion;
    std::string mCouchServerVersion;
    std::string mDaemonVersion;
    std::string mSoftwareVersion;
    std::string mHardwareInfo;
    std::string mProxyDbVersion;
    std::string mDaemonRuntimeSecret;
    std::string mFileServerHttpUri;
    std::string mCouchDbHttpUri;
    std::string mElasticHttpUri;
    ProxyRole mProxyRole = PR_Unknown;
    bool mIsHttpOnline = false;
    bool mIsCouchOnline = false;
    bool mIsElasticOnline = false;
    /// The last heartbeat is younger than the time-out that was asked.
    bool mIsAlive = false;
    /// Every server and the database have the versions this library serves.
    bool mIsCompatible = false;

    DaemonInfo() = default;
    DaemonInfo(const DaemonInfo&) = default;
    DaemonInfo& operator=(const DaemonInfo&) = default;
    /// Leave the source's texts empty.
    DaemonInfo(DaemonInfo&& other) noexcept;
    DaemonInfo& operator=(DaemonInfo&& other) noexcept;
    ~DaemonInfo() = default;

    /// Back to the default record.
    void clearDaemonInfo();
    /// Every field but the software version and the hardware information.
    bool operator==(const DaemonInfo& other) const;
    bool operator!=(const DaemonInfo& other) const { return !(*this == other); }
  };

  /// No connection is made; the modification flag starts set.
  ProxyDbExtended(const qz::pg::qzPostgreConnectionParameters& parameters,
                  std::uint16_t directoryUrlPort, const std::string& directoryUrlPath);
  ~ProxyDbExtended() override;

  /// Whether the administration data changed through this object since the
  /// last call; clears the flag.
  bool getAndClearModificationFlag();
  std::uint16_t getDirectoryUrlPort() const { return mDirectoryUrlPort; }
  const std::string& getDirectoryUrlPath() const { return mDirectoryUrlPath; }
  /// The server's version with its revision; empty without an open connection.
  std::string getPgServerVersion() const;

  /// Reads the row of "DaemonInfo" in `schema` into `info` (reset first,
  /// except in the role 10, which leaves it untouched). A database of
  /// another version than 7.0 answers true with only the server and
  /// database versions filled. Logs nothing.
  bool getDaemonInfos(const std::string& schema, std::uint32_t aliveTimeoutSec,
                      DaemonInfo& info) const;
  /// The event as JSON text for a log line: the values of unlisted keys
  /// become "****".
  static std::string ServiceEventToPrintableString(const qz::qzVariant::qzVariantMapImpl& event);

  // Sources.
  /// Every readable row with its signature and validity checked; rows that
  /// cannot be read are skipped. `sources` is emptied first.
  bool getSourceList(std::vector<tProxySourceInfo>& sources, const std::string& seed) const;
  /// Stores `sources`, signed and valid for `validitySec` seconds from now:
  /// when the table holds exactly these sources (in any order) only their
  /// validity and signatures are refreshed and the matched row ids are
  /// written into `sources`; otherwise every row is replaced.
  bool setSourceList(std::vector<tProxySourceInfo>& sources, const std::string& seed,
                     std::uint32_t validitySec);

  // Replication links.
  /// Ordered by replication id; all of them for an empty project id. A link
  /// whose URL cannot be deciphered comes with a WARNING line and no
  /// meaningful URL. `links` is emptied first.
  bool getReplicationLinks(std::vector<tProxyReplicationLink>& links,
                           const std::string& projectId) const;
  /// Replaces any link of the same replication id; its error starts empty.
  bool registerReplicationLink(const tProxyReplicationLink& link);
  bool updateReplicationLink(const std::string& replicationId, const std::string& replicationError);
  bool updateReplicationLinkSourceDescriptors(const std::string& replicationId,
                                              const std::vector<std::string>& sourceDescriptors);
  bool unregisterReplicationLink(const std::string& replicationId);

  // Directory registration (the one row of "DirectoryUrl"), written by the
  // directory service and read by the proxy.
  /// Replaces the registration: the URL is the directory's own address as
  /// the database server sees this connection ("https://" + address + ":"
  /// + port + path; empty over a local socket), valid `validityMinutes`
  /// from now. An empty client message is stored as JSON null.
  bool setDirectoryUrlForProxy(std::uint64_t proxyId, std::uint32_t validityMinutes,
                               const qz::qzVariant::qzVariantMapImpl& directorySettings,
                               const qz::qzVariant::qzVariantMapImpl& clientMessage);
  /// Removes the registration when this connection wrote it (same address,
  /// port and path).
  bool clearDirectoryUrlForProxy();
  /// The registration still valid. On failure `error` says why ("no
  /// connection object", "sql error", "no entry in "DirectoryUrl" table",
  /// "too many entries in "DirectoryUrl" table").
  bool getDirectorySettingsForProxy(std::string& directoryUrl, std::uint64_t& proxyId,
                                    qz::qzVariant::qzVariantMapImpl& directorySettings,
                                    qz::qzVariant::qzVariantMapImpl& clientMessage,
                                    std::string& error);

  // Generation (role 6): the hosted projects and the results of their build
  // attempts in "GenerationAdministration", the pack status of builds.
  /// By project id, each with the most recent failed attempt not ignored
  /// ("exit code : message", ordered by the text of the end time). Other
  /// roles answer true with an empty map.
  bool getGenerationProjects(std::map<std::string, GenerationProject>& projects) const;
  /// Makes sure the project exists (a new one is idle, stamped now; an
  /// existing one keeps its status) and, when `properties` is given, stores them.
  bool updateOrCreateGenerationProjectProperties(const std::string& projectId,
                                                 const std::string* properties);
  bool deleteGenerationProjectStatus(const std::string& projectId);
  /// Times in seconds since the epoch; an exit code of 0 is a success.
  bool addBuildResultEntry(const std::string& projectId, const std::string& buildId,
                           const std::string& operationName, const std::int64_t& startTs,
                           const std::int64_t& endTs, std::int32_t exitCode,
                           const std::string& errorMessage);
  /// Flags every result of the project as no longer to be considered.
  bool ignoreBuildResults(const std::string& projectId);
  /// Stores the size of the project's database (its source models and its
  /// tables), measured on a connection to that database borrowed from
  /// `pool` with `parameters`. False, footprint kept, when the database
  /// cannot be measured.
  bool updateDiskFootprintForProject(qz::pg::qzPostgreConnectionPool& pool,
                                     const qz::pg::qzPostgreConnectionParameters& parameters,
                                     const std::string& projectId);
  /// True when exactly one build row changed (several changed rows stay
  /// changed, yet answer false).
  bool setBuildPackStatus(const std::string& dbNameOrBuildId, BuildPackStatus status);
  bool replaceBuildPackStatus(BuildPackStatus from, BuildPackStatus to);
  /// Drops, on a connection of its own to "postgres", the build roles that
  /// cannot log in and whose build database no longer exists.
  static bool ClearUnusedBuildRoles(const qz::pg::qzPostgreConnectionParameters& parameters);

protected:
  void onModification() override;

private:
  /// The SQL expression of the directory URL seen from this connection.
  DAEMONRELAYCORE_NO_EXPORT std::string getComputeDirectoryUrlSql() const;
  /// Runs the prepared pack status update; true for exactly one row.
  DAEMONRELAYCORE_NO_EXPORT bool runPackStatusUpdate(qz::pg::qzPostgreSynchronousBinaryQuery& query);

  /// Connection present and a role other than 10.
  DAEMONRELAYCORE_NO_EXPORT bool hasLinkTable() const;

  std::string mDirectoryUrlPath;
  std::uint16_t mDirectoryUrlPort;
  bool mModificationFlag = true;
};

} // namespace kv::proxy
