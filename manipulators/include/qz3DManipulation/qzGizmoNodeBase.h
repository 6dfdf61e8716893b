#pragma once

#include <qz3DManipulation/qz3DManipulationExport.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGBA.h>

#include <vector>

namespace qz {

class qzGizmoNode;

/// What every kind of manipulator keeps: its highlight colour, which axes it
/// shows (bit i: axis i) and the node it draws under.
class QZ3DMANIPULATION_EXPORT qzGizmoNodeBase {
public:
  qzGizmoNodeBase() = default;
  qzGizmoNodeBase(const qzGizmoNodeBase&) = default;
  qzGizmoNodeBase& operator=(const qzGizmoNodeBase&) = default;
  virtual ~qzGizmoNodeBase();

  unsigned char getEnabledAxis() const { return mEnabledAxis; }
  void setEnabledAxis(unsigned char mask) { mEnabledAxis = mask; }
  void setHighlightColor(const Wm4::ColorRGBA& color) { mHighlightColor = color; }
  const Wm4::ColorRGBA& getHighlightColor() const { return mHighlightColor; }

  /// Uploads each geometry's vertex and then index buffer through the
  /// hardware renderer; false at the first failed upload. True for an empty
  /// list, or when no renderer is installed.
  static bool PrepareGeneratedPrimitives(const std::vector<qzPointer<qzGeometry>>& geometries);

protected:
  bool axisEnabled(unsigned axis) const { return (mEnabledAxis >> axis) & 1u; }

  Wm4::ColorRGBA mHighlightColor = Wm4::ColorRGBA::WHITE;
  unsigned char mEnabledAxis = 255;
  qzGizmoNode* mGizmo = nullptr;
};

} // namespace qz
