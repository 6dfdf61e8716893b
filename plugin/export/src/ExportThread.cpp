/*
 * Runs export jobs on a worker thread: it resolves the hierarchy, fetches part metadata, builds a
 * scene tree, adds geometry, saves the tree and starts follow-up commands. onReset collects what
 * jobs need from the plugin, and createColourBuffer stores snapshots whose ids a job can carry.
 * processJob checks the job and the loaders, copies settings and notifier into members and calls
 * runJob, which hands its local data from step to step. A step that returns false ends the job.
 * Unless a solver and a retriever were injected, onReset has to run before a job can pass the
 * loader check.
 */
#include <LumerisPlugin/ExportThread.h>

#include "PluginLog.h"

#include <LumerisPlugin/ExportColourSnapshot.h>
#include <LumerisPlugin/ExportGeometryAttacher.h>
#include <LumerisPlugin/ExportGeometryRetriever.h>
#include <LumerisPlugin/ExportServices.h>
#include <LumerisPlugin/FormatDuration.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/MaterialManager.h>

#include <KalKernel/qzDMIApplication.h>
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <TaskCore/UseCaseGetHierarchy.h>
#include <TaskCore/UseCaseSolver.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProcess.h>
#include <qzSystem/qzProgressNotifier.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzTimer.h>

#include <QDir>
#include <QSettings>

#include <utility>

