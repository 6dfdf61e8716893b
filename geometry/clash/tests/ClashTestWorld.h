#pragma once

// A world of generated parts for the clash tests and benchmark: source
// models (cubes, plates, pins: any triangle list), instances placing them by
// a translation, an instance database and a loader over them. The loader
// makes new buffers on every load, as a loader that fetches over the network
// does, counts its loads per source model and by calling thread, and can be
// told to fail a source model in several ways. Both interfaces are safe to
// call from the library's threads at once.

#include "../../assembly/tests/AssemblyTestMeshes.h"

#include <qzClashComputationLib/ClashTesting.h>
#include <qzClashComputationLib/ConflictData.h>
#include <qzClashComputationLib/GeometryRef.h>
#include <qzClashComputationLib/InstanceDBInterface.h>
#include <qzClashComputationLib/SharedBVH.h>
#include <qzClashComputationLib/SrcGeometryLoaderInterface.h>

#include <qzSystem/qzProgressNotifierInterface.h>

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace clashtest {

using assemblytest::MeshData;
using V3 = Wm4::Vector3<float>;

/// A flat strip of `triangles` triangles (rounded up to an even number)
/// in the plane z = low.z, one unit wide along y, `length` long along x.
inline MeshData plate(const V3& low, int triangles, float length = 1.0f) {
  MeshData m;
  const int quads = (triangles + 1) / 2;
  for (int i = 0; i <= quads; ++i) {
    const float x = low[0] + length * float(i) / float(quads);
    m.positions.push_back(V3(x, low[1], low[2]));
    m.positions.push_back(V3(x, low[1] + 1.0f, low[2]));
  }
  for (int i = 0; i < quads; ++i) {
    const std::int32_t c = 2 * i;
    m.indices.insert(m.indices.end(), {c, c + 2, c + 1, c + 1, c + 2, c + 3});
  }
  return m;
}

/// A square pin of side 0.1 standing `height` high on low.
inline MeshData pin(const V3& low, float height = 2.0f) { return assemblytest::box(low, V3(0.1f, 0.1f, height)); }

/// How the loader answers for a source model. ClaimsTooManyVertices hands
/// over a buffer whose vertex count is larger than any placed copy's array
/// may be: the loads succeed and the first placement finds no room, as when
/// the array finds no memory.
enum class LoadMode { Ok, Error, NoGeometry, NullIndexBuffer, IndexPastVertices, ClaimsTooManyVertices };

class World {
public:
  struct Instance {
    std::uint32_t source;
    V3 translation;
    /// Made when the source is placed, as an instance database keeps it.
    qzBBox box;
  };

  std::uint32_t addSource(MeshData mesh) {
    sources.push_back(std::move(mesh));
    return std::uint32_t(sources.size() - 1);
  }
  std::uint32_t place(std::uint32_t source, const V3& translation = V3(0, 0, 0)) {
    qzBBox b;
    for (const V3& p : sources[source].positions) b.selfExpand(p + translation);
    instances.push_back({source, translation, b});
    return std::uint32_t(instances.size() - 1);
  }
  /// A source model placed once where it is.
  std::uint32_t addPart(MeshData mesh) { return place(addSource(std::move(mesh))); }

  qzBBox box(std::uint32_t instance) const { return instances[instance].box; }

  std::vector<MeshData> sources;
  std::vector<Instance> instances;
};

class InstanceDB : public clash::InstanceDBInterface {
public:
  explicit InstanceDB(const World& world) : mWorld(world) {}
  std::uint32_t getNoInstances() const override { return std::uint32_t(mWorld.instances.size()); }
  std::uint32_t getSourceModelId(std::uint32_t i) const override { return mWorld.instances.at(i).source; }
  qzBBox getBBox(std::uint32_t i) const override {
    ++mBoxReads;
    return mWorld.box(i);
  }
  qz::qzGenericTransformation<float> getTransformation(std::uint32_t i) const override {
    qz::qzGenericTransformation<float> t;
    t.SetTranslate(mWorld.instances.at(i).translation);
    return t;
  }
  int getBoxReads() const { return mBoxReads.load(); }

private:
  const World& mWorld;
  mutable std::atomic<int> mBoxReads{0};
};

class Loader : public clash::SrcGeometryLoaderInterface {
public:
  explicit Loader(const World& world) : mWorld(world) {}

  Status loadGeometry(std::uint32_t source, tGeometry& geometry) override {
    LoadMode mode = LoadMode::Ok;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      ++mLoads[source];
      mLoadsByThread.push_back({threadSerial(), source});
      if (const auto it = mModes.find(source); it != mModes.end()) mode = it->second;
    }
    if (mode == LoadMode::Error) return ST_Error;
    if (mode == LoadMode::NoGeometry) return ST_NoGeometry;
    const MeshData& mesh = mWorld.sources.at(source);
    qz::qzAttributes attributes;
    attributes.SetPositionChannels(3);
    geometry.mVertexBuffer = new qz::qzVertexBuffer(attributes, int(mesh.positions.size()));
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) geometry.mVertexBuffer->Position3(int(i)) = mesh.positions[i];
    geometry.mVertexBuffer->IncrementReferences();
    if (mode == LoadMode::ClaimsTooManyVertices) geometry.mVertexBuffer->SetVertexQuantity(0x10000000);
    if (mode == LoadMode::NullIndexBuffer) return ST_Ok;
    geometry.mIndexBuffer = new qz::qzIndexBuffer(int(mesh.indices.size()), qz::qzIndexBuffer::IBT_32);
    for (std::size_t i = 0; i < mesh.indices.size(); ++i) (*geometry.mIndexBuffer)[int(i)] = mesh.indices[i];
    if (mode == LoadMode::IndexPastVertices && !mesh.indices.empty())
      (*geometry.mIndexBuffer)[int(mesh.indices.size() - 1)] = std::int32_t(mesh.positions.size());
    geometry.mIndexBuffer->IncrementReferences();
    return ST_Ok;
  }

  std::uint32_t getNoTriangles(std::uint32_t source) override {
    std::lock_guard<std::mutex> lock(mMutex);
    if (const auto it = mClaimedTriangles.find(source); it != mClaimedTriangles.end()) return it->second;
    return std::uint32_t(mWorld.sources.at(source).triangleCount());
  }

  void setMode(std::uint32_t source, LoadMode mode) {
    std::lock_guard<std::mutex> lock(mMutex);
    mModes[source] = mode;
  }
  /// What getNoTriangles answers for the source (the budgets' view only).
  void claimTriangles(std::uint32_t source, std::uint32_t count) {
    std::lock_guard<std::mutex> lock(mMutex);
    mClaimedTriangles[source] = count;
  }
  int loads(std::uint32_t source) const {
    std::lock_guard<std::mutex> lock(mMutex);
    const auto it = mLoads.find(source);
    return it == mLoads.end() ? 0 : it->second;
  }
  int totalLoads() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return int(mLoadsByThread.size());
  }
  /// The source models loaded by each calling thread, in the order of the
  /// threads' first loads: one data fetcher, hence one batch, a thread.
  std::vector<std::vector<std::uint32_t>> loadsByThread() const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<int> order;
    std::vector<std::vector<std::uint32_t>> result;
    for (const auto& [thread, source] : mLoadsByThread) {
      auto it = std::find(order.begin(), order.end(), thread);
      if (it == order.end()) {
        order.push_back(thread);
        result.emplace_back();
        it = order.end() - 1;
      }
      result[std::size_t(it - order.begin())].push_back(source);
    }
    return result;
  }

