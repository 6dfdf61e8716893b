/*
 * Defines qzDataStreamLoader's destructor out of line, with default behaviour.
 */
#include <qzSceneGraph/qzDataStreamLoader.h>

namespace qz {

qzDataStreamLoader::~qzDataStreamLoader() = default;

} // namespace qz
