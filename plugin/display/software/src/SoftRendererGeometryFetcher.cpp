/*
 * Loads the geometry of requested source models on a background thread and keeps it in a cache
 * that the updater reads. A request replaces the pending list and wakes the loader, which first
 * evicts what the list no longer names and then loads what is missing, one source model at a time.
 * Each is merged into one vertex and one index buffer and gets a BVH. Insertion and eviction have
 * separate locks, so a reader must hold both while it looks geometry up. The nested Builder
 * creates the fetcher and starts its loader on a thread of its own.
 */
#include <LumerisPlugin/SoftRendererGeometryFetcher.h>

#include <LumerisPlugin/GeometryBVHWrapper.h>
#include <LumerisPlugin/SoftRendererDBData.h>

#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/ofMirror.h>

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzSemaphore.h>

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <utility>

namespace kv {

// State used by both the fetcher and its loader. The loader never holds the map lock and the
// eviction lock together, so it cannot deadlock with a thread that takes both.
struct SoftRendererGeometryFetcher::tSharedState {
  /// Written by the GUI thread, swapped in by the loader, both under the
  /// request lock.
  std::vector<std::uint32_t> pendingRequest;
  std::vector<std::uint32_t> activeRequest;
  /// Filled by the loader under the map lock, emptied by it under the
  /// eviction lock; read by the GUI thread under both.
  std::map<std::uint32_t, GeometryBVHWrapper*> cache;
  // Counts wake-ups for the loader. A nonzero count during a pass means a newer request or a stop
  // is waiting.
  qz::qzSemaphore wakeUp{0};
  qz::qzMutex requestLock;
  qz::qzMutex mapLock;
  qz::qzMutex evictionLock;
  // Held by the loader for a whole eviction, including its wait for the eviction lock; isEvicting
  // and waitEvictionEnd probe it.
  qz::qzMutex busyLock;
  // These two flags are set after their lock is taken and cleared before it is released, so the
  // destructor can tell which locks are still to be given back.
  std::atomic<bool> updaterHoldsEviction{false};
  std::atomic<bool> updaterHoldsMap{false};
  std::atomic<bool> newRequest{false};
};

class SoftRendererGeometryFetcher::GeometryLoader : public qz::qzThread {
public:
  explicit GeometryLoader(tSharedState& shared) : mShared(shared) {
    mBuilder.setMaxPrimitivesPerLeaf(16);
  }
  // Only waits: stop must have been called on a started loader, or run would go on sleeping on the
  // semaphore and this would not return.
  ~GeometryLoader() override { waitThread(); }

  /// Before the thread wakes for its first request.
  void setRetriever(std::unique_ptr<ofLoader::GeometricDataRetrieverInterface> retriever) {
    mRetriever = std::move(retriever);
  }
  void setData(const client::SoftRendererDBData* data) { mData = data; }
  // The flag is set before the release, so a loader sleeping in acquire finds it set when it
  // wakes.
  void stop() {
    mStop.store(true);
    mShared.wakeUp.release();
  }
  bool isBusy() const { return mBusy.load(std::memory_order_acquire); }

protected:
  void run() override;

private:
  void evict();
  void insertLoaded();
  GeometryBVHWrapper* load(std::uint32_t sourceModel);
  bool merge(std::uint32_t sourceModel, qz::qzPointer<qz::qzVertexBuffer>& vertices,
             qz::qzPointer<qz::qzIndexBuffer>& indices);
  std::uint32_t materialOf(std::uint32_t sourceModel, const qz::qzTriMesh& mesh) const;
  bool stopping() const { return mStop.load(std::memory_order_acquire); }

