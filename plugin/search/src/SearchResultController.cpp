/*
 * Turns a search for parts into selections, toasts and call-outs over the 3D view. locateParts
 * asks the solver for the instances of parts not yet cached, and onUseCaseSolverReady stores the
 * answer, from which collectLocated builds the target list. updateController places call-outs for
 * those targets, and a click on one comes back through onCallOutAction as an index into the same
 * list. mLocating tells whether a solver answer is still awaited, mDirty whether call-outs must be
 * placed again. The rest follows the widgets that cover the view and the session's search
 * histories.
 */
#include <LumerisPlugin/SearchResultController.h>

#include "PluginLog.h"

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/SearchEditWidget.h>
#include <LumerisPlugin/SearchResultsWidget.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <KevraneDBAdapter/ImplementationFactory.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/UseCaseGetPartInstances.h>
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/VisibilityContext.h>

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/qzDMIApplication.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <vector>

namespace kv::client {

namespace {

// Scene change bits that move what the call-outs point at on the screen
// (0x10: the camera moved).
constexpr std::uint32_t kMovedFlags = 0x04 | 0x10;

// The lambdas look widgets up at call time, so a main widget or overlay that does not exist yet is
// simply skipped; the selection and the view are read once, here. The lambdas keep the raw plugin
// and application pointers, so both must outlive their use. Without a plugin the callbacks stay
// empty, which is why callers test them before calling.
SearchResultController::Neighbours PluginNeighbours(kal::qzDMIApplication* application) {
  SearchResultController::Neighbours neighbours;
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  if (!plugin) return neighbours;
  neighbours.selection = plugin->editSelection();
  neighbours.view = plugin->getGraphicsView();
  neighbours.context = [plugin] { return plugin->editContext(); };
  auto overlay = [plugin]() -> OverlayWidget* {
    KevraneWidget* main = plugin->editKevraneWidget();
    DeclarativeManager* declarative = main ? main->getDeclarativeManager() : nullptr;
    return declarative ? declarative->getOverlayWidget() : nullptr;
  };
  neighbours.showToast = [overlay](const QString& text, int durationMs) {
    if (OverlayWidget* widget = overlay()) widget->pushToastMessage(text, QString(), nullptr, nullptr, durationMs, 0);
  };
  neighbours.clearToast = [overlay] {
    if (OverlayWidget* widget = overlay()) widget->clearToastMessage();
  };
  neighbours.searchField = [plugin]() -> SearchEditWidget* {
    KevraneWidget* main = plugin->editKevraneWidget();
    return main ? main->getSearchEditWidget() : nullptr;
  };
  neighbours.moveToCenterOfInterest = [application](const Wm4::Vector3<float>& point, int durationMs,
                                                    bool keepDistance) {
    if (kal::KalNavigationManager* navigation = application->getNavigationManager())
      navigation->moveToCenterOfInterest(point, durationMs, keepDistance);
  };
  return neighbours;
}

// Appends `from` to `to` per source, unsorted: many lists gathered this way
// are sorted once at the end instead of merged one by one, which would be
// quadratic in the number of lists.
void Append(kv::client::IdList& to, const kv::client::IdList& from) {
  for (std::uint32_t source = 0; source < kListedSourceCount; ++source) {
    const auto name = static_cast<SourceName>(source);
    to.editList(name).insert(to.editList(name).end(), from.begin(name), from.end(name));
  }
}

} // namespace

SearchResultController::SearchResultController(kal::qzDMIApplication* application, QObject* parent)
    : QObject(parent) {
  setPriority(1000);
  setName("SearchResultController");
  if (application) setNeighbours(PluginNeighbours(application));
}

SearchResultController::~SearchResultController() {
  // The solver goes first, while the members that its done signal leads to still exist.
  mSolver.reset();
  mPlacement.release();
  // A call-out that its scene has already destroyed reads as null here, and deleting null does
  // nothing.
  for (const QPointer<SearchResultCallout>& callout : mCallouts) delete callout.data();
}

void SearchResultController::setNeighbours(const Neighbours& neighbours) {
  // Without this, a selection that is replaced would go on calling onSelectionChanged, and setting
  // the same one twice would call it twice per change.
  if (mSelection) disconnect(mSelection, nullptr, this, nullptr);
  mNeighbours = neighbours;
  mSelection = neighbours.selection;
  mView = neighbours.view;
  if (mSelection)
    connect(mSelection, &Selection::selectionSyncDone, this, &SearchResultController::onSelectionChanged);
}

void SearchResultController::createUseCaseSolver() {
  // A solver that is already there, including one passed to setUseCaseSolver, is kept.
  if (mSolver) return;
  setUseCaseSolver(std::unique_ptr<UseCaseSolver>(implementationfactory::CreateAndInitializeUseCaseSolver(false)));
}

void SearchResultController::setUseCaseSolver(std::unique_ptr<UseCaseSolver> solver) {
  // An answer awaited from the previous solver is given up before that solver is destroyed, so
  // onSolverDone ignores a late report.
  mLocating = false;
  mSolver = std::move(solver);
  if (mSolver)
    connect(mSolver.get(), &AsyncDocument::asyncDocumentUpdateDone, this, &SearchResultController::onSolverDone);
}

void SearchResultController::onSolverDone() {
  // A cancelled request reports done as well, and a request that finished
  // just before the results were cleared or the selection changed reports
  // afterwards: in both cases the request is no longer awaited, and its
  // answer would bring back results or a selection that were dropped.
  if (mLocating) onUseCaseSolverReady();
}

void SearchResultController::releaseUseCaseSolver() {
  mLocating = false;
  mSolver.reset();
}

void SearchResultController::clearController() { clearResults(true); }

// Takes the contents of both arguments by swapping. The members were emptied just before, so the
// caller gets empty containers back. The clearing is silent to let listeners see one change
// instead of two.
void SearchResultController::setSearchResults(std::list<kv::PartResult>& results, kv::tGIIDVector& geometry,
                                              bool searchOnlyInVisible) {
  clearResults(false);
  // Clearing sets state 0, new results or a started location set 1, and collectLocated sets 2, the
  // state in which updateController shows call-outs.
  mDisplayState = 1;
  mSearchResults.swap(results);
  mResults.swapAll(geometry);
  mSearchOnlyInVisible = searchOnlyInVisible;
  emit searchResultVisibilityChanged();
}

// Ends the wait for an answer and the busy display together. It does not cancel the solver;
// callers that want that do it afterwards.
void SearchResultController::stopLocating() {
  mLocating = false;
  if (SearchEditWidget* field = mNeighbours.searchField ? mNeighbours.searchField() : nullptr) field->setBusy(false);
}

void SearchResultController::hideCallouts() {
  for (const QPointer<SearchResultCallout>& callout : mCallouts)
    if (callout) callout->hideCallout();
}

void SearchResultController::clearResults(bool notify) {
  hideCallouts();
  if (mSolver) {
    // The wait must end before the cancel, because a cancelled request also reports done and
    // onSolverDone would take that report for the answer.
    if (mLocating) stopLocating();
    mSolver->cancelAsyncDocumentUpdate();
  }
  mDisplayState = 0;
  // Swapping with a temporary frees the memory, where clear() on a vector would keep its capacity.
  std::list<kv::PartResult>().swap(mSearchResults);
  mResults.clearAllAndReleaseMemory();
  // The pointers in mCalloutTargets refer to records in these entries, so from here until they are
  // dropped below nothing may read them.
  mLocatedParts.clear();
  mLocated.clearAllAndReleaseMemory();
  mPartsToLocate.clearAllAndReleaseMemory();
  std::vector<const PartInstanceClassResult*>().swap(mCalloutTargets);
  std::vector<Wm4::Vector3<float>>().swap(mTargetCentres);
  mPlacement.release();
  if (notify) emit searchResultVisibilityChanged();
}

// Passes this object as the requester, by which onSelectionChanged recognises the controller's own
// changes and leaves a running location alone.
void SearchResultController::selectPartInstances(const kv::tPIIDVector& parts, int mode, bool singleInstance) {
  if (!mSelection) return;
  mSelection->clearSelection(this);
  mSelection->setSelectionFromPartInstances(parts, mode, this, singleInstance);
}

// Works as a cache in front of the solver: mPartsToLocate keeps the whole request, while the query
// holds just the parts without an entry in mLocatedParts. With part 5 cached, a request for 5, 7
// and 7 queries 7 once. Without a solver the selection is still cleared, but nothing is located
// and no signal is sent.
void SearchResultController::locateParts(const kv::tPIDVector& parts) {
  if (mSelection) mSelection->clearSelection(this);
  if (!mSolver) return;
  mPartsToLocate = parts;
  kv::tPIDVector query;
  for (std::uint32_t source = 0; source < kListedSourceCount; ++source) {
    const auto name = static_cast<SourceName>(source);
    for (std::uint32_t id : parts.getList(name))
      if (!mLocatedParts.count(kv::tPartId(id, name))) query.editList(name).push_back(id);
    query.sortAndRemoveDuplicated(name);
  }
  mDisplayState = 1;
  emit beginPartInstancesSync();
  // With nothing left to ask, the ready step runs at once, so listeners still get the done signal
  // that belongs to the begin signal. An empty request comes this way too and ends in state 1.
  if (query.isAllEmpty()) {
    onUseCaseSolverReady();
    return;
  }
  Context* context = mNeighbours.context ? mNeighbours.context() : nullptr;
  // A null visibility context means the search is not limited to visible parts; one that is used
  // has to be prepared before the use case receives it.
  VisibilityContext* visibility = mSearchOnlyInVisible && context ? context->editVisibilityContext() : nullptr;
  if (visibility) visibility->prepareForFiltering();
  UseCaseGetPartInstances useCase;
  useCase.setUseCaseDataPidAndLid(query, context ? context->editConfContext() : nullptr, visibility);
  // Set before the solver starts, since a done signal arriving during startSolving would otherwise
  // be ignored.
  mLocating = true;
  if (SearchEditWidget* field = mNeighbours.searchField ? mNeighbours.searchField() : nullptr) field->setBusy(true);
  mSolver->startSolving(useCase);
}

// Reached from the solver's done signal or directly from locateParts when the cache covers the
// request. In both cases it first stores an answer, if there is one, and then rebuilds the targets
// from mPartsToLocate.
void SearchResultController::onUseCaseSolverReady() {
  if (mLocating) stopLocating();
  std::unique_ptr<UseCaseInterface> result;
  if (mSolver && mSolver->isAsyncDocumentReady()) {
    result = mSolver->getResult();
    // Only with an answer: an answer from the cache alone must not report
    // the error of an earlier request again.
    if (result && !mSolver->getLastError().isEmpty())
      pluginlog::Line(qz::CRITICAL) << "Fail to retrieve part instances "
                                    << mSolver->getLastError().toUtf8().toStdString();
  }
  if (result && result->getType() == UseCaseInterface::GetPartInstances) {
    // The targets point into the entries about to change.
    mCalloutTargets.clear();
    for (auto& answered : static_cast<UseCaseGetPartInstances&>(*result).getPartInstanceResult()) {
      LocatedPart& entry = mLocatedParts[answered.first];
      std::vector<PartInstanceClassResult>& delivered = answered.second.instanceClasses;
      // A part answered again replaces its old entry. Emptying the old geometry before the swap
      // keeps it from travelling back into the answer.
      entry.geometry.clearAll();
      entry.geometry.swapAll(answered.second.geometryInstances);
      // Keeps the delivered number even when no records are stored below; getInstanceCounts
      // compares it with the stored size to detect that case.
      entry.classInstanceCount = int(std::min<std::size_t>(delivered.size(), std::size_t(INT_MAX)));
      std::vector<PartInstanceClassResult>().swap(entry.classInstances);
      entry.partInstanceTotal = 0;
      // From kMaxStoredClassInstances records on, a part keeps its geometry and totals but no
      // single records, which bounds the memory and means it contributes no call-out targets.
      const bool store = entry.classInstanceCount < kMaxStoredClassInstances;
      if (store) entry.classInstances.reserve(delivered.size());
      for (PartInstanceClassResult& record : delivered) {
        // The size has to be read before the swap below moves the instances out of the record.
        entry.partInstanceTotal += int(record.partInstances.getAllSizeSum());
        if (!store) continue;
        PartInstanceClassResult& copy = entry.classInstances.emplace_back();
        copy.instanceClassId = record.instanceClassId;
        copy.partInstances.swapAll(record.partInstances);
        copy.geometryInstances.swapAll(record.geometryInstances);
        copy.box = record.box;
      }
    }
  }
  // The entries are complete at this point, so a listener can already ask getInstanceCounts for
  // the new numbers.
  emit partInstancesSyncDone();
  if (mPartsToLocate.isAllEmpty()) {
    mDisplayState = 1;
    mCalloutTargets.clear();
    mTargetCentres.clear();
  } else {
    collectLocated();
  }
  // Makes the next updateController place the call-outs again even if the camera stands still.
  mDirty = true;
  emit searchResultVisibilityChanged();
}

// Merges the cached entries of the requested parts in several passes: first the geometry, which
// decides between selecting and pointing, then the targets. The entry pointers in `located` spare
// later passes the lookup and hold because mLocatedParts is not changed in between.
void SearchResultController::collectLocated() {
  mDisplayState = 2;
  mLocated.clearAll();
  mCalloutTargets.clear();
  mTargetCentres.clear();
  // Used just to reserve space for the merged selection, so duplicates counted here do no harm.
  std::uint64_t perSource[kListedSourceCount] = {};
  std::size_t targetCount = 0;
  std::vector<const LocatedPart*> located[kListedSourceCount];
  for (std::uint32_t source = 0; source < kListedSourceCount; ++source) {
    const auto name = static_cast<SourceName>(source);
    for (std::uint32_t id : mPartsToLocate.getList(name)) {
      const auto found = mLocatedParts.find(kv::tPartId(id, name));
      // A part the solver gave no answer for has no entry and is passed over.
      if (found == mLocatedParts.end()) continue;
      const LocatedPart& entry = found->second;
      located[source].push_back(&entry);
      Append(mLocated, entry.geometry);
      for (const PartInstanceClassResult& record : entry.classInstances)
        perSource[source] += record.partInstances.size(name);
      targetCount += entry.classInstances.size();
    }
  }
  mLocated.allSortAndRemoveDuplicated();
  if (mLocated.isAllEmpty()) {
    // Nothing to point at: the part instances themselves are selected.
    kv::tPIIDVector parts;
    for (std::uint32_t source = 0; source < kListedSourceCount; ++source)
      parts.reserve(static_cast<SourceName>(source), perSource[source]);
    for (const auto& entries : located)
      for (const LocatedPart* entry : entries)
        for (const PartInstanceClassResult& record : entry->classInstances) Append(parts, record.partInstances);
    parts.allSortAndRemoveDuplicated();
    // The target list is still empty on this path, so no call-outs appear for the selection.
    selectPartInstances(parts, Selection::Replace, false);
    return;
  }
  // Both vectors are filled in step: centre i belongs to target i. The placement returns such an
  // index, the call-out stores it, and onCallOutAction uses it to find the record again.
  mCalloutTargets.reserve(targetCount);
  mTargetCentres.reserve(targetCount);
  for (const auto& entries : located)
    for (const LocatedPart* entry : entries)
      for (const PartInstanceClassResult& record : entry->classInstances) {
        // Points into the cached entry, so the list has to be emptied whenever entries are
        // replaced or cleared.
        mCalloutTargets.push_back(&record);
        mTargetCentres.push_back(record.box.Center);
      }
  // A single target is selected right away. Several targets up to the call-out limit are left for
  // the user to pick from, and an earlier toast is removed; beyond the limit a toast says that
  // just the nearest are shown. No target at all, possible when the records were too many to
  // store, falls in the second case.
  if (mCalloutTargets.size() == 1) {
    selectPartInstances(mCalloutTargets.front()->partInstances, Selection::Replace, true);
  } else if (mCalloutTargets.size() <= std::size_t(CalloutPlacement::kMaxCallouts)) {
    if (mNeighbours.clearToast) mNeighbours.clearToast();
  } else if (mNeighbours.showToast) {
    mNeighbours.showToast(QCoreApplication::translate("SearchResultController",
                                                      "Only the %1 nearest class instances (over %2) are located.")
                              .arg(CalloutPlacement::kMaxCallouts, 0, 10, QLatin1Char(' '))
                              .arg(qulonglong(mCalloutTargets.size()), 0, 10, QLatin1Char(' ')),
                          kToastDurationMs);
  }
}

// Reports -1 for both counts when the part has no cached entry, which differs from 0 for a part
// that was located without instances.
void SearchResultController::getInstanceCounts(kv::tPartId part, int& located, int& notDisplayable,
                                               bool& tooMany) const {
  const auto found = mLocatedParts.find(part);
  if (found == mLocatedParts.end()) {
    located = notDisplayable = -1;
    tooMany = false;
    return;
  }
  const LocatedPart& entry = found->second;
  located = notDisplayable = 0;
  // Equal sizes mean the records were stored, so instances can be split by whether their record
  // has geometry: a record of 3 instances with geometry and one of 2 without give located 3 and
  // notDisplayable 2.
  if (entry.classInstances.size() == std::size_t(entry.classInstanceCount)) {
    for (const PartInstanceClassResult& record : entry.classInstances)
      (record.geometryInstances.isAllEmpty() ? notDisplayable : located) += int(record.partInstances.getAllSizeSum());
    return;
  }
  // The records were dropped for their number, so the split is unknown and the total stands for
  // located.
  tooMany = true;
  located = entry.partInstanceTotal;
}

std::vector<SearchResultCallout*> SearchResultController::getCallouts() const {
  std::vector<SearchResultCallout*> callouts;
  for (const QPointer<SearchResultCallout>& callout : mCallouts)
    if (callout) callouts.push_back(callout.data());
  return callouts;
}

// Refreshes the call-outs for the current camera. When the engine, scene or camera is missing it
// returns with mDirty untouched, and the pending work waits for a later call.
void SearchResultController::updateController(qz::qzGenericRenderingContext* context) {
  qz::qzEngineInterface* engine = context ? context->getEngine() : nullptr;
  if (!engine) return;
  const qz::qzPointer<qz::qzScene> scene(engine->getScene());
  const qz::qzCamera* camera = engine->getCamera();
  if (!scene || !camera) return;
  // Runs before the test of mDirty because a moved, shown or hidden overlay widget sets that flag.
  updateCalloutArea(mView);
  const bool moved = (scene->getDirtinessFlags() & kMovedFlags) != 0;
  // A moved camera matters only while something is displayed; a dirty state is handled in state 0
  // too, so that old call-outs get hidden.
  if (!mDirty && !(moved && mDisplayState != 0)) return;
  mDirty = false;
  // Hiding the whole pool first means that call-outs not needed this time stay hidden and can be
  // reused: after 5 were placed, placing 2 leaves 3 hidden.
  hideCallouts();
  if (mDisplayState != 2 || mCalloutTargets.empty()) return;
  int width = 0;
  int height = 0;
  engine->getViewport(width, height);
  const std::vector<CalloutPlacement::Callout> placed =
      mPlacement.place(mTargetCentres, camera->GetLocation(), camera->getViewProjection(), width, height,
                       mCalloutArea);
  // Call-outs the scene took with it are gone; new ones join the view's
  // current scene.
  mCallouts.erase(std::remove_if(mCallouts.begin(), mCallouts.end(),
                                 [](const QPointer<SearchResultCallout>& callout) { return callout.isNull(); }),
                  mCallouts.end());
  QGraphicsScene* graphics = mView ? mView->scene() : nullptr;
  // Without a view or scene none are created, which is why the loop below is bounded by both
  // sizes.
  while (graphics && mCallouts.size() < placed.size()) {
    auto* callout = new SearchResultCallout(graphics);
    connect(callout, &SearchResultCallout::userAction, this, &SearchResultController::onCallOutAction);
    mCallouts.emplace_back(callout);
  }
  for (std::size_t i = 0; i < placed.size() && i < mCallouts.size(); ++i) {
    const CalloutPlacement::Callout& c = placed[i];
    // Passes the index of the target, not the slot i: the placement may pick a few of many
    // targets.
    mCallouts[i]->setTarget(c.target, c.x, c.y, c.outOfArea, c.z);
  }
}

void SearchResultController::onCallOutAction(SearchResultCallout::CallOutAction action, int index) {
  // Turns away the -1 of a hidden call-out and an index left from a longer target list.
  if (index < 0 || std::size_t(index) >= mCalloutTargets.size()) return;
  const PartInstanceClassResult& target = *mCalloutTargets[std::size_t(index)];
  switch (action) {
  case SearchResultCallout::Select:
    selectPartInstances(target.partInstances, Selection::Replace, true);
    break;
  case SearchResultCallout::Center:
    // Selects like Select and adds the GoTo flag, whereas Reorient moves the centre of interest
    // and leaves the selection as it is.
    selectPartInstances(target.partInstances, Selection::Replace | Selection::GoTo, true);
    break;
  case SearchResultCallout::Reorient:
    if (mNeighbours.moveToCenterOfInterest)
      mNeighbours.moveToCenterOfInterest(target.box.Center, kReorientDurationMs, true);
    break;
  }
}

// A selection made elsewhere ends a running location, so its answer cannot replace what was just
// selected. Changes requested by this object are ignored. As in clearResults, the wait ends before
// the cancel.
void SearchResultController::onSelectionChanged(void* requester) {
  if (requester == this || !mSolver || !isControllerEnabled() || mDisplayState == 0) return;
  if (mLocating) stopLocating();
  mSolver->cancelAsyncDocumentUpdate();
  const bool emptied = !mSelection || mSelection->getPartInstanceIds().isAllEmpty();
  SearchEditWidget* field = mNeighbours.searchField ? mNeighbours.searchField() : nullptr;
  // An emptied selection also removes the highlight in the results list; a changed but non-empty
  // one leaves it.
  if (emptied && field) field->getResultsWidget()->clearItemSelection();
}

void SearchResultController::setDisplayState(int state) {
  if (state == mDisplayState) return;
  mDisplayState = state;
  emit searchResultVisibilityChanged();
}

void SearchResultController::setResults(const kv::tGIIDVector& results,
                                        const kv::tGIIDVector& located) {
  // Equal content sends no signal, and a change of both lists sends one.
  if (results == mResults && located == mLocated) return;
  mResults = results;
  mLocated = located;
  emit searchResultVisibilityChanged();
}

void SearchResultController::registerOverlayWidget(QWidget* widget) {
  // The initial rect equals the one updateCalloutArea uses for hidden widgets, so a widget
  // registered while hidden causes no rebuild and a visible one is noticed at the next update.
  // Registering a widget again keeps its entry.
  if (widget)
    mOverlayWidgets.emplace(widget, OverlayWidget{widget, QRect(QPoint(0, 0), QPoint(-1, -1))});
}

void SearchResultController::unregisterOverlayWidget(QWidget* widget) {
  // An erased entry leaves no rect to compare, so the flag tells updateCalloutArea to rebuild,
  // even when the last widget is gone and the map is empty.
  if (mOverlayWidgets.erase(widget)) mAreaStale = true;
  mDirty = true;
}

// Compares the overlay widgets' current rects with the stored ones and rebuilds the area only on a
// difference. Without a view it returns early and keeps mAreaStale for a later call.
void SearchResultController::updateCalloutArea(const QGraphicsView* view) {
  if ((mOverlayWidgets.empty() && !mAreaStale) || !view) return;
  bool changed = mAreaStale;
  mAreaStale = false;
  for (auto it = mOverlayWidgets.begin(); it != mOverlayWidgets.end();) {
    const QWidget* widget = it->second.widget;
    // The entry of a destroyed widget is dropped here, and the space it covered becomes free
    // again.
    if (!widget) {
      it = mOverlayWidgets.erase(it);
      changed = true;
      continue;
    }
    QRect rect(QPoint(0, 0), QPoint(-1, -1));
    // Overlay widgets need not be children of the view, so their corners go through global
    // coordinates into those of the view.
    if (widget->isVisible())
      rect = QRect(view->mapFromGlobal(widget->mapToGlobal(widget->rect().topLeft())),
                   view->mapFromGlobal(widget->mapToGlobal(widget->rect().bottomRight())));
    if (rect != it->second.rect) {
      it->second.rect = rect;
      changed = true;
    }
    ++it;
  }
  if (!changed) return;
  mDirty = true;
  std::vector<QRectF> rects;
  for (const auto& entry : mOverlayWidgets) {
    const QRect& r = entry.second.rect;
    // Built from the corner pixels: a widget at x 10 and 100 wide has right() 109, which gives a
    // width of 99. Hidden widgets are passed on as well, from (0, 0) to (-1, -1).
    rects.emplace_back(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom()));
  }
  const QRectF scene = view->sceneRect();
  mCalloutArea.rebuild(scene.width(), scene.height(), rects);
}

