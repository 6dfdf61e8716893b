#include <LumerisPlugin/Selection.h>

#include "PluginLog.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KevraneDBAdapter/ImplementationFactory.h>

#include <TaskCore/GotoAction.h>
#include <TaskCore/UseCaseGetFilterContent.h>
#include <TaskCore/UseCaseSolver.h>

namespace kv::client {

Selection::Selection(kal::qzDMIApplication* application, QObject* parent)
    : QObject(parent), mApplication(application) {}

Selection::~Selection() = default;

void Selection::createUseCaseSolver() {
  if (mUseCaseSolver) return;
  mUseCaseSolver.reset(implementationfactory::CreateAndInitializeUseCaseSolver(false));
  connect(mUseCaseSolver.get(), &AsyncDocument::asyncDocumentUpdateDone, this, &Selection::onUseCaseSolverReady);
}

void Selection::releaseUseCaseSolver() { mUseCaseSolver.reset(); }

void Selection::clearSelection(void* requester) {
  if (mUseCaseSolver && requester == mRequester) mUseCaseSolver->cancelAsyncDocumentUpdate();
  mSelection.clearAll();
  mRequester = requester;
  apply(0);
  emit selectionSyncDone(requester);
}

void Selection::setSelection(const kv::tGIIDVector& ids, int mode, void* requester) {
  mSelection = ids;
  apply(mode);
  emit selectionSyncDone(requester);
}

bool Selection::selectFromFilter(const Filter* filter, VisibilityContext* visibilityContext,
                                 ConfContext* confContext, int mode, void* requester) {
  if (!mUseCaseSolver) return false;
  mSelection.clearAll();
  mUseCaseSolver->cancelAsyncDocumentUpdate();
  mRequester = requester;
  mMode = mode;
  auto* plugin = KevranePlugin::FromApplication(mApplication);
  CommonServices* services = plugin ? plugin->editCommonServices() : nullptr;
  UseCaseGetFilterContent useCase;
  useCase.setUseCaseData(filter, visibilityContext, confContext,
                         services ? services->getAttributesDictionnary() : nullptr);
  mUseCaseSolver->startSolving(useCase);
  return true;
}

void Selection::onUseCaseSolverReady() {
  if (!mUseCaseSolver->isAsyncDocumentReady()) return;
  const std::unique_ptr<UseCaseInterface> result = mUseCaseSolver->getResult();
  if (!mUseCaseSolver->getLastError().isEmpty())
    pluginlog::Line(qz::CRITICAL) << "Fail to update selection " << mUseCaseSolver->getLastError().toStdString();
  if (result && result->getType() == UseCaseInterface::GetFilterContent) {
    mSelection = static_cast<UseCaseGetFilterContent*>(result.get())->getResult().giids;
    apply(mMode);
  }
  emit selectionSyncDone(mRequester);
}

void Selection::apply(int mode) {
  mMode = mode;
  if (!(mode & GoTo) || !mApplication || !mApplication->getActionManager()) return;
  if (auto* gotoAction = dynamic_cast<GotoAction*>(mApplication->getActionManager()->getActionByName("GotoAction"))) {
    gotoAction->setData(mSelection, 0);
    gotoAction->trigger();
  }
}

} // namespace kv::client
