/*
 * Keeps the identity card panel and the hierarchy viewer in step with the current selection. A
 * selection change starts an asynchronous request to the solver; its answer is sorted, customised
 * by a script, checked, turned into cards and then shown. The selected branch and level are held
 * here, and changes made in either widget come back through setSelectedBranch and
 * setSelectedLevel. The rest of the plugin is reached through mNeighbours, whose entries may be
 * empty and are tested before use. Annotation views, the filters menu and the clipboard copies
 * draw on the same branch data.
 */
#include <LumerisPlugin/IdCardManager.h>

#include "IdCardScriptNumber.h"
#include "PluginLog.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/FormatDuration.h>
#include <LumerisPlugin/FullIdCardWidget.h>
#include <LumerisPlugin/IdCardBranchBuilder.h>
#include <LumerisPlugin/IdCardCopies.h>
#include <LumerisPlugin/IdCardFilterActions.h>
#include <LumerisPlugin/IdCardHierarchyViewer.h>
#include <LumerisPlugin/IdCardParser.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/MetadataLumerisWidget.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <JsonQtKit/Json2Qt.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <TaskCore/Container.h>
#include <TaskCore/FiltersMenu.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/UseCaseGetPartInstanceInfo.h>
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/VisibilityContext.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <utility>

namespace kv::client {

namespace {

/// The selection re-synchronised after a configuration-context change.
void* const kReplayedSelection = reinterpret_cast<void*>(std::uintptr_t(0xDEADBEEF));

const char* const kFiltersMenu = "FiltersMenu";

// The selection, the customizer and the annotation views are fetched once; the other entries
// capture the plugin and look their target up on each call, so they follow a session or context
// that changes later. Without a plugin the entries stay empty.
IdCardManager::Neighbours PluginNeighbours(kal::qzDMIApplication* application) {
  IdCardManager::Neighbours neighbours;
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  if (!plugin) return neighbours;
  neighbours.selection = plugin->editSelection();
  neighbours.customizer = plugin->editScriptCustomizer();
  neighbours.annotationViews = plugin->editAnnotationViewManager();
  neighbours.dictionary = [plugin]() -> const AttributesDictionnaryInterface* {
    CommonServices* services = plugin->editCommonServices();
    return services ? services->getAttributesDictionnary() : nullptr;
  };
  neighbours.settings = [plugin]() -> const SessionSettingsModel* {
    return plugin->getSession() ? plugin->getSession()->getSessionSettingsModel() : nullptr;
  };
  neighbours.confContext = [plugin]() -> ConfContext* {
    Context* context = plugin->editContext();
    if (!context) return nullptr;
    VisibilityContext* visibility = context->editVisibilityContext();
    // The visibility context's own configuration takes precedence, with the context's as the
    // fallback.
    if (visibility && visibility->editConfContext()) return visibility->editConfContext();
    return context->editConfContext();
  };
  neighbours.toast = [plugin](const QString& text) {
    KevraneWidget* widget = plugin->editKevraneWidget();
    OverlayWidget* overlay = widget && widget->getDeclarativeManager()
                                 ? widget->getDeclarativeManager()->getOverlayWidget()
                                 : nullptr;
    if (overlay) overlay->pushToastMessage(text, QString(), nullptr, nullptr, 2500, 0);
  };
  neighbours.declareGlobals = [plugin](const QMap<QString, QVariant>& variables) {
    auto* library = dynamic_cast<KevraneTaskLibrary*>(plugin->getKevraneTasksLibrary());
    if (library && library->getMetaAnnotationCustomizer())
      library->getMetaAnnotationCustomizer()->declareGlobalVariables(variables, true);
  };
  neighbours.filtersTarget = [plugin, application]() {
    IdCardManager::FiltersTarget target;
    kal::kalActionManager* actions = application ? application->getActionManager() : nullptr;
    auto* menu =
        actions ? qobject_cast<FiltersMenu*>(actions->getMenuByName(kFiltersMenu)) : nullptr;
    Context* context = plugin->editContext();
    Session* session = plugin->editSession();
    // Returns a target without a container, which updateFiltersMenu takes as nothing to prepare.
    if (!menu || !context || !session) return target;
    target.actions = menu->editAttributesActions();
    target.container = session->getContainer(context->getActiveTaskId());
    target.groupId = context->getActiveObjectGroupId();
    if (target.container && !target.groupId.isNull())
      target.group = target.container->getContent<ObjectGroupModel>(target.groupId);
    CommonServices* services = plugin->editCommonServices();
    const of::ofBuildProperties* build = services ? services->getBuildProperties() : nullptr;
    if (build) target.buildId = QByteArray::fromStdString(build->getBuildId());
    return target;
  };
  neighbours.consultationTaskId = [plugin]() {
    const Session* session = plugin->getSession();
    const ConsultationTask* task = session ? session->getConsultationTask() : nullptr;
    return task ? task->getContainerId() : kv::asset::tContainerId();
  };
  return neighbours;
}

// A steady clock, because the values are subtracted to time the script and a change of the system
// time must not show up in the result.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The database adapter's solver; none while the adapter's filter manager,
// which its implementations register with, does not exist (no metadata
// engine connected).
std::unique_ptr<UseCaseSolver> AdapterSolver() {
  if (!kvimpl::FilterManager::Edit()) return nullptr;
  return std::unique_ptr<UseCaseSolver>(implementationfactory::CreateAndInitializeUseCaseSolver(false));
}

// Levels count from 0, so a path of four instances has 3 as its deepest level; the test for an
// empty path keeps the result from becoming -1.
int DepthLessOne(const PartInstanceInfo& info) {
  return info.instanceIds.empty() ? 0 : static_cast<int>(info.instanceIds.size()) - 1;
}

} // namespace

// No solver is created here: until createUseCaseSolver has run, selection changes are ignored. The
// viewer receives this manager while it is still being constructed, so the viewer's constructor
// may do no more than keep the pointer.
IdCardManager::IdCardManager(kal::qzDMIApplication* application, QObject* parent)
    : QObject(parent), mClock(&SteadyMs), mSolverFactory(&AdapterSolver) {
  mPanel = std::make_unique<FullIdCardWidget>(application);
  mPanel->setOtherTaskActive(false);
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  mViewer = std::make_unique<IdCardHierarchyViewer>(this, plugin ? plugin->getApplicationWidget()
                                                                 : nullptr);
  mViewer->setMinimumSize(400, 600);
  setNeighbours(PluginNeighbours(application));
  if (plugin && plugin->editContext())
    connect(plugin->editContext(), SIGNAL(activeTaskChanged(const kv::asset::tContainerId&)), this,
            SLOT(onActiveTaskChanged(const kv::asset::tContainerId&)));
  kal::kalActionManager* actions = application ? application->getActionManager() : nullptr;
  if (kal::kalMenu* menu = actions ? actions->getMenuByName(kFiltersMenu) : nullptr)
    connect(menu, SIGNAL(synchronizeWithIdCard()), this, SLOT(updateFiltersMenu()));
}

// The viewer goes first because it holds a pointer to this manager and reads the selection from
// it.
IdCardManager::~IdCardManager() {
  mViewer.reset();
  mPanel.reset();
  mSolver.reset();
}

void IdCardManager::setNeighbours(Neighbours neighbours) {
  // Drops the link to the former selection, whose changes would otherwise keep arriving beside
  // those of the new one.
  disconnect(mSelectionConnection);
  mNeighbours = std::move(neighbours);
  if (mNeighbours.selection)
    mSelectionConnection = connect(mNeighbours.selection, SIGNAL(selectionSyncDone(void*)), this,
                                   SLOT(onSelectionChanged(void*)));
}

void IdCardManager::setClock(tClock clock) { mClock = std::move(clock); }

void IdCardManager::setSolverFactory(tSolverFactory factory) {
  mSolverFactory = std::move(factory);
}

std::int64_t IdCardManager::now() const { return mClock(); }

// A fresh solver has no request running, so the waiting flag is lowered before the old one is
// replaced. The factory may return none, and the manager then stays idle.
void IdCardManager::createUseCaseSolver() {
  mAwaitingInfos = false;
  mSolver = mSolverFactory();
  if (mSolver)
    connect(mSolver.get(), SIGNAL(asyncDocumentUpdateDone()), this, SLOT(onUseCaseSolverReady()));
}

// With no solver left, onSelectionChanged returns at once and a late result signal finds nothing
// to read.
void IdCardManager::releaseUseCaseSolver() {
  mAwaitingInfos = false;
  mSolver.reset();
}

void IdCardManager::initializeWidgetPool() { mPanel->getMetadataList()->initializeWidgetPool(); }

// A branch index without infos gives 0, so callers can clamp a level against the result without a
// check of their own.
int IdCardManager::deepestLevelOf(unsigned branch) const {
  return branch < mBranchInfos.size() ? DepthLessOne(mBranchInfos[branch]) : 0;
}

int IdCardManager::getMaxLevel() const { return deepestLevelOf(mSelectedBranchIndex); }

void IdCardManager::onSelectionChanged(void* pRequester) {
  // The manager names itself as requester when it writes the selection in selectLevelInstance;
  // ignoring its own changes keeps a level change from starting a new request.
  if (pRequester == this || !mSolver || !mNeighbours.selection) return;
  tPIIDVector ids = mNeighbours.selection->getPartInstanceIds();
  const bool replayed = pRequester == kReplayedSelection;
  // A selection made by the user moves to the deepest level once the answer is in, while a
  // replayed one keeps the level being viewed.
  bool resetLevel = !replayed;
  if (replayed && mAwaitingInfos) {
    // No infos yet to take the instance from: the request in flight is
    // asked again in the new configuration, and stays what it was.
    ids = mRequestedIds;
    resetLevel = mResetLevelOnResult;
  } else if (replayed) {
    // The ids are rebuilt from the last branch's instance, because the selection may by now hold
    // an ancestor that selectLevelInstance put there. With no infos the list stays empty and the
    // panel is cleared below.
    ids.clearAll();
    if (!mBranchInfos.empty()) {
      const tPartInstanceId last = mBranchInfos.back().instanceId;
      ids.insert(last.type(), last.value());
    }
  }
  // A cancelled request still signals that it is done; lowering the flag makes
  // onUseCaseSolverReady discard that answer.
  mSolver->cancelAsyncDocumentUpdate();
  mAwaitingInfos = false;
  // Nothing selected: the panel is emptied and the annotation views shown on the user's behalf are
  // handed back.
  if (ids.getAllSizeSum() == 0) {
    mPanel->showMessageFrame(false);
    mPanel->setBranchCount(0, 0);
    mPanel->setIdCards({}, false);
    releaseShownAnnotationViews();
    return;
  }
  if (mNeighbours.selection->isSingleInstanceSelected() || replayed) {
    // While the list is empty, setSelectedBranch and setSelectedLevel do nothing, so clicks during
    // the wait cannot act on the previous selection. The replay above has already taken its id
    // from it.
    mBranchInfos.clear();
    mPanel->startWaiting();
    mResetLevelOnResult = resetLevel;
    // Kept so that a configuration change during the wait can ask for the same instances again.
    mRequestedIds = ids;
    UseCaseGetPartInstanceInfo useCase;
    useCase.setUseCaseData(ids, mNeighbours.confContext ? mNeighbours.confContext() : nullptr,
                           true);
    // Raised before the solver starts, so that a result reported from within the call is accepted
    // too.
    mAwaitingInfos = true;
    mSolver->startSolving(useCase);
    return;
  }
  // For several instances no request is made; the panel just tells how many are selected.
  const std::uint64_t count = ids.getAllSizeSum();
  const QString word = count > 1 ? QCoreApplication::translate("LayerWidget", "instances")
                                 : QCoreApplication::translate("LayerWidget", "instance");
  mPanel->showMessage(QStringLiteral("%1 %2 selected").arg(count).arg(word));
}

void IdCardManager::onUseCaseSolverReady() {
  if (!mSolver) return;
  // Taken from the solver before the flag is tested, so the result of a cancelled request is freed
  // here as well.
  std::unique_ptr<UseCaseInterface> result = mSolver->getResult();
  // The solver reports a cancelled request as done too, with what it had
  // gathered so far: that is no answer to the current selection.
  if (!mAwaitingInfos) return;
  mAwaitingInfos = false;
  const QString error = mSolver->getLastError();
  // An error does not end the handling, since usable infos may have come with it; the toast is
  // shown just when there are none.
  if (!error.isEmpty())
    pluginlog::Line(qz::CRITICAL) << "Fail to retrieve idcard " << error.toStdString();
  auto* infos = dynamic_cast<UseCaseGetPartInstanceInfo*>(result.get());
  if (!infos) return;
  // Makes selectLevelInstance return without writing to the selection, so that displaying an
  // answer does not alter what the user picked. The flag lasts until the end of the next
  // showSelectedBranch.
  mSkipNextHighlight = true;
  mBranchInfos.swap(infos->getPartInstanceInfoResult());
  if (mBranchInfos.empty()) {
    mPanel->showMessageFrame(false);
    if (!error.isEmpty()) {
      if (mNeighbours.toast) mNeighbours.toast(error);
      pluginlog::Line(qz::WARNING) << error.toStdString();
    }
    return;
  }
  // Sorting has to come before the script input is built: the script's branches are matched to
  // mBranchInfos by position, and selectedBranchIndex is an index into that order.
  idcardbranches::sortBranchInfos(mBranchInfos);

  QList<QVariant> input;
  for (const PartInstanceInfo& info : mBranchInfos) input.append(QVariant(info.metadata));
  const std::int64_t start = now();
  const QVariantMap answer =
      mNeighbours.customizer ? mNeighbours.customizer->getIdCard(input).toMap() : QVariantMap();
  const std::int64_t elapsed = now() - start;
  if (elapsed >= 250)
    qz::qzLogObject(qz::DEBUG, "perf", qz::qzLog::editPtr())
        << "script getIdCard took too long " << formatDuration(elapsed, 1, false);
  if (mNeighbours.declareGlobals)
    mNeighbours.declareGlobals({{QStringLiteral("sCompleteIdCard"), QVariant(input)}});

  const QList<QVariant> branches =
      answer.value(QStringLiteral("hierarchicalMetadataBranches")).toList();
  int index = idcardscript::toInt(answer.value(QStringLiteral("selectedBranchIndex")));
  // The unsigned comparison catches both ends at once: -1 turns into a huge number and fails just
  // as an index past the last branch does. With no branches at all, any index fails and 0 is used.
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(branches.size())) {
    pluginlog::Line(qz::WARNING)
        << "Inconsistent returned script values. Selected branch index must be between 0 and "
        << branches.size();
    index = 0;
  }
  const auto selected = static_cast<unsigned>(index);
  if (selected != mSelectedBranchIndex && selected < mBranchInfos.size()) {
    mSelectedBranchIndex = selected;
    // The level is cut to the depth of the new branch: level 5 on a branch whose deepest level is
    // 3 becomes 3.
    mSelectedLevel = static_cast<int>(std::min(static_cast<unsigned>(mSelectedLevel),
                                               static_cast<unsigned>(deepestLevelOf(selected))));
    showSelectedBranch();
    mViewer->updateSelection();
  }
  // Runs after the branch is settled, because the deepest level depends on it. The flag then
  // returns to true, its value for an ordinary selection.
  if (mResetLevelOnResult && mSelectedBranchIndex < mBranchInfos.size())
    mSelectedLevel = getMaxLevel();
  mResetLevelOnResult = true;

