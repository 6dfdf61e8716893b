#pragma once

#include <qzClashComputationLib/qzClashComputationLibExport.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzGenericTransformation.h>

#include <cstdint>

namespace clash {

/// The caller's part instances, read by the clash library. Instance indices
/// run from 0 to getNoInstances() - 1; instances that place the same source
/// model name the same source model id, so one loaded geometry serves them
/// all.
///
/// Every operation may be called from several of the library's threads at
/// once and must be safe for that: the scheduler reads boxes, source model
/// ids and triangle counts, the data fetcher source model ids and
/// transformations, the workers source model ids. getNoInstances is read on
/// the caller's thread when a scheduler is made. The object must stay alive
/// and unchanged until the computation has returned.
class QZCLASHCOMPUTATIONLIB_EXPORT InstanceDBInterface {
public:
  InstanceDBInterface() = default;
  InstanceDBInterface(const InstanceDBInterface&) {}
  InstanceDBInterface& operator=(const InstanceDBInterface&) { return *this; }
  virtual ~InstanceDBInterface();

  virtual std::uint32_t getNoInstances() const = 0;
  virtual std::uint32_t getSourceModelId(std::uint32_t instance) const = 0;
  /// Encloses the instance's placed triangles, in world coordinates.
  virtual qzBBox getBBox(std::uint32_t instance) const = 0;
  /// Source-model coordinates to world coordinates.
  virtual qz::qzGenericTransformation<float> getTransformation(std::uint32_t instance) const = 0;
};

} // namespace clash
