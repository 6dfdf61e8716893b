/*
 * Defines the batch data's destructor out of line, with default behaviour.
 */
#include <qzRendering/qzTransparencyPassBatchData.h>

namespace qz {

qzTransparencyPassBatchData::~qzTransparencyPassBatchData() = default;

} // namespace qz
