#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzSceneGraph/qzObject.h>

#include <cstdint>
#include <vector>

/// A reference-counted holder of one hierarchy and, for a source model, its
/// corner array and vertex remap (see srSceneHierarchy::tSrcModelData). The
/// standard updater keeps one per source model and one per scene
/// hierarchy; the flat scenes point into them.
class QZSOFTWARERENDERER_EXPORT qzGenericBVHWrapper : public qz::qzObjectWithoutControllers<qz::qzObject> {
public:
  static const qz::qzRtti TYPE;

  qzGenericBVHWrapper();
  ~qzGenericBVHWrapper() override;
  const qz::qzRtti& GetType() const override;

  qzGenericBVH bvh;
  std::vector<std::uint32_t> corners;
  std::vector<std::uint32_t> vertexRemap;
};
