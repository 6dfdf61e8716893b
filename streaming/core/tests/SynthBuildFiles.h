#pragma once

// The file part of a synthetic build: the container streams ("qub") of its
// source models, packed by source-model build id as "high_<k>.bin", the
// low-definition geometry "ld.ofgeom", and the source-model rows a pool
// manager asks the build database for.

#include <LiveGenCore/GeometryFormatDriver.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofGeometryPacker.h>

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace livegentest {

struct SynthModel {
  std::uint32_t buildId = 0;
  std::uint32_t sourceModelId = 0;
  std::uint32_t version = 1;
  int meshes = 1;
};

/// Source models 1..count: id 5000 + build id (so that they spread over
/// sub-folders), version 1 + build id % 3, build id % 3 + 1 meshes.
inline std::vector<SynthModel> synthModels(std::uint32_t count) {
  std::vector<SynthModel> models;
  for (std::uint32_t b = 1; b <= count; ++b) models.push_back({b, 5000 + b, 1 + b % 3, int(1 + b % 3)});
  return models;
}

/// A mesh of n + 3 vertices (position and normal) fanned into triangles,
/// named "<material>_m".
inline qz::qzTriMesh* synthMesh(std::uint32_t seed, std::uint32_t material) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  const int n = int(3 + seed % 5);
  auto* vertices = new qz::qzVertexBuffer(layout, n);
  for (int i = 0; i < n; ++i) {
    float* p = vertices->PositionTuple(i);
    p[0] = float(seed) + float(i);
    p[1] = float(i * i);
    p[2] = -float(seed);
    float* normal = vertices->NormalTuple(i);
    normal[0] = 0.6f;
    normal[1] = 0.0f;
    normal[2] = i % 2 ? 0.8f : -0.8f;
  }
  auto* indices = new qz::qzIndexBuffer(3 * (n - 2), qz::qzIndexBuffer::IBT_32);
  for (int t = 0; t < n - 2; ++t) {
    indices->getData()[3 * t] = 0;
    indices->getData()[3 * t + 1] = t + 1;
    indices->getData()[3 * t + 2] = t + 2;
  }
  auto* mesh = new qz::qzTriMesh(vertices, indices);
  mesh->SetName(std::to_string(material) + "_m");
  return mesh;
}

/// The scene of one source model: a node named with its build id.
inline qz::qzPointer<qz::qzNode> synthScene(const SynthModel& model) {
  qz::qzPointer<qz::qzNode> node = new qz::qzNode();
  node->SetName(std::to_string(model.buildId));
  for (int m = 0; m < model.meshes; ++m) node->attachChild(synthMesh(model.buildId * 7 + std::uint32_t(m), 1 + m));
  return node;
}

/// Container-stream bytes of objects, LZMA-compressed as pool files are;
/// empty when they cannot be written.
inline std::vector<char> synthQub(const qz::qzCoreMeshDriver::tObjects& objects) {
  of::UniversalQebDriver writer(of::UniversalQebDriver::Compressors | of::UniversalQebDriver::LzmaSingleThread);
  writer.configureUniversalDriver(of::ofBuildProperties::CL_Lzma, {}, {});
  std::vector<char> bytes;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(bytes);
  if (!writer.editMeshDriver()->saveMeshes(objects, device, nullptr, {}, false)) bytes.clear();
  return bytes;
}

inline std::vector<char> synthQub(const SynthModel& model) { return synthQub({synthScene(model).get()}); }

/// "high_<k>.bin" in folder; a smaller limit spreads the blocks over files.
struct SynthPacker : of::ofGeometryPacker {
  explicit SynthPacker(std::uint64_t limit = 0x7FFFFFFF) { mPackFileLimit = limit; }
};

/// Object ids differ from one encoding to the next: written, when given,
/// receives the bytes packed for each build id.
inline bool writeHighPack(const std::string& folder, const std::vector<SynthModel>& models,
                          std::uint64_t limit = 0x7FFFFFFF,
                          std::map<std::uint32_t, std::vector<char>>* written = nullptr) {
  std::uint32_t highest = 0;
  for (const SynthModel& model : models) highest = std::max(highest, model.buildId);
  SynthPacker packer(limit);
  if (!packer.startPackingUtf8(highest, folder, "high", "bin")) return false;
  for (const SynthModel& model : models) {
    const std::vector<char> qub = synthQub(model);
    if (qub.empty() || !packer.addGeometryFile(qub.data(), std::uint32_t(qub.size()), model.buildId)) return false;
    if (written) (*written)[model.buildId] = qub;
  }
  return packer.endPacking();
}

/// "ld.ofgeom": one node per source model, LZMA-compressed.
inline bool writeLowDefinition(const std::string& folder, const std::vector<SynthModel>& models) {
  qz::qzCoreMeshDriver::tObjects scenes;
  for (const SynthModel& model : models) scenes.emplace_back(synthScene(model).get());
  std::ofstream file(folder + "/ld.ofgeom", std::ios::binary | std::ios::trunc);
  qz::qzIoDeviceStdStreamProxy output(nullptr, &file);
  auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(259, 5, 1 << 20);
  if (!compressor || !compressor->beginDelegation(&output)) return false;
  const bool written = of::GeometryFormatDriver().saveMeshes(scenes, *compressor, nullptr, {}, false);
  return compressor->endDelegation() && written && file.good();
}

/// The source-model rows of a build database, as the pool manager reads them.
inline std::string sourceModelsSql(const std::vector<SynthModel>& models) {
  std::string sql =
      "CREATE SCHEMA \"ZeRirAro\";"
      "CREATE TABLE \"ZeRirAro\".\"SourceModels\" (source_model_build_id int4, source_model_id int4, icount int4,"
      " vcount int4, highdef_version int4);";
  for (const SynthModel& model : models)
    sql += "INSERT INTO \"ZeRirAro\".\"SourceModels\" VALUES (" + std::to_string(model.buildId) + "," +
           std::to_string(std::int32_t(model.sourceModelId)) + ",3,3," + std::to_string(model.version) + ");";
  return sql;
}

} // namespace livegentest
