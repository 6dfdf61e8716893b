#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

/// Told whenever an updater moved its camera. Owned by whoever installs it.
class QZSCENEGRAPH_EXPORT qzCoreCameraListener {
public:
  virtual ~qzCoreCameraListener();
  virtual void cameraChanged();

protected:
  qzCoreCameraListener() = default;
};

} // namespace qz
