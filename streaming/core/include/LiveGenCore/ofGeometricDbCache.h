/*
 * Answers lookups by id from one build's tables held in memory. The static dump writes the tables
 * from a database connection into a folder, a load reads such a folder into three owned
 * structures, and the const getters then read those. A geometry id leads to a source-model build
 * id, and that one to index and vertex counts and to material build ids. The nested iterator goes
 * the other way, from a source model to its geometry ids.
 */
#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofDMUInfo.h>

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreConnection;
}

namespace of {

/// The read-only, in-memory copy of one build's geometry, source-model and
/// material tables, loaded from four table files. Every table is indexed
/// directly by its id; id 0 and ids above the maxima give neutral answers.
class LIVEGENCORE_EXPORT ofGeometricDbCache {
public:
  static const std::uint32_t sGeometricCacheVersion; // 5
  static const std::string sFileNameAABBAndIdsTable;
  static const std::string sFileNameXFormsTable;
  static const std::string sFileNameSourceModelsTable;
  static const std::string sFileNameMaterialsTable;
  static const std::string sFileNameDynamicLowDef;

  struct LIVEGENCORE_EXPORT GeometryInfoCache {
    GeometryInfoCache();
    Wm4::Box3<float> mDMUAABB;
    std::vector<std::array<float, 6>> mAABBs;
    std::vector<std::uint32_t> mSourceModelBuildIds;
    std::vector<float> mOBBDiagonalsSquared;
    std::vector<std::uint8_t> mXForms;
    std::uint32_t mMaxGeomId = 0;
    std::uint32_t mMaxInstancePerSourceModel = 0;
    // Both limits are squared like the vector's entries, so a threshold must be squared before
    // comparing: a box with edges 1, 2 and 2 has the diagonal 3 and counts as 9.
    float mMinOBBDiagonalSquared = 0;
    float mMaxOBBDiagonalSquared = 0;
  };

  struct LIVEGENCORE_EXPORT MaterialInfoCache {
    std::uint32_t mMaxMaterialBuildId = 0;
    std::uint32_t mMaxSourceModelBuildId = 0;
    std::vector<std::uint8_t> mMaterialData;
    // Each entry describes a run in mMaterialBuildIds: {3, 10} stands for its elements 10, 11 and
    // 12.
    std::vector<std::array<std::uint32_t, 2>> mSourceModelMaterials; // {count, first}
    std::vector<std::uint32_t> mMaterialBuildIds;
  };

  struct LIVEGENCORE_EXPORT SourceModelInfoCache {
    /// {source model id, index count, vertex count, high-definition version}
    std::vector<std::array<std::uint32_t, 4>> mSourceModels;
    std::uint32_t mMaxSourceModelBuildId = 0;
  };

  /// The geometry ids of every source model, a snapshot of the cache.
  class LIVEGENCORE_EXPORT SrcModelWithInstancesIterator {
  public:
    explicit SrcModelWithInstancesIterator(const ofGeometricDbCache& cache);
    // Tests the current position, not the one after it, so it must hold before getInstances() is
    // called; with four lists, positions 0 to 3 pass and 4 ends the walk.
    bool isNext() const { return mSourceModelBuildId < mInstances.size(); }
    SrcModelWithInstancesIterator& operator++();
    std::uint32_t getSourceModelBuildId() const { return mSourceModelBuildId; }
    const std::vector<std::uint32_t>& getInstances() const;
    const std::vector<std::uint32_t>& getInstances(std::uint32_t sourceModelBuildId) const;

  private:
    // The outer index is the source-model build id. The lists belong to the iterator, which keeps
    // no reference to the cache, so unloading the cache does not disturb a walk.
    std::vector<std::vector<std::uint32_t>> mInstances;
    std::uint32_t mSourceModelBuildId = 0;
  };

  ofGeometricDbCache();
  ~ofGeometricDbCache();
  ofGeometricDbCache(const ofGeometricDbCache&) = delete;
  ofGeometricDbCache& operator=(const ofGeometricDbCache&) = delete;

  bool loadGeometricDbCache(const std::string& folderUtf8);
  void unload();
  bool isValid() const { return mIsValid; }

  /// Writes the four table files of the build database into an existing
  /// folder; a raised `cancel` (read atomically) stops it: false, no line.
  static bool DumpDBTablesUtf8(qz::pg::qzPostgreConnection& connection, const std::string& folderUtf8,
                               const bool& cancel);

  // Nothing reports an unknown id here; a caller that must tell a neutral box from a real one has
  // to check the id first.
  void getBBox(std::uint32_t geomId, Wm4::Vector3<float>& min, Wm4::Vector3<float>& max) const;
  void getXForm(std::uint32_t geomId, std::vector<std::uint8_t>& xform) const;
  std::uint32_t getSourceModelBuildId(std::uint32_t geomId) const;
  bool getOBBDiagonalSquared(const std::vector<std::uint32_t>& geomIds, std::vector<float>& out) const;
  void getOBBDiagonalSquaredLimits(float& min, float& max) const;
  bool getGeometricInstanceAABB(const std::vector<std::uint32_t>& geomIds, Wm4::Box3<float>& box) const;

  Wm4::Box3<float> getDMUAABB() const;
  // The highest id, not a count: a walk over the geometries runs from 1 up to and including this
  // value.
  std::uint32_t getMaxGeomId() const;
  std::uint32_t getMaxInstancePerSourceModel() const;
  std::uint32_t getMaxSourceModelBuildId() const;
  std::uint32_t getMaxMaterialBuildId() const;
  // Must not be kept across an unload or another load, which may replace the data behind it.
  const GeometryInfoCache& getGeometryInfoCache() const;

  std::uint32_t getSourceModelICount(std::uint32_t sourceModelBuildId) const;
  std::uint32_t getSourceModelVCount(std::uint32_t sourceModelBuildId) const;
  // The vertex count comes first here but the index count first in mSourceModels; both are 32-bit
  // integers, so swapped arguments still compile.
  bool getSourceModel_Vertex_Index_Count(std::uint32_t sourceModelBuildId, std::uint32_t& vertexCount,
                                         std::uint32_t& indexCount) const;
  bool getSourceModelTableData(std::vector<SourceModelBuildIdInfo>& out) const;
  std::uint32_t getMaterialBuildIdOfSourceModel(std::uint32_t sourceModelBuildId, std::uint32_t index) const;
  void getMaterialBuildIdOfSourceModel(std::uint32_t sourceModelBuildId, std::vector<std::uint32_t>& out) const;
  void getMaterialData(std::uint32_t materialBuildId, std::vector<std::uint8_t>& out) const;

private:
  bool geometryKnown(std::uint32_t geomId) const;
  bool sourceModelKnown(std::uint32_t sourceModelBuildId) const;

  std::string mFolderUtf8;
  std::unique_ptr<GeometryInfoCache> mGeometryInfo;
  std::unique_ptr<MaterialInfoCache> mMaterialInfo;
  std::unique_ptr<SourceModelInfoCache> mSourceModelInfo;
  // A plain flag, and the class has no mutex: loading or unloading must not overlap with getters
  // on other threads.
  bool mIsValid = false;
};

} // namespace of
