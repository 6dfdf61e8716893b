#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzCommonAddOns/qzBBox.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class qz2SATState;

namespace qz {
class qzCamera;
}

namespace kv::client {

class InstancesBVH;

/// Chooses the instances, and so the source models, to load at full
/// definition within two budgets (instances and triangles). Half of each
/// budget goes to the instances seen in the last image (the software draw
/// buffer's object-id plane), ranked by the pixels they cover per triangle
/// of their source model; the rest to a nearest-first walk of the filtered
/// instance hierarchy inside the view frustum. The selected source models,
/// in order, are the fetcher's request. Owned by the scene updater; GUI
/// thread only.
///
/// The database data is given as its two per-slot vectors: the source
/// model of each instance slot and the triangle count of each source-model
/// slot (-1 for a source model no instance uses). Instances of source
/// model 0, or of one with a negative triangle count, are never selected.
class LUMERISPLUGIN_EXPORT SoftEngineLoadSelector {
public:
  static constexpr std::uint32_t kMaxSamples = 10000;
  static constexpr std::uint32_t kDefaultMaxTriangles = 3000000;
  static constexpr std::uint32_t kDefaultMaxInstances = 10000;
  /// Bit 31 of a sample marks weight 1 (else weight 4).
  static constexpr std::uint32_t kLightSample = 0x80000000u;

  /// One visible instance.
  struct tVisibleRecord {
    std::uint32_t instance;
    std::uint32_t sourceModel;
    std::uint32_t weight;
    float score;
  };

  SoftEngineLoadSelector();
  SoftEngineLoadSelector(const SoftEngineLoadSelector&) = delete;
  SoftEngineLoadSelector& operator=(const SoftEngineLoadSelector&) = delete;
  ~SoftEngineLoadSelector();

  void setLoadingBudgets(std::uint32_t maxTriangles, std::uint32_t maxInstances);
  std::uint32_t getMaxTriangles() const { return mMaxTriangles; }
  std::uint32_t getMaxInstances() const { return mMaxInstances; }

  /// The object-id plane (not owned; tile by tile, each tile in Morton
  /// order; 0 = nothing) and its size in pixels (whole tiles). Null or a
  /// zero size skips the visible phase.
  void setIdBuffer(const std::uint32_t* ids, std::uint32_t width, std::uint32_t height);

  /// The selection: visible phase over the id plane, then distance phase
  /// over `filtered` (may be null) seen by `camera`.
  void selectForLoading(const InstancesBVH* filtered, const std::vector<std::uint32_t>& sourceModelOfInstance,
                        const std::vector<std::int32_t>& triangleCounts, const qz::qzCamera& camera);

  const std::vector<std::uint32_t>& getSelectedInstances() const { return mSelectedInstances; }
  const std::vector<std::uint32_t>& getSelectedSourceModels() const { return mSelectedSourceModels; }
  /// The samples of the last selection (id, bit 31 for weight 1).
  const std::vector<std::uint32_t>& getIdSamples() const { return mIdSamples; }

  /// Planes 0 (through the camera, facing its direction) and 1 to 4 (the
  /// sides of the view volume), inward normals: normal x, y, z, offset.
  static void computeFrustumPlanes(const qz::qzCamera& camera, float planes[5][4]);
  /// False when the box lies wholly outside one plane; else true with the
  /// distance of its nearest corner in front of plane 0, clamped at 0.
  static bool boxInFrustum(const float planes[5][4], const qzBBox& box, float& key);

private:
  void resetSets(std::uint32_t instanceSlots, std::uint32_t sourceModelSlots);
  void sampleIds();
  void selectVisible(const std::vector<std::uint32_t>& sourceModelOfInstance,
                     const std::vector<std::int32_t>& triangleCounts, std::uint32_t& instances,
                     std::uint64_t& triangles);
  void selectByDistance(const InstancesBVH* filtered, const std::vector<std::uint32_t>& sourceModelOfInstance,
                        const std::vector<std::int32_t>& triangleCounts, const qz::qzCamera& camera,
                        std::uint32_t instances, std::uint64_t triangles);
  void markSourceModel(std::uint32_t sourceModel);
  /// An instance of this build with a source model to load.
  bool loadable(std::uint32_t instance, const std::vector<std::uint32_t>& sourceModelOfInstance,
                const std::vector<std::int32_t>& triangleCounts) const;

  /// Binary min-heap of (node, key).
  std::vector<std::pair<std::uint32_t, float>> mHeap;
  std::vector<std::uint32_t> mSelectedInstances;
  std::vector<std::uint32_t> mSelectedSourceModels;
  std::unique_ptr<qz2SATState> mInstanceSelected;
  std::unique_ptr<qz2SATState> mSourceModelSelected;
  float mPlanes[5][4] = {};
  std::uint32_t mMaxTriangles = kDefaultMaxTriangles;
  std::uint32_t mMaxInstances = kDefaultMaxInstances;
  std::vector<std::uint32_t> mIdSamples;
  std::vector<tVisibleRecord> mVisible;
  const std::uint32_t* mIds = nullptr;
  std::uint32_t mWidth = 0;
  std::uint32_t mHeight = 0;
  std::uint32_t mMaxSamples = kMaxSamples;
  std::uint32_t mInstanceSlots = 0;
  std::uint32_t mSourceModelSlots = 0;
};

} // namespace kv::client
