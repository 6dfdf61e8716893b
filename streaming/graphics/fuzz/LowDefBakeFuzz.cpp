// The low-definition bake over arbitrary bytes: a variable-length transform
// record placing one vertex, the three 48-byte placements of a small fixed
// build, and its "ld.ofgeom" stream. Whatever the bytes, the bake either
// fails or writes a model, and nothing reads past what it was given.

#include "../src/ofLowDefBake.h"
#include "FuzzSupport.h"
#include "LowDefSupport.h"

#include <LiveGenCore/ofInstanceTransform.h>
#include <LiveGenGraphics/ofLowDefModelBuilder.h>

#include <LiveGenCore/CaoMeshLoaderMetadata.h>
#include <LiveGenCore/SourceModelPsMetadata.h>
#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

constexpr std::size_t kPlacements = 3 * 48;

struct Harness {
  Harness() : driver(of::UniversalQebDriver::Compressors) {
    qztest::fuzzSetUp();
    of::SourceModelPsMetadata::RegisterFactory();
    of::CaoMeshLoaderMetadata::RegisterFactory();
    folder = qztest::fuzzScratchFolder();
    std::filesystem::create_directories(folder + "/b");
    driver.configureUniversalDriver(of::ofBuildProperties::CL_Raw, {}, {});
    qz::qzAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetFogChannels(1);
    vertex = std::make_unique<qz::qzVertexBuffer>(layout, 1);
  }
  std::string folder;
  of::UniversalQebDriver driver;
  of::ofBuildProperties properties = graphicstest::propertiesWith("Raw");
  std::unique_ptr<qz::qzVertexBuffer> vertex;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  if (size < 1) return 0;
  // A record of exactly its own length, so that any read past it is seen.
  const std::size_t recordLength = std::min<std::size_t>(data[0], size - 1);
  std::unique_ptr<std::uint8_t[]> record(new std::uint8_t[std::max<std::size_t>(recordLength, 1)]);
  std::memcpy(record.get(), data + 1, recordLength);
  qz::qzVertexBuffer target(harness.vertex->GetAttributes(), 1);
  qz::qzGenericTransformation<float> placement;
  of::decodeInstanceTransform(record.get(), recordLength, placement);
  of::impl::PlaceInstance(*harness.vertex, placement, 1,
                          target.getDataByte());

  const std::uint8_t* rest = data + 1 + recordLength;
  std::size_t left = size - 1 - recordLength;
  std::vector<std::array<float, 12>> placements(3);
  const std::size_t placed = std::min(left, kPlacements);
  std::memcpy(placements.data(), rest, placed);
  rest += placed;
  left -= placed;
  graphicstest::writeBuildTables(harness.folder, {1, 2, 1}, 2, placements, {7, 70000});
  std::ofstream(harness.folder + "/ld.ofgeom", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(rest), std::streamsize(left));
  of::ofGeometricDbCache cache;
  if (!cache.loadGeometricDbCache(harness.folder)) std::abort();
  of::ofLowDefModelBuilder builder(cache, harness.properties);
  const bool cancel = false;
  builder.buildLowDefGemetricModelUtf8(harness.folder + "/ld.ofgeom", harness.driver.editMeshDriver(),
                                       harness.folder + "/b/lowDef.qub", size % 2, cancel);
  return 0;
}
