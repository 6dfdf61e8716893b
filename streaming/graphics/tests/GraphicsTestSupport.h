#pragma once

// What the streamed-geometry graphics tests share: the four table files of
// a small build written byte by byte (so a real geometric cache loads
// them), instance sets, and a build description over a folder.

#include <LiveGenGraphics/ofGeometryManager.h>

#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace graphicstest {

inline void appendWords(std::string& bytes, std::initializer_list<std::uint32_t> values) {
  for (std::uint32_t v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
}
inline void appendFloats(std::string& bytes, std::initializer_list<float> values) {
  for (float v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
}

/// The tables of a build whose geometry i (1-based) is an instance of
/// source model models[i - 1] (0 leaves a hole), of `sourceModels` source
/// models (ids 5000 + build id, version 1), each with `materialsPerModel`
/// materials (build id 1, or materialIds[b - 1] for all of model b). Every
/// geometry sits at x = i with an identity transform, unless `placements`
/// gives its 12 floats (translation, then the matrix row after row).
inline void writeBuildTables(const std::string& folder, const std::vector<std::uint32_t>& models,
                             std::uint32_t sourceModels,
                             const std::vector<std::array<float, 12>>& placements = {},
                             const std::vector<std::uint32_t>& materialIds = {},
                             std::uint32_t materialsPerModel = 1) {
  std::vector<std::uint32_t> perModel(sourceModels + 1, 0);
  for (std::uint32_t m : models)
    if (m <= sourceModels) ++perModel[m];
  std::uint32_t largest = 0;
  for (std::uint32_t c : perModel) largest = std::max(largest, c);

  std::string aabb;
  appendWords(aabb, {5, std::uint32_t(models.size()), largest});
  appendFloats(aabb, {0, 0, 0, float(models.size() + 1), 1, 1, 1, 1});
  std::string xforms;
  appendWords(xforms, {5});
  for (std::size_t i = 0; i < models.size(); ++i) {
    const float x = float(i + 1);
    if (models[i] == 0) {
      aabb.append(32, '\0');
    } else {
      appendFloats(aabb, {x, 0, 0, x + 1, 1, 1});
      appendWords(aabb, {models[i]});
      appendFloats(aabb, {3});
    }
    if (i < placements.size())
      xforms.append(reinterpret_cast<const char*>(placements[i].data()), 48);
    else
      appendFloats(xforms, {x, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  }
  std::string table;
  appendWords(table, {5, sourceModels});
  for (std::uint32_t b = 1; b <= sourceModels; ++b) appendWords(table, {5000 + b, 36, 24, 1});
  std::string materials;
  appendWords(materials, {5, 1, sourceModels});
  materials.append(15, '\x09');
  for (std::uint32_t b = 0; b < sourceModels; ++b) appendWords(materials, {materialsPerModel, b * materialsPerModel});
  for (std::uint32_t b = 0; b < sourceModels; ++b)
    for (std::uint32_t k = 0; k < materialsPerModel; ++k)
      appendWords(materials, {b < materialIds.size() ? materialIds[b] : 1});
  std::ofstream(folder + "/AABBAndIdsTable.bin", std::ios::binary) << aabb;
  std::ofstream(folder + "/XFormsTable.bin", std::ios::binary) << xforms;
  std::ofstream(folder + "/SourceModelsTable.bin", std::ios::binary) << table;
  std::ofstream(folder + "/MaterialsTable.bin", std::ios::binary) << materials;
}

/// Instances at identity placements with unit spheres at (id, 0, 0).
inline of::ofGeometryManager::InstancesOfSourceModel
instances(const std::vector<std::uint32_t>& ids, float radius = 1.f) {
  of::ofGeometryManager::InstancesOfSourceModel set;
  for (std::uint32_t id : ids) {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(id), 0, 0, 1};
    set.mMatrices.insert(set.mMatrices.end(), m, m + 16);
    set.mInstanceIds.push_back(id);
    set.mBoundingSpheres.insert(set.mBoundingSpheres.end(), {float(id), 0.f, 0.f, radius});
  }
  return set;
}

/// A build in `folder` (repository and local cache base; the local cache
/// of build id "b" is folder/b).
inline of::ofDMUInfo buildAt(const std::string& folder) {
  of::ofBuildProperties properties;
  properties.initFromJson(
      R"({"buildid":"b","projectid":"p","sourcemodelmirrorversion":"3","normalformat":"xyz32"})");
  return of::ofDMUInfo({}, of::ofDMUInfo::GDL_Undefined, "7.0", "", 0, {}, properties, folder,
                       folder, {}, {});
}

} // namespace graphicstest