// Dropping the old connection first leaves one session followed at a time; null stops following.
// The settings are fetched once the session reports that loading is complete.
void SearchResultController::followSession(const Session* session) {
  disconnect(mLoadingConnection);
  mSession = session;
  if (session)
    mLoadingConnection = connect(session, &Session::loadingComplete, this,
                                 &SearchResultController::onLoadingComplete);
}

void SearchResultController::onLoadingComplete() {
  SessionSettingsModel* settings = mSession ? mSession->getSessionSettingsModel() : nullptr;
  if (!settings) return;
  // Loading may complete more than once, and connections left in place would then report each
  // history change repeatedly. This also removes the destroyed handler, as it was connected with
  // this object as context.
  if (mSettings) disconnect(mSettings, nullptr, this, nullptr);
  mSettings = settings;
  mSearchHistory.setList(settings->editSearchHistory());
  mTaskSearchHistory.setList(settings->editTaskSearchHistory());
  connect(settings, &SessionSettingsModel::searchHistoryChanged, this,
          &SearchResultController::onHistoryChanged);
  connect(settings, &SessionSettingsModel::taskSearchHistoryChanged, this,
          &SearchResultController::onTaskHistoryChanged);
  // The lists die with their content; the records must not outlive them.
  connect(settings, &QObject::destroyed, this, [this] {
    mSearchHistory.setList(nullptr);
    mTaskSearchHistory.setList(nullptr);
  });
}

void SearchResultController::onHistoryChanged() {
  // Asks the settings for the list again, so the history does not depend on the pointer staying
  // the same across a change.
  mSearchHistory.setList(mSettings ? mSettings->editSearchHistory() : nullptr);
  emit searchHistoryChanged();
}

void SearchResultController::onTaskHistoryChanged() {
  mTaskSearchHistory.setList(mSettings ? mSettings->editTaskSearchHistory() : nullptr);
  emit taskSearchHistoryChanged();
}

} // namespace kv::client
