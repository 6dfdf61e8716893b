/*
 * Lets a test drive a real ScreenshotBomRetriever step by step. The worker's request reaches
 * onStartImpl, which notes the ids asked for and marks the request as pending; the test's thread
 * then calls answer(), which reports it done, and appendResultInUseCase fills the result from the
 * tables. RetrieverWithTables wires solver, tables and retriever together and can run a whole job.
 * The tables are plain containers without a lock, so a test fills them before it queues a job; the
 * two atomics may be used while one runs.
 */
#pragma once

// A bill-of-materials worker over a solver whose answers come from tables
// of the test (the database adapter needs a build database that the test
// cluster does not hold) and the customisation script's real engine.
#include <LumerisPlugin/ScreenshotBomRetriever.h>

#include <TaskCore/UseCaseGetHierarchy.h>
#include <TaskCore/UseCaseGetPartInfo.h>
#include <TaskCore/UseCaseGetPartInstances.h>
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/UseCaseSolverImplementationInterface.h>
#include <qzSystem/qzThread.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace screenshotbomtest {

using kv::client::ScreenshotBomRetriever;

// Answers the three requests of a bill of materials: geometry instances to
// part instances, their hierarchy and the parts' documents. A request waits
// for `answer()` from the test's thread, or for ever when `hold` is set.
class BuildTables : public kv::client::UseCaseSolverImplementationInterface {
public:
  using UseCaseSolverImplementationInterface::UseCaseSolverImplementationInterface;

  // Geometry instance id to part instance id, so {7, 3} places geometry 7 at instance 3. An id
  // without an entry gives no instance, and no error either.
  std::map<std::uint32_t, std::uint32_t> instanceOfGeometry;
  // Handed back whole for a hierarchy request, whichever instances were asked for; a test lists
  // just the rows it expects.
  std::vector<kv::HierarchyExportResult> hierarchy;
  // Keyed by part, link and instance metadata id. An id that is asked for but missing here leaves
  // no entry in the result.
  std::map<std::uint32_t, QVariantMap> partDocuments, linkDocuments, instanceDocuments;
  // Holds back hierarchy requests alone; the others are still answered. Once it is cleared, the
  // next answer() completes the waiting request.
  std::atomic<bool> holdHierarchy{false};
  // Counts requests over the object's whole life. A job asks for part instances first, so a value
  // of 2 means that its hierarchy request has begun.
  std::atomic<int> started{0};
  /// The geometry instances of the last part-instance request.
  std::vector<std::uint32_t> askedGeometries() {
    // Returns a copy made under the lock, as a new request may replace the list meanwhile.
    std::lock_guard<std::mutex> lock(mMutex);
    return mGeometries;
  }

  std::string getImplementationDebugString() const override { return "BuildTables"; }

  // Meant to be called over and over from a polling loop: without a pending request, or with a
  // held one, it does nothing.
  void answer() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mPending || (mIsHierarchy && holdHierarchy)) return;
    // Cleared before the notification, so that one request is reported done only once however
    // often the loop calls.
    mPending = false;
    // The mutex is still held here and is not recursive, so nothing that this call runs on the
    // same thread may lock it again.
    notifyImplementationDone();
  }
  void appendResultInUseCase(kv::client::UseCaseInterface* target, QString& error) override {
    // An empty error text stands for success; the tables have no way to make a request fail.
    error.clear();
    // The target's type decides which table is read. The ids come from the lists that onStartImpl
    // kept, not from the target.
    if (auto* instances = dynamic_cast<kv::client::UseCaseGetPartInstances*>(target)) {
      for (std::uint32_t giid : mGeometries)
        if (const auto found = instanceOfGeometry.find(giid); found != instanceOfGeometry.end())
          instances->getPiidResult().insert(kv::BuildSource, found->second);
    } else if (auto* rows = dynamic_cast<kv::client::UseCaseGetHierarchy*>(target)) {
      rows->getResult() = hierarchy;
    } else if (auto* info = dynamic_cast<kv::client::UseCaseGetPartInfo*>(target)) {
      for (std::uint32_t id : mParts)
        if (const auto found = partDocuments.find(id); found != partDocuments.end())
          info->getPartInfoResult()[kv::tPartId(id, kv::BuildSource)] = found->second;
      for (std::uint32_t id : mLinks)
        if (const auto found = linkDocuments.find(id); found != linkDocuments.end())
          info->getPartInfoResultLinkMd()[kv::tLinkId(id, kv::BuildSource)] = found->second;
      for (std::uint32_t id : mInstanceMetadata)
        if (const auto found = instanceDocuments.find(id); found != instanceDocuments.end())
          info->getPartInfoResultInstanceMd()[kv::tInstanceMetadataId(id, kv::BuildSource)] = found->second;
    }
  }

