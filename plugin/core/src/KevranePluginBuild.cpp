// The plug-in's build opening and closing, and the scene's bounding sphere
// and initial frame that come with a build.

#include <LumerisPlugin/KevranePlugin.h>

#include "PluginLog.h"
#include "SizeArithmetic.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/AttachedDocumentManager.h>
#include <LumerisPlugin/ClearanceSelectorTool.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/DataSessionThread.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/DBCacheSettingsModel.h>
#include <LumerisPlugin/EngineSettingsModel.h>
#include <LumerisPlugin/ExportServices.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/LocalBuildCacheBuilder.h>
#include <LumerisPlugin/LocalBuildsCache.h>
#include <LumerisPlugin/MeasureWidget.h>
#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/ProjectScripts.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/Session.h>

#include <HttpKit/HttpConnectionPool.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <KevraneDBAdapter/AttributesDictionnary.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <KevraneDBAdapter/MetadataEngine.h>
#include <KevraneDBAdapter/UserTeam.h>
#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofUnit.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <TaskCore/AssetDriver.h>
#include <TaskCore/FiltersMenu.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzStandardMesh.h>
#include <qzSceneGraph/qzStreamVersion.h>
#include <qzSystem/qzOutputStreamVersion.h>
#include <qzSystem/qzThread.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTimer>

#include <cmath>

