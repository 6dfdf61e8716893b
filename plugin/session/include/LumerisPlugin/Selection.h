#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/IdVectors.h>

#include <QObject>
#include <QPointer>

#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class ConfContext;
class Filter;
class UseCaseSolver;
class VisibilityContext;

/// The selection of the 3D view in its two forms kept in step: the selected
/// geometry instances (what the display highlights) and the selected part
/// instances (what the tools work on). A request gives one form or a
/// filter; the other form is computed asynchronously by the use-case
/// solver of the open build, within the plug-in context's configuration
/// and visibility contexts. Each change is told by the four signals, which
/// carry the requester tag of the synchronisation: a pointer compared for
/// identity only; null and 0xDEADBEEF tag the geometry and part-instance
/// selections replayed after a configuration change.
///
/// The application is not owned; the solver is owned from
/// `createUseCaseSolver` to `releaseUseCaseSolver`. The configuration
/// context of the active visual context is followed while it exists. At
/// most one solver request is in flight: each new request cancels the
/// previous one. GUI thread only.
class LUMERISPLUGIN_EXPORT Selection : public QObject {
  Q_OBJECT

public:
  /// Bits of the flags given with each request.
  enum Mode : int {
    Replace = 0x01,       ///< replace the selection; without it, merge into it
    PointPick = 0x02,     ///< with Replace, the same set again clears; alone, each id toggles
    GoTo = 0x04,          ///< run "GotoAction" on the selection
    GhostOthers = 0x08,   ///< ghost what is not selected
    NoSelectedBit = 0x10, ///< do not mark the instances as selected
  };

  /// Follows the plug-in context's active visual context when the
  /// application has the plug-in.
  Selection(kal::qzDMIApplication* application, QObject* parent = nullptr);
  ~Selection() override;

  /// The solver of the open build, made by the database adapter (whose
  /// filter manager must exist); a second call keeps the first solver.
  void createUseCaseSolver();
  /// Deletes the solver; called when the build closes. Harmless twice.
  void releaseUseCaseSolver();
  UseCaseSolver* getUseCaseSolver() const { return mUseCaseSolver.get(); }

  bool isEmpty() const { return mSelection.isAllEmpty(); }
  /// The selected geometry instances.
  virtual const kv::tGIIDVector& getSelection() const { return mSelection; }
  virtual const kv::tPIIDVector& getPartInstanceIds() const { return mPartInstances; }
  /// True when the last finished synchronisation selected exactly one id.
  bool isSingleInstanceSelected() const { return mSingleInstance; }
  /// The flags applied with the geometry ids last.
  int getMode() const { return mMode; }
  bool isGoTo() const { return mMode & GoTo; }
  bool isGhostOthers() const { return mMode & GhostOthers; }
  bool isNoSelectedBit() const { return mMode & NoSelectedBit; }

  /// Empties both forms and tells it, all four signals with `requester`;
  /// cancels the pending solver request only when `requester` started it.
  void clearSelection(void* requester);
  /// Replaces, merges or toggles `ids` into the geometry selection by
  /// `flags`, then `geometricInstancesReady`. With `resolveParts` and a
  /// solver, the part instances are solved under `requester`
  /// (`selectionBeginSync`, later `partReady` and `selectionSyncDone`);
  /// without `resolveParts`, or when the selection is unchanged,
  /// `selectionSyncDone` at once. The tags of `geometricInstancesReady` and
  /// of a `selectionSyncDone` sent at once are those of the last
  /// synchronisation started, which listeners rely on.
  void setSelection(const kv::tGIIDVector& ids, int flags, void* requester, bool resolveParts = false);
  /// Takes `ids` as the part-instance selection (replacing it with bit 1)
  /// and solves their geometry instances under `requester`. False, with no
  /// signal, without a solver.
  bool setSelectionFromPartInstances(const kv::tPIIDVector& ids, int flags, void* requester, bool singleInstance);
  /// False without a solver (no build open). Otherwise empties the
  /// selection, starts solving what the filter selects in the two contexts
  /// (none owned; they and the filter need only live through this call) and
  /// returns true; the result becomes both forms with `flags`, then
  /// `selectionSyncDone` with `requester`.
  bool selectFromFilter(const Filter* filter, VisibilityContext* visibilityContext, ConfContext* confContext,
                        int flags, void* requester);

signals:
  void selectionBeginSync(void* pRequester);
  void selectionSyncDone(void* pRequester);
  void geometricInstancesReady(void* pRequester);
  void partReady(void* pRequester);

public slots:
  void onUseCaseSolverReady();
  /// Follows the configuration context of the new active visual context;
  /// none when there is no plug-in context or it has none.
  void onActiveVisualContextChanged();
  /// Replays the last geometry or part-instance request, so that the
  /// selection follows the product configuration.
  void onConfContextChanged();

private:
  /// The request replayed after a configuration change.
  struct Replay {
    kv::tGIIDVector geometryIds;
    kv::tPIIDVector partIds;
    int flags = 0;
    void* requester = nullptr;
    bool flag = false; ///< resolveParts or singleInstance
  };

  /// Takes the current flags; with GoTo the "GotoAction" frames the
  /// selection; then `geometricInstancesReady` with the current requester.
  void applyGeometryIds();
  /// The single-instance value becomes the pending one, then
  /// `selectionSyncDone` with the current requester.
  void finishSync();
  /// Begins a synchronisation under `requester` that solves the geometry
  /// instances of the selected part instances.
  void startGeometryFromParts(void* requester);
  void cancelPendingUpdate();
  /// The plug-in context's contexts; null without them.
  ConfContext* confContext() const;
  VisibilityContext* visibilityContext() const;

  kal::qzDMIApplication* mApplication;
  kv::tGIIDVector mSelection;
  kv::tGIIDVector mWorkSet;
  kv::tPIIDVector mPartInstances;
  std::unique_ptr<UseCaseSolver> mUseCaseSolver;
  QPointer<ConfContext> mFollowedConfContext;
  Replay mReplay;
  int mMode = 0;
  int mCurrentFlags = 0;
  void* mRequester = nullptr;
  bool mSingleInstance = false;
  bool mPendingSingleInstance = false;
};

} // namespace kv::client
