#pragma once

// A small build for the software feed's tests: source models 1 to 3 of the
// synthetic high pack (1: two meshes, 2: three, 3: one; mesh k named with
// material index k), a real geometric cache over instances 1 to 4 (4 shows
// source model 1 again), three materials per source model all of build id
// 10 x the source model, and LiveGen's test retriever over the pack. The
// retriever counts the fetches of its slaves and can hold them.

#include <LumerisPlugin/SoftEngineSceneUpdater.h>
#include <LumerisPlugin/SoftRendererDBData.h>

#include "GraphicsTestSupport.h"
#include "QzTestSupport.h"
#include "ResourceTestSupport.h"
#include "SynthBuildFiles.h"

#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>

#include <qzSceneGraph/qzSceneGraphInit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace softfeedtest {

/// The scene graph's factories, which reading a container stream needs.
struct SceneGraph {
  SceneGraph() { qz::initializeQzSceneGraph(); }
  ~SceneGraph() { qz::terminateQzSceneGraph(); }
};

/// What the slaves of the test retriever share: their fetch count, and a
/// hold that keeps every fetch, once counted, waiting while it is set.
struct FetchControl {
  std::atomic<int> fetches{0};
  std::atomic<bool> held{false};
};

/// Forwards to a slave of the test retriever, counts its fetches and waits
/// out the hold.
class CountingSlave : public ofLoader::GeometricDataRetrieverInterface {
public:
  CountingSlave(GeometricDataRetrieverInterface* inner, FetchControl& control) : mInner(inner), mControl(control) {}
  void setSettings(const ofLoader::GeometricDataRetrieverSettings& s) override { mInner->setSettings(s); }
  void getCurrentStats(ofLoader::GeometricDataRetrieverStats& s) override { mInner->getCurrentStats(s); }
  GetGeometricDataResult getGeometricData(std::uint32_t id, tBuffers& buffers, qz::qzPointer<qz::qzSpatial>* out,
                                          tNormalFormat wanted) override {
    fetchStarts();
    return mInner->getGeometricData(id, buffers, out, wanted);
  }
  GetGeometricDataResult getGeometricDataNoCache(std::uint32_t id, tBuffers& buffers,
                                                 qz::qzPointer<qz::qzSpatial>* out, tNormalFormat wanted) override {
    fetchStarts();
    return mInner->getGeometricDataNoCache(id, buffers, out, wanted);
  }
  bool prefetchData(const std::vector<std::uint32_t>& ids, tPrefetchCallback callback, void* userData,
                    const bool& cancel) override {
    return mInner->prefetchData(ids, callback, userData, cancel);
  }
  GeometricDataRetrieverInterface* instanciateSlave() override {
    return new CountingSlave(mInner->instanciateSlave(), mControl);
  }

protected:
  void onNewDMUImpl(const std::vector<of::SourceModelBuildIdInfo>&, const of::ofDMUInfo&,
                    const ofLoader::GeometricDataRetrieverSettings&) override {}

private:
  void fetchStarts() {
    ++mControl.fetches;
    while (mControl.held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::unique_ptr<GeometricDataRetrieverInterface> mInner;
  FetchControl& mControl;
};

struct CountingRetriever : ofLoader::GeometricDataRetrieverTestImplementation, FetchControl {
  GeometricDataRetrieverInterface* instanciateSlave() override {
    return new CountingSlave(GeometricDataRetrieverTestImplementation::instanciateSlave(), *this);
  }
};

/// The test build through the updater's build-source interface: the
/// plug-in cannot open this build (it needs the review server).
struct TestSource : kv::client::SoftEngineSceneUpdater::BuildSource {
  const of::ofDMUInfo* build = nullptr;
  const of::ofGeometricDbCache* cache = nullptr;
  ofLoader::GeometricDataRetrieverInterface* retriever = nullptr;
  const of::ofDMUInfo* getBuild() const override { return build; }
  const of::ofGeometricDbCache* getCache() const override { return cache; }
  ofLoader::GeometricDataRetrieverInterface* getRetriever() const override { return retriever; }
};

struct Build : ::testing::Test {
  const SceneGraph sceneGraph;
  // Before the loaders, which make scene objects on their threads.
  const qztest::ScopedObjectLocking objectLocking;
  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  CountingRetriever retriever;
  std::unique_ptr<kv::client::SoftRendererDBData> data;

  void SetUp() override {
    ASSERT_TRUE(livegentest::writeHighPack(temp.path(), livegentest::synthModels(3)));
    graphicstest::writeBuildTables(temp.path(), {1, 2, 3, 1}, 3, {}, {10, 20, 30}, 3);
    ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
    retriever.onNewDMU({}, graphicstest::buildAt(temp.path()), {});
    data = std::make_unique<kv::client::SoftRendererDBData>(&cache);
    data->load();
  }
};

} // namespace softfeedtest
