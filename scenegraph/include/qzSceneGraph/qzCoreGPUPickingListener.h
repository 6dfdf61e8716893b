#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <utility>
#include <vector>

namespace qz {

class qzSpatial;

/// What an engine calls with the objects its GPU picking found: each object
/// with its depth, the screen position of the pick and the caller's user
/// pointer. Called on the engine's (main) thread; the objects are not
/// handed over.
class QZSCENEGRAPH_EXPORT qzCoreGPUPickingListener {
public:
  using tPickedObjects = std::vector<std::pair<qzSpatial*, float>>;
  /// The same list under the name Qt signals carry it by.
  using qzPickedVector = tPickedObjects;

  virtual ~qzCoreGPUPickingListener();
  virtual void onObjectPicked(const tPickedObjects& objects, int x, int y, void* user) = 0;

protected:
  qzCoreGPUPickingListener() = default;
};

} // namespace qz