protected:
  void onStartImpl() override {
    std::lock_guard<std::mutex> lock(mMutex);
    const kv::client::UseCaseInterface* input = getUseCaseSolver()->getInputUseCase();
    mIsHierarchy = dynamic_cast<const kv::client::UseCaseGetHierarchy*>(input) != nullptr;
    // Each list is replaced only by a request of its own kind, so askedGeometries() still gives
    // the geometry ids after the hierarchy and part requests have followed.
    if (const auto* instances = dynamic_cast<const kv::client::UseCaseGetPartInstances*>(input))
      mGeometries = instances->getGiids()->getList(kv::BuildSource);
    if (const auto* info = dynamic_cast<const kv::client::UseCaseGetPartInfo*>(input)) {
      mParts = info->getPids()->getList(kv::BuildSource);
      mLinks.clear();
      for (kv::tLinkId link : *info->getLinkIds()) mLinks.push_back(link.value());
      mInstanceMetadata = info->getInstanceMdIds()->getList(kv::BuildSource);
    }
    // Set under the same lock as the lists above, so answer() cannot complete a request whose ids
    // are only half stored.
    mPending = true;
    ++started;
  }
  void onCancelImpl() override {
    std::lock_guard<std::mutex> lock(mMutex);
    // Withdraws the request, so a later answer() does not report a cancelled one as done.
    mPending = false;
  }

private:
  // Guards the pending flag, the request's kind and the id lists below.
  std::mutex mMutex;
  bool mPending = false;
  bool mIsHierarchy = false;
  std::vector<std::uint32_t> mGeometries, mParts, mLinks, mInstanceMetadata;
};

// Each part's "mass" is its bill of materials.
const char* const kScript = R"(
    function version_getVersion() { return 7; }
    function idcard_compute(b) { return {}; }
    function export_getPartBom(d, leaf) { return { mass: d.metadata.mass }; })";

// A zero geometry marks an assembly: Row(1, 0, 10, 0, 0, 0) is instance 1 of part 10 at the top
// and no leaf, while Row(3, 1, 20, 7, 0, 0) is a leaf below it.
inline kv::HierarchyExportResult Row(std::uint32_t instance, std::uint32_t parent, std::uint32_t part,
                                     std::uint32_t geometry, std::uint32_t link, std::uint32_t instanceMetadata) {
  kv::HierarchyExportResult row;
  row.instanceId = kv::tPartInstanceId(instance, kv::BuildSource);
  row.parentId = kv::tPartInstanceId(parent, kv::BuildSource);
  row.partId = kv::tPartId(part, kv::BuildSource);
  row.geometryInstanceId = kv::tGeometryInstanceId(geometry, kv::BuildSource);
  row.linkId = kv::tLinkId(link, kv::BuildSource);
  row.instanceMdId = kv::tInstanceMetadataId(instanceMetadata, kv::BuildSource);
  row.isLeaf = geometry != 0;
  return row;
}

// A retriever over the tables; `run` queues a job and answers its requests
// until the result is there.
struct RetrieverWithTables {
  RetrieverWithTables() {
    auto solver = std::make_unique<kv::client::UseCaseSolver>(true);
    // The tables need the solver to exist, and the solver must know them before it moves into the
    // retriever. The plain pointer lets a test go on changing them afterwards.
    tables = new BuildTables(solver.get());
    solver->setImplementations({tables});
    retriever = std::make_unique<ScreenshotBomRetriever>(nullptr, std::move(solver), QString::fromUtf8(kScript),
                                                         QMap<QString, QVariant>());
    path = folder.filePath("shot.png.bom.json").toStdString();
  }
  std::unique_ptr<ScreenshotBomRetriever::Job> job(const std::vector<std::uint32_t>& geometries) const {
    auto made = std::make_unique<ScreenshotBomRetriever::Job>();
    // Takes the path as it is now, so a test that wants another target changes `path` before it
    // makes the job.
    made->bomFilePath = path;
    for (std::uint32_t id : geometries) made->geometryInstances.editList(kv::BuildSource).push_back(id);
    return made;
  }
  // Gives the worker's status, 1 for success and 0 for failure, or -1 when no result could be
  // taken. The loop has no time limit: with holdHierarchy set, a job that reaches its hierarchy
  // request would never return.
  int run(std::unique_ptr<ScreenshotBomRetriever::Job> queued) {
    retriever->addJob(std::move(queued));
    bool busy = true, results = false;
    while (busy || !results) {
      // Answering and turning the event loop both belong in each pass, as the worker waits for
      // this thread to serve its requests.
      tables->answer();
      QCoreApplication::processEvents();
      qz::qzThread::msleep(2);
      retriever->getStatus(busy, results);
    }
    const std::unique_ptr<kv::client::WorkerThread::ResultInterface> result = retriever->takeResult();
    return result ? result->status : -1;
  }
  // A missing file and an empty one both read as an empty string.
  std::string written() const {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  // Declared first and so destroyed last, after the retriever that writes into it.
  QTemporaryDir folder;
  BuildTables* tables = nullptr;
  std::unique_ptr<ScreenshotBomRetriever> retriever;
  std::string path;
};

} // namespace screenshotbomtest
