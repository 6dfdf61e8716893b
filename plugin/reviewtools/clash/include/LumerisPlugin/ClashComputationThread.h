#pragma once

#include <LumerisPlugin/ClashInstanceGroup.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzClashComputationLib/ConflictData.h>

#include <QThread>

#include <cstdint>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
}

namespace kv {
class ClashInstanceDB;
class ClashSrcGeometryLoader;
} // namespace kv

namespace kv::client {

class ConfContext;
class VisibilityContext;

/// One conflict of a clearance computation.
using tClashConflictData = clash::ConflictData;

/// Runs one clearance computation between two instance groups off the GUI
/// thread, through the clash library, and keeps the conflicts of the last
/// successful run sorted by (instanceA, instanceB).
///
/// Every operation but `run` is for the GUI thread, in the order setSources,
/// setGroups, setLimits, startComputation, then getResults once
/// clashComputationTerminated(true) has arrived; nothing is set while the
/// thread runs. The database, the loader, the contexts and the notifier are
/// not owned and must outlive the run. What the GUI thread's contexts hold
/// (the visible instances, the universe of an `allBut` group) is read when
/// the computation starts; only an object group's solver is waited for on
/// the worker. Destruction cancels a running computation and waits for it.
class LUMERISPLUGIN_EXPORT ClashComputationThread : public QThread {
  Q_OBJECT

public:
  ClashComputationThread();
  ~ClashComputationThread() override;

  void setSources(ClashInstanceDB* instanceDB, ClashSrcGeometryLoader* geometryLoader);
  /// Copies both groups.
  void setGroups(const ClashInstanceGroup& groupA, const ClashInstanceGroup& groupB, float clearance);
  void setLimits(std::uint32_t workers, std::uint32_t trianglesPerBatch, std::uint32_t trianglesInCache);
  void setProgressNotifier(qz::qzProgressNotifierInterface* notifier);
  /// False, with nothing stored and no thread, while a run is in progress,
  /// when a group is not usable
  /// (NotSet, a bit-set kind without set, ObjectGroup without group) or the
  /// database or the loader is missing. `idCount` bounds every id.
  bool startComputation(VisibilityContext* visibilityContext, ConfContext* confContext, std::uint32_t idCount);
  const std::vector<tClashConflictData>& getResults() const { return mResults; }

signals:
  /// Emitted on the worker thread at the end of every run: true when the
  /// library answered and the results were replaced.
  void clashComputationTerminated(bool succeeded);

protected:
  void run() override;

private:
  /// The group's ids, ascending, each below mIdCount, without 0.
  std::vector<std::uint32_t> buildGroupIds(const ClashInstanceGroup& group) const;

  std::vector<tClashConflictData> mResults;
  ClashInstanceDB* mInstanceDB = nullptr;
  ClashSrcGeometryLoader* mGeometryLoader = nullptr;
  std::uint32_t mIdCount = 0;
  qz::qzProgressNotifierInterface* mProgressNotifier = nullptr;
  ClashInstanceGroup mGroupA;
  ClashInstanceGroup mGroupB;
  float mClearance = 0.f;
  std::uint32_t mWorkers = 4;
  std::uint32_t mTrianglesPerBatch = 6000000;
  std::uint32_t mTrianglesInCache = 1000000;
  /// Read on the GUI thread by startComputation: the visible instances of
  /// an AllInstances group and the universe of an allBut group, as bits of
  /// mIdCount variables (null when no group needs them).
  std::unique_ptr<qz2SATState> mAllInstances;
  std::unique_ptr<qz2SATState> mAllButUniverse;
};

} // namespace kv::client
