/*
 * Constructs the batch data by handing kBatchType to its qz base class.
 */
#include <LiveGenGraphics/ofInstanciedBatchData.h>

namespace of {

ofInstanciedBatchData::ofInstanciedBatchData() : qz::qzInstanciedBatchData(kBatchType) {}
ofInstanciedBatchData::~ofInstanciedBatchData() = default;

} // namespace of
