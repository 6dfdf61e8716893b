#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/IdVectors.h>

#include <QObject>

#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class ConfContext;
class Filter;
class UseCaseSolver;
class VisibilityContext;

/// The selection of the 3D view: the selected geometry instances and the
/// mode of the last synchronisation, and the use-case solver of the open
/// build, which it owns from `createUseCaseSolver` to
/// `releaseUseCaseSolver` and through which a filter is turned into a
/// selection. The application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT Selection : public QObject {
  Q_OBJECT

public:
  /// Mode bits of `setSelection`.
  enum Mode : int {
    GoTo = 0x04,          ///< run "GotoAction" on the selection
    GhostOthers = 0x08,   ///< ghost what is not selected
    NoSelectedBit = 0x10, ///< do not mark the instances as selected
  };

  Selection(kal::qzDMIApplication* application, QObject* parent = nullptr);
  ~Selection() override;

  /// The solver of the open build, made by the database adapter (whose
  /// filter manager must exist); a second call keeps the first solver.
  void createUseCaseSolver();
  /// Deletes the solver; called when the build closes. Harmless twice.
  void releaseUseCaseSolver();
  UseCaseSolver* getUseCaseSolver() const { return mUseCaseSolver.get(); }

  bool isEmpty() const { return mSelection.isAllEmpty(); }
  virtual const kv::tGIIDVector& getSelection() const { return mSelection; }
  /// The mode bits given with the last synchronised selection.
  int getMode() const { return mMode; }
  bool isGoTo() const { return mMode & GoTo; }
  bool isGhostOthers() const { return mMode & GhostOthers; }
  bool isNoSelectedBit() const { return mMode & NoSelectedBit; }

  /// Empties the selection and synchronises it for `requester`.
  void clearSelection(void* requester);
  /// Takes the ids and the mode and synchronises them: `selectionSyncDone`
  /// with `requester` before it returns.
  void setSelection(const kv::tGIIDVector& ids, int mode, void* requester);
  /// False without a solver (no build open). Otherwise empties the
  /// selection, starts solving what the filter selects in the two contexts
  /// (none owned; they and the filter need only live through this call) and
  /// returns true; the result becomes the selection with `mode`, then
  /// `selectionSyncDone` with `requester`.
  bool selectFromFilter(const Filter* filter, VisibilityContext* visibilityContext, ConfContext* confContext,
                        int mode, void* requester);

signals:
  void selectionSyncDone(void* pRequester);

private slots:
  void onUseCaseSolverReady();

private:
  /// Takes the mode; with GoTo the "GotoAction" frames the selection.
  void apply(int mode);

  kal::qzDMIApplication* mApplication;
  std::unique_ptr<UseCaseSolver> mUseCaseSolver;
  void* mRequester = nullptr;
  kv::tGIIDVector mSelection;
  int mMode = 0;
};

} // namespace kv::client
