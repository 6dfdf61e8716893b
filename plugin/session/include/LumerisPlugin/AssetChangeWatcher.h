#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalFrameUpdater.h>
#include <TaskCore/AssetDriver.h>
#include <TaskCore/ContainerInterface.h>

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kv {

class KevranePlugin;

/// Watches the tasks of the user session against the document database, as
/// a frame updater of the application: warns once per task that grew beyond
/// what the database accepts, and, every period (counted from the last
/// answer) or when forced, asks the asset driver for the current revision
/// of every task, so that tasks changed or removed by someone else are
/// toasted and signalled. The plug-in is not owned and must outlive the
/// watcher; a request in flight is cancelled and awaited by the destructor.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT AssetChangeWatcher : public QObject, public kal::kalFrameUpdater {
  Q_OBJECT

public:
  /// Milliseconds on a monotonic time base.
  using tClock = std::function<std::int64_t()>;

  /// Tasks over this many bytes cannot be stored.
  static constexpr std::uint64_t kSizeLimit = 80ull * 1024 * 1024;
  /// The revisions standing for a document not found, and for a deleted one.
  static const QByteArray kMissingRevision;
  static const QByteArray kDeletedRevision;

  /// A period below one second is taken as one second. The clock defaults
  /// to the system time base. Forced from the start; follows the plug-in
  /// session's task changes, each of which forces a check.
  AssetChangeWatcher(KevranePlugin* plugin, int periodSeconds, tClock clock = tClock());
  ~AssetChangeWatcher() override;

  unsigned getPeriodSeconds() const { return mPeriodSeconds; }
  bool isForced() const { return mForced; }

  /// Stores the revision for its task when that task is tracked, adding it
  /// to the known revisions; emits taskChangeDetected, and sets `changed`,
  /// when the last revision differs from it.
  void recordRevision(const asset::ContainerInterface::ContainerRevisionInformation& information,
                      bool* changed = nullptr);
  /// The last revision information of that task; an empty one when the task
  /// is not tracked.
  asset::ContainerInterface::ContainerRevisionInformation
  getTrackedRevision(const asset::tContainerId& id) const;

  /// Does nothing while the driver works, without a session, or while the
  /// size warning is shown.
  void onFrameUpdate() override;
  void cancelTreatment() override {}

public slots:
  /// The next frame in which the driver is idle runs a check.
  void forceUpdate();

signals:
  void taskChangeDetected(kv::asset::tContainerId pId);

private:
  struct Tracking {
    /// Sorted in byte order, without duplicates.
    std::vector<QByteArray> mKnownRevisions;
    asset::ContainerInterface::ContainerRevisionInformation mLast;
  };

  void warnAboutSizes(asset::AssetDriver& driver, const std::vector<asset::Container*>& containers);
  void requestRevisions(asset::AssetDriver& driver,
                        const std::vector<asset::Container*>& containers);
  static void OnRevisions(asset::AssetDriver::tGetResults& results, void* watcher);
  void onRevisions(asset::AssetDriver::tGetResults& results);

  std::map<asset::tContainerId, Tracking> mTracked;
  KevranePlugin* mPlugin;
  tClock mClock;
  std::int64_t mLastAnswerMs;
  unsigned mPeriodSeconds;
  bool mForced = true;
  bool mRequestPending = false;
  bool mWarning = false;
  std::vector<asset::tContainerId> mWarnedTasks;
};

/// How a task stands against the database: 0 unchanged or unknown, 1
/// changed there, 2 removed there. The local revision is the container's
/// own (empty while never stored), the tracked one the watcher's.
LUMERISPLUGIN_EXPORT int getChangeState(const QByteArray& localRevision,
                                        const QByteArray& trackedRevision);

} // namespace kv
