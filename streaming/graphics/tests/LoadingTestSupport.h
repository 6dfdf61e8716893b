#pragma once

// A small build whose source models load for real: synthetic packs read by
// the test retriever, the tables of GraphicsTestSupport, a geometry manager
// over a CPU-only state table.

#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include "GraphicsTestSupport.h"
#include "LiveGenTestSupport.h"
#include "QzTestSupport.h"
#include "ResourceTestSupport.h"
#include "SynthBuildFiles.h"

#include <LiveGenCore/ofGeometricDbCache.h>

#include <gtest/gtest.h>

namespace graphicstest {

struct LoadingFixtureBase : ::testing::Test {
  // First, so that it outlives the workers of every test.
  const qztest::ScopedObjectLocking objectLocking;
  /// Geometry i of source model models[i - 1], of `sourceModels` models.
  void setUpBuild(const std::vector<std::uint32_t>& models, std::uint32_t sourceModels) {
    ASSERT_TRUE(livegentest::writeHighPack(temp.path(), livegentest::synthModels(sourceModels)));
    writeBuildTables(temp.path(), models, sourceModels);
    ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
    master.onNewDMU({}, buildAt(temp.path()), {});
    manager.setDMU(cache, buildAt(temp.path()), false);
    table.initializeVisualStateTable(cache.getMaxGeomId());
  }
  /// A LOAD through the master; `emitter` may be null.
  ofLoader::Request* load(std::uint32_t id, std::uint32_t format = 0, std::uint64_t estimate = 1000,
                          qz::qzResourceRequestClientInterface* emitter = nullptr) {
    std::vector<std::uint32_t> materials = {11, 12, 13, 14};
    return new ofLoader::Request(emitter, &manager, id, ofLoader::Request::LOAD,
                                 new ofLoader::RequestContentGeometryLoading(
                                     estimate, materials, of::ofBuildProperties::NF_xyz32, format),
                                 &master);
  }

  livegentest::Registry registry;
  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  ofLoader::GeometricDataRetrieverTestImplementation master;
  of::ofVisualStateTable table{nullptr};
  of::ofGeometryManager manager{table, 0};
};

} // namespace graphicstest