  // Tested before the cards are built, because buildBranches combines the script's branches with
  // mBranchInfos. On a mismatch the method stops here, mBranches stays as it was and the raw
  // metadata goes to the debug log.
  if (!checkBranchesConsistency(branches)) {
    pluginlog::Line(qz::CRITICAL) << "Idcard, script return inconsistant customized idcard";
    std::string raw;
    if (mSelectedBranchIndex < mBranchInfos.size())
      qz::json::Json2Qt::Convert(mBranchInfos[mSelectedBranchIndex].metadata, raw, false);
    qz::qzLogObject(qz::DEBUG, "idcard", qz::qzLog::editPtr()) << "Idcard raw data " << raw;
    return;
  }
  const AttributesDictionnaryInterface* dictionary =
      mNeighbours.dictionary ? mNeighbours.dictionary() : nullptr;
  if (!dictionary) {
    pluginlog::Line(qz::CRITICAL) << "Idcard, no attribute dictionary to read the cards with";
    return;
  }
  {
    IdCardParser parser;
    mBranches = idcardbranches::buildBranches(branches, mBranchInfos, *dictionary, parser);
  }
  // Comes after mBranches is filled, since the panel takes its cards from there.
  showSelectedBranch();
  // A single path has no hierarchy worth a graph, so the viewer is hidden rather than rebuilt.
  if (mBranches.size() < 2)
    mViewer->hide();
  else
    mViewer->setBranches(mBranches);
}