private:
  /// A number of the calling thread's own: thread ids are reused once a
  /// thread has been joined, these are not.
  static int threadSerial() {
    static std::atomic<int> next{0};
    thread_local const int serial = next++;
    return serial;
  }

  const World& mWorld;
  mutable std::mutex mMutex;
  std::map<std::uint32_t, int> mLoads;
  std::vector<std::pair<int, std::uint32_t>> mLoadsByThread;
  std::map<std::uint32_t, LoadMode> mModes;
  std::map<std::uint32_t, std::uint32_t> mClaimedTriangles;
};

/// Records what a computation reports; may be told to ask for cancellation
/// from the start or after some finished batches. Safe from any thread.
class RecordingNotifier : public qz::qzProgressNotifierInterface {
public:
  void resetNotifier() override { mCancel = false; }
  bool shouldCancel() const override { return mCancel.load(); }
  void setInternalCancelFlag(bool value) override {
    if (value) ++mCancelJobs;
    mCancel = value;
  }
  void beginStepGroupWeights(const std::vector<double>&, double, qz::qzProgressNotifierGroupCloser*) override {}
  void endStepGroup() override {}
  void changeCurrentStep(double, std::uint64_t) override {}
  void setCurrentStepMaxProgress(double maximum) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mMaxima.push_back(maximum);
  }
  void getCurrentStepProgress(double& progress, double& maximum) override {
    std::lock_guard<std::mutex> lock(mMutex);
    progress = mProgress;
    maximum = mMaxima.empty() ? 0.0 : mMaxima.back();
  }
  void setCurrentStepProgress(double progress) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mProgress = progress;
  }
  void incrementCurrentStepProgress(double delta) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mProgress += delta;
    if (mCancelAfterBatches > 0 && mProgress >= mCancelAfterBatches) mCancel = true;
  }
  float getGlobalProgress() const override { return 0.0f; }

  void cancelNow() { mCancel = true; }
  void cancelAfterBatches(int batches) { mCancelAfterBatches = batches; }
  std::vector<double> maxima() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mMaxima;
  }
  double progress() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mProgress;
  }
  int cancelJobs() const { return mCancelJobs.load(); }

private:
  mutable std::mutex mMutex;
  std::vector<double> mMaxima;
  double mProgress = 0.0;
  int mCancelAfterBatches = 0;
  std::atomic<bool> mCancel{false};
  std::atomic<int> mCancelJobs{0};
};

/// One placed geometry made the way the data fetcher makes it (world-space
/// positions, a linear hierarchy over its triangles), held for a test.
inline clash::GeometryRef placeGeometry(const MeshData& mesh, std::uint32_t id, const V3& translation = V3(0, 0, 0)) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  auto* vertices = new qz::qzVertexBuffer(attributes, int(mesh.positions.size()));
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) vertices->Position3(int(i)) = mesh.positions[i] + translation;
  auto* indices = new qz::qzIndexBuffer(int(mesh.indices.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < mesh.indices.size(); ++i) (*indices)[int(i)] = mesh.indices[i];
  auto* bvh = new clash::SharedBVH;
  qzLinearGenericBVHBuilder builder;
  builder.setPrimitives(qzBVHTriangleContainer(vertices, indices));
  builder.build(bvh->mBVH, nullptr, 10);
  return clash::GeometryRef(clash::qzGeometryData{vertices, indices, bvh, id});
}

/// The conflicts as (instance A, instance B) pairs, sorted.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> pairsOf(const std::list<clash::ConflictData>& conflicts) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const auto& c : conflicts) pairs.emplace_back(c.instanceA, c.instanceB);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

inline clash::ClashTesting::tClashParameters parameters(float clearance, std::uint32_t workers = 2) {
  clash::ClashTesting::tClashParameters p = clash::ClashTesting::MakeDefaultClashParameters();
  p.clearance = clearance;
  p.noWorkers = workers;
  return p;
}

} // namespace clashtest
