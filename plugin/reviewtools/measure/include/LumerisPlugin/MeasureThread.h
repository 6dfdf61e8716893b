#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/WorkerThread.h>

#include <TaskCore/IdVectors.h>
#include <Wm4/Vector3.h>

#include <functional>
#include <memory>

namespace kal {
class qzDMIApplication;
}
namespace of {
class ofGeometricDbCache;
}
namespace ofLoader {
class GeometricDataRetrieverInterface;
class ResourceRequestClient;
} // namespace ofLoader

namespace kv::client {

/// The shortest distance between two objects of the build, with the point
/// on each that realises it, computed on its own thread: each queued
/// `MeasureJob` loads the two objects' geometry from the proxy, places it in
/// build coordinates, builds a hierarchy per mesh and asks the contact
/// library for the minimum; it always ends with one `MeasureResult`. A job
/// once started runs to its end (it is never interrupted), so `clearJobs`
/// waits for it.
///
/// Threads: as `WorkerThread`. The loaded objects are never attached to a
/// scene; they stay in the thread until the next load of their side. The
/// geometric cache and the request client are the plug-in's (not owned);
/// the owner keeps them alive from `reset` to the next `reset` or the
/// destruction, and keeps the display from streaming while a job runs (the
/// retriever serves one thread at a time).
class LUMERISPLUGIN_EXPORT MeasureThread : public WorkerThread {
public:
  struct LUMERISPLUGIN_EXPORT MeasureJob : JobInterface {
    /// Geometry-instance ids of each object; only the build source's ids
    /// are measured.
    kv::tGIIDVector mIdsA;
    kv::tGIIDVector mIdsB;
  };
  /// status 1: a distance was found, 0: the measure failed.
  struct LUMERISPLUGIN_EXPORT MeasureResult : ResultInterface {
    explicit MeasureResult(std::int32_t status) : ResultInterface(status) {}
    Wm4::Vector3<float> mPointA{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mPointB{1.0f, 1.0f, 1.0f};
  };

  /// Where `reset` takes the build from. A null retriever is taken from the
  /// request client at the next job.
  struct Sources {
    of::ofGeometricDbCache* cache = nullptr;
    ofLoader::ResourceRequestClient* requestClient = nullptr;
    ofLoader::GeometricDataRetrieverInterface* retriever = nullptr;
  };
  using tSourcesReader = std::function<Sources()>;

  /// Sources of the application's plug-in: its geometric cache and its
  /// display's request client (none without the plug-in).
  explicit MeasureThread(kal::qzDMIApplication* application);
  /// Sources of `reader`, called by each `reset` on the calling thread.
  explicit MeasureThread(tSourcesReader reader);
  ~MeasureThread() override;
  MeasureThread(const MeasureThread&) = delete;
  MeasureThread& operator=(const MeasureThread&) = delete;

protected:
  std::unique_ptr<ResultInterface> processJob(JobInterface& job) override;
  void onReset() override;

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::client
