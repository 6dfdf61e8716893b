#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/RetrieveBomOfHierarchy.h>
#include <LumerisPlugin/WorkerThread.h>

#include <TaskCore/HierarchyExportResult.h>
#include <TaskCore/IdVectors.h>

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class UseCaseSolver;
class VisibilityContext;

/// The worker that writes the bill of materials of a screenshot's visible
/// parts beside the image: geometry instances → part instances → their
/// hierarchy → each part's bill-of-materials attributes from the
/// customisation script → one compact JSON object {"ps":{...},"bom":{...}}.
/// One result per job: status 1 when the file was written, 0 otherwise
/// (silently when the job was cancelled).
///
/// Owned by the screenshot action. Jobs run on the worker thread; `reset`
/// and the destructor on the GUI thread. Until the first `reset` after a
/// build load there is no solver and every job fails.
class LUMERISPLUGIN_EXPORT ScreenshotBomRetriever : public WorkerThread {
public:
  struct LUMERISPLUGIN_EXPORT Job : public WorkerThread::JobInterface {
    ~Job() override;
    /// Not owned; must outlive the job.
    VisibilityContext* visibilityContext = nullptr;
    /// UTF-8.
    std::string bomFilePath;
    kv::tGIIDVector geometryInstances;
  };
  struct LUMERISPLUGIN_EXPORT Result : public WorkerThread::ResultInterface {
    explicit Result(std::int32_t status) : ResultInterface(status) {}
  };

  explicit ScreenshotBomRetriever(kal::qzDMIApplication* application);
  /// Solves on `solver`, which must accept calls from the worker thread, and
  /// runs `script` with `globals`, in place of what `reset` takes from the
  /// plug-in.
  ScreenshotBomRetriever(kal::qzDMIApplication* application, std::unique_ptr<UseCaseSolver> solver,
                         const QString& script, const QMap<QString, QVariant>& globals);
  ~ScreenshotBomRetriever() override;
  ScreenshotBomRetriever(const ScreenshotBomRetriever&) = delete;
  ScreenshotBomRetriever& operator=(const ScreenshotBomRetriever&) = delete;

protected:
  std::unique_ptr<ResultInterface> processJob(JobInterface& job) override;
  /// A new solver of the database adapter and the plug-in's customisation
  /// script; nothing without the plug-in.
  void onReset() override;

private:
  /// Waits for the solver; false (after the log line unless cancelled) when
  /// it was cancelled or failed.
  bool waitForSolver(const char* step);
  bool writeJson(const std::string& path, const std::vector<kv::HierarchyExportResult>& hierarchy,
                 const tBomParts& parts, const tBomInstances& instances) const;

  std::unique_ptr<UseCaseSolver> mUseCaseSolver;
  kal::qzDMIApplication* mApplication;
  QString mScript;
  QMap<QString, QVariant> mGlobalVariables;
  const bool mGivenSolver;
};

} // namespace kv::client
