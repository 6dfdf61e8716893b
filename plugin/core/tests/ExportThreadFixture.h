#pragma once

// An export thread whose hierarchy queries a table answers, with the
// streaming test retriever as its loader.

#include "TestFolders.h"

#include "../../tests/support/PendingTableImplementation.h"

#include <LumerisPlugin/ExportThread.h>

#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>
#include <TaskCore/UseCaseGetHierarchy.h>
#include <KalViewer/PluginManager.h>
#include <qzSystem/qzSystemInit.h>
#include <qzSystem/qzThread.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace exportthreadtest {

using kv::client::ExportThread;

// Answers hierarchy requests with the rows the test gives, once the test
// calls `answer()`. Stands in for the database adapter's implementation,
// which needs a build database that the test cluster does not hold.
class HierarchyTable : public plugintest::PendingTableImplementation<kv::client::UseCaseGetHierarchy, int> {
public:
  using PendingTableImplementation::PendingTableImplementation;
  std::vector<kv::HierarchyExportResult> rows;
  std::string getImplementationDebugString() const override { return "HierarchyTable"; }

protected:
  int read(const kv::client::UseCaseGetHierarchy& input) const override {
    return input.getSrcLeaves() ? static_cast<int>(input.getSrcLeaves()->getAllSizeSum()) : -1;
  }
  void fill(const int&, kv::client::UseCaseGetHierarchy& answer) const override { answer.getResult() = rows; }
  void handOver(kv::client::UseCaseGetHierarchy& answer, kv::client::UseCaseGetHierarchy& result) const override {
    result.getResult() = answer.getResult();
  }
};

inline kv::HierarchyExportResult Leaf(std::uint32_t id) {
  kv::HierarchyExportResult row;
  row.instanceId = kv::tPartInstanceId(id, kv::BuildSource);
  row.partId = kv::tPartId(id, kv::BuildSource);
  row.isLeaf = true;
  return row;
}

// An export thread of `application` over a new hierarchy table, which
// `table` points at for as long as the thread lives.
inline std::unique_ptr<ExportThread> MakeTableThread(kal::qzDMIApplication& application, HierarchyTable*& table,
                                                     ofLoader::GeometricDataRetrieverInterface* retriever,
                                                     int disabled = 0) {
  auto solver = std::make_unique<kv::client::UseCaseSolver>(true);
  table = new HierarchyTable(solver.get());
  solver->setImplementations({table});
  return std::make_unique<ExportThread>(application, disabled, std::move(solver), retriever);
}

// An export thread over a hierarchy table and the streaming test retriever,
// reset in a viewer with the plug-in bound (not started) and its work
// folder in a temporary cache folder; the worker's answer is read whole.
struct ThreadWithTable {
  explicit ThreadWithTable(int disabled = 0, bool withRetriever = true) {
    // The viewer's shut-down ends the system library once per start.
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    QString error;
    viewer.initSettings(QStringLiteral("3DAvaviLumerisX64"), error);
    viewer.loadPlugins(QStringLiteral(LUMERISPLUGIN_FOLDER));
    viewer.initLibraries();
    viewer.getSettings().setValue(QStringLiteral("DBCache/cacheDirectory"), cache.path());
    thread = MakeTableThread(viewer, table, withRetriever ? &retriever : nullptr, disabled);
    thread->reset();
  }
  ~ThreadWithTable() {
    thread.reset();
    viewer.applicationFinished();
  }
  // Queues the job, answers its hierarchy request and returns the job's
  // result status (-1 for a null result).
  int run(std::unique_ptr<ExportThread::ExportJob> job) {
    thread->addJob(std::move(job));
    bool busy = true, results = false;
    while (busy || !results) {
      table->answer();
      // The solver reports its answer through the event loop of this thread.
      QCoreApplication::processEvents();
      qz::qzThread::msleep(2);
      thread->getStatus(busy, results);
    }
    const std::unique_ptr<kv::client::WorkerThread::ResultInterface> result = thread->takeResult();
    return result ? result->status : -1;
  }

  kalviewertest::TestFolders folders;
  kal::PluginManager viewer;
  QTemporaryDir cache;
  ofLoader::GeometricDataRetrieverTestImplementation retriever;
  HierarchyTable* table = nullptr;
  std::unique_ptr<ExportThread> thread;
};

} // namespace exportthreadtest
