#pragma once

#include <qzSoftwareRenderer/qzSoftwareCutPlaneSceneUpdate.h>
#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <qzSceneGraph/qzVisibleSetProducer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {
class qzRenderableSpatial;
} // namespace qz

namespace qz {

/// First pass of every frame: brings the flat scenes up to date through the
/// context's updater, keeps the renderables it visited for the resource
/// loader, and collects the cut planes.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassSceneUpdate : public qzSoftwareRendererPass,
                                                                    public qzVisibleSetProducer,
                                                                    public qzSoftwareCutPlaneSceneUpdate {
public:
  explicit qzSoftwareRendererPassSceneUpdate(const std::string& name);
  ~qzSoftwareRendererPassSceneUpdate() override;

  void run() override;

  const std::vector<qzRenderableSpatial*>& getVisibleSet() const override { return visibleSet; }
  std::vector<qzRenderableSpatial*>& editVisibleSet() override { return visibleSet; }
  /// Index and vertex buffers only.
  std::uint32_t getResourceValidationMask() const override;

private:
  std::vector<qzRenderableSpatial*> visibleSet;
  /// The serial of the updater of the previous run, 0 for none: a flat
  /// scene filled by another one may point into arrays that are gone, and
  /// another one may have taken the address of a destroyed one.
  std::uint64_t lastUpdaterSerial = 0;
};

} // namespace qz
