/*
 * Draws contours from the main draw buffer, using the camera and sub-pixel offset of the current
 * frame and the pass's own mode and crease angle.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPassGeometryContouring.h>

#include <qzSoftwareRenderer/srGeometryContouring.h>

namespace qz {

qzSoftwareRendererPassGeometryContouring::qzSoftwareRendererPassGeometryContouring(const std::string& name)
    : qzSoftwareRendererPass(name), contouring(std::make_unique<sr::srGeometryContouring>()) {}
qzSoftwareRendererPassGeometryContouring::~qzSoftwareRendererPassGeometryContouring() = default;

void qzSoftwareRendererPassGeometryContouring::run() {
  // Off leaves before any work is done. A value outside the three listed modes still computes
  // contours, with the mode that was set last.
  switch (contourMode) {
  case CONTOURS_FAST: contouring->setContouringMode(sr::srGeometryContouring::IDENTIFIERS_ONLY); break;
  case CONTOURS_FULL: contouring->setContouringMode(sr::srGeometryContouring::FULL); break;
  case CONTOURS_OFF: return;
  default: break;
  }
  contouring->setCamera(context->camera);
  contouring->setDrawBuffer(context->drawBuffer);
  contouring->setNoThreads(context->noThreads);
  contouring->setSubPixelOffset(context->subPixelOffset);
  contouring->setCreaseAngleThresholdInDegrees(creaseAngleDegrees);
  contouring->computeContouring();
}

} // namespace qz
