/*
 * Shows annotation views on part instances through a renderer and fetches their data with an
 * asynchronous solver. Callers add and release views in a cache of instances, views and rasters;
 * this queues updateData(), which places or removes views in the renderer, trims the cache and
 * requests what is in use but not yet asked for. One request runs at a time: onSolverReady()
 * stores its answer and queues the next update. Use counts tell what is still needed, and
 * initialize() supplies the renderer, overlay and solver that this work depends on. The session's
 * black list of annotation types decides which views stay hidden.
 */
#include <LumerisPlugin/AnnotationViewManager.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include "PluginLog.h"

#include <KevraneDBAdapter/ImplementationFactory.h>

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/UseCaseGetAnnotation.h>
#include <TaskCore/UseCaseSolver.h>

#include <qzGlView/qzQtUtils.h>
#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzStreamVersion.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace kv::client {

namespace {

constexpr std::uint8_t kAllBits = 255;
// onSolverReady() reads an answer only when its type has this value.
constexpr std::uint32_t kGetAnnotationType = 7;
/// Pictures larger than this are not decoded: a side, and the pixel count.
constexpr std::int64_t kMaxRasterSide = 16384;
// That is 67108864 pixels: 8192 x 8192 just fits, while 16384 x 16384 passes the side limit but
// not this one. The 64-bit type keeps the product of two sides from overflowing.
constexpr std::int64_t kMaxRasterPixels = std::int64_t(64) * 1024 * 1024;

/// Subtracts the sorted `removed` from `set` (sorted first); true when the
/// set lost an element.
bool Subtract(std::vector<std::uint32_t>& set, const std::vector<std::uint32_t>& removed) {
  // std::set_difference needs both ranges sorted; the caller sorts `removed`. A set of 5, 2, 9
  // less 2, 7 becomes 5, 9 and gives true. When nothing matches, the set is still left sorted and
  // the result is false.
  std::sort(set.begin(), set.end());
  std::vector<std::uint32_t> rest;
  rest.reserve(set.size());
  std::set_difference(set.begin(), set.end(), removed.begin(), removed.end(), std::back_inserter(rest));
  const bool lost = rest.size() != set.size();
  set.swap(rest);
  return lost;
}

// Created once and kept for the life of the process. It makes number parsing in ParseRasterId()
// independent of the locale the application has set.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

} // namespace

AnnotationViewManager::AnnotationViewManager(KevranePlugin* plugin)
    : mPlugin(plugin), mCache(std::make_unique<AnnotationCache>()),
      mClock([] { return qz::qzSystemUtils::GetSecElapsedSinceEpoch(); }) {
  // Going through setNeighbours() also connects to the session that exists at this point. The
  // functions look up their objects again on each call, so they follow a change of session,
  // context or dictionary.
  setNeighbours({[this] { return mPlugin ? mPlugin->editSession() : nullptr; },
                 [this] {
                   Context* context = mPlugin ? mPlugin->editContext() : nullptr;
                   return context ? context->getActiveTaskId() : QByteArray();
                 },
                 [this] {
                   CommonServices* services = mPlugin ? mPlugin->editCommonServices() : nullptr;
                   AttributesDictionnaryInterface* dictionary =
                       services ? services->getAttributesDictionnary() : nullptr;
                   return dictionary ? dictionary->getAnnotationViewTypes() : QMap<QString, std::uint32_t>();
                 }});
  mSolverFactory = [] {
    return std::unique_ptr<UseCaseSolver>(implementationfactory::CreateAndInitializeUseCaseSolver(false));
  };
  createDragState();
}

AnnotationViewManager::~AnnotationViewManager() {
  // The solver goes before the cache, because its answers are written into the cache's entries.
  if (mSolver) mSolver->cancelAsyncDocumentUpdate();
  mSolver.reset();
  // Rasters, then instances, then views.
  mCache->rasters = {};
  mCache->instances = {};
  mCache->views = {};
}

// The clock must be callable, since now() uses it without a test. The solver factory, by contrast,
// may be empty.
void AnnotationViewManager::setClock(tClock clock) { mClock = std::move(clock); }