bool IdCardManager::checkBranchesConsistency(const QList<QVariant>& branches) const {
  return idcardbranches::checkBranchesConsistency(branches, mBranchInfos);
}

// Writes the instance at the selected level back to the global selection. The branch and the level
// are both checked against the data first, so a level deeper than the path leaves the selection
// alone.
void IdCardManager::selectLevelInstance() {
  if (mSkipNextHighlight || !mNeighbours.selection || mSelectedBranchIndex >= mBranchInfos.size())
    return;
  const std::vector<tPartInstanceId>& path = mBranchInfos[mSelectedBranchIndex].instanceIds;
  if (mSelectedLevel < 0 || static_cast<std::size_t>(mSelectedLevel) >= path.size()) return;
  const tPartInstanceId id = path[static_cast<std::size_t>(mSelectedLevel)];
  tPIIDVector ids;
  ids.insert(id.type(), id.value());
  // The last level of a path gets a different flag value from those above it: on a path of four
  // instances, levels 0 to 2 take the first value and level 3 the second.
  const int flags = static_cast<std::size_t>(mSelectedLevel) + 1 < path.size() ? 9 : 1;
  mNeighbours.selection->setSelectionFromPartInstances(ids, flags, this, false);
}

// Pushes the current branch and level to the panel, the viewer and the selection. The cards have
// to be in the panel before showLevel picks one of them. A branch without built cards is shown as
// an empty one.
void IdCardManager::showSelectedBranch() {
  mPanel->setBranchCount(mSelectedBranchIndex, mBranchInfos.size());
  mPanel->setIdCards(mSelectedBranchIndex < mBranches.size() ? mBranches[mSelectedBranchIndex]
                                                             : tIdCardBranch(),
                     false);
  if (!mBranchInfos.empty()) {
    mPanel->showLevel(mSelectedLevel, true, true);
    mViewer->updateSelection();
    selectLevelInstance();
    emit selectedLevelChanged(mSelectedLevel);
  }
  updateFiltersMenu();
  // Lowered at the very end, after selectLevelInstance has seen it, so the next change of level
  // does reach the selection.
  mSkipNextHighlight = false;
}

