/*
 * Holds the selected geometry ids and part instances and keeps the two in step through an
 * asynchronous use-case solver. Geometry can be resolved to parts, parts to geometry, and a filter
 * to both; results arrive in onUseCaseSolverReady, which stores them and ends the update.
 * Listeners follow the begin, ready and done signals, which carry a requester tag. The last direct
 * request is kept in mReplay, so that it can be run again when the followed configuration changes.
 */
#include <LumerisPlugin/Selection.h>

#include "PluginLog.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KevraneDBAdapter/ImplementationFactory.h>

#include <TaskCore/ConfContext.h>
#include <TaskCore/GotoAction.h>
#include <TaskCore/UseCaseGetFilterContent.h>
#include <TaskCore/UseCaseGetGeometryInstances.h>
#include <TaskCore/UseCaseGetPartInstances.h>
#include <TaskCore/UseCaseSolver.h>

namespace kv::client {

namespace {

// The tag of a part-instance selection replayed after a configuration change.
void* const kReplayedPartsRequester = reinterpret_cast<void*>(std::uintptr_t(0xDEADBEEF));

Context* PluginContext(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  return plugin ? plugin->editContext() : nullptr;
}

} // namespace

Selection::Selection(kal::qzDMIApplication* application, QObject* parent)
    : QObject(parent), mApplication(application) {
  // The connection is tried only here, so the plug-in's context has to exist when the selection is
  // built. The configuration itself is followed from the first such signal on.
  if (Context* context = PluginContext(mApplication))
    connect(context, &ContextInterface::activeVisualContextChanged, this, &Selection::onActiveVisualContextChanged);
}

Selection::~Selection() = default;

// May be called repeatedly; an existing solver is kept. Requests that need resolving depend on it,
// and the other methods test for its absence.
void Selection::createUseCaseSolver() {
  if (mUseCaseSolver) return;
  mUseCaseSolver.reset(implementationfactory::CreateAndInitializeUseCaseSolver(false));
  connect(mUseCaseSolver.get(), &AsyncDocument::asyncDocumentUpdateDone, this, &Selection::onUseCaseSolverReady);
}

void Selection::releaseUseCaseSolver() { mUseCaseSolver.reset(); }

void Selection::clearSelection(void* requester) {
  // Cancels the solver only for the requester that owns the current update; another requester's
  // clear leaves that computation running.
  if (requester == mRequester) cancelPendingUpdate();
  mSingleInstance = mPendingSingleInstance = false;
  // Emptied as well, or the next configuration change would bring the cleared selection back.
  mReplay.geometryIds.clearAll();
  mReplay.partIds.clearAll();
  mSelection.clearAll();
  mPartInstances.clearAll();
  mRequester = requester;
  // Zero flags also keep applyGeometryIds from triggering the goto action.
  mMode = mCurrentFlags = 0;
  emit selectionBeginSync(requester);
  applyGeometryIds();
  emit partReady(requester);
  emit selectionSyncDone(requester);
}

void Selection::setSelection(const kv::tGIIDVector& ids, int flags, void* requester, bool resolveParts) {
  // Each direct request fills one id set of mReplay and empties the other, which is how
  // onConfContextChanged knows the kind to replay.
  mReplay.geometryIds = ids;
  mReplay.partIds.clearAll();
  mReplay.flags = flags;
  mReplay.requester = requester;
  mReplay.flag = resolveParts;
  mWorkSet = ids;
  mPendingSingleInstance = false;
  // Replacing with an identical set changes nothing, except for a point pick, where picking the
  // same selection again clears it. When nothing changes, the known parts are kept and the solver
  // is not started.
  if (flags & Replace) {
    bool changed = true;
    if (mWorkSet != mSelection)
      mSelection.swapAll(mWorkSet);
    else if (flags & PointPick)
      mSelection.clearAll();
    else
      changed = false;
    mPendingSingleInstance = ids.getAllSizeSum() == 1;
    mCurrentFlags = flags;
    applyGeometryIds();
    if (!changed) {
      mWorkSet.clearAll();
      finishSync();
      return;
    }
  } else {
    if (flags & PointPick) {
      // Each requested id toggles: the ones already selected go, the others come.
      kv::tGIIDVector selectedBefore = mWorkSet;
      // Must be computed before the insertion, after which every requested id would count as
      // selected. With {1, 2} selected and {2, 3} requested, this gives {2}; inserting makes {1,
      // 2, 3} and removing leaves {1, 3}.
      selectedBefore.intersectWith(mSelection);
      mSelection.insertFromConst(mWorkSet);
      mSelection.remove(selectedBefore);
    } else {
      mSelection.insertOptimized(mWorkSet);
    }
    mCurrentFlags = flags;
    applyGeometryIds();
  }
  mWorkSet.clearAll();
  if (!resolveParts) {
    finishSync();
    return;
  }
  if (!mUseCaseSolver) return;
  mPartInstances.clearAll();
  // The old computation is cancelled before the requester changes, so its result is not reported
  // under the new tag.
  cancelPendingUpdate();
  mRequester = requester;
  emit selectionBeginSync(requester);
  // With nothing selected there are no parts to look up, so the update ends without the solver.
  if (mSelection.isAllEmpty()) {
    finishSync();
    return;
  }
  UseCaseGetPartInstances useCase;
  useCase.setUseCaseDataGiid(mSelection, confContext(), visibilityContext());
  mUseCaseSolver->startSolving(useCase);
}

// Without Replace the ids are added to the parts already held, and geometry is resolved for the
// whole set. A false return means that no solver exists and no update was started; the ids and the
// replay data are stored all the same.
bool Selection::setSelectionFromPartInstances(const kv::tPIIDVector& ids, int flags, void* requester,
                                              bool singleInstance) {
  mReplay.geometryIds.clearAll();
  mReplay.partIds = ids;
  mReplay.flags = flags;
  mReplay.requester = requester;
  mReplay.flag = singleInstance;
  if (flags & Replace) mPartInstances.clearAll();
  mCurrentFlags = flags;
  mPendingSingleInstance = singleInstance;
  mPartInstances.insertFromConst(ids);
  if (!mUseCaseSolver) return false;
  startGeometryFromParts(requester);
  return true;
}

// One solver run delivers both geometry and parts, so both are emptied first. Without a solver it
// returns false before touching the selection.
bool Selection::selectFromFilter(const Filter* filter, VisibilityContext* visibilityContext,
                                 ConfContext* confContext, int flags, void* requester) {
  if (!mUseCaseSolver) return false;
  emit selectionBeginSync(requester);
  mSelection.clearAll();
  mPartInstances.clearAll();
  cancelPendingUpdate();
  mRequester = requester;
  mCurrentFlags = flags;
  mPendingSingleInstance = false;
  auto* plugin = KevranePlugin::FromApplication(mApplication);
  CommonServices* services = plugin ? plugin->editCommonServices() : nullptr;
  UseCaseGetFilterContent useCase;
  useCase.setUseCaseData(filter, visibilityContext, confContext,
                         services ? services->getAttributesDictionnary() : nullptr);
  mUseCaseSolver->startSolving(useCase);
  return true;
}

void Selection::onUseCaseSolverReady() {
  if (!mUseCaseSolver || !mUseCaseSolver->isAsyncDocumentReady()) return;
  const std::unique_ptr<UseCaseInterface> result = mUseCaseSolver->getResult();
  if (!mUseCaseSolver->getLastError().isEmpty())
    pluginlog::Line(qz::CRITICAL) << "Fail to update selection " << mUseCaseSolver->getLastError().toStdString();
  switch (result ? result->getType() : UseCaseInterface::Type(0)) {
  case UseCaseInterface::GetGeometryInstances:
    // Moved out of the result, which is discarded at the end of this method.
    mSelection = std::move(static_cast<UseCaseGetGeometryInstances&>(*result).getGiidResult());
    applyGeometryIds();
    break;
  case UseCaseInterface::GetPartInstances:
    mPartInstances = std::move(static_cast<UseCaseGetPartInstances&>(*result).getPiidResult());
    emit partReady(mRequester);
    break;
  case UseCaseInterface::GetFilterContent: {
    UseCaseGetFilterContent::tResult& content = static_cast<UseCaseGetFilterContent&>(*result).editResult();
    mSelection = std::move(content.giids);
    mPartInstances = std::move(content.piids);
    applyGeometryIds();
    break;
  }
  default:
    break;
  }
  // Reached for every result type, and also after a solver error, so that a begun update gets its
  // done signal.
  finishSync();
}

void Selection::onActiveVisualContextChanged() {
  // Drops all connections from the previous configuration to this object; otherwise its changes
  // would still cause replays.
  if (mFollowedConfContext) disconnect(mFollowedConfContext, nullptr, this, nullptr);
  Context* context = PluginContext(mApplication);
  // The active visual context may have none (or there may be no active
  // visual context): nothing is followed then.
  mFollowedConfContext = context ? context->editConfContext() : nullptr;
  if (mFollowedConfContext)
    connect(mFollowedConfContext, &ConfContext::confChanged, this, &Selection::onConfContextChanged);
}

void Selection::onConfContextChanged() {
  if (mReplay.geometryIds.isAllEmpty() && mReplay.partIds.isAllEmpty()) return;
  // Clearing first matters: setSelection would otherwise find the same ids already selected and
  // return early, leaving parts resolved for the old configuration.
  mSelection.clearAll();
  mPartInstances.clearAll();
  if (!mReplay.geometryIds.isAllEmpty()) {
    // A copy, because setSelection writes to mReplay while it reads its argument. Only Replace is
    // passed on, so a goto or point pick in the first request is not repeated.
    const kv::tGIIDVector ids = mReplay.geometryIds;
    setSelection(ids, Replace, nullptr, mReplay.flag);
    return;
  }
  mReplay.flags = Replace;
  mReplay.requester = kReplayedPartsRequester;
  mCurrentFlags = Replace;
  mPendingSingleInstance = mReplay.flag;
  // Assigned rather than merged: the replay restores the ids of the last request alone.
  mPartInstances = mReplay.partIds;
  if (mUseCaseSolver) startGeometryFromParts(kReplayedPartsRequester);
}

// Needs an existing solver, which both callers check. The part ids must already be in
// mPartInstances; the geometry is empty until the result arrives.
void Selection::startGeometryFromParts(void* requester) {
  emit selectionBeginSync(requester);
  mSelection.clearAll();
  cancelPendingUpdate();
  mRequester = requester;
  UseCaseGetGeometryInstances useCase;
  useCase.setUseCaseData(mPartInstances);
  mUseCaseSolver->startSolving(useCase);
}

void Selection::cancelPendingUpdate() {
  if (mUseCaseSolver) mUseCaseSolver->cancelAsyncDocumentUpdate();
}

ConfContext* Selection::confContext() const {
  Context* context = PluginContext(mApplication);
  return context ? context->editConfContext() : nullptr;
}

VisibilityContext* Selection::visibilityContext() const {
  Context* context = PluginContext(mApplication);
  return context ? context->editVisibilityContext() : nullptr;
}

void Selection::applyGeometryIds() {
  mMode = mCurrentFlags;
  if ((mMode & GoTo) && mApplication && mApplication->getActionManager())
    if (auto* gotoAction =
            dynamic_cast<GotoAction*>(mApplication->getActionManager()->getActionByName("GotoAction"))) {
      // The goto action works on data set beforehand, so this has to precede the trigger.
      gotoAction->setData(mSelection, 0);
      gotoAction->trigger();
    }
  emit geometricInstancesReady(mRequester);
}

void Selection::finishSync() {
  // The single-instance state is published only now; while an update is running the former value
  // stays in place.
  mSingleInstance = mPendingSingleInstance;
  emit selectionSyncDone(mRequester);
}

} // namespace kv::client
