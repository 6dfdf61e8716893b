#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <cstdint>
#include <memory>
#include <string>

namespace sr {
class srGeometryContouring;
} // namespace sr

namespace qz {

/// Draws object outlines, creases and depth steps over the lit image.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassGeometryContouring : public qzSoftwareRendererPass {
public:
  /// 0 identifier boundaries only, 1 full contouring (default), 2 none.
  enum tContourRenderingMode : std::int32_t { CONTOURS_FAST = 0, CONTOURS_FULL = 1, CONTOURS_OFF = 2 };

  explicit qzSoftwareRendererPassGeometryContouring(const std::string& name);
  ~qzSoftwareRendererPassGeometryContouring() override;
  void run() override;

  /// Takes effect at the next run; the caller restarts the accumulation
  /// (the engine's forceRefresh).
  void setContouringMode(tContourRenderingMode mode) { contourMode = mode; }
  tContourRenderingMode getContouringMode() const { return contourMode; }
  const sr::srGeometryContouring& getContouring() const { return *contouring; }

private:
  float creaseAngleDegrees = 30.0f;
  tContourRenderingMode contourMode = CONTOURS_FULL;
  std::unique_ptr<sr::srGeometryContouring> contouring;
};

} // namespace qz
