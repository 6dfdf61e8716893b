#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>
#include <DaemonRelayCore/ProxyDbTypes.h>
#include <DaemonRelayCore/ProxyProjectDbInfo.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreConnection;
class qzPostgreConnectionPool;
} // namespace qz::pg
namespace kv::migration {
class MigrationManager;
struct MigrationParameters;
} // namespace kv::migration
namespace of {
class ofBuildProperties;
}

namespace kv::proxy {

/// The client of a proxy administration database "LumerisProxy": its role,
/// version and settings, the build registry and credentials, generation
/// project statuses, project databases, the event queue, and the change
/// notifications of channel "ProxyDbChangeChannel" turned into flags.
///
/// Holds at most one connection: its own (private opening) or one borrowed
/// from a pool, which must outlive the open ProxyDb and gets it back at
/// closing. Values from callers travel as bound parameters or quoted
/// literals. Every operation answers false (or an empty result) without a
/// connection and logs nothing then; failures log one CRITICAL line where
/// the operation says so. Every successful change calls `onModification()`
/// unless the operation says otherwise.
///
/// Not thread-safe: one thread at a time. Notifications are delivered on
/// that thread, during the object's own calls.
class DAEMONRELAYCORE_EXPORT ProxyDb {
public:
  /// Bits of the notification flags.
  enum NotificationFlag : std::int32_t {
    NF_SourcesChanged = 0x01,       // "U_Src"
    NF_EventPushed = 0x02,          // "I_Evt"
    NF_BuildDeleted = 0x04,         // "D_Bui " + project id
    NF_DirectoryChanged = 0x08,     // "I_Dir"
    NF_BuildInserted = 0x10,        // "I_Bui"
    NF_BuildUpdated = 0x20,         // "U_Bui"
    NF_ProjectStatusChanged = 0x40, // "U_Prj" (also calls onModification)
  };

  /// How pushEvent reads its text.
  enum EventDataType : std::int32_t {
    /// The text is the event data (so is every value other than 1 and 2).
    EDT_Text = 0,
    /// Base64 (standard alphabet, padded); the decoded bytes are the data.
    EDT_Base64 = 1,
    /// A UTF-8 file path; the file's whole content is the data.
    EDT_File = 2,
  };

  /// One build as getBuildStatus reports it. A plain value.
  struct DAEMONRELAYCORE_EXPORT BuildStatusContainer {
    std::int64_t mCredentialExpiration = 0; // ms since the epoch; role 10 only
    std::string mBuildId;
    std::string mProjectId;
    std::string mSourceDescriptor;
    std::string mErrorLog;        // only when details are asked
    std::string mStatusTimestamp; // PostgreSQL's text form of a timestamp
    std::string mBuildProperties; // JSON text, only when details are asked
    BuildStatus mStatus = BS_Unknown;
    BuildPackStatus mPackStatus = BPS_Unavailable;
    BuildType mBuildType = BT_Unknown; // role 10 only
    bool mHasWebData = false;          // roles other than 10

    /// Every field.
    bool operator==(const BuildStatusContainer& other) const;
    bool operator!=(const BuildStatusContainer& other) const { return !(*this == other); }
    /// By build id only.
    bool operator<(const BuildStatusContainer& other) const { return mBuildId < other.mBuildId; }
    /// False, `properties` untouched, when the record holds no properties;
    /// otherwise resets `properties` and answers the parse of the JSON text.
    bool extractBuildProperties(of::ofBuildProperties& properties) const;
  };

  /// One generation project as the generator proxy's service keeps it. A
  /// plain value.
  struct DAEMONRELAYCORE_EXPORT GenerationProject {
    std::string mProjectId;
    std::string mStatusChangeTimestamp;
    std::string mProjectProperties; // bytes, decoded from Base64
    std::string mLastBuildError;
    std::int64_t mDiskFootprint = 0;
    ProjectStatus mProjectStatus = PS_Unknown;

    /// Every field but the disk footprint.
    bool operator==(const GenerationProject& other) const;
    bool operator!=(const GenerationProject& other) const { return !(*this == other); }
    /// For the same project: takes status and properties from `other` and
    /// tells whether either changed; false, nothing changed, for another project.
    bool copyNonPrimarilyPgInformation(const GenerationProject& other);
  };

