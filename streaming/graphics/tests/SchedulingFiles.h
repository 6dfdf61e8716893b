#pragma once

// The build files the scheduler reads beside the geometric cache (written
// with the library's own writers), build descriptions and cameras; no test
// framework, so that the benchmarks and fuzz harnesses use them too.

#include <LiveGenGraphics/ofVisibility.h>

#include <LiveGenCore/DynamicLowDefFileStreaming.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenCore/ofVisiblerIdTranslator.h>

#include <qzSceneGraph/qzCamera.h>

#include <Wm4/Box3.h>

#include <cstdint>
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

/// The visiblers and the dynamic low-definition groups in the build's local
/// cache folder (made when missing); false when a file could not be written.
inline bool writeSchedulingFiles(const of::ofDMUInfo& dmu, const std::vector<VisiblerSpec>& visiblers,
                                 const std::vector<of::DynamicLowDef::ClientConnexityData>& dynamic = {}) {
  const std::string local = dmu.getBuildLocalCacheFolderUtf8();
  std::error_code error;
  std::filesystem::create_directories(local, error);
  const auto method = dmu.getBuildProperties().getCompressionMethod();
  return writeVisiblers(local + "/visiblers.vis.compressed", method, visiblers) &&
         of::DynamicLowDef::FileStreaming::SaveDynamicLowDefUtf8(
             local + "/" + of::ofGeometricDbCache::sFileNameDynamicLowDef + ".compressed", method, dynamic);
}

/// Visibler v of a row of cubes stands for the instances v k + 1 ... v k + k
/// (k = perVisibler), the instances of geometry i sitting at x = i.
inline std::vector<VisiblerSpec> rowVisiblers(std::uint32_t instances, std::uint32_t perVisibler) {
  std::vector<VisiblerSpec> visiblers;
  const float half = 0.5f * float(perVisibler);
  for (std::uint32_t v = 0; v < instances / perVisibler; ++v) {
    VisiblerSpec spec{{float(v * perVisibler) + half + 1.f, 0.5f, 0.5f}, half, {}};
    for (std::uint32_t i = 1; i <= perVisibler; ++i) spec.ids.push_back(v * perVisibler + i);
    visiblers.push_back(std::move(spec));
  }
  return visiblers;
}

/// graphicstest::buildAt with LZMA-compressed build files.
inline of::ofDMUInfo dmuAt(const std::string& folder) {
  of::ofBuildProperties properties;
  properties.initFromJson(R"({"buildid":"b","projectid":"p","sourcemodelmirrorversion":"3",)"
                          R"("normalformat":"xyz32","compressionlevel":"Lzma"})");
  return of::ofDMUInfo({}, of::ofDMUInfo::GDL_Undefined, "7.0", "", 0, {}, properties, folder, folder, {}, {});
}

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

} // namespace schedtest