void AnnotationViewManager::setSolverFactory(tSolverFactory factory) { mSolverFactory = std::move(factory); }

// The connection is kept in a member so that only this one is cut when the sources change. It is
// made to the session found now; another session object needs another call.
void AnnotationViewManager::setNeighbours(Neighbours neighbours) {
  mNeighbours = std::move(neighbours);
  disconnect(mLoadingConnection);
  Session* session = mNeighbours.session ? mNeighbours.session() : nullptr;
  if (session)
    mLoadingConnection = connect(session, &Session::loadingComplete, this, &AnnotationViewManager::onLoadingComplete);
}

OverlayWidget* AnnotationViewManager::getOverlay() const { return mOverlay; }

std::int64_t AnnotationViewManager::now() const { return mClock(); }

// Starts with reset(), so it can be called again for a new renderer or overlay; the members must
// be set after it, as it clears them. Either pointer may be null, and without a solver
// sendRequest() does nothing.
void AnnotationViewManager::initialize(qz::qzAnnotationRendererInterface* renderer, OverlayWidget* overlay) {
  reset();
  mRenderer = renderer;
  mOverlay = overlay;
  mSolver = mSolverFactory ? mSolverFactory() : nullptr;
  if (mSolver)
    connect(mSolver.get(), &UseCaseSolver::asyncDocumentUpdateDone, this, &AnnotationViewManager::onSolverReady);
  if (mOverlay)
    connect(mOverlay, &OverlayWidget::clearLockedAnnotations, this, &AnnotationViewManager::onOverlayWidgetClicked);
  // The renderer gets a plain pointer to this manager as context; reset() withdraws it.
  if (mRenderer) mRenderer->setRasterAccessCallback(&AnnotationViewManager::RasterAccess, this);
}

// The order matters: the overlay and solver are disconnected first, then the views are released
// while the renderer is still set, because releaseNode() removes them through it, and only then is
// the renderer let go.
void AnnotationViewManager::reset() {
  if (mOverlay) {
    disconnect(mOverlay, &OverlayWidget::clearLockedAnnotations, this, &AnnotationViewManager::onOverlayWidgetClicked);
    mOverlay->setAnnotationAnimation(false);
    mOverlay->setAnnotationVisible(false);
    mOverlay = nullptr;
  }
  if (mSolver) {
    disconnect(mSolver.get(), &UseCaseSolver::asyncDocumentUpdateDone, this, &AnnotationViewManager::onSolverReady);
    mSolver->cancelAsyncDocumentUpdate();
  }
  if (mRequestInFlight) {
    // The answer of the cancelled request never comes: what it asked for is
    // asked again by the next build's first update.
    for (const auto& item : mCache->views.list())
      if (item.entry->mState == CacheElement::Requested) item.entry->mState = CacheElement::NotRequested;
    for (const auto& item : mCache->instances.list())
      if (item.entry->mState == CacheElement::Requested) item.entry->mState = CacheElement::NotRequested;
    for (const auto& item : mCache->rasters.list())
      if (item.entry->mState == CacheElement::Requested) item.entry->mState = CacheElement::NotRequested;
  }
  mRequestInFlight = false;
  bool released = false;
  tIds removed;
  for (const auto& item : mCache->instances.list()) {
    std::vector<std::uint32_t> viewIds;
    // The ids are copied first, because releaseViews() erases from mNodes and would invalidate a
    // loop over it.
    for (const auto& node : item.entry->mNodes) viewIds.push_back(node.first);
    // The call stands left of the ||, so it still runs for the remaining instances once `released`
    // is true.
    if (!viewIds.empty()) released = releaseViews(item.key, viewIds, removed) || released;
  }
  removeAnnotationIds(std::move(removed));
  if (released) {
    mCache->viewKeepCount = 2;
    queueUpdate();
  }
  emit annotationViewsCleared();
  removeAllApplicationViews();
  if (mRenderer) {
    mRenderer->setRasterAccessCallback(nullptr, nullptr);
    // An update queued above runs later, from the event loop. It works with the renderer that
    // initialize() has set by then, or shows nothing if there is none.
    mRenderer = nullptr;
  }
  mSolver.reset();
  mRequestInFlight = false;
  // With an empty table isTypeHidden() answers false for each type, until the black list is read
  // again.
  mHiddenTypes.clear();
}

