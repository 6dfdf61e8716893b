/*
 * Defines the defaulted destructor of the instanced batch data out of line.
 */
#include <qzRendering/qzInstanciedBatchData.h>

namespace qz {

qzInstanciedBatchData::~qzInstanciedBatchData() = default;

} // namespace qz
