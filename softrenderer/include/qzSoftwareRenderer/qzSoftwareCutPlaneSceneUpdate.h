#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <Wm4/Vector4.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzSoftwareRenderingContext;
class qzSpatial;
} // namespace qz

namespace qz {

/// The enabled cut planes of a scene graph, sorted into groups: a run of
/// planes sharing a non-zero group identifier is one group, every group-0
/// plane a group of its own. The arrays keep their capacity.
class QZSOFTWARERENDERER_EXPORT qzSoftwareCutPlaneSceneUpdate {
public:
  struct tCutPlaneEntry {
    std::uint32_t groupId;
    Wm4::Vector4<float> equation;
    std::uint32_t planeId;
  };

  qzSoftwareCutPlaneSceneUpdate();
  virtual ~qzSoftwareCutPlaneSceneUpdate();

  /// Only while the context's cutPlanesChanged is set: collects under root
  /// and publishes the arrays in the context, then clears the flag.
  void updateCutPlanes(qzSoftwareRenderingContext* context, qzSpatial* root);

  const std::vector<Wm4::Vector4<float>>& getClipPlanes() const { return clipPlanes; }
  const std::vector<std::uint32_t>& getPlaneMasks() const { return planeMasks; }
  const std::vector<std::uint32_t>& getGroupSizes() const { return groupSizes; }

protected:
  void refreshCutPlanes(const qzSpatial* root);
  void updateCutPlanesIter(const qzSpatial* spatial);

  std::vector<tCutPlaneEntry> entries;
  std::vector<Wm4::Vector4<float>> clipPlanes;
  std::vector<std::uint32_t> planeMasks;
  std::vector<std::uint32_t> groupSizes;
};

} // namespace qz
