#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector3.h>

namespace qz {

class qzCameraNode;

/// The path through which navigation places and turns a camera node.
/// `local` true: the values are in the node's parent space, written as they
/// are; false: world values, mapped into the parent's space first (a node
/// without parent takes them as they are). Engine thread.
class QZSCENEGRAPH_EXPORT qzCameraUpdater {
public:
  qzCameraUpdater() = default;
  virtual ~qzCameraUpdater();
  virtual void setCameraLocation(qzCameraNode* node, const Wm4::Vector3<float>& location, bool local) = 0;
  virtual void setCameraAxes(qzCameraNode* node, const Wm4::Vector3<float>& d, const Wm4::Vector3<float>& u,
                             const Wm4::Vector3<float>& r, bool local) = 0;
  virtual void setCameraMoving(bool moving) = 0;
  virtual bool isEnabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
};

} // namespace qz
