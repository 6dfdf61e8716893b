/*
 * Defines the listener's virtual-style cleanup out of line, with default behaviour.
 */
#include <qzSceneGraph/qzCoreGPUPickingListener.h>

namespace qz {

qzCoreGPUPickingListener::~qzCoreGPUPickingListener() = default;

} // namespace qz
