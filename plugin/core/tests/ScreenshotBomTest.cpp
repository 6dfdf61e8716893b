// The screenshot's bill of materials over a solver whose answers come from
// tables of the test (the database adapter needs a build database that the
// test cluster does not hold) and the customisation script's real engine.
#include <LumerisPlugin/ScreenshotBomRetriever.h>

#include <TaskCore/UseCaseGetHierarchy.h>
#include <TaskCore/UseCaseGetPartInfo.h>
#include <TaskCore/UseCaseGetPartInstances.h>
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/UseCaseSolverImplementationInterface.h>
#include <qzSystem/qzThread.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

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

  std::map<std::uint32_t, std::uint32_t> instanceOfGeometry;
  std::vector<kv::HierarchyExportResult> hierarchy;
  std::map<std::uint32_t, QVariantMap> partDocuments, linkDocuments, instanceDocuments;
  std::atomic<bool> holdHierarchy{false};
  std::atomic<int> started{0};

  std::string getImplementationDebugString() const override { return "BuildTables"; }

  void answer() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mPending || (mIsHierarchy && holdHierarchy)) return;
    mPending = false;
    notifyImplementationDone();
  }
  void appendResultInUseCase(kv::client::UseCaseInterface* target, QString& error) override {
    error.clear();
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
    if (const auto* instances = dynamic_cast<const kv::client::UseCaseGetPartInstances*>(input))
      mGeometries = instances->getGiids()->getList(kv::BuildSource);
    if (const auto* info = dynamic_cast<const kv::client::UseCaseGetPartInfo*>(input)) {
      mParts = info->getPids()->getList(kv::BuildSource);
      mLinks.clear();
      for (kv::tLinkId link : *info->getLinkIds()) mLinks.push_back(link.value());
      mInstanceMetadata = info->getInstanceMdIds()->getList(kv::BuildSource);
    }
    mPending = true;
    ++started;
  }
  void onCancelImpl() override {
    std::lock_guard<std::mutex> lock(mMutex);
    mPending = false;
  }

private:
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
    tables = new BuildTables(solver.get());
    solver->setImplementations({tables});
    retriever = std::make_unique<ScreenshotBomRetriever>(nullptr, std::move(solver), QString::fromUtf8(kScript),
                                                         QMap<QString, QVariant>());
    path = folder.filePath("shot.png.bom.json").toStdString();
  }
  std::unique_ptr<ScreenshotBomRetriever::Job> job(const std::vector<std::uint32_t>& geometries) const {
    auto made = std::make_unique<ScreenshotBomRetriever::Job>();
    made->bomFilePath = path;
    for (std::uint32_t id : geometries) made->geometryInstances.editList(kv::BuildSource).push_back(id);
    return made;
  }
  int run(std::unique_ptr<ScreenshotBomRetriever::Job> queued) {
    retriever->addJob(std::move(queued));
    bool busy = true, results = false;
    while (busy || !results) {
      tables->answer();
      QCoreApplication::processEvents();
      qz::qzThread::msleep(2);
      retriever->getStatus(busy, results);
    }
    const std::unique_ptr<kv::client::WorkerThread::ResultInterface> result = retriever->takeResult();
    return result ? result->status : -1;
  }
  std::string written() const {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  QTemporaryDir folder;
  BuildTables* tables = nullptr;
  std::unique_ptr<ScreenshotBomRetriever> retriever;
  std::string path;
};

} // namespace screenshotbomtest

namespace {

using screenshotbomtest::RetrieverWithTables;
using screenshotbomtest::Row;

QVariantMap Metadata(const QVariantMap& values) { return {{QStringLiteral("metadata"), values}}; }

TEST(ScreenshotBomRetriever, NoVisiblePartWritesTwoEmptyObjects) {
  RetrieverWithTables r;
  EXPECT_EQ(r.run(r.job({7})), 1);
  EXPECT_EQ(r.written(), R"({"ps":{},"bom":{}})");
}

TEST(ScreenshotBomRetriever, WritesTheHierarchyAndEachPartOnce) {
  RetrieverWithTables r;
  r.tables->instanceOfGeometry = {{7, 3}, {8, 4}};
  // An assembly 1 without geometry over two instances of part 20.
  r.tables->hierarchy = {Row(1, 0, 10, 0, 0, 0), Row(3, 1, 20, 7, 100, 1000), Row(4, 1, 20, 8, 101, 0)};
  r.tables->partDocuments = {{10, Metadata({{"mass", 5}})}, {20, Metadata({{"mass", 2}})}};
  r.tables->instanceDocuments = {{1000, Metadata({{"colour", "red"}, {"tag", "a"}})}};
  r.tables->linkDocuments = {{100, Metadata({{"tag", "b"}})}};
  ASSERT_EQ(r.run(r.job({7, 8})), 1);
  const std::string json = r.written();
  EXPECT_EQ(json,
            R"({"ps":{"1":{"parent":"0","part":"10"},)"
            R"("3":{"parent":"1","geom":"7","part":"20","instancemetadata":{"colour":"red","tag":["a","b"]}},)"
            R"("4":{"parent":"1","geom":"8","part":"20"}},)"
            R"("bom":{"10":{"mass":5},"20":{"mass":2}}})");
  // Another parser reads it.
  QJsonParseError error;
  QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError);
}

TEST(ScreenshotBomRetriever, FailuresGiveResultZero) {
  struct Case {
    const char* name;
    bool unwritable;
    bool cancel;
    const char* critical;
  };
  for (const Case& c : {Case{"unwritable", true, false, "ScreenshotBomRetriever error while writing json"},
                        Case{"cancelled", false, true, nullptr}}) {
    SCOPED_TRACE(c.name);
    RetrieverWithTables r;
    r.tables->instanceOfGeometry = {{7, 3}};
    r.tables->hierarchy = {Row(3, 0, 20, 7, 0, 0)};
    if (c.unwritable) r.path = r.folder.filePath("missing/shot.png.bom.json").toStdString();
    qztest::LogCapture log;
    if (c.cancel) {
      r.tables->holdHierarchy = true;
      r.retriever->addJob(r.job({7}));
      // Once the hierarchy is asked for, the screenshot is cancelled.
      while (r.tables->started < 2) {
        r.tables->answer();
        QCoreApplication::processEvents();
        qz::qzThread::msleep(2);
      }
      r.retriever->clearJobs();
      EXPECT_EQ(r.retriever->takeResult(), nullptr) << "the result of a cleared job is dropped";
    } else {
      EXPECT_EQ(r.run(r.job({7})), 0);
    }
    int critical = 0;
    for (const auto& line : log.lines()) critical += line.type == qz::CRITICAL;
    if (c.critical) {
      EXPECT_EQ(log.count(c.critical), 1);
    } else {
      EXPECT_EQ(critical, 0);
    }
  }
}

} // namespace
