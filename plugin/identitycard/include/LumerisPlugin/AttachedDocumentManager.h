#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/WorkerThread.h>

#include <KalKernel/kalFrameUpdater.h>

#include <QString>

#include <cstdint>

namespace kv {
class KevranePlugin;
}

namespace kv::client {

/// The attached documents of the parts: a job thread that fetches them into
/// the cache folder "attachedDocumentCache" under the database cache
/// directory, and a frame updater that takes the finished jobs on the GUI
/// thread. Owned by the plug-in, which installs the frame updater; the
/// destructor removes it from the application if it is still installed.
/// The plug-in is not owned and must outlive the manager.
/// Threads as for `WorkerThread`; `initializeForBuild`, `onFrameUpdate` and
/// `cancelTreatment` on the GUI thread.
class LUMERISPLUGIN_EXPORT AttachedDocumentManager : public WorkerThread, public kal::kalFrameUpdater {
public:
  explicit AttachedDocumentManager(KevranePlugin* plugin);
  ~AttachedDocumentManager() override;

  /// At each build opening: drops every job and result, then makes sure the
  /// cache folder exists under "DBCache/cacheDirectory". Without a cache
  /// directory, or when the folder cannot be made, there is no cache folder
  /// (a WARNING says why) and the result is false.
  bool initializeForBuild();
  /// Empty while there is no cache folder.
  const QString& getCacheFolder() const { return mCacheFolder; }
  /// Results taken by the frame updater so far.
  std::uint64_t getResultCount() const { return mResultCount; }

  // kal::kalFrameUpdater
  void onFrameUpdate() override;
  void cancelTreatment() override;

protected:
  std::unique_ptr<ResultInterface> processJob(JobInterface& job) override;
  void onReset() override;

private:
  KevranePlugin* mPlugin;
  QString mCacheFolder;
  std::uint64_t mResultCount = 0;
};

} // namespace kv::client
