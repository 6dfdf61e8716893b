#include <LumerisPlugin/Selection.h>

#include <KevraneDBAdapter/ImplementationFactory.h>

#include <TaskCore/UseCaseSolver.h>

#include <QMetaObject>

namespace kv::client {

Selection::Selection(kal::qzDMIApplication*, QObject* parent) : QObject(parent) {}

Selection::~Selection() = default;

void Selection::createUseCaseSolver() {
  if (!mUseCaseSolver) mUseCaseSolver.reset(implementationfactory::CreateAndInitializeUseCaseSolver(false));
}

void Selection::releaseUseCaseSolver() { mUseCaseSolver.reset(); }

void Selection::clearSelection(void* requester) {
  mSelection.clearAll();
  mMode = 0;
  synchronise(requester);
}

void Selection::setSelection(const kv::tGIIDVector& ids, int mode, void* requester) {
  mSelection = ids;
  mMode = mode;
  synchronise(requester);
}

// The view takes the selection on its next frame; until the display reports
// it, the synchronisation ends with the event loop's next turn, so callers
// never hear of it before `setSelection` has returned.
void Selection::synchronise(void* requester) {
  QMetaObject::invokeMethod(this, [this, requester] { emit selectionSyncDone(requester); }, Qt::QueuedConnection);
}

} // namespace kv::client
