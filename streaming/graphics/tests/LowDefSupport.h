#pragma once

// What the low-definition bake tests and fuzz target share: "ld.ofgeom"
// bytes written field by field, and the compression of a build.

#include "GraphicsTestSupport.h"

#include <LiveGenCore/UniversalQebDriver.h>

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <array>
#include <string>
#include <vector>

namespace graphicstest {

/// One coarse mesh: its material index (into the source model's list),
/// vertices {x, y, z, nx, ny, nz} and 32-bit indices.
struct CoarseMesh {
  std::uint32_t material = 0;
  std::vector<std::array<float, 6>> vertices;
  std::vector<std::uint32_t> indices;
};

struct CoarseNode {
  std::uint32_t id = 0;
  std::vector<CoarseMesh> meshes;
};

/// The uncompressed "ofgeom" stream: version 2, then each node and its meshes.
inline std::string ofgeomBytes(const std::vector<CoarseNode>& nodes) {
  std::string bytes;
  appendWords(bytes, {2, std::uint32_t(nodes.size())});
  for (const CoarseNode& node : nodes) {
    appendWords(bytes, {node.id, std::uint32_t(node.meshes.size())});
    for (const CoarseMesh& mesh : node.meshes) {
      appendWords(bytes, {mesh.material, std::uint32_t(mesh.vertices.size())});
      for (const auto& v : mesh.vertices) bytes.append(reinterpret_cast<const char*>(v.data()), 24);
      appendWords(bytes, {std::uint32_t(mesh.indices.size())});
      for (std::uint32_t i : mesh.indices) appendWords(bytes, {i});
    }
  }
  return bytes;
}

/// The bytes through the compressor of `method` (raw: as they are).
inline std::string compressed(const std::string& bytes, of::ofBuildProperties::CompressionMethod method) {
  if (method == of::ofBuildProperties::CL_Raw) return bytes;
  std::string out;
  qz::qzIoDeviceByteContainer<std::string> device(out);
  auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(
      of::UniversalQebDriver::CompressionMethodToIoDeviceType(method), -1, 1 << 20);
  if (!compressor || !compressor->beginDelegation(&device)) return {};
  compressor->writeBytes(bytes.data(), bytes.size());
  compressor->endDelegation();
  return out;
}

inline of::ofBuildProperties propertiesWith(const char* compression) {
  of::ofBuildProperties properties;
  properties.initFromJson(std::string(R"({"buildid":"b","normalformat":"xyz32","compressionlevel":")") +
                          compression + "\"}");
  return properties;
}

/// A unit triangle in the z = 0 plane, normals +z.
inline CoarseMesh triangleMesh(std::uint32_t material = 0) {
  return {material, {{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}}, {0, 1, 2}};
}

} // namespace graphicstest
