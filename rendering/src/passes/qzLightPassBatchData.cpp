/*
 * Defines the defaulted destructor of the light pass batch data out of line.
 */
#include <qzRendering/qzLightPassBatchData.h>

namespace qz {

qzLightPassBatchData::~qzLightPassBatchData() = default;

} // namespace qz
