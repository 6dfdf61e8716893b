#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSystem/qzThread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ofLoader {
class GeometricDataRetrieverInterface;
}

namespace kv {

class GeometryBVHWrapper;

namespace client {
class SoftRendererDBData;
}

/// Full-definition geometry of the source models that the software scene
/// updater wants drawn. A loader thread of its own fetches each requested
/// source model through a private streamed-geometry retriever, merges its
/// meshes (positions, normals, the material build id in texture u), builds
/// its triangle hierarchy and leaf tables and caches the result by
/// source-model build id. The cache holds what the last request asked for:
/// the rest is freed at the start of the next loading pass.
///
/// Threads and locks: every operation here runs on the updater's (GUI)
/// thread. The map lock guards insertion into the cache against the
/// updater's reads; the eviction lock, held by the updater except in its
/// eviction window, keeps the loader from freeing geometry the engine may
/// draw; the busy lock is held by the loader while it evicts. The updater
/// never waits on the busy lock while it holds the eviction lock.
class LUMERISPLUGIN_EXPORT SoftRendererGeometryFetcher {
public:
  class Builder;
  struct tSharedState;

  /// Releases the eviction and map locks if the updater holds them, stops
  /// and joins the loader, deletes every cached wrapper.
  ~SoftRendererGeometryFetcher();
  SoftRendererGeometryFetcher(const SoftRendererGeometryFetcher&) = delete;
  SoftRendererGeometryFetcher& operator=(const SoftRendererGeometryFetcher&) = delete;

  /// Replaces the waiting request (source-model build ids, nearest first)
  /// and wakes the loader; a pass in progress ends at its next id.
  void requestSourceModels(const std::vector<std::uint32_t>& sourceModels);
  /// The cached geometry, or null; the caller holds the map lock. Valid
  /// until the next eviction window.
  const GeometryBVHWrapper* findGeometry(std::uint32_t sourceModel) const;

  void lockMap();
  void unlockMap();
  bool holdsMapLock() const;
  void lockEviction();
  /// Only when the updater holds it.
  void unlockEviction();
  bool holdsEvictionLock() const;
  /// True while the loader is inside its eviction step.
  bool isEvicting() const;
  /// Returns once the loader is not inside its eviction step.
  void waitEvictionEnd();
  /// True from a request until the loader has inserted its results and is
  /// idle again with no request waiting.
  bool isLoading() const;

private:
  class GeometryLoader;
  SoftRendererGeometryFetcher();

  std::unique_ptr<tSharedState> mShared;
  std::unique_ptr<GeometryLoader> mLoader;
};

/// Makes one fetcher off the GUI thread. The constructor (GUI thread) takes
/// the display's retriever and makes the private copy the loader will use,
/// because the display's request client hands out its retriever only on
/// the GUI thread; the thread then builds the fetcher, whose loader starts
/// at once and waits for requests. The data is not owned and must outlive
/// the fetcher.
class LUMERISPLUGIN_EXPORT SoftRendererGeometryFetcher::Builder : public qz::qzThread {
public:
  /// The retriever of the build (the display's request client's, as the
  /// updater's build source gives it) may be null: the fetcher then loads
  /// nothing. A private copy of it is made here.
  Builder(ofLoader::GeometricDataRetrieverInterface* retriever, const client::SoftRendererDBData* data);
  /// Joins the thread and destroys a fetcher that was never taken.
  ~Builder() override;

  bool isDone() const { return mDone.load(std::memory_order_acquire); }
  /// Null until done; then the fetcher once (owned by the caller).
  std::unique_ptr<SoftRendererGeometryFetcher> takeResult();

protected:
  void run() override;

private:
  std::unique_ptr<ofLoader::GeometricDataRetrieverInterface> mRetriever;
  const client::SoftRendererDBData* mData;
  std::unique_ptr<SoftRendererGeometryFetcher> mFetcher;
  std::atomic<bool> mDone{false};
};

} // namespace kv
