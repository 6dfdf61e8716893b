#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

/// The image handle that views draw; implemented by an image library.
class QZSCENEGRAPH_EXPORT qzImageInterface {
public:
  virtual ~qzImageInterface();

protected:
  qzImageInterface() = default;
};

} // namespace qz
