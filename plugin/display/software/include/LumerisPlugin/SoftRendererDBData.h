#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSystem/qzThread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace of {
class ofGeometricDbCache;
}

namespace kv::client {

/// What the software feed knows of every geometry instance and source model
/// of a build without loading geometry: the source model an instance shows,
/// its placement and box, the triangle count and material list of each
/// source model. Read once from the build's geometric database cache.
///
/// Per-instance vectors have one slot per geometry-instance id (1 to the
/// cache's largest) plus slot 0, per-source-model vectors likewise; slot 0
/// is never filled. A source-model id that the cache gives past the
/// source-model slots is taken as 0 (no source model).
///
/// Threads: `load` runs on the loader thread while the object belongs to
/// it; afterwards the getters may be called from any thread, the object is
/// not changed again. The cache is not owned; it must stay loaded with the
/// same build while this object lives.
class LUMERISPLUGIN_EXPORT SoftRendererDBData {
public:
  class AsynchronousDBDataLoader;

  /// Empty, with the slot counts of `cache`: the largest ids plus one, 1
  /// each when the cache is not valid, 0 each without a cache.
  explicit SoftRendererDBData(const of::ofGeometricDbCache* cache);
  ~SoftRendererDBData();
  SoftRendererDBData(const SoftRendererDBData&) = delete;
  SoftRendererDBData& operator=(const SoftRendererDBData&) = delete;

  /// Fills every vector from the cache (nothing without a cache or with an
  /// invalid one). Called once.
  void load();

  std::uint32_t getNoInstanceSlots() const { return mInstanceSlots; }
  std::uint32_t getNoSourceModelSlots() const { return mSourceModelSlots; }

  /// 0 for slot 0, a hole, or an id past the slots (as every getter below).
  std::uint32_t getSourceModelOfInstance(std::uint32_t instance) const;
  /// The source model's index count / 3, -1 when no instance shows it.
  std::int32_t getTriangleCount(std::uint32_t sourceModel) const;
  /// The identity unless the stored transformation decoded.
  const qz::qzGenericTransformation<float>& getTransformation(std::uint32_t instance) const;
  /// A default box for slot 0 and ids past the slots.
  const qzBBox& getBBox(std::uint32_t instance) const;
  /// The source model's material build ids, in the cache's order; `count`
  /// receives their number (0 for none). Points into this object.
  const std::uint32_t* getMaterials(std::uint32_t sourceModel, std::size_t& count) const;

  /// The per-slot vectors themselves (empty before `load` or without a
  /// valid cache), for the passes over all instances.
  const std::vector<std::uint32_t>& getSourceModels() const { return mSourceModelOfInstance; }
  const std::vector<std::int32_t>& getTriangleCounts() const { return mTriangleCounts; }
  const std::vector<qzBBox>& getBBoxes() const { return mBoxes; }
  const std::vector<qz::qzGenericTransformation<float>>& getTransformations() const { return mTransformations; }
  const of::ofGeometricDbCache* getCache() const { return mCache; }

  /// The placement a stored transformation blob gives: the identity for an
  /// empty or malformed blob.
  static qz::qzGenericTransformation<float> DecodeTransformation(const std::vector<std::uint8_t>& blob);

private:
  const of::ofGeometricDbCache* mCache;
  std::vector<std::uint32_t> mSourceModelOfInstance;
  std::vector<std::int32_t> mTriangleCounts;
  std::vector<qz::qzGenericTransformation<float>> mTransformations;
  std::vector<qzBBox> mBoxes;
  std::vector<std::uint32_t> mMaterials;
  std::vector<std::int32_t> mMaterialOffsets;
  /// Number of materials of each source model (0 for unused ones).
  std::vector<std::uint32_t> mMaterialCounts;
  std::uint32_t mSourceModelSlots = 0;
  std::uint32_t mInstanceSlots = 0;
};

/// Loads one data object on its own thread. The creator (the scene updater,
/// GUI thread) polls `takeData` once per frame; once it returned the data it
/// joins and deletes the loader. The slot counts may be read through the
/// loader at any time: they are fixed before the thread starts.
class LUMERISPLUGIN_EXPORT SoftRendererDBData::AsynchronousDBDataLoader : public qz::qzThread {
public:
  /// Creates the data object for `cache` (may be null) and starts the thread.
  explicit AsynchronousDBDataLoader(const of::ofGeometricDbCache* cache);
  /// Joins the thread, then deletes the data object if it was not taken.
  ~AsynchronousDBDataLoader() override;

  /// Null while loading; then the data once, owned by the caller.
  std::unique_ptr<SoftRendererDBData> takeData();
  std::uint32_t getNoInstanceSlots() const { return mInstanceSlots; }

protected:
  void run() override;

private:
  std::unique_ptr<SoftRendererDBData> mData;
  const std::uint32_t mInstanceSlots;
  std::atomic<bool> mDone{false};
};

} // namespace kv::client
