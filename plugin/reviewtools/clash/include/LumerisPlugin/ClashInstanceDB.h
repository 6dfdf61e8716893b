#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzClashComputationLib/InstanceDBInterface.h>

#include <cstdint>
#include <memory>

namespace of {
class ofGeometricDbCache;
}

namespace kv {

/// The clash library's view of the loaded build's instances, answered from
/// its geometric database cache (not owned; it must outlive this object and
/// stay loaded with the same build).
///
/// Counts are read once at construction: the cache's largest geometry id
/// and source model id plus one, 0 without a cache. Source model ids and
/// triangle counts are looked up once per id and kept; an id past the
/// counts (build data may name one) is answered by the cache without being
/// kept. Every operation may be called from any thread, several at once.
class LUMERISPLUGIN_EXPORT ClashInstanceDB : public clash::InstanceDBInterface {
public:
  explicit ClashInstanceDB(const of::ofGeometricDbCache* cache);
  ~ClashInstanceDB() override;
  ClashInstanceDB(const ClashInstanceDB&) = delete;
  ClashInstanceDB& operator=(const ClashInstanceDB&) = delete;

  std::uint32_t getNoInstances() const override;
  std::uint32_t getSourceModelId(std::uint32_t instance) const override;
  /// The instance's world box; an empty (inverted) box when the cache has
  /// none for it.
  qzBBox getBBox(std::uint32_t instance) const override;
  /// The instance's placement; the identity for the id 0, an invalid cache
  /// or a record that does not decode.
  qz::qzGenericTransformation<float> getTransformation(std::uint32_t instance) const override;
  /// The source model's index count divided by three.
  std::uint32_t getSourceModelTriangleCount(std::uint32_t sourceModel) const;

private:
  struct Data;
  std::unique_ptr<Data> mData;
};

} // namespace kv
