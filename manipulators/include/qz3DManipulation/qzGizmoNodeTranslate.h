/*
 * Declares the arrow set that a gizmo node holds by value, keeping axis lines and arrowheads in
 * separate lists.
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

/// Three axes with arrowheads.
class QZ3DMANIPULATION_EXPORT qzGizmoNodeTranslate : public qzGizmoNodeBase {
public:
  void build(qzGizmoNode& gizmo);
  void show(bool shown);
  void applyColors(int highlighted);
  // Answers from the axis line alone, which must already exist in mAxes.
  const Wm4::ColorRGBA& axisColor(unsigned axis) const { return mAxes[axis]->getColor(); }

  std::vector<qzPointer<qzLine>> mAxes, mArrows;
};

} // namespace qz