namespace kv {

namespace {

// setBoxSize gives the sphere this name and removeBuildSphere finds it again by the same name, so
// both must keep using this one constant.
const char* const kSphereName = "OTFSphereDummy";
// The key under which the application hands out the metadata engine, for loading as for unloading.
// KevranePlugin::applyDefaultSettings spells the same text itself, so a change here has to be made
// there too.
const QString kEngineName = QStringLiteral("kevrane");

// The unit vector of `v`; zero stays zero.
Wm4::Vector3<float> unit(const std::array<float, 3>& v) {
  // The vector (3, 0, 4) has length 5 and comes out as (0.6, 0, 0.8). The length is tested before
  // the division, so a zero vector comes back as exact zero, which setCameraInitialOrientation
  // compares against.
  Wm4::Vector3<float> out(v[0], v[1], v[2]);
  const float length = out.Length();
  return length > 0.0f ? out / length : Wm4::Vector3<float>::ZERO;
}

} // namespace

// How often the end of a cache folder's save is looked for.
constexpr int kPendingSavePollMs = 100;

// The condition is tested before the first sleep, so work that is already done costs no delay;
// otherwise it is tested again about every 10 ms. There is no time limit: the condition must
// become true on failure as well as on success. Timers and slots run inside the loop, so members
// may have changed when it returns.
template <typename Done> void KevranePlugin::waitTurningEvents(Done done) {
  // The data session's heartbeats are sent from this thread's event loop:
  // it keeps turning, without the user's input, while the work goes on.
  while (!done()) {
    qz::qzThread::msleep(10);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// Replaces the open build with the one described by the JSON properties, and returns true only
// once it is fully open. The steps build on each other: session, builds cache, build description,
// geometry, database connection, scripts, attributes dictionary, then the project's defaults. From
// the version check on, each failure leaves through failLoading, which unloads whatever was set up
// so far.
bool KevranePlugin::loadDMU(const qz::Url& proxyUrl, const qz::couch::CouchConnectionParameters& couch,
                            const qz::elasticsearch::ESConnectionParameters& elastic, const std::string& buildFolder,
                            const std::string& buildProperties) {
  mLoadStatistics.clear();
  mLoadTimer.restart();
  // Without properties nothing has been touched yet but the statistics and the timer, so the open
  // build stays as it is and failLoading is not needed.
  if (buildProperties.empty()) return false;
  // The last build's cache folder is finished before the builds cache that
  // registers it is replaced.
  waitTurningEvents([this] { return endPendingCacheSave(); });
  // The cache and the retriever are replaced below, over the open build.
  endMeasure();
  kal::qzDMIApplication& application = getApplication();
  // The cast gives null when no engine is registered under the name or when it is of another type.
  // The load then stops before the open build's data is replaced.
  auto* engine = dynamic_cast<client::MetadataEngine*>(application.getMetadataEngine(kEngineName));
  if (!engine) return false;
  client::DeclarativeManager* declarative = mKevraneWidget ? mKevraneWidget->getDeclarativeManager() : nullptr;
  if (mAnnotationViewManager)
    mAnnotationViewManager->initialize(mKevraneDisplay ? mKevraneDisplay->getAnnotationRenderer() : nullptr,
                                       declarative ? declarative->getOverlayWidget() : nullptr);
  if (mConnected)
    pluginlog::Line(qz::INFO) << "Load VAZ from proxy " << mDbParameters.mHost << ":" << mDbParameters.mPort;
  qz::qzLogObject(qz::DEBUG, "projectdocs", qz::qzLog::editPtr()) << "Build properties " << buildProperties;
  of::ofBuildProperties build;
  build.initFromJson(buildProperties);

  const qz::qzStreamVersion client(qz::qzMajorOutputStreamVersion, qz::qzMinorOutputStreamVersion);
  const qz::qzStreamVersion version = build.getStreamVersion();
  // A build written with a newer stream version than this client's is refused before its data is
  // read; an equal or older version goes on. By now the previous build's measures have ended, and
  // failLoading closes that build too.
  if (version > client) {
    pluginlog::Line(qz::CRITICAL) << "Client version (" << client.GetMajor() << "." << client.GetMinor()
                                  << ") is too old to open the build '" << build.getBuildComment() << "' "
                                  << build.getBuildId() << " of project '" << build.getProjectComment() << "' "
                                  << build.getProjectId() << " (" << version.GetMajor() << "." << version.GetMinor()
                                  << ")";
    return failLoading();
  }
  build.setSafetyClampAABB(Wm4::Vector3<float>(2000.0f, 2000.0f, 2000.0f), ofUnit::U_Meter);
  Wm4::Box3<float> full, limit;
  bool fullClamped = false, limitClamped = false;
  build.getFullAABB(full, &fullClamped);
  build.getLimitAABB(limit, &limitClamped);
  // The warning needs both the full and the limit box to have been clamped. When just one of them
  // was, the load goes on without a message.
  if (fullClamped && limitClamped)
    pluginlog::Line(qz::CRITICAL)
        << "The scene contains elements which are too far away from each other (> 2km). It will get reduced, "
           "which means some parts may not display. The problem may be avoided by properly managing the build "
           "properties or the integration mechanisms.";

  asset::AssetDriver::SessionInformations session;
  session.mUserId = mDirectorySubId.toUtf8();
  session.mUserName = mDirectoryUserName;
  if (mCommonServices) session.mTeams = mCommonServices->getUserTeamIds();
  // The connection parameters are copied first and the copy loses its credentials, so the session
  // information given to the asset driver does not carry them. The caller's parameters are const
  // and keep theirs.
  session.mCouchParameters = couch;
  session.mCouchParameters.clearCredentials();
  session.mESParameters = elastic;
  session.mProjectId = build.getProjectId();
  // The assets database is named after the project: the id "p42" gives "p42_assets". The project
  // id therefore has to be set on the line before.
  session.mDatabaseName = session.mProjectId + "_assets";
  session.mBuildId = build.getBuildId();
  session.mBuildDate = build.getGenerationDate();
  if (mCommonServices) {
    mCommonServices->setUserId(session.mUserId);
    mCommonServices->setUserName(session.mUserName);
  }
  if (mAssetDriver) mAssetDriver->setSessionInformations(session);
  if (mAttachedDocumentManager) mAttachedDocumentManager->initializeForBuild();

  client::EngineSettingsModel model;
  client::DBCacheSettingsModel cache;
  ofLoader::GeometricDataRetrieverSettings retriever;
  std::uint64_t loaderMemory = 0;
  client::EngineSettingsModel::readRetrieverSettings(*this, model, cache, retriever, loaderMemory);
  const std::string cacheRoot = cache.cacheDirectory.toUtf8().toStdString() + "/netdata";
  const of::ofGeometryManager* geometry = mKevraneDisplay ? mKevraneDisplay->getOFGeometryManager() : nullptr;
  // The geometry format is 0 when there is no display or no geometry manager. The same value goes
  // to the builds cache and to the cache builder further down, so the two agree on the format.
  const auto format = static_cast<std::uint32_t>(geometry ? geometry->getGeometryFormat() : 0);
  mBuildsCache = std::make_unique<LocalBuildsCache>(cacheRoot, client::TenthsOf(cache.cacheSize, 2), format);

  std::vector<char> key, iv;
  if (!getLocalKeys(key, iv)) {
    pluginlog::Line(qz::CRITICAL) << "Could not get your local credentials";
    return failLoading();
  }
  // Without a connection the build is read from buildFolder, and host, port and path stay empty.
  // With one, the proxy's address is given and the folder is left empty. Both cases share the
  // cache root and the local keys.
  const bool local = !mConnected;
  mDMUInfo = std::make_unique<of::ofDMUInfo>(
      mDbParameters, local ? of::ofDMUInfo::GDL_Local : of::ofDMUInfo::GDL_Distant, local ? "" : "7.0",
      local ? std::string() : proxyUrl.getHost(), local ? 0u : std::uint32_t(proxyUrl.getPort()),
      local ? std::vector<std::string>() : proxyUrl.getPath(), build, local ? buildFolder : std::string(), cacheRoot,
      std::vector<std::uint8_t>(key.begin(), key.end()), std::vector<std::uint8_t>(iv.begin(), iv.end()));
  // The key and the vector were copied into the build description just above, so these local
  // buffers are overwritten as soon as they have served.
  std::fill(key.begin(), key.end(), '\0');
  std::fill(iv.begin(), iv.end(), '\0');
  if (mCommonServices) {
    // The user's rights are read from the build's tags and project.
    mCommonServices->setBuildProperties(build);
    applyUserRights();
  }
  // The fallback of 10000 counts only when the key is absent from the settings. It repeats the
  // default registered in declareDefaultSettings, so the two should be changed together.
  const std::uint64_t visiblers =
      application.getSettings().value(QStringLiteral("Resources/visiblerscount"), 10000).toULongLong();

  // The geometry cache and the geometry manager are dereferenced from here on without further
  // tests, so the load ends here if either is missing.
  if (!mGeometricDbCache || !mKevraneDisplay || !mKevraneDisplay->editOFGeometryManager()) return failLoading();
  // The build's own database answers the connection's first reads while
  // the model is made (a remote proxy's may not be reachable directly:
  // its reads wait for the connection's route).
  if (!mConnected && mPgPool) engine->readAhead(*mPgPool, mDbParameters);
  of::ofGeometryManager& manager = *mKevraneDisplay->editOFGeometryManager();
  bool rebuilt = false;
  auto builder = std::make_unique<LocalBuildCacheBuilder>(*mDMUInfo, *mBuildsCache, format);
  bool ready = false;
  // The folder on disk is used only if the builder accepts it, the cache loads from it and the
  // geometry manager takes it. If one of the three fails, ready stays false and the folder is
  // built again below.
  if (!builder->needsRebuild()) {
    if (mGeometricDbCache->loadGeometricDbCache(mDMUInfo->getBuildLocalCacheFolderUtf8())) {
      ready = manager.setDMU(*mGeometricDbCache, *mDMUInfo, false);
      if (!ready) pluginlog::Line(qz::WARNING) << "Your local cache is out of sync, rebuilding";
    }
  }
  if (!ready) {
    // The flag built receives the outcome of a finished build, while started first tells whether
    // the build could begin and afterwards whether it may still be relied on.
    bool built = false;
    bool started = builder->startBuild(mAccessToken, *mGeometricDbCache, visiblers);
    // The build goes on with the model as soon as the worker has it: the
    // folder's low-definition file may still be being written, which
    // endPendingCacheSave waits for.
    if (started) waitTurningEvents([&] { return builder->pollModelReady(); });
    // The local pointer holds the model until setDMU has been given it. It has to be taken before
    // the builder is moved away or reset below.
    qz::qzPointer<qz::qzGeometry> model = builder->takeLowDefModel();
    // If the worker has already finished, its outcome decides: built = false, or a folder that
    // still needs rebuilding, turns started to false and the load fails. If it is still writing,
    // pollFinished returns false, started stays true and the load goes on, leaving the outcome to
    // endPendingCacheSave.
    if (started && builder->pollFinished(built)) started = built && !builder->needsRebuild();
    if (!started) {
      pluginlog::Line(qz::CRITICAL) << "Invalid local cache";
      return failLoading();
    }
    // The model just baked is taken from the builder, not read back.
    if (!mGeometricDbCache->isValid() || !manager.setDMU(*mGeometricDbCache, *mDMUInfo, true, model.get())) {
      pluginlog::Line(qz::CRITICAL) << "Could not download data";
      return failLoading();
    }
    rebuilt = true;
  }
  // The statistics were cleared at the start, so a load that failed before this point leaves them
  // empty. A build served from the folder on disk reports rebuild as false.
  mLoadStatistics["rebuild"] = rebuilt;
  mLoadStatistics["network"] = static_cast<std::int64_t>(builder->getDownloadedBytes());
  mKevraneDisplay->setDMU(*mGeometricDbCache, *mDMUInfo, retriever);
  // A save still under way ends on its own; its outcome is told then.
  if (builder->isBuilding()) {
    // The builder moves into the member so that it outlives this function while its worker is
    // writing. The first poll follows at once, and later ones come from the timer.
    mPendingCacheSave = std::move(builder);
    pollPendingCacheSave();
  }
  builder.reset();

  // The query address is made on a copy, as the proxy's own is const: a path of "a", "b" becomes
  // "a", "b", "client", "md_processquery.cgi".
  qz::Url queryUrl = proxyUrl;
  queryUrl.editPath().push_back("client");
  queryUrl.editPath().push_back("md_processquery.cgi");
  // The HTTP pool is passed only for a connected session; a local one gives null. Everything that
  // follows and asks the engine for project documents or its adapter relies on this connection.
  if (!engine->connectToDB(mDataSessionId, *mDMUInfo, mPgPool.get(), mDbParameters,
                           mConnected ? mHttpPool.get() : nullptr, queryUrl, mAccessToken, *mGeometricDbCache,
                           mCommonServices.get()))
    return failLoading();

  bool scriptStarted = false;
  const QByteArray scripts = engine->getProjectDocument(QByteArrayLiteral("com.3davavi:scripts"));
  if (!scripts.isEmpty() && mScriptCustomizer) {
    const client::ProjectScripts project = client::ProjectScripts::Read(scripts);
    for (const std::string& warning : project.warnings) pluginlog::Line(qz::WARNING) << warning;
    // The script is optional in the project's document. When it is absent or the customizer
    // refuses it, scriptStarted stays false and the default script is used below. The task scripts
    // are handed over in either case.
    if (project.script) scriptStarted = mScriptCustomizer->initializeScriptCustomizer(*project.script);
    if (mCommonServices) mCommonServices->setTaskScripts(project.taskScripts);
    if (!scriptStarted) pluginlog::Line(qz::WARNING) << "Fail to use project script, use default one";
  }
  if (!scriptStarted && mScriptCustomizer) {
    QFile file(QStringLiteral(":/script/default.js"));
    // An unreadable resource gives an empty text, which is still passed to the customizer; a
    // refusal is logged and does not stop the load.
    const QString script = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    pluginlog::Line(qz::INFO) << "Use default customization script";
    if (!mScriptCustomizer->initializeScriptCustomizer(script))
      pluginlog::Line(qz::WARNING) << "No valid customization script";
  }
  if (mScriptCustomizer && mCommonServices) {
    std::vector<client::UserTeam> teams;
    for (const auto& [id, name] : mCommonServices->getUserTeams()) teams.push_back({id, name});
    // One map of globals, made from the user's teams, goes to both the interface customizer and
    // the annotation one, so their scripts see the same values. It is declared once a script has
    // been tried, project or default.
    const QMap<QString, QVariant> globals = client::GuiScriptCustomizer::BuildGlobalVariable(teams);
    mScriptCustomizer->declareGlobalVariables(globals, true);
    if (mKevraneTasksLibrary)
      if (auto* meta = mKevraneTasksLibrary->getMetaAnnotationCustomizer()) meta->declareGlobalVariables(globals, true);
  }

  if (mCommonServices && mCommonServices->editAttributesDictionnary()) {
    client::AttributesDictionnary* dictionary = mCommonServices->editAttributesDictionnary();
    dictionary->requestInitializeDictionnary(engine->getKvDbAdapter(), mScriptCustomizer.get());
    // The dictionary marks itself initialised on its request's answer, an
    // error included, so a failed load ends the wait too.
    waitTurningEvents([&] { return !mCommonServices || dictionary->isInitialized(); });
  }
  // The project's defaults come from a document read through the engine, so this has to follow
  // connectToDB.
  applyDefaultSettings();

  // The cache's own box is used unless the build has a clamped one for it, which then takes its
  // place. The result sizes the scene's sphere.
  Wm4::Box3<float> box = mGeometricDbCache->getDMUAABB();
  Wm4::Box3<float> clamped;
  if (build.getClampedAABB(box, clamped)) box = clamped;
  setBoxSize(box);
  // The menu is looked up by name and may be absent or of another type; the cast then gives null
  // and the step is skipped. It comes after the wait for the dictionary, which it is configured
  // with.
  if (auto* filters = dynamic_cast<client::FiltersMenu*>(
          application.getActionManager() ? application.getActionManager()->getMenuByName(QStringLiteral("FiltersMenu"))
                                         : nullptr))
    filters->configureWithDictionnary();

  if (mCommonServices) mCommonServices->onBuildLoaded();
  if (mExportServices) mExportServices->resetJobs();
  if (mKevraneTasksLibrary) mKevraneTasksLibrary->onDMULoaded();
  if (mKevraneWidget)
    mKevraneWidget->onDmuLoaded(mCommonServices ? mCommonServices->editAttributesDictionnary() : nullptr);
  if (mSession) mSession->newSession();
  // The factor converts the build's unit to millimetres, so a build in metres gives 1000.
  if (kal::KalNavigationManager* navigation = getNavigationManager())
    navigation->setUnitFactor(
        static_cast<float>(ofUnit::GetMulFactorToConvertUnit(build.getBuildUnit(), ofUnit::U_Millimeter)));
  application.updateAfterCompleteLoading();
  if (mSelection) mSelection->createUseCaseSolver();
  if (client::SearchResultController* search = mKevraneDisplay ? mKevraneDisplay->editSearchResultController() : nullptr)
    search->createUseCaseSolver();
  if (mKevraneWidget) mKevraneWidget->setProjectComment(QString::fromStdString(build.getProjectComment()));
  client::EngineSettingsModel::applyEngineSettings(this);
  // Emitted last and only on success, so a directly connected slot finds the build fully open and
  // runs before the caller gets its result.
  emit dmuLoaded();
  return true;
}

// Returns true when no save is left to wait for, and false while the worker is still writing. A
// bad save is only logged and also returns true, otherwise the wait in loadDMU would not end. Both
// loadDMU and the timer call this; whichever comes second finds the member empty and gets true.
bool KevranePlugin::endPendingCacheSave() {
  if (!mPendingCacheSave) return true;
  bool saved = false;
  if (!mPendingCacheSave->pollFinished(saved)) return false;
  if (!saved || mPendingCacheSave->needsRebuild())
    pluginlog::Line(qz::CRITICAL) << "Invalid local cache: it is made again when the build is next opened";
  mPendingCacheSave.reset();
  return true;
}

// Checks at once, then every 100 ms until the save has ended. The timer is bound to this object,
// so Qt drops a call still due when the plug-in is destroyed.
void KevranePlugin::pollPendingCacheSave() {
  if (!endPendingCacheSave()) QTimer::singleShot(kPendingSavePollMs, this, [this] { pollPendingCacheSave(); });
}

// Returns false in every case, so that loadDMU can clean up and leave in one statement. The build
// is unloaded before the data session is asked to disconnect, as unloading still closes the
// engine's and the pool's connections.
bool KevranePlugin::failLoading() {
  pluginlog::Line(qz::CRITICAL) << "Fail to load VAZ";
  unloadDMU();
  if (mConnected && mDataSessionThread) {
    mDataSessionThread->requestDisconnect();
    mDataSessionThread->waitUntilIdle();
  }
  return false;
}

// Called before the cache and retriever are replaced by a load and before they are released by an
// unload. A failing load runs it twice, so it has to remain harmless when nothing is running.
void KevranePlugin::endMeasure() {
  // A running object measure reads the cache and the retriever: it ends
  // first, and the thread forgets the build's retriever.
  if (client::MeasureWidget* measure = mKevraneWidget ? mKevraneWidget->getMeasureWidget() : nullptr) {
    measure->cancelTreatment();
    measure->resetThread();
  }
  // So does a clearance computation, and the panel drops its database and
  // loader, which hold the cache and a slave of the retriever.
  if (client::ClearanceSelectorTool* clearance = mKevraneWidget ? mKevraneWidget->getClearanceSelectorTool() : nullptr)
    clearance->endComputation();
}

// Takes the build down from its users to its data: measures and display first, then dictionary,
// scripts and engine, and last the cache, the build description and the database connections.
// failLoading may call it on a half-opened build, so each member is tested before use.
void KevranePlugin::unloadDMU() {
  endMeasure();
  if (mAnnotationViewManager) mAnnotationViewManager->reset();
  if (mKevraneDisplay) mKevraneDisplay->clearDisplay();
  if (mCommonServices && mCommonServices->editAttributesDictionnary())
    mCommonServices->editAttributesDictionnary()->clearDictionnary();
  if (mScriptCustomizer) mScriptCustomizer->clearScriptCustomizer();
  if (auto* engine = dynamic_cast<client::MetadataEngine*>(getApplication().getMetadataEngine(kEngineName)))
    engine->disconnectFromDB();
  if (mSelection) mSelection->releaseUseCaseSolver();
  if (mKevraneWidget) mKevraneWidget->onDmuUnloaded();
  if (mGeometricDbCache) mGeometricDbCache->unload();
  mDMUInfo.reset();
  if (mPgPool) mPgPool->closeAndClearAllConnections();
}

void KevranePlugin::removeBuildSphere() {
  kal::qzDMRenderer* renderer = getApplication().getDMRenderer();
  qz::qzNode* root = renderer ? renderer->getRoot() : nullptr;
  if (!root) return;
  for (int index = 0; index < root->getNbChildren(); ++index) {
    qz::qzSpatial* child = root->getChild(index);
    // Removal shifts the children's positions, so the loop stops right after it. One match is
    // enough, because setBoxSize removes the old sphere before it attaches a new one.
    if (child && child->GetName() == kSphereName) {
      root->removeChildAt(index);
      return;
    }
  }
}

// Puts an undrawn sphere around the box under the scene's root, replacing the last build's. The
// old one goes first, so a missing sphere mesh leaves none rather than an outdated one.
void KevranePlugin::setBoxSize(const Wm4::Box3<float>& box) {
  removeBuildSphere();
  kal::qzDMRenderer* renderer = getApplication().getDMRenderer();
  qz::qzNode* root = renderer ? renderer->getRoot() : nullptr;
  if (!root) return;
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  const qz::qzStandardMesh mesh(attributes, false, nullptr);
  // A box's extents are half its sides, so their length is the distance from the centre to a
  // corner: extents 3, 4 and 12 give a radius of 13. The sphere encloses the box whichever way its
  // axes are turned.
  const Wm4::Vector3<float> extent(box.Extent[0], box.Extent[1], box.Extent[2]);
  qz::qzGeometry* sphere = mesh.Sphere(64, 64, extent.Length());
  if (!sphere) return;
  sphere->editLocalTransform(false).SetTranslate(box.Center);
  sphere->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  root->attachChild(sphere);
  sphere->setDirtyDown(false);
  sphere->SetName(kSphereName);
  root->setDirtyDown(false);
  root->UpdateGS_Flags();
}

// Rights follow the connection first; the local account's export rights are added after that.
// loadDMU calls this once the common services know the build's properties.
void KevranePlugin::applyUserRights() {
  if (!mCommonServices) return;
  mCommonServices->setUserRights(mConnected);
  // A local account's build on this machine has no directory to hand its
  // rights over: its user, who installed it, is not refused its exports. A
  // directory account's local session keeps the rights it had (none).
  if (!mConnected && mLocalAccount) mCommonServices->setLocalExportRights();
}

// Turns the project's "dir" and "up" vectors into a perpendicular frame for the model and the
// camera. If they are unusable it logs a warning and leaves the current frame alone.
void KevranePlugin::setCameraInitialOrientation() {
  std::array<float, 3> dirValues{}, upValues{};
  if (!readVector3(mFrameOrientation, QStringLiteral("dir"), dirValues) ||
      !readVector3(mFrameOrientation, QStringLiteral("up"), upValues)) {
    pluginlog::Line(qz::WARNING) << "invalid frameorientation";
    return;
  }
  // Both vectors are brought to unit length so that their dot product below is the cosine of their
  // angle. The limit of 0.8 refuses an up vector within about 37 degrees of the direction or of
  // its opposite.
  const Wm4::Vector3<float> d = unit(dirValues);
  const Wm4::Vector3<float> u = unit(upValues);
  // Zero, parallel or opposite vectors leave no frame: its axes would be
  // zero.
  if (d == Wm4::Vector3<float>::ZERO || u == Wm4::Vector3<float>::ZERO || std::fabs(d.Dot(u)) > 0.8f) {
    pluginlog::Line(qz::WARNING) << "invalid frameorientation";
    return;
  }
  // Two cross products straighten an up vector that is not perpendicular to the direction. With d
  // = (1, 0, 0) and u = (0.6, 0, 0.8) the dot product 0.6 passes, up becomes (0, 0, 1) and w
  // becomes (0, -1, 0).
  const Wm4::Vector3<float> n = -d;
  const Wm4::Vector3<float> r = u.Cross(n);
  Wm4::Vector3<float> up = n.Cross(r);
  up.Normalize();
  const Wm4::Vector3<float> w = d.Cross(up);
  kal::qzDMIApplication& application = getApplication();
  if (kal::qzDMManager* manager = application.getDMManager()) {
    manager->setModelReferenceFrame(d, up, w);
    manager->setReferenceFrame(d, up, w, false);
  }
  kal::qzDMRenderer* renderer = application.getDMRenderer();
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  if (qz::qzCameraNode* camera = engine ? engine->getCameraNode() : nullptr) {
    camera->setLocalDVector(r, false);
    camera->setLocalUVector(up, false);
    camera->setLocalRVector(n, true);
  }
}

// Accepts a list of exactly three items that convert to float, numeric text included. On failure
// out may be partly written: 1, "x", 0 stores 1, then 0, and returns false, so callers must not
// use it then.
bool KevranePlugin::readVector3(const QVariantMap& map, const QString& key, std::array<float, 3>& out) {
  const auto found = map.find(key);
  if (found == map.end() || !found->canConvert<QVariantList>()) return false;
  const QVariantList items = found->toList();
  if (items.size() != 3) return false;
  for (int index = 0; index < 3; ++index) {
    bool ok = false;
    out[std::size_t(index)] = items[index].toFloat(&ok);
    if (!ok) return false;
  }
  return true;
}

// Opens the first recorded session whose file still exists, and records the list again without the
// files that are gone. If none is left, nothing is opened and an empty list is stored.
void KevranePlugin::reopenLastSession() {
  kal::qzDMIApplication* application = &getApplication();
  QStringList kept;
  for (const QString& file : client::Session::getLastOpenedSessions(application))
    if (QFile::exists(file)) kept.append(file);
  if (!kept.isEmpty() && mKevraneWidget) mKevraneWidget->openSessionFile(kept.first());
  client::Session::setLastOpenedSessions(application, kept);
}

} // namespace kv
