#pragma once

// Scenes, buffers and runs of the simplification pass tests.
//
// The fake data loader: buffers whose CPU copy "lives in a file" that is in
// fact a copy kept beside the buffer, loaded and freed through a request
// builder of the test's own, which counts every load and free. The real
// loader reads scene files and keeps no count of what it did; the pass's
// promise that it gives back exactly what it loaded can only be seen
// through such a seam. Everything else in these tests is real: threads,
// semaphores, saves through the I/O manager and files read back.

#include "ResourceTestSupport.h"
#include "SimplificationMeshes.h"

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzProgressNotifier.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace passtest {

/// Counts of the fake loader, for the whole process.
struct FakeLoaderCounts {
  std::atomic<long> loads{0};
  std::atomic<long> frees{0};
};

inline FakeLoaderCounts& fakeLoaderCounts() {
  static FakeLoaderCounts counts;
  return counts;
}

/// A buffer whose data can be "read again from its source" (the kept copy).
class FakeReloadable {
public:
  virtual ~FakeReloadable() = default;
  virtual void reload() = 0;
  virtual void evict() = 0;
};

class FakeRequest : public qz::qzRequestInterfaceForDynamicResource {
public:
  explicit FakeRequest(bool load) : qzRequestInterfaceForDynamicResource(nullptr, SchedulingPolicy()), mLoad(load) {}
  void execute(qz::qzRC_WorkingThreadContext*) override {}
  RequestCompareType compare(const qzRequestInterface&) const override { return RCT_UNRELATED; }
  void cancelRequest() override {}
  bool finalizeRequest(qz::qzEngineInterface*) override { return true; }
  bool finalizeDynamicResourceRequest(qz::qzDynamicLoadingResource* resource, bool fromLoad, bool) override {
    auto* reloadable = dynamic_cast<FakeReloadable*>(resource);
    if (!reloadable) return false;
    if (mLoad && fromLoad) {
      reloadable->reload();
      ++fakeLoaderCounts().loads;
    } else if (!mLoad) {
      reloadable->evict();
      ++fakeLoaderCounts().frees;
    }
    return true;
  }

private:
  bool mLoad;
};

/// The handler number of the fake loader, registered on first use.
class FakeLoader : public qz::qzDynamicLoadingResource {
public:
  static std::uint32_t HandlerType() {
    static const std::uint32_t type = [] {
      const std::uint32_t handler = GetNextHandlerIdentifier();
      RegisterCPURequestBuilder(handler, &ById, &ById, &Load, &Free);
      return handler;
    }();
    return type;
  }

private:
  static qz::qzRequestInterfaceForDynamicResource* ById(std::uint64_t, qz::qzResourceRequestClientInterface*,
                                                       const qz::qzDynamicLoadingResourceHandler&) {
    return nullptr;
  }
  static qz::qzRequestInterfaceForDynamicResource* Load(qz::qzDynamicLoadingResource*,
                                                        qz::qzResourceRequestClientInterface*) {
    return new FakeRequest(true);
  }
  static qz::qzRequestInterfaceForDynamicResource* Free(qz::qzDynamicLoadingResource*,
                                                        qz::qzResourceRequestClientInterface*) {
    return new FakeRequest(false);
  }
};

/// How the fake loader reaches the data of each buffer class.
inline std::size_t dataBytes(const qz::qzVertexBuffer& buffer) { return std::size_t(buffer.GetChannelQuantityByte()); }
inline std::size_t dataBytes(const qz::qzIndexBuffer& buffer) { return std::size_t(buffer.GetByteSize()); }
inline const std::byte* dataOf(const qz::qzVertexBuffer& buffer) { return buffer.getDataByte(); }
inline const std::byte* dataOf(const qz::qzIndexBuffer& buffer) {
  return reinterpret_cast<const std::byte*>(buffer.getData());
}
inline void setDataOf(qz::qzVertexBuffer& buffer, std::byte* data) { buffer.setDataByte(data); }
inline void setDataOf(qz::qzIndexBuffer& buffer, std::byte* data) { buffer.setData(data); }

/// A copy of a vertex or index buffer that the fake loader loads and frees,
/// created unloaded.
template <class Buffer> class LazyBuffer : public Buffer, public FakeReloadable {
public:
  explicit LazyBuffer(const Buffer& source) : Buffer(&source) { evict(); }
  std::uint32_t getResourceHandlerType() const override { return FakeLoader::HandlerType(); }
  void reload() override {
    auto* data = new std::byte[mCopy.size()];
    std::memcpy(data, mCopy.data(), mCopy.size());
    setDataOf(*this, data);
  }
  void evict() override {
    const std::byte* data = dataOf(*this);
    if (!data) return;
    mCopy.assign(data, data + dataBytes(*this));
    setDataOf(*this, nullptr);
  }

private:
  std::vector<std::byte> mCopy;
};

/// A mesh over lazy copies of the buffers of `mesh`, left unloaded.
inline qz::qzPointer<qz::qzTriMesh> lazyCopy(const qz::qzTriMesh& mesh) {
  return new qz::qzTriMesh(new LazyBuffer<qz::qzVertexBuffer>(*mesh.getVertexBuffer()),
                          new LazyBuffer<qz::qzIndexBuffer>(*mesh.getIndexBuffer()));
}

/// A named node holding `children`.
inline qz::qzPointer<qz::qzNode> makeNode(const std::string& name,
                                          const std::vector<qz::qzPointer<qz::qzSpatial>>& children = {}) {
  qz::qzPointer<qz::qzNode> node = new qz::qzNode;
  node->SetName(name);
  for (const auto& child : children) node->attachChild(child.get());
  return node;
}

/// An n x n grid mesh (2 n² triangles) with a name.
inline qz::qzPointer<qz::qzTriMesh> namedGrid(int n, const std::string& name) {
  qz::qzPointer<qz::qzTriMesh> mesh = simplificationtest::makeGrid(n, simplificationtest::positionsOnly(),
                                                                   simplificationtest::wave);
  mesh->SetName(name);
  return mesh;
}

/// A mesh of exactly `triangles` triangles: a strip of unit quads cut in
/// two, the odd one out a single triangle.
inline qz::qzPointer<qz::qzTriMesh> stripMesh(int triangles, const std::string& name = {}) {
  std::vector<simplificationtest::tVector3f> positions;
  std::vector<int> indices;
  const int columns = triangles / 2 + 1;
  for (int i = 0; i <= columns; ++i) {
    positions.push_back({float(i), 0.0f, 0.0f});
    positions.push_back({float(i), 1.0f, 0.05f * float(i % 3)});
  }
  for (int t = 0; t < triangles; ++t) {
    const int q = t / 2;
    if (t % 2 == 0)
      indices.insert(indices.end(), {2 * q, 2 * q + 2, 2 * q + 1});
    else
      indices.insert(indices.end(), {2 * q + 1, 2 * q + 2, 2 * q + 3});
  }
  qz::qzPointer<qz::qzTriMesh> mesh = simplificationtest::makeMesh(positions, indices);
  mesh->SetName(name);
  return mesh;
}

using qztest::runWithin;
using qztest::ScopedObjectLocking;

/// Ends the process when the work it watches stops moving: each `progress`
/// restarts the clock. A long series of runs on a loaded machine passes as
/// long as every run ends in time, while a run that hangs still fails
/// instead of blocking the suite.
class StallWatchdog {
public:
  StallWatchdog(int stallMs, const char* what) : mStall(stallMs), mWhat(what), mThread([this] { watch(); }) {}
  ~StallWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mDone = true;
    }
    mChanged.notify_all();
    mThread.join();
  }
  StallWatchdog(const StallWatchdog&) = delete;
  StallWatchdog& operator=(const StallWatchdog&) = delete;

  void progress() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      ++mGeneration;
    }
    mChanged.notify_all();
  }