// Gathers many changes into one update: views added to ten instances in a loop lead to a single
// updateData() once control is back in the event loop. updateData() clears the flag at its start,
// so a change made while it runs queues another.
void AnnotationViewManager::queueUpdate() {
  if (mUpdateQueued) return;
  mUpdateQueued = true;
  QTimer::singleShot(0, this, &AnnotationViewManager::updateData);
}

// Type 0 is never hidden, and a type beyond the table's end counts as shown. With the table 0, 0,
// 0, 1, type 3 is hidden while 2 and 4 are shown.
bool AnnotationViewManager::isTypeHidden(std::uint32_t type) const {
  return type != 0 && type < mHiddenTypes.size() && mHiddenTypes[type] == 1;
}

// Undoes what updateData() did to show the node, but leaves the node in its instance, so the view
// can come back when its type is no longer hidden. A second call does nothing, as the instance id
// is then 0. The renderer adds the annotation ids it drops to `removed`, which the caller must
// pass to removeAnnotationIds().
void AnnotationViewManager::releaseNode(ViewNode& node, tIds& removed) {
  if (node.viewInstanceId != 0) {
    if (ViewData* view = mCache->views.find(node.info.viewId)) view->release(now());
    if (mRenderer) mRenderer->removeViewInstance(node.viewInstanceId, &removed);
    // Given back only after the renderer has removed the instance, so an id is not handed out
    // again while still in use.
    mViewInstanceIds.release(node.viewInstanceId);
    node.viewInstanceId = 0;
  }
  node.added = false;
}

void AnnotationViewManager::removeAnnotationIds(tIds removed) {
  if (removed.empty()) return;
  // Subtract() needs this list sorted.
  std::sort(removed.begin(), removed.end());
  const bool selected = Subtract(mSelected, removed);
  const bool hidden = Subtract(mHidden, removed);
  const bool selectedApplication = Subtract(mSelectedApplication, removed);
  Subtract(mApplication, removed);
  // The signals come after all four sets are updated, so a slot that reads any of them finds no
  // removed id.
  if (selected) emit selectedAnnotationChanged();
  if (hidden) emit hiddenAnnotationChanged();
  if (selectedApplication) emit selectedApplicationAnnotationChanged();
}

void AnnotationViewManager::addInstanceViews(tPartInstanceId instance, const std::vector<tAnnotationViewInfo>& infos) {
  const std::int64_t time = now();
  InstanceData& entry = mCache->instances.findOrInsert(instance, time);
  entry.mInstanceId = instance;
  // The entry is held while it holds nodes: its last node's release frees
  // it, however many calls gave it views.
  if (entry.mNodes.empty() && !infos.empty()) entry.acquire();
  for (const tAnnotationViewInfo& info : infos) {
    // A view already on the instance keeps its node, and its rasters are not acquired a second
    // time, which the single release could not balance.
    if (entry.mNodes.count(info.viewId)) continue;
    ViewNode node;
    node.info = info;
    entry.mNodes.emplace(info.viewId, std::move(node));
    // Rasters are held from here until releaseViews(), whereas the view itself is acquired only
    // when updateData() shows it.
    for (std::uint32_t rasterId : info.rasterIds) {
      RasterData& raster = mCache->rasters.findOrInsert(rasterId, time);
      if (raster.mRasterId == 0) raster.mRasterId = rasterId;
      raster.acquire();
    }
  }
  queueUpdate();
}

bool AnnotationViewManager::hasAnnotationsOnInstances(tPartInstanceId instance,
                                                      const std::vector<std::uint32_t>& viewIds) const {
  // True as soon as one of the views is on the instance, whether or not its data has arrived or it
  // is shown.
  const InstanceData* entry = mCache->instances.find(instance);
  if (!entry) return false;
  return std::any_of(viewIds.begin(), viewIds.end(), [entry](std::uint32_t id) { return entry->mNodes.count(id); });
}

