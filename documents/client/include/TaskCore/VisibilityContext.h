#pragma once

#include <TaskCore/ImplementableObject.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/VisibilityContextImplementation.h>

#include <QObject>

#include <list>
#include <memory>
#include <utility>
#include <vector>

class QTimer;

namespace kv::client {

class ConfContext;
class FilterSolver;

/// What the 3D view shows over the configuration: the combined result of a
/// list of filter solvers, computed by the backend. The client keeps no
/// result: the context only tracks whether the backend's visibility still
/// matches its solvers and configuration, starts the recomputation when a
/// solver is about to be evaluated (`prepareForFiltering`), and announces
/// invalidation and completion, each once per turn of the event loop
/// however often it happened.
///
/// Points at its solvers and configuration context without owning them; a
/// solver or context that is destroyed leaves it. GUI thread only.
class TASKCORE_EXPORT VisibilityContext
    : public QObject,
      public ImplementableObject<VisibilityContextImplementation> {
  Q_OBJECT

public:
  struct tSolver {
    /// Not owned.
    FilterSolver* solver = nullptr;
    /// Left out of the visibility by the backend.
    bool excluded = false;
  };

  VisibilityContext();
  ~VisibilityContext() override;

  /// Follows the configuration context's changes and destruction (null:
  /// none).
  void setConfContext(ConfContext* confContext);
  const ConfContext* getConfContext() const { return mConfContext; }
  ConfContext* editConfContext() { return mConfContext; }

  /// Replaces the solvers (followed through their start, completion and
  /// destruction) and invalidates the context. `initWithAllInstanced`: the
  /// visibility starts from every instance (set by the caller when the list
  /// is empty).
  void setFilterSolvers(const std::list<tSolver>& solvers, bool initWithAllInstanced);
  const std::list<tSolver>& getSolvers() const { return mSolvers; }
  /// Entries added here are not followed; `setFilterSolvers` is the way to
  /// change which solvers the context listens to.
  std::list<tSolver>& editSolvers() { return mSolvers; }

  void invalidateVisibilityContext();
  /// Starts the backend's recomputation when the context is invalid.
  void prepareForFiltering();
  bool isUpToDate() const { return !mUpdating && !mInvalid; }
  bool isInitWithAllInstanced() const { return mInitWithAllInstanced; }

signals:
  void invalidated();
  void visibilityDone();

public slots:
  void onSolverDeleted(QObject* solver);
  void onConfContextDeleted(QObject* confContext);
  void onConfContextChanged();
  void onSolverChanged();

protected:
  void onImplementationDone(VisibilityContextImplementation* implementation) override;
  void onAllImplementationsDone() override;

private:
  TASKCORE_NO_EXPORT void disconnectSolvers();

  std::list<tSolver> mSolvers;
  ConfContext* mConfContext = nullptr;
  std::unique_ptr<QTimer> mInvalidateTimer;
  std::unique_ptr<QTimer> mDoneTimer;
  /// The solvers listened to, each with its Qt object as it was while the
  /// solver lived: a destroyed solver is recognised by that address alone.
  std::vector<std::pair<const QObject*, FilterSolver*>> mFollowedSolvers;
  bool mUpdating = false;
  bool mInitWithAllInstanced = true;
  bool mInvalid = false;
};

} // namespace kv::client