private:
  void watch() {
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mDone) {
      const std::uint64_t seen = mGeneration;
      if (!mChanged.wait_for(lock, mStall, [&] { return mDone || mGeneration != seen; })) {
        std::fprintf(stderr, "no progress in %lld ms: %s\n", static_cast<long long>(mStall.count()), mWhat);
        std::_Exit(3);
      }
    }
  }

  const std::chrono::milliseconds mStall;
  const char* mWhat;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::uint64_t mGeneration = 0;
  bool mDone = false;
  std::thread mThread;  // last: starts once the state above is built
};

/// A notifier that asks to cancel from its n-th poll on (never when n is
/// negative); the polls come from every thread of a pass. Progress goes
/// through the thread-safe proxy the pass is given, as in the driver.
class CancelAtPoll : public qz::qzProgressNotifier {
public:
  explicit CancelAtPoll(long n) : mCancelAt(n) {
    resetNotifier();
    setCurrentStepMaxProgress(1e18);
  }
  bool shouldCancel() const override { return mCancelAt >= 0 && ++mPolls >= mCancelAt; }

private:
  long mCancelAt;
  mutable std::atomic<long> mPolls{0};
};

/// Everything a standard stream (std::cout, std::cerr) receives while it
/// lives.
class StreamCapture {
public:
  explicit StreamCapture(std::ostream& stream) : mStream(stream), mOld(stream.rdbuf(mBuffer.rdbuf())) {}
  ~StreamCapture() { mStream.rdbuf(mOld); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  std::string text() const { return mBuffer.str(); }

private:
  std::ostream& mStream;
  std::ostringstream mBuffer;
  std::streambuf* mOld;
};

} // namespace passtest