// Only marks the nodes; the mark decides what onOverlayWidgetClicked() releases. Unknown instances
// and views are passed over.
void AnnotationViewManager::setViewsLocked(tPartInstanceId instance, const std::vector<std::uint32_t>& viewIds,
                                           bool locked) {
  InstanceData* entry = mCache->instances.find(instance);
  if (!entry) return;
  for (std::uint32_t id : viewIds) {
    auto node = entry->mNodes.find(id);
    if (node != entry->mNodes.end()) node->second.locked = locked;
  }
}

void AnnotationViewManager::setViewsVisible(tPartInstanceId instance, const std::vector<std::uint32_t>& viewIds,
                                            bool visible) {
  InstanceData* entry = mCache->instances.find(instance);
  if (!entry || !mRenderer) return;
  // The state goes straight to the renderer and is not kept in the node. Views without an instance
  // id are unknown to the renderer and are skipped.
  for (std::uint32_t id : viewIds) {
    auto node = entry->mNodes.find(id);
    if (node != entry->mNodes.end() && node->second.viewInstanceId != 0)
      mRenderer->setViewInstanceState(node->second.viewInstanceId, kAllBits, visible ? StateShown : StateHidden);
  }
}

// Reverses addInstanceViews() for the given views and tells whether any was found. It neither
// queues an update nor handles the collected ids: the caller must pass `removed` to
// removeAnnotationIds() and call queueUpdate().
bool AnnotationViewManager::releaseViews(tPartInstanceId instance, const std::vector<std::uint32_t>& viewIds,
                                         tIds& removed) {
  InstanceData* entry = mCache->instances.find(instance);
  if (!entry) return false;
  const std::int64_t time = now();
  bool released = false;
  for (std::uint32_t id : viewIds) {
    auto node = entry->mNodes.find(id);
    if (node == entry->mNodes.end()) continue;
    releaseNode(node->second, removed);
    // Must come before the erase, since the raster ids live in the node.
    for (std::uint32_t rasterId : node->second.info.rasterIds)
      if (RasterData* raster = mCache->rasters.find(rasterId)) raster->release(time);
    entry->mNodes.erase(node);
    released = true;
    // Reached only after a real erase, so the entry is released once. With nodes 4 and 7 and the
    // ids 4, 7, 7, the first 7 empties the entry and releases it; the second is not found and is
    // skipped.
    if (entry->mNodes.empty()) entry->release(time);
  }
  return released;
}

void AnnotationViewManager::releaseInstances(tPartInstanceId instance, const std::vector<std::uint32_t>& viewIds) {
  if (viewIds.empty()) return;
  tIds removed;
  releaseViews(instance, viewIds, removed);
  removeAnnotationIds(std::move(removed));
  // updateData() hands this count to the trim of the views: releasing three views sets it to 4.
  mCache->viewKeepCount = viewIds.size() + 1;
  queueUpdate();
}

// Lets go of the views marked by setViewsLocked() and leaves the others. annotationViewsCleared()
// is emitted even when none was locked.
void AnnotationViewManager::onOverlayWidgetClicked() {
  bool released = false;
  tIds removed;
  for (const auto& item : mCache->instances.list()) {
    std::vector<std::uint32_t> locked;
    for (const auto& node : item.entry->mNodes)
      if (node.second.locked) locked.push_back(node.first);
    if (!locked.empty()) released = releaseViews(item.key, locked, removed) || released;
  }
  removeAnnotationIds(std::move(removed));
  if (released) {
    mCache->viewKeepCount = 2;
    queueUpdate();
  }
  emit annotationViewsCleared();
}

