/*
 * Collects part, link and instance metadata for an exported hierarchy by asking a solver for it in
 * batches. The main function walks the entries, creates the part and instance records and queues
 * their ids; processBatch sends a full batch, waits for the answer and copies it into those
 * records. Part data passes through the customization script, which also names the parts. The set
 * of names lives for the whole run, so a name repeated in a later batch is found too. A cancel, a
 * solver error or a repeated name ends the run with false, leaving the records filled so far in
 * place.
 */
#include <LumerisPlugin/RetrieveBomOfHierarchy.h>

#include "PluginLog.h"

#include <JsonQtKit/QtVariantConversion.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/UseCaseGetPartInfo.h>
#include <TaskCore/UseCaseSolver.h>

#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzThread.h>

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace kv::client {

namespace {

// Counts queued ids of the three kinds together, as Batch::size adds them up.
constexpr std::uint64_t kBatchLimit = 5000;
constexpr std::uint32_t kPollMs = 10;

// A null notifier means the run cannot be cancelled.
bool cancelRequested(const qz::qzProgressNotifierInterface* progress) { return progress && progress->shouldCancel(); }

/// One request's ids, and the instance records its hierarchy records made
/// or met: only those can take its answer, since each record's ids go with
/// the batch of that record.
struct Batch {
  Batch() {
    parts.reserve(BuildSource, kBatchLimit);
    instanceMetadata.reserve(BuildSource, kBatchLimit);
    links.reserve(kBatchLimit);
  }
  std::uint64_t size() const { return parts.size(BuildSource) + links.size() + instanceMetadata.size(BuildSource); }
  void clear() {
    parts.clear(BuildSource);
    links.clear();
    instanceMetadata.clear(BuildSource);
    records.clear();
  }

  tPIDVector parts;
  std::vector<tLinkId> links;
  tIMDIDVector instanceMetadata;
  // Points into the caller's instance container, so the records must stay where they are until
  // clear() is called.
  std::vector<BomInstanceRecord*> records;
};

bool waitForAnswer(UseCaseSolver& solver, qz::qzProgressNotifierInterface* progress) {
  while (!solver.isAsyncDocumentReady() && !cancelRequested(progress)) {
    // Keeps this thread's Qt events running during the wait, so other code on this thread can run
    // before the function returns.
    QCoreApplication::processEvents();
    qz::qzThread::msleep(kPollMs);
  }
  // Read once, so that the cancel call, the log and the result agree. A cancel wins even over an
  // answer that is ready, and is not logged as an error.
  const bool cancelled = cancelRequested(progress);
  if (cancelled) solver.cancelAsyncDocumentUpdate();
  if (!solver.isAsyncDocumentReady() || solver.hasError() || cancelled) {
    if (!cancelled)
      pluginlog::Line(qz::CRITICAL) << "RetrieveBomOfHierarchy error " << solver.getLastError().toStdString();
    return false;
  }
  return true;
}

/// The script's view of each answered part; false on a repeated name.
bool fillParts(UseCaseGetPartInfo& answer, tBomParts& parts, GuiScriptCustomizer& customizer,
               std::set<std::string>& names) {
  for (const auto& [partId, document] : answer.getPartInfoResult()) {
    const QMap<QString, QVariant> bom = customizer.exportGetPartBom(document, false);
    BomPartRecord& record = parts[partId];
    record.semanticMetadata = new qz::qzSemanticMetaData();
    qVariantMapToQzVariantMap(bom, record.semanticMetadata->edit());
    record.name.clear();
    if (bom.contains(QStringLiteral("id"))) record.name = bom.value(QStringLiteral("id")).toString().toStdString();
    // An empty name is not checked, so several parts may go without one. If two parts both return
    // the id "bolt", the second insert fails and the parts after it stay unfilled.
    if (!record.name.empty() && !names.insert(record.name).second) {
      pluginlog::Line(qz::CRITICAL) << "RetrieveBomOfHierarchy error, customization script return non-unique part "
                                       "name (field id returned by export_getPartBom) "
                                    << record.name;
      return false;
    }
    if (bom.contains(QStringLiteral("_sourcemodelpath")))
      record.sourceModelPath = bom.value(QStringLiteral("_sourcemodelpath")).toString().toStdString();
  }
  return true;
}

void fillInstances(UseCaseGetPartInfo& answer, const std::vector<BomInstanceRecord*>& records) {
  const auto& links = answer.getPartInfoResultLinkMd();
  const auto& instanceMetadata = answer.getPartInfoResultInstanceMd();
  for (BomInstanceRecord* record : records) {
    // A record met again in a later batch keeps the metadata it already has. An id without an
    // answer leaves its field empty.
    if (record->linkMetadata.isEmpty())
      if (const auto found = links.find(record->linkId); found != links.end()) record->linkMetadata = found->second;
    if (record->instanceMetadata.isEmpty())
      if (const auto found = instanceMetadata.find(record->instanceMetadataId); found != instanceMetadata.end())
        record->instanceMetadata = found->second;
  }
}

bool processBatch(Batch& batch, UseCaseSolver& solver, tBomParts& parts, bool withInstances,
                  GuiScriptCustomizer& customizer, qz::qzProgressNotifierInterface* progress,
                  std::set<std::string>& names) {
  batch.parts.sortAndRemoveDuplicated(BuildSource);
  batch.instanceMetadata.sortAndRemoveDuplicated(BuildSource);
  // std::unique drops adjacent equals only, hence the sort first.
  std::sort(batch.links.begin(), batch.links.end());
  batch.links.erase(std::unique(batch.links.begin(), batch.links.end()), batch.links.end());

  UseCaseGetPartInfo request;
  request.setUseCaseData(batch.parts, batch.links, batch.instanceMetadata);
  solver.startSolving(request);
  if (!waitForAnswer(solver, progress)) return false;
  // Owns the answer; the pointer below only borrows it. A null result fails the cast as well and
  // takes the same error path.
  std::unique_ptr<UseCaseInterface> result = solver.getResult();
  auto* answer = dynamic_cast<UseCaseGetPartInfo*>(result.get());
  if (!answer) {
    pluginlog::Line(qz::CRITICAL) << "RetrieveBomOfHierarchy invalid result";
    return false;
  }
  const bool unique = fillParts(*answer, parts, customizer, names);
  if (withInstances) fillInstances(*answer, batch.records);
  // Must come before clear(), which empties the list being counted.
  if (progress) progress->incrementCurrentStepProgress(double(batch.parts.size(BuildSource)));
  batch.clear();
  return unique;
}

} // namespace

// The solver and the customizer must not be null; instances and progress may be. An empty
// hierarchy sends no request and returns true.
bool RetrieveBomOfHierarchy(UseCaseSolver* solver, const std::vector<kv::HierarchyExportResult>& hierarchy,
                            tBomParts& parts, tBomInstances* instances, GuiScriptCustomizer* customizer,
                            qz::qzProgressNotifierInterface* progress) {
  std::set<std::string> names;
  if (progress) progress->setCurrentStepMaxProgress(double(hierarchy.size()));
  Batch batch;
  for (std::size_t i = 0; i < hierarchy.size(); ++i) {
    const kv::HierarchyExportResult& entry = hierarchy[i];
    if (entry.partId.type() == BuildSource && entry.instanceMdId.type() == BuildSource) {
      // Only a newly inserted part is queued, so each part is requested once at most, and a part
      // already in the caller's map is not requested at all.
      if (parts.emplace(entry.partId, BomPartRecord()).second) batch.parts.editList(BuildSource).push_back(entry.partId.value());
      if (instances) {
        BomInstanceRecord fresh;
        fresh.linkId = entry.linkId;
        fresh.instanceMetadataId = entry.instanceMdId;
        // For an instance id seen before, emplace keeps the stored record and drops the fresh one;
        // the pointer refers to the stored one either way.
        batch.records.push_back(&instances->emplace(entry.instanceId, std::move(fresh)).first->second);
        batch.links.push_back(entry.linkId);
        if (entry.instanceMdId.value() != 0) batch.instanceMetadata.editList(BuildSource).push_back(entry.instanceMdId.value());
      }
    }
    // The size is tested after a whole entry is added, so a batch can pass the limit slightly.
    // With three ids per entry, 1666 entries give 4998 and the loop goes on; the next gives 5001
    // and the batch is sent. The last entry sends whatever remains.
    if (i + 1 < hierarchy.size() && batch.size() < kBatchLimit) continue;
    if (!processBatch(batch, *solver, parts, instances != nullptr, *customizer, progress, names)) return false;
  }
  return true;
}

} // namespace kv::client