  /// Copies both; the copy's database name becomes "LumerisProxy". No
  /// connection is made.
  ProxyDb(const qz::pg::qzPostgreConnectionParameters& parameters,
          const std::vector<ProxyRole>& acceptedRoles);
  /// Closes the connection.
  virtual ~ProxyDb();
  ProxyDb(const ProxyDb&) = delete;
  ProxyDb& operator=(const ProxyDb&) = delete;

  static std::vector<ProxyRole> AllProxies();
  static std::vector<ProxyRole> LumerisProxies();
  static std::vector<ProxyRole> VerdanceProxy();

  // Connection. Opening closes first, reads the role and sets every flag.
  /// Borrows a connection from `pool`. Either flag may be null. On failure
  /// logs CRITICAL "ProxyDb HOST:PORT " + the pool's error.
  bool openProxyConnection(qz::pg::qzPostgreConnectionPool& pool, bool* serverReachable = nullptr,
                           bool* connectionObtained = nullptr);
  /// Opens a connection of its own. Any pointer may be null; with
  /// `errorText` the failure text "ProxyDb HOST:PORT " + error goes there
  /// instead of the log.
  bool openProxyConnection(bool* serverReachable = nullptr, bool* connectionOpened = nullptr,
                           std::string* errorText = nullptr);
  /// Stops listening, gives the connection back (or closes it); role 0.
  void closeProxyConnection();
  /// Asking also delivers the notifications that have arrived.
  bool isConnectionOpen() const;
  const qz::pg::qzPostgreConnectionParameters& getConnectionParameters() const {
    return mConnectionParameters;
  }
  ProxyRole getProxyRole() const { return mProxyRole; }

  // Queries.
  bool getPgDbVersion(int& major, int& minor) const;
  /// "7.0"; emptied first.
  bool getPgDbVersion(std::string& version) const;
  /// Every setting; empty without a connection or on failure (no log).
  std::map<std::string, std::string> getSettings() const;
  /// The comment of a database of the server; true for exactly one row.
  bool getDbComment(const std::string& dbName, std::string& comment) const;

  /// Two lower-case hex digits per byte.
  static std::string ByteaToHexString(const std::vector<char>& bytes);
  /// SHA-512 of the text followed by a 128-byte field holding the salt,
  /// zero-padded. A salt longer than the field is refused: `hash` is left
  /// empty and a CRITICAL line says so.
  void createHash(const std::vector<char>& salt, const std::string& text,
                  std::vector<char>& hash) const;

  // Build registry.
  static const char* BuildStatusToString(BuildStatus status);
  bool createOrReplaceBuildStatus(const std::string& buildId, const std::string& projectId,
                                  const std::string& sourceDescriptor, BuildType type);
  bool hasBuildStatus(const std::string& buildId, BuildType& type) const;
  bool setBuildType(const std::string& buildId, unsigned int type);
  bool updateBuildStatus(const std::string& buildId, BuildStatus status, const std::string& errorLog,
                         const std::string& info);
  /// `buildProperties` and `hasWebData` may be null (left as they are).
  bool updateBuildStatus(const std::string& buildId, BuildStatus status, const std::string& errorLog,
                         const std::string* buildProperties, const bool* hasWebData,
                         const std::string& info);
  bool updateBuildsStatusOfProject(const std::string& projectId, BuildStatus status,
                                   BuildStatus onlyFrom, const std::string& errorLog);
  bool replaceBuildStatus(BuildStatus from, BuildStatus to);
  bool dropBuildStatus(const std::string& buildId);
  /// Empties `builds` first; filters are off when empty or 0. Sorted by build id.
  bool getBuildStatus(std::vector<BuildStatusContainer>& builds, bool withDetails,
                      const std::string& projectId, BuildStatus status,
                      const std::string& buildId) const;
  /// Adds to `databases` (not emptied) the braced databases without a row.
  bool getBuildDbNotRegistered(std::set<std::string>& databases) const;
  bool unpublishBuildsWithInvalidVersion();
  bool cleanExpiredBuilds();
  bool updateBuildSourceDescriptor(const std::string& buildId, const std::string& sourceDescriptor);
  bool addCredential(const std::string& buildId, std::uint64_t expirationMs);
  bool updateCredential(const std::string& buildId, std::uint64_t expirationMs);
  bool removeCredential(const std::string& buildId);