void AnnotationViewManager::updateData() {
  // Cleared first, so that a change made during this run can queue the next one.
  mUpdateQueued = false;
  tIds removed;
  bool viewsInUse = false;
  const std::int64_t time = now();
  for (const auto& item : mCache->instances.list()) {
    InstanceData& instance = *item.entry;
    const bool instanceInUse = instance.mUseCount != 0;
    viewsInUse = viewsInUse || instanceInUse;
    for (auto& entry : instance.mNodes) {
      ViewNode& node = entry.second;
      // A view is shown only while its instance is in use, its type is not hidden and a renderer
      // is set. Otherwise its place in the renderer is given up but the node stays, and a later
      // update can show it again.
      const bool show = instanceInUse && !isTypeHidden(node.info.type) && mRenderer;
      if (!show) {
        releaseNode(node, removed);
        continue;
      }
      // Creates the entry on first need, and again if an earlier trim dropped it.
      ViewData& view = mCache->views.findOrInsert(node.info.viewId, time);
      if (view.mViewId == 0) view.mViewId = node.info.viewId;
      // Id 0 means that the node does not hold its view yet. Acquiring only then counts each node
      // once, however many updates run, and the raised count is what makes sendRequest() ask for
      // the view.
      if (node.viewInstanceId == 0) {
        node.viewInstanceId = mViewInstanceIds.allocate();
        view.acquire();
      }
      // A view waits for its part instance's placement, so that it is
      // placed once, where it belongs.
      if (node.added || view.mState != CacheElement::Received || instance.mState != CacheElement::Received) continue;
      if (view.mView) {
        mRenderer->addViewInstance(view.mView, instance.mTransformation, node.viewInstanceId, StateAdded);
        mRenderer->setViewInstanceState(node.viewInstanceId, kAllBits, StateShown);
      }
      // Set even when the answer held no view, so the node is not looked at again in each update.
      node.added = true;
    }
  }
  removeAnnotationIds(std::move(removed));
  if (mOverlay) mOverlay->setAnnotationVisible(viewsInUse);
  // Trimming waits until the loop has settled which views are in use.
  mCache->views.trim(mCache->viewKeepCount, mCache->viewSizeLimit);
  mCache->instances.trim(mCache->instanceKeepCount, std::nullopt);
  mCache->rasters.trim(mCache->rasterKeepCount, mCache->rasterSizeLimit);
  // What turns up during a running request waits: onSolverReady() queues another update, which
  // then sends it.
  if (!mRequestInFlight) sendRequest();
  if (mOverlay) mOverlay->setAnnotationAnimation(mRequestInFlight);
}

// Collects the entries that are in use and not yet asked for, and marks them as Requested so that
// a later update does not ask twice.
void AnnotationViewManager::sendRequest() {
  if (!mSolver) return;
  tPIIDVector instances;
  bool anyInstance = false;
  for (const auto& item : mCache->instances.list()) {
    InstanceData& entry = *item.entry;
    if (entry.mUseCount == 0 || entry.mState != CacheElement::NotRequested) continue;
    entry.mState = CacheElement::Requested;
    instances.editList(entry.mInstanceId.type()).push_back(entry.mInstanceId.value());
    anyInstance = true;
  }
  instances.allSortAndRemoveDuplicated();
  std::vector<std::uint32_t> viewIds;
  for (const auto& item : mCache->views.list()) {
    if (item.entry->mUseCount == 0 || item.entry->mState != CacheElement::NotRequested) continue;
    item.entry->mState = CacheElement::Requested;
    viewIds.push_back(item.key);
  }
  std::vector<std::uint32_t> rasterIds;
  for (const auto& item : mCache->rasters.list()) {
    if (item.entry->mUseCount == 0 || item.entry->mState != CacheElement::NotRequested) continue;
    item.entry->mState = CacheElement::Requested;
    rasterIds.push_back(item.key);
  }
  // Returning before the flag is set matters: with no request sent, no answer would come to clear
  // it, and later requests would be held back.
  if (viewIds.empty() && !anyInstance && rasterIds.empty()) return;
  // Set before the solver starts, because onSolverReady() ignores an answer while the flag is
  // false.
  mRequestInFlight = true;
  if (mOverlay) {
    mOverlay->setAnnotationVisible(true);
    mOverlay->setAnnotationAnimation(true);
  }
  UseCaseGetAnnotation useCase;
  useCase.setInputData(viewIds, instances, rasterIds);
  mSolver->startSolving(useCase);
}

