// Reads an arbitrary byte string as each of the pool's geometry files: an
// "ofgeom" stream, the index of a pack (and every block it names), the pool's
// list cache, and a container stream handed to the retrievers' extraction
// through the decoder chain of the web-file builder and the retrievers
// (0x5C: decompressors and both cipher directions, no bad-key error).
// Whatever the input, reading ends cleanly and memory stays within the
// input's size.

#include <LiveGenCore/GeometryFormatDriver.h>
#include <LiveGenCore/GeometryPackHeader.h>
#include <LiveGenCore/GeometryPackReader.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofGeometryPoolManager.h>

#include "../src/ofGeometryPoolManagerAccess.h"
#include "FuzzSupport.h"
#include "TestRetriever.h"

#include <qzSceneGraph/qzSpatial.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  std::string bytes(reinterpret_cast<const char*>(data), size);

  {
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    qz::qzPointer<qz::qzNode> root;
    (void)of::GeometryFormatDriver().load(device, nullptr, root);
  }

  const std::string folder = qztest::fuzzScratchFolder();
  writeFile(folder + "/pack_0.bin", bytes);
  of::GeometryPackHeader header;
  if (header.loadPackHeader(folder, "pack")) {
    of::GeometryPackReader reader;
    reader.init(&header);
    std::vector<char> block;
    for (std::uint32_t id = 0; id <= header.getMaxSourceModelBuildId(); ++id) {
      if (reader.getGeometryData(id, block) && block.size() != header[id].mLength) std::abort();
    }
  }

  writeFile(folder + "/data.cache", bytes);
  std::set<std::uint64_t> files;
  if (of::impl::ofGeometryPoolManagerAccess::loadFileList(folder + "/data.cache", files) && 12 + 8 * files.size() > size)
    std::abort();

  static of::UniversalQebDriver decoder(0x5C);
  const std::vector<char> container(bytes.begin(), bytes.end());
  qz::qzPointer<qz::qzSpatial> out;
  (void)livegentest::TestRetriever::extract(decoder.editMeshDriver(), container, &out,
                                            of::ofBuildProperties::NF_xyz32, of::ofBuildProperties::NF_xy16);
  return 0;
}
