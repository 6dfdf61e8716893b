#pragma once

#include <qz3DManipulation/qz3DManipulationExport.h>

#include <qzSceneGraph/qzGenericTransformation.h>

namespace qz {

class qzGizmoNode;

/// What a host hears of gizmo drags. The transformation at the end of a drag
/// is the world-space one relative to the drag start, the one last applied
/// to the reference objects.
class QZ3DMANIPULATION_EXPORT qz3DManipulatorMotionListener {
public:
  qz3DManipulatorMotionListener(const qz3DManipulatorMotionListener&) {}
  qz3DManipulatorMotionListener& operator=(const qz3DManipulatorMotionListener&) { return *this; }
  virtual ~qz3DManipulatorMotionListener() = default;

  virtual void onManipulatorMotion(qzGizmoNode* node) = 0;
  virtual void onTranslateManipulatorStart() {}
  virtual void onTranslateManipulatorEnd(const qzGenericTransformation<float>&) {}
  virtual void onRotateManipulatorStart() {}
  virtual void onRotateManipulatorEnd(const qzGenericTransformation<float>&) {}
  virtual void onScaleManipulatorStart() {}
  virtual void onScaleManipulatorEnd(const qzGenericTransformation<float>&) {}

protected:
  qz3DManipulatorMotionListener() = default;
};

} // namespace qz
