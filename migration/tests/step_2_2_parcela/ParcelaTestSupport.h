#pragma once

// What the tests of the 2.2 to 3.0 step's packages and server patches share:
// the module's scripts registered (ModuleScripts, defined with this
// module's table), 2.2 build databases, and the files of an unpacked
// package written by independent writers (LiveGenCore's container-stream
// driver and pack writer) or byte by byte.

#include "step_2_1_to_2_2/MigrationTestSupport.h"

#include "CompressedFiles.h"
#include "MigrationStep_2_2_to_3_0.h"

#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofGeometryPacker.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace steptest {

/// A 2.2 build database at `version` whose "compressionlevel" is `level`,
/// its comment generated.
inline void MakeBuildDb22(const std::string& name, const char* version, const char* level) {
  FreshPgDb(name);
  RunFixture("build_database.sql", name);
  RunFixture("build_2_2.sql", name);
  Sql(std::string("INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES ('buildversion', '") +
          version + "'), ('compressionlevel', '" + level + "'), ('name', 'wing')",
      name);
  Sql("SELECT \"Metadata\".generateDbComment()", name);
}

/// Little-endian u32 words, then `tail` as it is.
inline std::string Words(const std::vector<std::uint32_t>& words, const std::string& tail = "") {
  std::string bytes;
  for (std::uint32_t word : words) bytes += U32(word);
  return bytes + tail;
}

/// A visibility file's content: the version, the offsets of `lists` into
/// the id list, the id list (each a count, then the ids) and one box of 15
/// floats per list (box i holds i + 0.5 everywhere).
inline std::string VisibilityContent(std::uint32_t version,
                                     const std::vector<std::vector<std::uint32_t>>& lists) {
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> ids;
  for (const auto& list : lists) {
    offsets.push_back(static_cast<std::uint32_t>(ids.size()));
    ids.push_back(static_cast<std::uint32_t>(list.size()));
    ids.insert(ids.end(), list.begin(), list.end());
  }
  std::string bytes = U32(version) + U32(static_cast<std::uint32_t>(lists.size()));
  for (std::uint32_t offset : offsets) bytes += U32(offset);
  bytes += U32(static_cast<std::uint32_t>(ids.size()));
  for (std::uint32_t id : ids) bytes += U32(id);
  for (std::size_t box = 0; box < lists.size(); ++box) {
    const float value = static_cast<float>(box) + 0.5f;
    for (int i = 0; i < 15; ++i) {
      char raw[4];
      std::memcpy(raw, &value, 4);
      bytes.append(raw, 4);
    }
  }
  return bytes;
}

/// A triangle mesh named `name` of `count` vertices with positions
/// (k, 2k, 3k) and normals (0, 0, 1); `normals` false leaves them out,
/// `indexType` chooses 16- or 32-bit indices.
inline qz::qzTriMesh* FanMesh(const std::string& name, int count, bool normals = true,
                              qz::qzIndexBuffer::IndexBufferType indexType =
                                  qz::qzIndexBuffer::IBT_32) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  if (normals) layout.SetNormalChannels(3);
  auto* vertices = new qz::qzVertexBuffer(layout, count);
  for (int k = 0; k < count; ++k) {
    float* p = vertices->PositionTuple(k);
    p[0] = float(k);
    p[1] = float(2 * k);
    p[2] = float(3 * k);
    if (normals) {
      float* n = vertices->NormalTuple(k);
      n[0] = 0.0f;
      n[1] = 0.0f;
      n[2] = 1.0f;
    }
  }
  const int triangles = count - 2;
  auto* indices = new qz::qzIndexBuffer(3 * triangles, indexType);
  for (int t = 0; t < triangles; ++t) {
    const int corner[3] = {0, t + 1, t + 2};
    for (int c = 0; c < 3; ++c) {
      if (indexType == qz::qzIndexBuffer::IBT_32)
        indices->getData()[3 * t + c] = corner[c];
      else
        indices->GetShortData()[3 * t + c] = static_cast<std::uint16_t>(corner[c]);
    }
  }
  auto* mesh = new qz::qzTriMesh(vertices, indices);
  mesh->SetName(name);
  return mesh;
}

/// Container-stream bytes of a node holding `meshes`, written by LiveGenCore's
/// driver with the compression a build uses.
inline std::vector<char> QubOf(const std::vector<qz::qzTriMesh*>& meshes,
                               of::ofBuildProperties::CompressionMethod method =
                                   of::ofBuildProperties::CL_Lzma) {
  qz::qzPointer<qz::qzNode> node = new qz::qzNode();
  for (qz::qzTriMesh* mesh : meshes) node->attachChild(mesh);
  of::UniversalQebDriver writer(of::UniversalQebDriver::Compressors |
                                of::UniversalQebDriver::LzmaSingleThread);
  writer.configureUniversalDriver(method, {}, {});
  std::vector<char> bytes;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(bytes);
  EXPECT_TRUE(writer.editMeshDriver()->saveMeshes({node.get()}, device, nullptr, {}, false));
  return bytes;
}

/// "low_0.bin" in `folder` by LiveGenCore's pack writer: entry i holds
/// `entries[i]` (an empty one has no data).
inline void WriteLowPack(const std::string& folder, const std::vector<std::vector<char>>& entries) {
  of::ofGeometryPacker packer;
  ASSERT_FALSE(entries.empty());
  ASSERT_TRUE(packer.startPackingUtf8(static_cast<std::uint32_t>(entries.size() - 1), folder, "low",
                                      "bin"));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].empty()) continue;
    ASSERT_TRUE(packer.addGeometryFile(entries[i].data(),
                                       static_cast<std::uint32_t>(entries[i].size()),
                                       static_cast<std::uint32_t>(i)));
  }
  ASSERT_TRUE(packer.endPacking());
}

} // namespace steptest
