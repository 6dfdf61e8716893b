/*
 * Defines the destructor out of line; it has nothing to release itself.
 */
#include <qzRendering/qzParticlePassBatchData.h>

namespace qz {

qzParticlePassBatchData::~qzParticlePassBatchData() = default;

} // namespace qz
