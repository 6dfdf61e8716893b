#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace kv {

class LocalElasticNode;
class LocalPostgresCluster;
class LocalSuperuser;

/// Installs, starts, watches and stops the local PostgreSQL cluster and
/// Elasticsearch node, and prepares the proxy administration database after
/// each start.
///
/// Commands are queued by requestStart, requestStop and requestRestart and
/// run one after the other on the object's own thread, which its owner
/// starts with startThread right after construction; while nothing is
/// queued the thread looks at running servers every 2000 ms. Results travel
/// through the four signals, all emitted on that thread (connect them
/// queued). The request functions, cancelWaiting and state may be called
/// from any thread; construction and destruction belong to the owner's
/// thread. Destruction ends the current wait, stops both servers and joins
/// the thread.
class LUMERISHUBTRAY_EXPORT ServersThread : public QObject, public qz::qzThread {
  Q_OBJECT
public:
  enum ServersState : std::int32_t {
    SS_Stopping = 0,
    SS_Stopped = 1,
    SS_Starting = 2,
    SS_Running = 3
  };

  enum ServersCommand : std::int32_t {
    SC_Start = 0,
    SC_Stop = 1,
    SC_Restart = 2,
    /// Never queued: taken when the wait ends with nothing queued.
    SC_Check = 3
  };

  /// The periodic check's interval.
  static constexpr std::uint32_t kCheckIntervalMs = 2000;
  /// How long the periodic check waits for the node's health before it
  /// counts the node as stopped.
  static constexpr std::chrono::milliseconds kElasticCheckWait{10000};
  /// The default of "localserver/elasticStartTimeoutSec" (user's hub
  /// settings): how long a start waits for the node's health.
  static constexpr std::uint32_t kDefaultElasticStartWaitSec = 180;

  /// `dmuSettingsPath`: the local VAZ manager's "Settings.ini" (its folder
  /// also keeps the local superuser file); `hubSettingsPath`: the user's
  /// hub settings. The thread is not started.
  ServersThread(const QString& dmuSettingsPath, const QString& hubSettingsPath);
  ~ServersThread() override;

  int state() const { return mState.load(); }
  /// True from requestStart or requestRestart until that start's outcome
  /// (running, or stopped with its reason) is the state. The stop sequence
  /// that opens every start passes through SS_Stopped, which a reader of
  /// state() must not take for the outcome.
  bool isStartPending() const { return mStartsPending.load() > 0; }
  /// Queue a command; always true. A stop or restart also ends the wait of
  /// the sequence or check that runs, so that it is taken soon.
  bool requestStart();
  bool requestStop();
  bool requestRestart();
  /// Aborts a start that waits for its servers: the start fails with its
  /// step's message. Stays in force until the next start begins.
  void cancelWaiting();

Q_SIGNALS:
  /// Every change of state(); the text is empty, or says why the servers
  /// are not running.
  void serversStatusChanged(QString pErrorMsg);
  void serversInformationMessage(QString pInformationMessage);
  /// A step waits for more than 2 seconds: once per start sequence.
  void serverStartingTooLong();
  /// Follows serversStatusChanged after serverStartingTooLong was emitted.
  void serverStartingFinallyStarted();

protected:
  void run() override;

private:
  void post(ServersCommand command, bool abortCurrent);
  void setState(ServersState state, const QString& message);
  bool loadSettings();
  /// Hands the settings and the credential to the cluster and the node.
  void applySettings();
  void killStaleProcesses();
  void startServers();
  void stopServers();
  void checkServers();
  int prepareDatabases();
  void reportTooLong();

  // The servers' settings, read before every command (UTF-8, "/").
  std::uint32_t mPgPort = 0;
  std::uint32_t mElasticPort = 0;
  std::string mDatabasePath;
  std::string mDataFolder3d;
  std::string mServerPath;
  std::chrono::milliseconds mElasticStartWait{kDefaultElasticStartWaitSec * 1000};
  QString mDmuSettingsPath;
  QString mHubSettingsPath;
  std::unique_ptr<LocalSuperuser> mSuperuser;
  // They read mAbort through their hooks.
  std::unique_ptr<LocalPostgresCluster> mPg;
  std::unique_ptr<LocalElasticNode> mElastic;

  std::deque<int> mCommands;
  qz::qzMutex mMutex;
  qz::qzWaitCondition mWakeUp;
  bool mKeepRunning = true;
  std::atomic<bool> mAbort{false};
  std::atomic<bool> mTooLongSignalled{false};
  std::atomic<int> mState{SS_Stopped};
  // Starts asked for whose outcome is not yet the state.
  std::atomic<int> mStartsPending{0};
};

} // namespace kv
