/*
 * Declares the ring set that a gizmo node holds by value, with one line per axis that is shown and
 * coloured as a group.
 */
#pragma once

#include <qz3DManipulation/qz3DManipulationExport.h>
#include <qz3DManipulation/qzGizmoNodeBase.h>

#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGBA.h>

#include <vector>

namespace qz {

class qzGizmoNode;

/// Three rings about the axes.
class QZ3DMANIPULATION_EXPORT qzGizmoNodeRotate : public qzGizmoNodeBase {
public:
  void build(qzGizmoNode& gizmo, unsigned ringVertices);
  void show(bool shown);
  void applyColors(int highlighted);
  void setActiveState(unsigned axis, bool active);
  // The index is not checked, so mRings must already hold this axis.
  const Wm4::ColorRGBA& axisColor(unsigned axis) const { return mRings[axis]->getColor(); }

  std::vector<qzPointer<qzLine>> mRings;
};

} // namespace qz
