#pragma once

// A LOAD executed over one pool file, as a loader worker runs it: the pool
// retriever reads and decodes the file, the meshes are merged into the
// drawing buffers. Shared by the truncation tests and the fuzz harness, so
// nothing here uses the test framework.

#include <LiveGenGraphics/GeometricDataRetrieverPoolImplementation.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>

#include "GraphicsTestSupport.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace graphicstest {

class PoolLoad {
public:
  /// The build folder root/builds/b, its pool root/sourcemodels/p-3/data
  /// holding source model 5001, version 1, as build id 1.
  explicit PoolLoad(const std::string& root) {
    const std::string build = root + "/builds/b";
    std::filesystem::create_directories(build);
    mMaster.onNewDMU({{}, {5001, 1}}, buildAt(build), {});
    mFile = ofLoader::GeometricDataRetrieverPoolImplementation::PoolFilePathUtf8(
        mMaster.getPoolFolderUtf8(), 5001, 1);
    std::filesystem::create_directories(std::filesystem::path(mFile).parent_path());
  }

  /// Writes the bytes as the pool file and runs the load in place; true
  /// when it gave both buffers (which then hold only valid indices).
  bool load(const char* data, std::size_t size, std::uint32_t geometryFormat = 0) {
    std::ofstream(mFile, std::ios::binary | std::ios::trunc).write(data, std::streamsize(size));
    std::vector<std::uint32_t> materials = {11, 12, 13, 14};
    ofLoader::Request request(nullptr, nullptr, 1, ofLoader::Request::LOAD,
                              new ofLoader::RequestContentGeometryLoading(
                                  0, materials, of::ofBuildProperties::NF_xyz32, geometryFormat),
                              &mMaster);
    request.execute(&mContext);
    const auto& content =
        static_cast<const ofLoader::RequestContentGeometryLoading&>(*request.getContent());
    return content.mVertices && content.mIndices;
  }

private:
  ofLoader::GeometricDataRetrieverPoolImplementation mMaster;
  qz::qzRC_WorkingThreadContext mContext;
  std::string mFile;
};

} // namespace graphicstest
