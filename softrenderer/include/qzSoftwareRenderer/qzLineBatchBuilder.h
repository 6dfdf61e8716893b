#pragma once

#include <qzSoftwareRenderer/qzGenericLineBatchBuilderInterface.h>
#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/srLineRasterizer.h>

namespace qz {

class qzCamera;
class qzSpatial;

/// The standard builder: polylines (dynamic grids included, refreshed for
/// the current camera), point sets and the edges of selection boxes.
class QZSOFTWARERENDERER_EXPORT qzLineBatchBuilder : public qzGenericLineBatchBuilderInterface {
public:
  qzLineBatchBuilder() = default;
  qzLineBatchBuilder(const qzLineBatchBuilder&) = default;
  qzLineBatchBuilder& operator=(const qzLineBatchBuilder&) = default;
  ~qzLineBatchBuilder() override;

  /// Not owned; used only to refresh dynamic grids.
  void setCurrentCamera(const qzCamera* camera) { currentCamera = camera; }
  const qzCamera* getCurrentCamera() const { return currentCamera; }

  bool checkSpatial(const qzSpatial* spatial) override;
  sr::srLineRasterizer::tGenericLineSet buildLineSetFromSpatial(qzSpatial* spatial) override;

  /// A << 24 | R << 16 | G << 8 | B, each byte min(trunc(256 c), 255);
  /// negative components give 0.
  static std::uint32_t PackColor(float r, float g, float b, float a);

private:
  const qzCamera* currentCamera = nullptr;
};

} // namespace qz
