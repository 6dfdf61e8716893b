#pragma once

// A build set up for the scheduler: the four tables of GraphicsTestSupport,
// a visiblers file and a dynamic low-definition file in the build's local
// cache, the geometric cache loaded from them, and cameras along x.

#include "GraphicsTestSupport.h"
#include "QzTestSupport.h"

#include <LiveGenGraphics/ofVisibility.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <LiveGenCore/DynamicLowDef.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofVisibler.h>

#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzSceneGraph/qzCamera.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace schedtest {

/// One visibler: an axis-aligned box and the instances it stands for.
struct VisiblerSpec {
  Wm4::Vector3<float> centre;
  float extent;
  std::vector<std::uint32_t> ids;
};

inline Wm4::Box3<float> box(const Wm4::Vector3<float>& centre, float extent) {
  Wm4::Box3<float> b;
  b.Center = centre;
  b.Axis[0] = {1, 0, 0};
  b.Axis[1] = {0, 1, 0};
  b.Axis[2] = {0, 0, 1};
  b.Extent[0] = b.Extent[1] = b.Extent[2] = extent;
  return b;
}

inline bool writeVisiblers(const std::string& path, of::ofBuildProperties::CompressionMethod method,
                           const std::vector<VisiblerSpec>& visiblers) {
  ofVisibler::ofVisiblerIdTranslator translator;
  std::vector<Wm4::Box3<float>> boxes;
  for (const VisiblerSpec& v : visiblers) {
    translator.mVisiblerOffsets.push_back(std::uint32_t(translator.mPackedGeomIds.size()));
    translator.mPackedGeomIds.push_back(std::uint32_t(v.ids.size()));
    translator.mPackedGeomIds.insert(translator.mPackedGeomIds.end(), v.ids.begin(), v.ids.end());
    boxes.push_back(box(v.centre, v.extent));
  }
  return ofVisibler::FileStreaming::SaveVisiblersUtf8(path, method, translator, boxes);
}

/// graphicstest::buildAt with LZMA-compressed build files.
inline of::ofDMUInfo dmuAt(const std::string& folder) {
  of::ofBuildProperties properties;
  properties.initFromJson(R"({"buildid":"b","projectid":"p","sourcemodelmirrorversion":"3",)"
                          R"("normalformat":"xyz32","compressionlevel":"Lzma"})");
  return of::ofDMUInfo({}, of::ofDMUInfo::GDL_Undefined, "7.0", "", 0, {}, properties, folder, folder, {}, {});
}

/// A build in a temporary folder: geometry i (1-based) of source model
/// models[i - 1], at x = i.
struct Build {
  Build(const std::vector<std::uint32_t>& models, std::uint32_t sourceModels,
        const std::vector<VisiblerSpec>& visiblers,
        const std::vector<of::DynamicLowDef::ClientConnexityData>& dynamic = {})
      : dmu(dmuAt(temp.path())) {
    graphicstest::writeBuildTables(temp.path(), models, sourceModels);
    EXPECT_TRUE(cache.loadGeometricDbCache(temp.path()));
    const std::string local = dmu.getBuildLocalCacheFolderUtf8();
    std::filesystem::create_directories(local);
    const auto method = dmu.getBuildProperties().getCompressionMethod();
    EXPECT_TRUE(writeVisiblers(local + "/visiblers.vis.compressed", method, visiblers));
    EXPECT_TRUE(of::DynamicLowDef::FileStreaming::SaveDynamicLowDefUtf8(
        local + "/" + of::ofGeometricDbCache::sFileNameDynamicLowDef + ".compressed", method, dynamic));
  }
  qztest::ScopedTempDir temp;
  of::ofDMUInfo dmu;
  of::ofGeometricDbCache cache;
};

/// At (x, 0.5, 0.5) looking down +x, 60 degrees, square.
inline void lookAlongX(qz::qzCamera& camera, float x, float far = 1000.f) {
  camera.SetFrame({x, 0.5f, 0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  camera.SetFrustum(60.f, 1.f, 0.1f, far);
}

/// Every visibler of ids visible with the given flags.
inline void seeAll(ofLoader::Visibility& visibility, const std::vector<std::uint32_t>& ids,
                   ofLoader::VisibilityTestFlags flags = ofLoader::VisibilityTestFlags::FromBooleans(true, false)) {
  visibility.mInfos.clear();
  for (std::uint32_t id : ids) {
    ofLoader::VisibilityInfo info;
    info.mVisiblerId = id;
    info.mFlags = flags;
    visibility.mInfos.push_back(info);
  }
}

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