// Takes the level as given, without limiting it to the branch's depth. The signal goes out last,
// when the panel, the viewer and the selection already agree on the new level.
void IdCardManager::setSelectedLevel(int level, bool scrollList, bool revealButton) {
  if (mBranchInfos.empty()) return;
  mSelectedLevel = level;
  mPanel->showLevel(level, scrollList, revealButton);
  mViewer->updateSelection();
  selectLevelInstance();
  emit selectedLevelChanged(level);
}

void IdCardManager::setSelectedBranch(unsigned index) {
  // Returning early for the branch already shown spares a full refresh, which is why a click in
  // the graph calls showSelectedBranch itself afterwards.
  if (index == mSelectedBranchIndex || index >= mBranchInfos.size()) return;
  mSelectedBranchIndex = index;
  // The level can shrink here but does not grow back: going from level 5 to a branch of depth 3
  // and back again leaves level 3.
  mSelectedLevel = std::min(mSelectedLevel, deepestLevelOf(index));
  showSelectedBranch();
  mViewer->updateSelection();
}

void IdCardManager::onActiveTaskChanged(const kv::asset::tContainerId& pTaskId) {
  const kv::asset::tContainerId consultation =
      mNeighbours.consultationTaskId ? mNeighbours.consultationTaskId() : kv::asset::tContainerId();
  // The panel counts any task but the consultation task as another one; without a way to ask for
  // that task, a default id is compared.
  mPanel->setOtherTaskActive(consultation != pTaskId);
}

