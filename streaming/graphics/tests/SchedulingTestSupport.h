#pragma once

// A build set up for the scheduler: the four tables of GraphicsTestSupport,
// a visiblers file and a dynamic low-definition file in the build's local
// cache, the geometric cache loaded from them, and cameras along x.

#include "GraphicsTestSupport.h"
#include "SchedulingFiles.h"
#include "QzTestSupport.h"

#include <LiveGenGraphics/ofVisibility.h>
#include <LiveGenGraphics/ofVisibilityProducer.h>
#include <LiveGenGraphics/ofVisualStateReceiver.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <LiveGenCore/DynamicLowDefClientConnexityData.h>
#include <LiveGenCore/DynamicLowDefFileStreaming.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>

#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSystem/qzStampGenerator.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace schedtest {

/// A build in a temporary folder: geometry i (1-based) of source model
/// models[i - 1], at x = i.
struct Build {
  Build(const std::vector<std::uint32_t>& models, std::uint32_t sourceModels,
        const std::vector<VisiblerSpec>& visiblers,
        const std::vector<of::DynamicLowDef::ClientConnexityData>& dynamic = {})
      : dmu(dmuAt(temp.path())) {
    graphicstest::writeBuildTables(temp.path(), models, sourceModels);
    EXPECT_TRUE(cache.loadGeometricDbCache(temp.path()));
    EXPECT_TRUE(writeSchedulingFiles(dmu, visiblers, dynamic));
  }
  qztest::ScopedTempDir temp;
  of::ofDMUInfo dmu;
  of::ofGeometricDbCache cache;
};

/// A visibility producer standing in for the display's occlusion tests.
struct TestProducer : ofLoader::VisibilityProducer {
  bool hasNewVisibility() const override { return fresh; }
  const ofLoader::Visibility& getVisibility() const override { return visibility; }
  void clearNewVisibility() override { fresh = false; }
  bool onNewDMU() override { return true; }
  /// A new visibility: the camera at x (lookAlongX) sees the visiblers.
  void show(float x, const std::vector<std::uint32_t>& visiblers, float far = 1000.f) {
    lookAlongX(visibility.mCamera, x, far);
    seeAll(visibility, visiblers);
    visibility.mStamp = stamps.generateStamp();
    fresh = true;
  }
  ofLoader::Visibility visibility;
  bool fresh = false;
  qz::StampGenerator stamps;
};

/// Visual states as the table holds them (every instance starts with
/// ST_USE_VERTEX_MATERIAL), for a receiver's copy.
struct States {
  explicit States(std::uint32_t maxGeom) { table.initializeVisualStateTable(maxGeom); }
  bool copyTo(of::ofVisualStateReceiver& receiver) {
    const qz::qzGPUTextureBuffer& buffer = table.getGPUBuffer();
    return receiver.copyStates(buffer.getData(), buffer.getRealCPUBufferSizeByte());
  }
  of::ofVisualStateTable table{nullptr};
};

} // namespace schedtest
