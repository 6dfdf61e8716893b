#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <memory>
#include <string>
#include <vector>

namespace qz {
class qzLight;
class qzSpatial;
} // namespace qz

namespace sr {
class srLightingComputation;
} // namespace sr

namespace qz {

/// Lights the draw buffer's surfaces with the lights of the scene (or of a
/// chosen subtree); the light list is gathered again only when the
/// context's lightsChanged is set.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassComputeLighting : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassComputeLighting(const std::string& name);
  ~qzSoftwareRendererPassComputeLighting() override;
  void run() override;

  /// Not owned; null (the default) searches the context's scene. Used at
  /// the next gathering of the lights.
  void setRootLightNode(qzSpatial* node) { rootLightNode = node; }
  const std::vector<const qzLight*>& getLights() const { return lights; }
  const sr::srLightingComputation& getLighting() const { return *lighting; }

private:
  /// Appends the lights of a subtree, children before their parent;
  /// hidden subtrees give none.
  void setLights(const qzSpatial* spatial);

  qzSpatial* rootLightNode = nullptr;
  std::vector<const qzLight*> lights;
  std::unique_ptr<sr::srLightingComputation> lighting;
};

} // namespace qz
