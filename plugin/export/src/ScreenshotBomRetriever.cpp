/*
 * Answers a job on the worker thread by writing a JSON file about the parts behind a set of
 * geometry instances. Two queries run one after the other on the same solver: geometry instances
 * to part instances, then part instances to their hierarchy. The hierarchy goes to
 * RetrieveBomOfHierarchy together with the customization script, and what that yields is streamed
 * to the job's path. The solver, script and globals are members that processJob reads; they come
 * from the constructor or from onReset.
 */
#include <LumerisPlugin/ScreenshotBomRetriever.h>

#include "PluginLog.h"

#include <LumerisPlugin/KevranePlugin.h>

#include <JsonKit/JsonStreamer.h>
#include <JsonQtKit/QtVariantConversion.h>
#include <KalKernel/qzDMIApplication.h>
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzProgressNotifier.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzThread.h>
#include <TaskCore/UseCaseGetHierarchy.h>
#include <TaskCore/UseCaseGetPartInstances.h>
#include <TaskCore/UseCaseSolver.h>

#include <fstream>

namespace kv::client {

namespace {

const QString kMetadataKey = QStringLiteral("metadata");

// The raw word is passed on as signed, so 0xFFFFFFFF is handed over as -1; whoever matches these
// ids must read them the same way.
std::string Decimal(std::uint32_t word) { return qz::qzStringUtils::fromInt(static_cast<std::int32_t>(word), 1); }

// The "metadata" entry of a record's map, when it is a map.
bool MetadataOf(const QMap<QString, QVariant>& record, qz::qzVariant::qzVariantMapImpl& map) {
  const auto found = record.find(kMetadataKey);
  // On false `map` stays as it was, so writeJson can ignore the result and still find an empty
  // map.
  if (found == record.end() || found->type() != QVariant::Map) return false;
  qVariantMapToQzVariantMap(found->toMap(), map);
  return true;
}

} // namespace

ScreenshotBomRetriever::Job::~Job() = default;

ScreenshotBomRetriever::ScreenshotBomRetriever(kal::qzDMIApplication* application)
    : mApplication(application), mGivenSolver(false) {}

ScreenshotBomRetriever::ScreenshotBomRetriever(kal::qzDMIApplication* application,
                                               std::unique_ptr<UseCaseSolver> solver, const QString& script,
                                               const QMap<QString, QVariant>& globals)
    : mUseCaseSolver(std::move(solver)), mApplication(application), mScript(script), mGlobalVariables(globals),
      mGivenSolver(true) {}

ScreenshotBomRetriever::~ScreenshotBomRetriever() {
  // processJob uses the solver and the other members on the worker thread, so the thread has to
  // end before they are destroyed.
  stopThread();
  mUseCaseSolver.reset();
}

void ScreenshotBomRetriever::onReset() {
  // A solver given at construction stays, along with its script and globals.
  if (mGivenSolver) return;
  mUseCaseSolver.reset();
  auto* plugin = mApplication ? dynamic_cast<kv::KevranePlugin*>(mApplication->getGuiPlugin()) : nullptr;
  // Without a plug-in the solver stays null, and processJob then answers 0.
  if (!plugin) return;
  // The adapter's solver needs the adapter, which exists once a build is open.
  if (kvimpl::FilterManager::Get())
    mUseCaseSolver.reset(implementationfactory::CreateAndInitializeUseCaseSolver(true));
  mScript.clear();
  mGlobalVariables.clear();
  if (const GuiScriptCustomizer* customizer = plugin->getScriptCustomizer()) {
    mScript = customizer->getScript();
    mGlobalVariables = customizer->getGlobalVariables();
  }
}

bool ScreenshotBomRetriever::waitForSolver(const char* step) {
  qz::qzProgressNotifier* notifier = getProgressNotifier();
  // The solver works asynchronously, so it is polled; between two sleeps a cancel request is
  // noticed and passed on to the running query.
  while (!mUseCaseSolver->isAsyncDocumentReady()) {
    if (notifier->shouldCancel()) {
      mUseCaseSolver->cancelAsyncDocumentUpdate();
      return false;
    }
    // The database answers in its own time: do not spin a core meanwhile.
    qz::qzThread::msleep(10);
  }
  // Ready does not mean successful: a query that failed, or a cancel that came in with the answer,
  // stops the job before the result is used.
  if (mUseCaseSolver->hasError() || notifier->shouldCancel()) {
    pluginlog::Line(qz::CRITICAL) << "ScreenshotBomRetriever error while retrieving " << step << " "
                                  << mUseCaseSolver->getLastError().toStdString();
    return false;
  }
  return true;
}

// Status 1 is given only once the whole file is written; a foreign job type, a missing solver, a
// cancel or a failed step answers 0.
std::unique_ptr<WorkerThread::ResultInterface> ScreenshotBomRetriever::processJob(JobInterface& job) {
  auto* bomJob = dynamic_cast<Job*>(&job);
  if (!bomJob || !mUseCaseSolver) return std::make_unique<Result>(0);

  UseCaseGetPartInstances instancesCase;
  instancesCase.setUseCaseDataGiid(bomJob->geometryInstances, nullptr, bomJob->visibilityContext);
  mUseCaseSolver->startSolving(instancesCase);
  if (!waitForSolver("leaves")) return std::make_unique<Result>(0);
  std::unique_ptr<UseCaseInterface> answer = mUseCaseSolver->getResult();
  auto* instances = dynamic_cast<UseCaseGetPartInstances*>(answer.get());
  if (!instances) {
    pluginlog::Line(qz::CRITICAL) << "ScreenshotBomRetriever invalid result while retrieving leaves";
    return std::make_unique<Result>(0);
  }
  // The ids go into a vector of their own because `answer` is reassigned below, which destroys the
  // object `instances` points to.
  const kv::tPIIDVector partInstances = std::move(instances->getPiidResult());

  UseCaseGetHierarchy hierarchyCase;
  hierarchyCase.setUseCaseData(partInstances);
  mUseCaseSolver->startSolving(hierarchyCase);
  if (!waitForSolver("hierarchy")) return std::make_unique<Result>(0);
  answer = mUseCaseSolver->getResult();
  auto* hierarchyAnswer = dynamic_cast<UseCaseGetHierarchy*>(answer.get());
  if (!hierarchyAnswer) {
    pluginlog::Line(qz::CRITICAL) << "ScreenshotBomRetriever invalid result while retrieving hierarchy";
    return std::make_unique<Result>(0);
  }
  const std::vector<kv::HierarchyExportResult> hierarchy = std::move(hierarchyAnswer->getResult());

  GuiScriptCustomizer customizer;
  customizer.initializeScriptCustomizer(mScript);
  customizer.declareGlobalVariables(mGlobalVariables, false);
  qz::qzProgressNotifier notifier(nullptr, getProgressNotifier());
  tBomParts parts;
  tBomInstances records;
  if (!RetrieveBomOfHierarchy(mUseCaseSolver.get(), hierarchy, parts, &records, &customizer, &notifier))
    return std::make_unique<Result>(0);
  if (!writeJson(bomJob->bomFilePath, hierarchy, parts, records)) {
    pluginlog::Line(qz::CRITICAL) << "ScreenshotBomRetriever error while writing json";
    return std::make_unique<Result>(0);
  }
  return std::make_unique<Result>(1);
}

bool ScreenshotBomRetriever::writeJson(const std::string& path, const std::vector<kv::HierarchyExportResult>& hierarchy,
                                       const tBomParts& parts, const tBomInstances& instances) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return false;
  bool written = false;
  {
    // The inner block destroys the streamer and the proxy while `file` is still open, so whatever
    // they do at their end still meets an open stream.
    qz::qzIoDeviceStdStreamProxy device(nullptr, &file);
    qz::json::JsonStreamer json(&device, false);
    json.begin(qz::json::LEVEL_OBJECT);
    json.fieldObjectBegin("ps");
    for (const kv::HierarchyExportResult& entry : hierarchy) {
      // Ids are object keys and string values: instance 7 under parent 3 with geometry 12 and part
      // 5 becomes "7":{"parent":"3","geom":"12","part":"5"}.
      json.fieldObjectBegin(Decimal(entry.instanceId.rawData()));
      json.fieldString("parent", Decimal(entry.parentId.rawData()));
      if (entry.geometryInstanceId.value() != 0)
        json.fieldString("geom", Decimal(entry.geometryInstanceId.rawData()));
      json.fieldString("part", Decimal(entry.partId.rawData()));
      qz::qzVariant::qzVariantMapImpl metadata;
      const auto record = instances.find(entry.instanceId);
      if (record != instances.end()) {
        MetadataOf(record->second.instanceMetadata, metadata);
        qz::qzVariant::qzVariantMapImpl linkMetadata;
        // The metadata of the instance and of its link share one field; when both are empty the
        // field is left out.
        if (MetadataOf(record->second.linkMetadata, linkMetadata)) metadata.mergeWith(linkMetadata, true);
      }
      if (!metadata.empty()) json.fieldVariant("instancemetadata", metadata);
      json.fieldObjectEnd();
    }
    json.fieldObjectEnd();
    json.fieldObjectBegin("bom");
    // A part without semantic metadata still gets its key, with null, which tells it from a part
    // that is not in `parts`.
    for (const auto& [partId, part] : parts) {
      const std::string name = Decimal(partId.rawData());
      if (part.semanticMetadata)
        json.fieldVariant(name, part.semanticMetadata->get());
      else
        json.fieldNull(name);
    }
    json.fieldObjectEnd();
    written = json.end() && json.isStreamOk();
  }
  file.close();
  // close() writes out what the stream still buffers and sets the fail bit when that fails, so
  // this check has to come after it.
  return written && !file.fail();
}

} // namespace kv::client
