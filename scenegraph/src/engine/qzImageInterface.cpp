#include <qzSceneGraph/qzImageInterface.h>

namespace qz {

qzImageInterface::~qzImageInterface() = default;

} // namespace qz
