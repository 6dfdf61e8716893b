/*
 * Turns lines, selection cubes and points into one generic line set that the line rasterizer can
 * draw. checkSpatial tells which spatials qualify, and buildLineSetFromSpatial then fills in
 * colour, buffers, width, dash and mode for the kind it finds.
 */
#include <qzSoftwareRenderer/qzLineBatchBuilder.h>

#include <qzSceneGraph/qzDynamic2DGrid.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzSelectionCube.h>

#include <algorithm>
#include <cmath>

namespace qz {

qzLineBatchBuilder::~qzLineBatchBuilder() = default;

std::uint32_t qzLineBatchBuilder::PackColor(float r, float g, float b, float a) {
  // The scale is 256, so that 0.5 gives 128 and 0.25 gives 64. Zero comes
  // first in the max, so that a NaN from a file packs as 0.
  auto byte = [](float c) { return std::uint32_t(std::min(std::max(0.0f, std::trunc(256.0f * c)), 255.0f)); };
  // Alpha takes the top byte, then red, green and blue. A component of 1.0 scales to 256 and is
  // held at 255, so it cannot spill into the next byte.
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

bool qzLineBatchBuilder::checkSpatial(const qzSpatial* spatial) {
  return spatial && (spatial->IsDerived(qzLine::TYPE) || spatial->IsDerived(qzSelectionCube::TYPE) ||
                     spatial->IsDerived(qzPoint::TYPE));
}

// Call only with a spatial that checkSpatial accepts: null is not tested here, and whatever is
// neither a line nor a selection cube is cast to a point.
sr::srLineRasterizer::tGenericLineSet qzLineBatchBuilder::buildLineSetFromSpatial(qzSpatial* spatial) {
  sr::srLineRasterizer::tGenericLineSet set;
  if (spatial->IsDerived(qzLine::TYPE)) {
    auto* line = static_cast<qzLine*>(spatial);
    // The grid depends on the camera, so its geometry is refreshed before the colour and buffers
    // are read below.
    if (line->IsDerived(qzDynamic2DGrid::TYPE)) static_cast<qzDynamic2DGrid*>(line)->refreshGeometry(currentCamera);
    const Wm4::ColorRGBA& c = line->getColor();
    set.color = PackColor(c[0], c[1], c[2], c[3]);
    set.vertexBuffer = line->getVertexBuffer().get();
    set.indexBuffer = line->getIndexBuffer().get();
    set.width = line->getWidth();
    set.isStrip = line->isStrip();
    switch (line->getDrawMethod()) {
    case qzLine::DM_PLAIN:
    case qzLine::DM_BACK_FACED:
      set.dashLength = 0.0f;
      set.mode = 2;
      break;
    case qzLine::DM_DASHED:
      set.dashLength = 6.0f;
      set.mode = 1;
      break;
    case qzLine::DM_DASHED_DEPTH:
      set.dashLength = 6.0f;
      set.mode = 0;
      break;
    default:
      set.dashLength = 0.0f;
      set.mode = 1;
      break;
    }
  } else if (spatial->IsDerived(qzSelectionCube::TYPE)) {
    auto* cube = static_cast<qzSelectionCube*>(spatial);
    const Wm4::ColorRGB& c = cube->getEdgeColor();
    set.color = PackColor(c[0], c[1], c[2], 1.0f);
    set.vertexBuffer = cube->getVertexBuffer().get();
    set.indexBuffer = cube->getEdgeBuffer().get();
    set.width = 2.0f;
    set.dashLength = 6.0f;
    set.mode = 0;
    set.isStrip = false;
  } else {
    auto* point = static_cast<qzPoint*>(spatial);
    const Wm4::ColorRGB& c = point->getVisibleColor();
    set.color = PackColor(c[0], c[1], c[2], 1.0f);
    set.vertexBuffer = point->getVertexBuffer().get();
    // Points are drawn from the vertex buffer alone.
    set.indexBuffer = nullptr;
    set.width = point->getWidth();
    set.dashLength = 0.0f;
    set.mode = 2;
    set.isStrip = false;
  }
  // This points into the spatial, which must therefore outlive the set.
  set.transformation = &spatial->getWorldTransform();
  return set;
}

} // namespace qz