void AnnotationViewManager::onSolverReady() {
  std::unique_ptr<UseCaseInterface> result = mSolver ? mSolver->getResult() : nullptr;
  // An error is only logged; the code below still ends the request, so that further ones can be
  // sent.
  if (mSolver && !mSolver->getLastError().isEmpty())
    pluginlog::Line(qz::WARNING) << "Error while retrieving annotations " << mSolver->getLastError().toStdString();
  // A null result gives a null pointer here, and the answer is then skipped.
  auto* annotation = dynamic_cast<UseCaseGetAnnotation*>(result.get());
  if (annotation && mRequestInFlight && result->getType() == kGetAnnotationType) {
    const UseCaseGetAnnotation::tGetAnnotationResult& answer = annotation->getResult();
    for (const auto& view : answer.views) {
      ViewData* entry = mCache->views.find(view.first);
      // The entry may have been trimmed while the request was under way; its data is then dropped.
      if (!entry) continue;
      entry->mView = view.second;
      if (view.second) {
        qz::qzBaseStream stream;
        stream.SetVersion(qz::qzStreamVersion(6, 32));
        // The size is what the view would take when written in the stream version set above; a
        // negative answer counts as 0.
        entry->mSize = std::uint32_t(std::max(0, view.second->GetDiskUsed(stream)));
      }
      // Also set for a null view, which updateData() then treats as done without adding anything.
      entry->mState = CacheElement::Received;
    }
    for (const auto& instance : answer.instanceTransformations) {
      InstanceData* entry = mCache->instances.find(instance.first);
      if (!entry) continue;
      entry->mState = CacheElement::Received;
      entry->mTransformation = instance.second;
    }
    for (const auto& raster : answer.rasters) {
      RasterData* entry = mCache->rasters.find(raster.first);
      if (!entry) continue;
      entry->mState = CacheElement::Received;
      entry->mBytes = raster.second.first;
      entry->mFormat = raster.second.second;
      // Counts the encoded bytes, not the decoded picture, which is not kept here.
      entry->mSize = std::uint32_t(entry->mBytes.size());
    }
  }
  // A part instance the answer leaves out (or an answer that could not be
  // read) keeps the identity placement: its views are placed all the same.
  if (mRequestInFlight)
    for (const auto& item : mCache->instances.list())
      if (item.entry->mState == CacheElement::Requested) item.entry->mState = CacheElement::Received;
  // Views and rasters that the answer left out stay Requested, so the update queued next does not
  // ask for them again in an endless round.
  mRequestInFlight = false;
  queueUpdate();
}

void AnnotationViewManager::onLoadingComplete() {
  Session* session = mNeighbours.session ? mNeighbours.session() : nullptr;
  SessionSettingsModel* settings = session ? session->getSessionSettingsModel() : nullptr;
  if (!settings) return;
  // The signal may come again with the same settings object; the unique connection keeps the slot
  // from running twice per change.
  connect(settings, &SessionSettingsModel::annotationTypeBlackListChanged, this,
          &AnnotationViewManager::onAnnotationTypeBlackListChanged, Qt::UniqueConnection);
  // The loaded session's own list applies at once.
  onAnnotationTypeBlackListChanged();
}

// Turns the black list's type names into a table indexed by type id. If the list holds one name
// whose id is 3, the table grows to four elements and element 3 becomes 1. Names without a known
// type, or with id 0, are skipped.
void AnnotationViewManager::onAnnotationTypeBlackListChanged() {
  Session* session = mNeighbours.session ? mNeighbours.session() : nullptr;
  SessionSettingsModel* settings = session ? session->getSessionSettingsModel() : nullptr;
  if (!settings) return;
  const QMap<QString, std::uint32_t> types =
      mNeighbours.annotationTypes ? mNeighbours.annotationTypes() : QMap<QString, std::uint32_t>();
  // Old marks are wiped first, so a type taken off the list is shown again.
  std::fill(mHiddenTypes.begin(), mHiddenTypes.end(), 0);
  for (const QString& name : settings->getAnnotationTypeBlackList()) {
    auto type = types.find(name);
    if (type == types.end() || type.value() == 0) continue;
    const std::uint32_t id = type.value();
    // Widened before adding 1, so that the largest id does not wrap to 0.
    if (mHiddenTypes.size() <= id) mHiddenTypes.resize(std::size_t(id) + 1, 0);
    mHiddenTypes[id] = 1;
  }
  queueUpdate();
}