void IdCardManager::collectAnnotationViews(int level,
                                           std::vector<tInstanceAnnotationViews>& out) const {
  const std::vector<tIdCard>& cards = mPanel->getIdCards();
  if (cards.empty() || level < 0) return;
  // Walks from the given level up to the root. The card at the level itself counts in any case,
  // its ancestors just when they cascade: from level 2, with card 1 not cascading and card 0
  // cascading, the records are those of 2 and then 0.
  for (int k = level; k >= 0; --k) {
    if (static_cast<std::size_t>(k) >= cards.size()) continue;
    const tIdCard& card = cards[static_cast<std::size_t>(k)];
    if ((!card.mCascadeAnnotations && k != level) || card.mAnnotationViews.empty()) continue;
    tInstanceAnnotationViews record;
    record.mPartInstanceId = card.mPartInstanceId;
    for (const tAnnotationViewInfo& view : card.mAnnotationViews)
      record.mViewIds.push_back(view.viewId);
    record.mViews = card.mAnnotationViews;
    out.push_back(std::move(record));
  }
}

// One record with loaded annotations is enough for true; without an annotation view manager the
// answer is false.
bool IdCardManager::hasAnnotationViews(int level) const {
  if (!mNeighbours.annotationViews) return false;
  std::vector<tInstanceAnnotationViews> records;
  collectAnnotationViews(level, records);
  return std::any_of(records.begin(), records.end(),
                     [this](const tInstanceAnnotationViews& record) {
                       return mNeighbours.annotationViews->hasAnnotationsOnInstances(
                           record.mPartInstanceId, record.mViewIds);
                     });
}