  tSharedState& mShared;
  const client::SoftRendererDBData* mData = nullptr;
  std::unique_ptr<ofLoader::GeometricDataRetrieverInterface> mRetriever;
  std::vector<std::uint32_t> mSortedRequest;
  // Wrappers loaded but not yet in the cache. They are owned here until insertLoaded passes them
  // on, or until run deletes them after a stop.
  std::vector<std::pair<std::uint32_t, GeometryBVHWrapper*>> mLoaded;
  // The buffers, builder and scratch arrays below are kept between loads so that each load can
  // reuse them; only the loader thread uses them.
  ofLoader::GeometricDataRetrieverInterface::tBuffers mBuffers;
  std::vector<qz::qzTriMesh*> mMeshes;
  qzLinearGenericBVHBuilder mBuilder;
  std::vector<std::uint64_t> mScratch64;
  std::vector<std::uint32_t> mScratch32;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mBusy{false};
};

void SoftRendererGeometryFetcher::GeometryLoader::run() {
  while (!stopping()) {
    mShared.wakeUp.acquire();
    if (stopping()) break;
    {
      std::lock_guard<qz::qzMutex> lock(mShared.requestLock);
      mShared.pendingRequest.swap(mShared.activeRequest);
      mBusy.store(true, std::memory_order_release);
      mShared.newRequest.store(false, std::memory_order_release);
    }
    evict();
    if (stopping()) break;
    for (const std::uint32_t sourceModel : mShared.activeRequest) {
      // A waiting wake-up ends the pass early; what was loaded so far is still inserted below, and
      // the outer loop then starts on the next request.
      if (stopping() || mShared.wakeUp.getNoResources() != 0) break;
      // Read without the map lock, which is sound because only this thread changes the cache while
      // it runs. A source model whose load failed is not in the cache, so the next request naming
      // it tries again.
      if (mShared.cache.count(sourceModel)) continue;
      if (GeometryBVHWrapper* wrapper = load(sourceModel)) mLoaded.emplace_back(sourceModel, wrapper);
      // Tried, not waited for: while the updater holds the map the loader goes on loading and the
      // results pile up in mLoaded.
      if (!mLoaded.empty() && mShared.mapLock.tryLock()) {
        insertLoaded();
        mShared.mapLock.unlock();
      }
    }
    if (stopping()) break;
    if (!mLoaded.empty()) {
      // Last chance in this pass, so here the loader does wait for the map.
      std::lock_guard<qz::qzMutex> lock(mShared.mapLock);
      insertLoaded();
    }
    mBusy.store(false, std::memory_order_release);
  }
  // Results of a pass that was stopped are not inserted.
  for (auto& loaded : mLoaded) delete loaded.second;
  mLoaded.clear();
  mBusy.store(false, std::memory_order_release);
}

// Walks the sorted request and the cache, which is ordered by id, side by side. With request {9,
// 3} and cached ids 3, 5 and 9, the sorted copy is {3, 9}: 3 and 9 stay and 5 is deleted.
// Duplicates in the request are skipped over, and an empty request empties the cache. The request
// itself stays unsorted, so loading follows the caller's order.
void SoftRendererGeometryFetcher::GeometryLoader::evict() {
  mSortedRequest = mShared.activeRequest;
  std::sort(mSortedRequest.begin(), mSortedRequest.end());
  std::lock_guard<qz::qzMutex> busy(mShared.busyLock);
  std::lock_guard<qz::qzMutex> eviction(mShared.evictionLock);
  if (stopping()) return;
  auto wanted = mSortedRequest.cbegin();
  for (auto entry = mShared.cache.begin(); entry != mShared.cache.end();) {
    while (wanted != mSortedRequest.cend() && *wanted < entry->first) ++wanted;
    if (wanted != mSortedRequest.cend() && *wanted == entry->first) {
      ++entry;
      continue;
    }
    delete entry->second;
    entry = mShared.cache.erase(entry);
  }
}

// The caller must hold the map lock. The slot can already be filled only when a request named a
// source model twice and both copies were loaded before the map was free; the later one then
// replaces the earlier.
void SoftRendererGeometryFetcher::GeometryLoader::insertLoaded() {
  for (auto& loaded : mLoaded) {
    GeometryBVHWrapper*& slot = mShared.cache[loaded.first];
    delete slot;
    slot = loaded.second;
  }
  mLoaded.clear();
}

// The mesh name yields an index into the source model's material list, not the material id itself.
// A name without one counts as index 0; an index past the list, or no data, gives material 0.
std::uint32_t SoftRendererGeometryFetcher::GeometryLoader::materialOf(std::uint32_t sourceModel,
                                                                     const qz::qzTriMesh& mesh) const {
  if (!mData) return 0;
  std::uint32_t index = 0;
  std::string rest;
  if (!of::ofMirror::ExtractMaterialIdFromName(mesh.GetName(), index, rest)) index = 0;
  std::size_t count = 0;
  const std::uint32_t* materials = mData->getMaterials(sourceModel, count);
  return index < count ? materials[index] : 0;
}

// Joins all meshes into one pair of buffers, shifting each mesh's indices by the vertices before
// it: if the first mesh has 4 vertices, corner 2 of the second becomes 6. On false the output
// pointers may already hold partly filled buffers, which the caller must drop.
bool SoftRendererGeometryFetcher::GeometryLoader::merge(std::uint32_t sourceModel,
                                                        qz::qzPointer<qz::qzVertexBuffer>& vertices,
                                                        qz::qzPointer<qz::qzIndexBuffer>& indices) {
  std::uint64_t vertexTotal = 0, triangleTotal = 0;
  for (const qz::qzTriMesh* mesh : mMeshes) {
    const qz::qzVertexBuffer* source = mesh->getVertexBuffer().get();
    vertexTotal += source ? std::uint64_t(source->GetVertexQuantity()) : 0;
    triangleTotal += std::uint64_t(std::max(mesh->GetTriangleQuantity(), 0));
  }
  if (vertexTotal == 0 || triangleTotal == 0) return false;
  // Both buffer constructors take an int, so the totals are summed in 64 bits and checked before
  // narrowing. The index limit allows at most 715,827,882 triangles.
  if (vertexTotal > std::uint64_t(INT_MAX) || 3 * triangleTotal > std::uint64_t(INT_MAX)) return false;
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetTCoordChannels(0, 1);
  vertices = new qz::qzVertexBuffer(layout, int(vertexTotal));
  indices = new qz::qzIndexBuffer(int(3 * triangleTotal), qz::qzIndexBuffer::IBT_32);
  std::int32_t* out = indices->getData();
  int base = 0, at = 0;
  for (const qz::qzTriMesh* mesh : mMeshes) {
    const qz::qzVertexBuffer* source = mesh->getVertexBuffer().get();
    const int count = source ? source->GetVertexQuantity() : 0;
    const float material = float(materialOf(sourceModel, *mesh));
    const bool normals = source && source->GetAttributes().GetNormalChannels() == 3;
    for (int v = 0; v < count; ++v) {
      vertices->Position3(base + v) = source->Position3(v);
      vertices->Normal3(base + v) = normals ? source->Normal3(v) : Wm4::Vector3<float>(0, 0, 0);
      // The merged buffer no longer knows its meshes, so each vertex carries its mesh's material
      // in the single texture coordinate channel.
      vertices->TCoord1(0, base + v) = material;
    }
    for (int t = 0; t < mesh->GetTriangleQuantity(); ++t) {
      int corner[3] = {0, 0, 0};
      // False for a corner past its own mesh, which would name a vertex of
      // the next one.
      if (!mesh->GetTriangle(t, corner[0], corner[1], corner[2])) return false;
      for (int c : corner) out[at++] = base + c;
    }
    base += count;
  }
  return true;
}

// Returns a new wrapper that the caller owns, or null when retrieval fails, the result is no node,
// or there is nothing to draw in it. The tables are built last because they follow from the
// finished BVH.
GeometryBVHWrapper* SoftRendererGeometryFetcher::GeometryLoader::load(std::uint32_t sourceModel) {
  if (!mRetriever) return nullptr;
  qz::qzPointer<qz::qzSpatial> spatial;
  if (mRetriever->getGeometricData(sourceModel, mBuffers, &spatial, of::ofBuildProperties::NF_xyz32) !=
      ofLoader::GeometricDataRetrieverInterface::GDR_Success)
    return nullptr;
  auto* node = dynamic_cast<qz::qzNode*>(spatial.get());
  if (!node) return nullptr;
  node->UpdateGS(true);
  mMeshes.clear();
  qz::qzMeshUtils::GetMeshes(mMeshes, node, false);
  qz::qzPointer<qz::qzVertexBuffer> vertices;
  qz::qzPointer<qz::qzIndexBuffer> indices;
  const bool merged = merge(sourceModel, vertices, indices);
  // The list holds plain pointers to meshes of the retrieved scene graph, which is released when
  // this call ends.
  mMeshes.clear();
  if (!merged) return nullptr;

  auto wrapper = std::make_unique<GeometryBVHWrapper>();
  wrapper->setBuffers(vertices.get(), indices.get());
  GeometryBVHWrapper::fillBuilderFromTriangles(mBuilder, qzBVHTriangleContainer(vertices.get(), indices.get()));
  mBuilder.build(wrapper->editBVH(), nullptr, 10);
  if (wrapper->getBVH().getNoNodes() == 0 || wrapper->getBVH().getNoPrimitives() == 0) return nullptr;
  wrapper->buildLeafLocalTables(mScratch64, mScratch32);
  wrapper->buildTriangleTables(false);
  return wrapper.release();
}

SoftRendererGeometryFetcher::SoftRendererGeometryFetcher()
    : mShared(std::make_unique<tSharedState>()), mLoader(std::make_unique<GeometryLoader>(*mShared)) {}

// Locks still held are given back first: the loader may be blocked on one of them, and waitThread
// would then never return. The cache is deleted only after the loader is gone, since the loader
// changes it without further checks.
SoftRendererGeometryFetcher::~SoftRendererGeometryFetcher() {
  unlockEviction();
  if (holdsMapLock()) unlockMap();
  mLoader->stop();
  mLoader->waitThread();
  mLoader.reset();
  for (auto& entry : mShared->cache) delete entry.second;
  mShared->cache.clear();
}

void SoftRendererGeometryFetcher::requestSourceModels(const std::vector<std::uint32_t>& sourceModels) {
  std::lock_guard<qz::qzMutex> lock(mShared->requestLock);
  mShared->pendingRequest = sourceModels;
  mShared->newRequest.store(true, std::memory_order_release);
  // At most one wake-up is left outstanding by requests, so several made before the loader wakes
  // cost it one pass and the latest list replaces the earlier ones.
  if (mShared->wakeUp.getNoResources() == 0) mShared->wakeUp.release();
}

// The caller must hold both the map and the eviction lock for the lookup. The cache keeps
// ownership, and the pointer dies when the source model is evicted.
const GeometryBVHWrapper* SoftRendererGeometryFetcher::findGeometry(std::uint32_t sourceModel) const {
  const auto found = mShared->cache.find(sourceModel);
  return found == mShared->cache.end() ? nullptr : found->second;
}

void SoftRendererGeometryFetcher::lockMap() {
  mShared->mapLock.lock();
  mShared->updaterHoldsMap.store(true);
}

// Unlike unlockEviction this does not check the flag, so the lock must be held.
void SoftRendererGeometryFetcher::unlockMap() {
  mShared->updaterHoldsMap.store(false);
  mShared->mapLock.unlock();
}

bool SoftRendererGeometryFetcher::holdsMapLock() const { return mShared->updaterHoldsMap.load(); }

void SoftRendererGeometryFetcher::lockEviction() {
  mShared->evictionLock.lock();
  mShared->updaterHoldsEviction.store(true);
}

void SoftRendererGeometryFetcher::unlockEviction() {
  if (!mShared->updaterHoldsEviction.load()) return;
  mShared->updaterHoldsEviction.store(false);
  mShared->evictionLock.unlock();
}

bool SoftRendererGeometryFetcher::holdsEvictionLock() const { return mShared->updaterHoldsEviction.load(); }

// Also true while the loader is still waiting for the eviction lock, as it takes the busy lock
// first.
bool SoftRendererGeometryFetcher::isEvicting() const {
  if (!mShared->busyLock.tryLock()) return true;
  mShared->busyLock.unlock();
  return false;
}

// Must not be called with the eviction lock held: the loader would wait for that lock while
// holding the busy lock this waits for.
void SoftRendererGeometryFetcher::waitEvictionEnd() {
  mShared->busyLock.lock();
  mShared->busyLock.unlock();
}

// The second flag covers the time between a request and the loader picking it up, when the loader
// is not busy yet.
bool SoftRendererGeometryFetcher::isLoading() const {
  return mLoader->isBusy() || mShared->newRequest.load(std::memory_order_acquire);
}

// The builder owns the slave retriever and later moves it to the loader. Without a retriever every
// load gives null. The data is only pointed to, so it must outlive the loader thread, which reads
// materials from it.
SoftRendererGeometryFetcher::Builder::Builder(ofLoader::GeometricDataRetrieverInterface* retriever,
                                              const client::SoftRendererDBData* data)
    : mData(data) {
  if (retriever) mRetriever.reset(retriever->instanciateSlave());
  startThread();
}

SoftRendererGeometryFetcher::Builder::~Builder() { waitThread(); }

std::unique_ptr<SoftRendererGeometryFetcher> SoftRendererGeometryFetcher::Builder::takeResult() {
  if (!isDone()) return nullptr;
  return std::move(mFetcher);
}

// The loader gets its retriever and data before its thread starts, and the fetcher is stored
// before the done flag is released, so takeResult never hands out a half-built one.
void SoftRendererGeometryFetcher::Builder::run() {
  if (isDone()) return;
  std::unique_ptr<SoftRendererGeometryFetcher> fetcher(new SoftRendererGeometryFetcher());
  fetcher->mLoader->setRetriever(std::move(mRetriever));
  fetcher->mLoader->setData(mData);
  fetcher->mLoader->startThread();
  mFetcher = std::move(fetcher);
  mDone.store(true, std::memory_order_release);
}

} // namespace kv