// Returns 0 for a name that is not a raster id, which getRasterBytes() takes as a sign to look
// elsewhere. A zero byte inside the name is refused up front, since the C parser would stop there
// and overlook the rest.
std::uint32_t AnnotationViewManager::ParseRasterId(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return 0;
  char* end = nullptr;
  // strtoll_l sets errno on overflow but does not clear it on success, so an older error would be
  // mistaken for a new one.
  errno = 0;
  // Base 0 accepts prefixes: "12" is 12, "0x1F" is 31 and "010" is 8. For "12.png" parsing stops
  // at the dot, so the end test below rejects it.
  const long long value = strtoll_l(name.c_str(), &end, 0, CLocale());
  if (errno != 0 || end != name.c_str() + name.size() || end == name.c_str()) return 0;
  if (value <= 0 || value > (long long)std::numeric_limits<std::uint32_t>::max()) return 0;
  return std::uint32_t(value);
}

// Tries the received rasters by id, then the active task's container by name, and falls back to a
// built-in picture, so bytes and format are set on each path.
void AnnotationViewManager::getRasterBytes(const std::string& name, QByteArray& bytes, std::string& format) const {
  if (const std::uint32_t id = ParseRasterId(name)) {
    const RasterData* raster = mCache->rasters.find(id);
    // A raster that is known but has not arrived yet has no bytes, and the search goes on.
    if (raster && !raster->mBytes.isEmpty()) {
      bytes = raster->mBytes;
      format = raster->mFormat;
      return;
    }
  }
  Session* session = mNeighbours.session ? mNeighbours.session() : nullptr;
  const QByteArray task = mNeighbours.activeTaskId ? mNeighbours.activeTaskId() : QByteArray();
  kv::asset::Container* container = session ? session->getContainer(task) : nullptr;
  QByteArray resource;
  if (container && container->getResource(QByteArray::fromStdString(name), resource) && !resource.isNull()) {
    const std::string extension = qz::qzDirUtils::ExtractFileExtension(name);
    // The extension serves as the picture format, so a resource without one is passed over.
    if (!extension.empty()) {
      bytes = resource;
      format = extension;
      return;
    }
  }
  pluginlog::Line(qz::WARNING) << "Unknown raster name '" << name << "'";
  QFile missing(QStringLiteral(":/rendering/raster_missing.png"));
  // If this cannot be opened either, the bytes are empty and DecodeRaster() returns a null image.
  bytes = missing.open(QIODevice::ReadOnly) ? missing.readAll() : QByteArray();
  format = "png";
}

QImage AnnotationViewManager::DecodeRaster(const QByteArray& bytes, const std::string& format) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer, QByteArray::fromStdString(format));
  // Asked for before decoding, so that an oversized picture is refused before memory for its
  // pixels is allocated. A format that cannot report its size gives an invalid one and is refused
  // too.
  const QSize size = reader.size();
  if (!size.isValid()) return QImage();
  const std::int64_t width = size.width();
  const std::int64_t height = size.height();
  if (width > kMaxRasterSide || height > kMaxRasterSide || width * height > kMaxRasterPixels) {
    pluginlog::Line(qz::WARNING) << "Raster picture of " << width << " x " << height
                                 << " pixels is too large to be shown";
    return QImage();
  }
  return reader.read();
}

// Called by the renderer with the context given in initialize(). A null context or a picture that
// cannot be decoded gives a null pointer.
qz::qzPointer<qz::qzImage> AnnotationViewManager::RasterAccess(const std::string& name, void* context) {
  const auto* manager = static_cast<const AnnotationViewManager*>(context);
  if (!manager) return qz::qzPointer<qz::qzImage>();
  QByteArray bytes;
  std::string format;
  manager->getRasterBytes(name, bytes, format);
  const QImage image = DecodeRaster(bytes, format);
  if (image.isNull()) return qz::qzPointer<qz::qzImage>();
  // Going through QPixmap converts the picture to the platform's pixmap format, and it ties this
  // call to the GUI thread.
  return qz::qzQtUtils::QImageToqzImage(QPixmap::fromImage(image).toImage());
}

} // namespace kv::client