void IdCardManager::showAnnotationViews(int level, bool show, bool remember) {
  // The views remembered earlier are released before new ones are added; in the reverse order,
  // views wanted by both calls would be taken away again.
  if (remember) releaseShownAnnotationViews();
  std::vector<tInstanceAnnotationViews> records;
  collectAnnotationViews(level, records);
  if (AnnotationViewManager* views = mNeighbours.annotationViews) {
    for (const tInstanceAnnotationViews& record : records) {
      if (!show)
        views->releaseInstances(record.mPartInstanceId, record.mViewIds);
      else if (!views->hasAnnotationsOnInstances(record.mPartInstanceId, record.mViewIds))
        views->addInstanceViews(record.mPartInstanceId, record.mViews);
      views->setViewsVisible(record.mPartInstanceId, record.mViewIds, show);
    }
  }
  // Moved last, because the loop above still reads the records. The list is what
  // releaseShownAnnotationViews hands back later.
  if (remember) mShownAnnotationViews = std::move(records);
}

void IdCardManager::releaseShownAnnotationViews() {
  if (AnnotationViewManager* views = mNeighbours.annotationViews)
    for (const tInstanceAnnotationViews& record : mShownAnnotationViews)
      views->releaseInstances(record.mPartInstanceId, record.mViewIds);
  // Emptied even without an annotation view manager, so that no record is released twice.
  mShownAnnotationViews.clear();
}

// Runs when the menu asks to be synchronised and at the end of showSelectedBranch. It does nothing
// unless there is an active object group in a container and a selected branch to take the metadata
// from.
void IdCardManager::updateFiltersMenu() {
  if (!mNeighbours.filtersTarget) return;
  const FiltersTarget target = mNeighbours.filtersTarget();
  if (!target.container || target.groupId.isNull() || !target.group) return;
  if (mSelectedBranchIndex >= mBranchInfos.size()) return;
  idcardfilters::prepareAttributeActions(
      target.actions, idcardfilters::mergedPartMetadata(mBranchInfos[mSelectedBranchIndex]),
      target.container, target.groupId, idcardfilters::filterOperatorFor(*target.group),
      target.buildId);
}

void IdCardManager::copyIdCardToClipboard() {
  const std::vector<tIdCard>& held = mPanel->getIdCards();
  const SessionSettingsModel* settings = mNeighbours.settings ? mNeighbours.settings() : nullptr;
  const AttributesDictionnaryInterface* dictionary =
      mNeighbours.dictionary ? mNeighbours.dictionary() : nullptr;
  QString text;
  // In favourite mode the copy is one merged card, for which the selected level, the settings and
  // the dictionary are needed. If one of these is missing or no card is held, the held cards are
  // copied as they are.
  if (mPanel->getDisplayMode() == FullIdCardWidget::FavouriteMode && !held.empty() && settings &&
      dictionary)
    text = idcardcopies::cardsJson(
        {idcardcopies::mergeFavouriteCard(held, mSelectedLevel, *settings, *dictionary)});
  else
    text = idcardcopies::cardsJson(held);
  QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// Copies the whole hierarchy, from the solver's infos and the built cards of the branches,
// whatever branch or level the panel is showing.
void IdCardManager::copyHierarchyJsonToClipboard() {
  QApplication::clipboard()->setText(
      QString::fromUtf8(idcardcopies::hierarchyJson(mBranchInfos, mBranches)),
      QClipboard::Clipboard);
}

} // namespace kv::client
