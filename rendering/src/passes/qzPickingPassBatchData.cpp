/*
 * Defines the destructor out of line; the members clean up after themselves.
 */
#include <qzRendering/qzPickingPassBatchData.h>

namespace qz {

qzPickingPassBatchData::~qzPickingPassBatchData() = default;

} // namespace qz