  // Generation projects (role 6).
  static const char* ProjectStatusToString(ProjectStatus status);
  static ProjectStatus ProjectStatusFromString(const std::string& text);
  /// The guarded transition on `connection`; `errorText` says why it failed.
  static bool SetProjectStatus(qz::pg::qzPostgreConnection& connection, const std::string& projectId,
                               ProjectStatus status, std::string& errorText);
  bool setProjectStatus(const std::string& projectId, ProjectStatus status, std::string& errorText);
  bool setProjectStatus(const std::string& projectId, ProjectStatus status);
  /// `statusTimestamp` may be null.
  ProjectStatus getProjectStatus(const std::string& projectId, std::string* statusTimestamp) const;

  // Project databases.
  bool registerProjectDbInfo(const std::string& projectId, const std::string& dbType, bool available);
  bool unregisterProjectDbInfo(const std::string& projectId, const std::string& dbType);
  bool updateProjectDbInfo(const std::string& projectId, const std::string& dbType, bool available);
  bool isProjectDbInfoRegistered(const std::string& projectId, const std::string& dbType);
  bool getProxyProjectDbInfoList(std::list<tProxyProjectDbInfo>& list, const std::string& dbType,
                                 const std::string& otherDbType) const;
  bool getProxyProjectDbInfoList(std::list<tProxyProjectDbInfo>& list,
                                 const std::string& dbType) const;
  bool getProxyProjectDbInfoList(std::list<tProxyProjectDbInfo>& list) const;
  bool removeDbWhoseProjectIsNotInList(const std::vector<std::string>& projectIds);

  // Events.
  bool pushEvent(const std::string& text, EventDataType type);
  /// The oldest event, taken out of the queue.
  bool popEvent(std::string& data);

  /// Upgrades the design of every registered asset database of the proxy
  /// database that `parameters` reach.
  static bool MigrateDesignOfCouchDbs(kv::migration::MigrationManager& manager,
                                      const kv::migration::MigrationParameters& parameters);

protected:
  /// Called after each successful change and on "U_Prj".
  virtual void onModification() {}

  /// Turns one notification into pending flags. `userData` is the ProxyDb.
  static void PgNotifyCallback(const std::string& channel, const std::string& payload,
                               void* userData);

  void registerCallbacks();
  void unregisterCallbacks();
  void setDbHasChangedFlag(std::int32_t flags) { mPendingNotificationFlags |= flags; }
  bool isNotificationFlagSet(std::int32_t flags);
  void clearAndUpdateNotificationFlags();
  void getProjectListWhoseBuildWasRemoved(std::set<std::string>& projects) const {
    projects = mRemovedBuildProjects;
  }
  /// The role set given at construction, for derived classes that refuse
  /// a database of another role; ProxyDb itself does not consult it.
  const std::vector<ProxyRole>& getAcceptedRoles() const { return mAcceptedRoles; }
  /// The connection in use, null when closed; derived classes run their
  /// statements on it and never close it.
  qz::pg::qzPostgreConnection* getConnection() const { return mConnection; }

private:
  DAEMONRELAYCORE_NO_EXPORT bool readProxyRole();
  DAEMONRELAYCORE_NO_EXPORT std::string describeServer() const;

  qz::pg::qzPostgreConnection* mConnection = nullptr;
  std::unique_ptr<qz::pg::qzPostgreConnection> mOwnConnection;
  qz::pg::qzPostgreConnectionParameters mConnectionParameters;
  std::vector<ProxyRole> mAcceptedRoles;
  ProxyRole mProxyRole = PR_Unknown;
  std::int32_t mNotificationFlags = 0;
  std::set<std::string> mRemovedBuildProjects;
  std::int32_t mPendingNotificationFlags = 0;
  std::set<std::string> mPendingRemovedBuildProjects;
  std::int32_t mConsumedNotificationFlags = 0;
};

} // namespace kv::proxy
