#include <qzSceneGraph/qzLODPolicy.h>

namespace qz {

qzLODPolicy::~qzLODPolicy() = default;

} // namespace qz
