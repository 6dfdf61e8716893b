#include <qzSystem/qzJob.h>

namespace qz {

qzJob::~qzJob() = default;

} // namespace qz