namespace kv::client {

namespace {

// The qualifier of the export progress lines.
qz::qzLogObject ExportLine(qz::qzLogType type) { return qz::qzLogObject(type, "export", qz::qzLog::editPtr()); }

// Indexed by the step number in runJob, so the order must follow its switch. Saving, step 6, has
// no entry; the guard step < 6 keeps the index inside these six names.
const char* const kStepNames[] = {"retrieveHierarchy", "retrievePartMetadata", "instanciatePs",
                                  "retrieve3dData",    "simplifyGeometry",     "attachGeomToPs"};

struct ExportResult : WorkerThread::ResultInterface {
  using ResultInterface::ResultInterface;
};

// Maps the outcome to a status number: 1 for a finished job, 0 for one that was refused, failed or
// was cancelled.
std::unique_ptr<WorkerThread::ResultInterface> Result(bool finished) {
  return std::make_unique<ExportResult>(finished ? 1 : 0);
}

} // namespace

ExportThread::ExportJob::~ExportJob() = default;

ExportThread::ExportThread(kal::qzDMIApplication& application, int disabled)
    : ExportThread(application, disabled, nullptr, nullptr) {}

// Takes ownership of the solver but only borrows the retriever, which has to outlive its use here.
// A given solver keeps onReset from creating one, and with a given retriever processJob does not
// ask the request client.
ExportThread::ExportThread(kal::qzDMIApplication& application, int disabled, std::unique_ptr<UseCaseSolver> solver,
                           ofLoader::GeometricDataRetrieverInterface* retriever)
    : mApplication(application), mDisabled(disabled), mUseCaseSolver(std::move(solver)), mGivenRetriever(retriever),
      mDataRetriever(retriever) {}

// The thread is stopped here and not left to the base class: after this destructor the members are
// gone and processJob no longer dispatches to this class, so a running job would work on destroyed
// state.
ExportThread::~ExportThread() { stopThread(); }

// Gives one weight per runJob step, in step order, so each list needs seven entries. They need not
// add up to one: without geometry the sum is 1, but a structure format with simplification gives
// 4.9. The three geometry steps weigh 0 without a geometry extension, and simplification weighs 0
// when its setting is not positive.
std::vector<double> ExportThread::StepWeights(const ExportJobSettings& settings) {
  if (settings.geometryExtension.empty()) return {0.1, 0.5, 0.1, 0, 0, 0, 0.3};
  const bool simplify = settings.simplification > 0;
  if (settings.structureExtension.empty())
    return simplify ? std::vector<double>{0.1, 0.5, 0.2, 0.8, 1.5, 0.1, 0.8}
                    : std::vector<double>{0.1, 0.5, 0.1, 0.8, 0, 0.1, 0.8};
  return {0.1, 0.5, 0.2, 0.8, simplify ? 1.5 : 0, 1.5, 0.3};
}

// Refreshes what later jobs take from the plugin; with another kind of GUI plugin the members stay
// as they are. The solver is created once and kept over later resets, while the other members are
// set anew.
void ExportThread::onReset() {
  auto* plugin = dynamic_cast<kv::KevranePlugin*>(mApplication.getGuiPlugin());
  if (!plugin) return;
  // The database adapter's solver needs the adapter, which exists once a
  // build is opened.
  if (!mUseCaseSolver && kvimpl::FilterManager::Get())
    mUseCaseSolver.reset(implementationfactory::CreateAndInitializeUseCaseSolver(true));
  // Cleared first, so that a plugin without a script customizer does not leave the script of an
  // earlier reset behind. retrievePartMetadata later builds its own customizer from these members.
  mScript.clear();
  mScriptGlobals.clear();
  if (const GuiScriptCustomizer* customizer = plugin->getScriptCustomizer()) {
    mScript = customizer->getScript();
    mScriptGlobals = customizer->getGlobalVariables();
  }
  // A cache directory of /data/cache gives the work folder /data/cache/exportData, and mkpath also
  // creates missing parents. The stored paths are absolute, so a later change of the current
  // directory does not affect them.
  const QString folder =
      mApplication.getSettings().value(QStringLiteral("DBCache/cacheDirectory")).toString() + "/exportData";
  QDir().mkpath(folder);
  const QDir work(folder);
  mWorkFolder = work.absolutePath().toStdString();
  mTemporaryStreamFile = work.absoluteFilePath(QStringLiteral("temp.qeb")).toStdString();
  mSimplificationDumpFile = work.absoluteFilePath(QStringLiteral("smpl.qeb")).toStdString();
  mGeometricCache = plugin->getGeometricDbCache();
  const of::ofDMUInfo* build = plugin->getDMUInfo();
  mInstancePrefix = build ? ExportServices::buildIdInstancePrefix(build->getBuildProperties().getBuildId()) : "";
  KevraneDisplay* display = plugin->editKevraneDisplay();
  mRequestClient = display ? display->editOFResourceRequestClient() : nullptr;
  // Drops a retriever that processJob got from an earlier request client, so the next job asks the
  // current one. An injected retriever is put back instead.
  mDataRetriever = mGivenRetriever;
}

// Ids start at 1, which leaves 0 to say that the display, its state table or its materials were
// not available and nothing was stored.
std::int32_t ExportThread::createColourBuffer() {
  auto* plugin = dynamic_cast<kv::KevranePlugin*>(mApplication.getGuiPlugin());
  KevraneDisplay* display = plugin ? plugin->editKevraneDisplay() : nullptr;
  const of::ofVisualStateTable* states = display ? display->getOfVisualStateTable() : nullptr;
  const MaterialManager* materials = display ? display->editMaterialManager() : nullptr;
  if (!states || !materials) return 0;
  // Buffers are removed all together, so the size plus one is free: with two stored the next id is
  // 3, and after a clear the numbering starts at 1 again.
  const auto id = static_cast<std::int32_t>(mColourBuffers.size() + 1);
  mColourBuffers[id] = ExportColourSnapshot::take(
      *states, &materials->getStreamedTable(),
      [materials](std::uint16_t index) { return materials->findMaterialState(kal::MaterialId(index)); });
  return id;
}

// Does nothing while the thread reports itself busy, since instanciatePs may be reading the map
// for the running job. A caller that needs the buffers gone has to call again later.
void ExportThread::clearColourBuffers() {
  bool busy = false, results = false;
  getStatus(busy, results);
  if (!busy) mColourBuffers.clear();
}

// Without a notifier, as before the first job, the answer is false. Error paths ask this before
// logging, so that a cancelled job is not reported as a failure.
bool ExportThread::cancelled() const { return mNotifier && mNotifier->shouldCancel(); }

std::unique_ptr<WorkerThread::ResultInterface> ExportThread::processJob(JobInterface& job) {
  const qz::qzTimer total(true);
  auto* exportJob = dynamic_cast<ExportJob*>(&job);
  if (!exportJob) {
    pluginlog::Line(qz::CRITICAL) << "ExportJob is NULL";
    return Result(false);
  }
  if (mDisabled != 0) {
    pluginlog::Line(qz::CRITICAL) << "Export thread is disabled";
    return Result(false);
  }
  const ExportJobSettings& settings = exportJob->settings;
  ExportLine(qz::DEBUG) << "Starting export, "
                        << (settings.geometryExtension.empty() ? "no geometry" : settings.geometryExtension) << ", "
                        << (settings.structureExtension.empty() ? "no PS" : settings.structureExtension);
  // The step methods read these members and not the job's settings, so they must be set before
  // runJob; the loader check below already needs the notifier for cancelled(). Clearing the error
  // keeps a message of the previous job out of this one.
  mSettings = settings;
  mNotifier = getProgressNotifier();
  mLastError.clear();

  // Fetched by the first job after a reset and then kept for the following ones. If the client
  // gives none, this job fails below and the next one asks again.
  if (!mDataRetriever && mRequestClient) mDataRetriever = mRequestClient->getDataRetriever(false);
  if (!mDataRetriever || !mUseCaseSolver) {
    if (!cancelled()) pluginlog::Line(qz::CRITICAL) << "ExportThread, loader is not ready";
    return Result(false);
  }
  if (!runJob(*exportJob)) return Result(false);
  ExportLine(qz::DEBUG) << "Export finished successfully in " << formatDuration(total.getElapsedMs(), 1, true);
  return Result(true);
}

// The hierarchy feeds the metadata step, both feed the tree, and the geometry map passes from
// building the tree through fetching, simplifying and attaching. The step group opened here is
// closed on failure as well as on success, so the notifier's groups stay balanced.
bool ExportThread::runJob(const ExportJob& job) {
  mNotifier->beginStepGroupWeights(StepWeights(mSettings), 1.0, nullptr);
  std::vector<kv::HierarchyExportResult> hierarchy;
  tBomParts parts;
  tBomInstances instances;
  qz::qzPointer<qz::qzNode> root;
  ExportStructureBuilder::tGeometryMap geometry;
  bool wroteMain = false;
  bool wroteMetadata = false;
  for (std::uint64_t step = 0; step < 7; ++step) {
    mNotifier->changeCurrentStep(1.0, step);
    bool done = false;
    switch (step) {
    case 0: done = retrieveHierarchy(job, hierarchy); break;
    case 1: done = retrievePartMetadata(hierarchy, parts, instances); break;
    case 2: done = instanciatePs(hierarchy, parts, instances, root, geometry, job.colourBufferId); break;
    case 3: done = retrieve3dData(geometry); break;
    case 4: done = simplifyGeometry(geometry); break;
    case 5:
      done = attachGeomToPs(geometry);
      // A null root is passed over here and left to save, which fails on it as soon as there is a
      // file to write.
      if (done && root) root->UpdateGS_Flags();
      break;
    default: done = save(root, wroteMain, wroteMetadata); break;
    }
    if (!done) {
      // The save reports its own failures.
      if (step < 6 && !cancelled()) pluginlog::Line(qz::CRITICAL) << "Export error in " << kStepNames[step];
      mNotifier->endStepGroup();
      return false;
    }
  }
  mNotifier->endStepGroup();
  // The paths go to the commands in quotes: a quote in them would split
  // them differently, so such a command is not started.
  const bool quoteInPath =
      (mSettings.outputDirectory + mSettings.baseName + mSettings.commandPaths).find('"') != std::string::npos;
  // Ties each command to its own file: if only the metadata file was written, only the metadata
  // command can start. The commands come after both saves and run detached, so the job does not
  // wait for them.
  const std::pair<bool, const QString*> commands[] = {{wroteMain, &mSettings.geometryCommandLine},
                                                      {wroteMetadata, &mSettings.metadataCommandLine}};
  for (const auto& [written, command] : commands) {
    if (!written || command->isEmpty()) continue;
    ExportLine(qz::DEBUG) << "Start post export " << command->toStdString();
    // A command that does not start fails the whole job although its file is already on disk, and
    // a failure of the first leaves the second untried.
    if (quoteInPath || !qz::qzProcess::StartDetachedUtf8(command->toStdString())) {
      pluginlog::Line(qz::WARNING) << "Fail to start post process " << command->toStdString();
      return false;
    }
  }
  return true;
}

bool ExportThread::retrieveHierarchy(const ExportJob& job, std::vector<kv::HierarchyExportResult>& hierarchy) {
  mNotifier->setCurrentStepMaxProgress(1.0);
  mNotifier->setCurrentStepProgress(0.2);
  hierarchy.clear();
  UseCaseGetHierarchy useCase;
  // One source is used, in this order: solvers, part instances, visibility context. If a job has
  // both solvers and part instances, the instances are ignored.
  if (!job.solvers.empty())
    useCase.setUseCaseData(job.solvers);
  else if (job.partInstances.isAllEmpty())
    useCase.setUseCaseData(job.visibilityContext);
  else
    useCase.setUseCaseData(job.partInstances);
  mUseCaseSolver->startSolving(useCase);
  bool canceled = false;
  while (true) {
    // Cancellation is tested before readiness, so a job cancelled just as the answer arrives still
    // ends as cancelled. The 15 ms sleep keeps this wait from spinning.
    if (cancelled()) {
      mUseCaseSolver->cancelAsyncDocumentUpdate();
      canceled = true;
    }
    if (canceled || mUseCaseSolver->isAsyncDocumentReady()) break;
    qz::qzThread::msleep(15);
  }
  if (canceled) {
    pluginlog::Line(qz::DEBUG) << "Export retrieveHierarchy, canceled";
    return false;
  }
  if (mUseCaseSolver->hasError()) {
    pluginlog::Line(qz::WARNING) << "Export retrieveHierarchy, use case solver return error "
                                 << mUseCaseSolver->getLastError().toStdString();
    return false;
  }
  mNotifier->setCurrentStepProgress(0.8);
  std::unique_ptr<UseCaseInterface> result = mUseCaseSolver->getResult();
  // An answer of another type, or none at all, leaves the hierarchy empty and is caught by the
  // check below.
  if (auto* answer = dynamic_cast<UseCaseGetHierarchy*>(result.get())) hierarchy = std::move(answer->getResult());
  if (hierarchy.empty()) {
    pluginlog::Line(qz::WARNING) << "Export retrieveHierarchy, result is empty !";
    return false;
  }
  return true;
}

bool ExportThread::retrievePartMetadata(const std::vector<kv::HierarchyExportResult>& hierarchy, tBomParts& parts,
                                        tBomInstances& instances) {
  GuiScriptCustomizer customizer;
  customizer.initializeScriptCustomizer(mScript);
  customizer.declareGlobalVariables(mScriptGlobals, false);
  if (RetrieveBomOfHierarchy(mUseCaseSolver.get(), hierarchy, parts, &instances, &customizer, mNotifier)) return true;
  mLastError = "Error in RetrieveBomOfHierarchy";
  return false;
}

bool ExportThread::instanciatePs(const std::vector<kv::HierarchyExportResult>& hierarchy, tBomParts& parts,
                                 tBomInstances& instances, qz::qzPointer<qz::qzNode>& root,
                                 ExportStructureBuilder::tGeometryMap& geometry, std::int32_t colourBufferId) {
  ExportStructureBuilder::Options options;
  // An export counts as composite when a structure extension is set, the same condition by which
  // save picks the structure format for the main file.
  options.composite = !mSettings.structureExtension.empty();
  options.nodeNaming = mSettings.nodeNaming;
  options.instancePrefix = mInstancePrefix;
  options.worldUnitsFactor = mSettings.worldUnitsFactor;
  const of::ofGeometricDbCache* cache = mGeometricCache;
  // The lambda holds a copy of the cache pointer, not of this, and answers 0 if the last reset
  // found no cache.
  ExportStructureBuilder builder(
      options, [cache](std::uint32_t geometryId) { return cache ? cache->getSourceModelBuildId(geometryId) : 0u; },
      mNotifier);
  return builder.instanciatePs(hierarchy, parts, instances, root, geometry, mColourBuffers, colourBufferId);
}

// Used by both retrieve3dData and simplifyGeometry, which each build a new retriever: equal
// options make the two steps work with the same temporary files.
ExportGeometryRetriever::Options ExportThread::retrieverOptions() const {
  ExportGeometryRetriever::Options options;
  options.geometryExtension = mSettings.geometryExtension;
  options.geometryOptions = mSettings.geometryOptions;
  options.simplification = mSettings.simplification;
  options.temporaryStreamFile = mTemporaryStreamFile;
  options.simplificationDumpFile = mSimplificationDumpFile;
  options.workFolder = mWorkFolder;
  return options;
}

bool ExportThread::retrieve3dData(ExportStructureBuilder::tGeometryMap& geometry) {
  return ExportGeometryRetriever(retrieverOptions(), mDataRetriever, mNotifier).retrieve3dData(geometry, mLastError);
}

bool ExportThread::simplifyGeometry(ExportStructureBuilder::tGeometryMap& geometry) {
  return ExportGeometryRetriever(retrieverOptions(), mDataRetriever, mNotifier).simplifyGeometry(geometry, mLastError);
}

bool ExportThread::attachGeomToPs(ExportStructureBuilder::tGeometryMap& geometry) {
  ExportGeometryAttacher attacher({mSettings.outputDirectory, mSettings.baseName, mSettings.structureExtension,
                                   mSettings.geometryExtension, mSettings.geometryOptions},
                                  mNotifier);
  return attacher.attachGeomToPs(geometry);
}

// Writes up to two files from the same tree. A flag turns true only once its file is saved, and
// runJob picks the commands by it. With no extension set, nothing is written and the result is
// still true.
bool ExportThread::save(const qz::qzPointer<qz::qzNode>& root, bool& wroteMain, bool& wroteMetadata) {
  mNotifier->beginStepGroup(2, 1.0);
  const qz::qzMeshManager& meshes = qz::qzIoManager::get().getMeshManager();
  // Directory /out, base name car and extension json give /out/car.json, so the extensions must
  // come without a leading dot.
  const std::string base = mSettings.outputDirectory + "/" + mSettings.baseName + ".";
  // Paths stay UTF-8: the local code page is UTF-8 here.
  const std::string* mainExtension = !mSettings.structureExtension.empty()  ? &mSettings.structureExtension
                                     : !mSettings.geometryExtension.empty() ? &mSettings.geometryExtension
                                                                            : nullptr;
  if (mainExtension) {
    // Comparing addresses, not text, tells which setting was chosen, so the right options are used
    // even when both extensions read the same.
    const qz::qzVariant::qzVariantMapImpl options =
        mainExtension == &mSettings.structureExtension ? mSettings.structureOptions : mSettings.geometryOptions;
    const std::string path = base + *mainExtension;
    if (!root || !meshes.saveMesh(root, path, mNotifier, options, false)) {
      if (!cancelled()) pluginlog::Line(qz::CRITICAL) << "Fail to save geometry file " << path;
      mNotifier->endStepGroup();
      return false;
    }
    wroteMain = true;
  }
  mNotifier->changeCurrentStep(1.0, 1);
  if (!mSettings.metadataExtension.empty()) {
    const std::string path = base + mSettings.metadataExtension;
    const qz::qzVariant::qzVariantMapImpl options = mSettings.metadataOptions;
    if (!root || !meshes.saveMesh(root, path, mNotifier, options, false)) {
      if (!cancelled()) pluginlog::Line(qz::CRITICAL) << "Fail to save metadata file " << path;
      mNotifier->endStepGroup();
      return false;
    }
    wroteMetadata = true;
  }
  mNotifier->endStepGroup();
  return true;
}

} // namespace kv::client
