/*
 * Builds the scale gizmo from axis lines, end squares, drag planes and a centre figure, then
 * switches their culling and colours. build must run before the other methods, which index the
 * three vectors without checking their size. show decides on axes, squares and centre but hides
 * the planes; setActiveState is what brings a plane into view.
 */
#include <qz3DManipulation/qzGizmoNodeScale.h>
#include <qz3DManipulation/qzGizmoNode.h>

#include "qzGizmoKindSupport.h"

namespace qz {

using namespace impl;
using tVector = Wm4::Vector3<float>;

void qzGizmoNodeScale::build(qzGizmoNode& gizmo) {
  mGizmo = &gizmo;
  for (unsigned i = 0; i < 3; ++i) {
    mAxes.push_back(axisLine(i, 2.0f));
    gizmo.attachChild(mAxes.back());
    auto* square = new qzLine(4, 5, true);
    // The square is laid out in its local XY plane around the origin; the local transform below
    // turns and moves it to its axis.
    const tVector corners[4] = {{-0.1f, 0.1f, 0}, {0.1f, 0.1f, 0}, {0.1f, -0.1f, 0}, {-0.1f, -0.1f, 0}};
    for (unsigned k = 0; k < 4; ++k) square->setVertexPosition(k, corners[k]);
    const unsigned indices[5] = {0, 1, 2, 3, 0};
    for (unsigned k = 0; k < 5; ++k) square->setIndex(k, indices[k]);
    mSquares.push_back(finishLine(square, 1.8f, qzGizmoNode::csColors[i]));
    qzGenericTransformation<float>& local = mSquares.back()->editLocalTransform(true);
    // The columns send local x, y and z to axes i + 1, i + 2 and i, so the square ends up
    // perpendicular to axis i. This cyclic order keeps the matrix a proper rotation: for i = 0 it
    // is Y, Z, X.
    local.SetRotate(Wm4::Matrix3<float>(qzGizmoNode::csAxes[(i + 1) % 3], qzGizmoNode::csAxes[(i + 2) % 3],
                                        qzGizmoNode::csAxes[i], true));
    local.SetTranslate(qzGizmoNode::csAxes[i]);
    gizmo.attachChild(mSquares.back());
  }
  // Set before the plane loop, which takes its line colour from it.
  mHighlightColor = Wm4::ColorRGBA(1, 1, 1, 1);
  for (unsigned i = 0; i < 3; ++i) {
    auto* plane = new qzLine(8, 12, false);
    const float jk[8][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f},
                            {-0.5f, 0},     {0.5f, 0},     {0, -0.5f},   {0, 0.5f}};
    for (unsigned k = 0; k < 8; ++k) {
      tVector point;
      // The plane crosses the tip of axis i at right angles. For i = 0, corner k = 1 becomes (1,
      // -0.5, 0.5).
      point[i] = 1.0f;
      point[(i + 1) % 3] = jk[k][0];
      point[(i + 2) % 3] = jk[k][1];
      plane->setVertexPosition(k, point);
    }
    const unsigned indices[12] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 6, 7};
    for (unsigned k = 0; k < 12; ++k) plane->setIndex(k, indices[k]);
    plane->setColor(mHighlightColor);
    plane->UpdateMS(true, false, -2);
    plane->UpdateGS(true);
    mPlanes.emplace_back(plane);
    gizmo.attachChild(plane);
  }
  auto* center = new qzLine(6, 12, true);
  // Vertices 0 to 2 sit at 0.5 on the three axes and 3 to 5 at 0.7, so k = 4 is 0.7 along axis 1.
  // They form two nested triangles.
  for (unsigned k = 0; k < 6; ++k) center->setVertexPosition(k, (k < 3 ? 0.5f : 0.7f) * qzGizmoNode::csAxes[k % 3]);
  const unsigned indices[12] = {0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 3};
  for (unsigned k = 0; k < 12; ++k) center->setIndex(k, indices[k]);
  mCenter = finishLine(center, 2.0f, Wm4::ColorRGB::WHITE);
  gizmo.attachChild(mCenter);
}

void qzGizmoNodeScale::show(bool shown) {
  for (unsigned i = 0; i < 3; ++i) {
    mAxes[i]->setCullingMode(cullingFor(shown && axisEnabled(i)));
    mSquares[i]->setCullingMode(cullingFor(shown && axisEnabled(i)));
    // Hidden even when shown is true, so calling show during a drag also removes the active plane.
    mPlanes[i]->setCullingMode(qzSpatial::CULL_ALWAYS);
  }
  if (mEnabledAxis & 0x7) mCenter->setCullingMode(cullingFor(shown));
}

void qzGizmoNodeScale::applyColors(int highlighted) {
  for (unsigned i = 0; i < 3; ++i) {
    mAxes[i]->setColor(axisColorFor(i, highlighted));
    mSquares[i]->setColor(axisColorFor(i, highlighted));
  }
  mCenter->setColor(Wm4::ColorRGB::WHITE);
}

void qzGizmoNodeScale::setActiveState(unsigned axis, bool active) {
  if (axis >= 3 || !axisEnabled(axis)) return;
  // Sets all three planes, so activating one axis hides the plane of another.
  for (unsigned i = 0; i < 3; ++i)
    mPlanes[i]->setCullingMode(i == axis && active ? qzSpatial::CULL_DYNAMIC : qzSpatial::CULL_ALWAYS);
}

} // namespace qz
