// The out-of-line destructors that anchor the two caller interfaces' type
// information in the library.
#include <qzClashComputationLib/InstanceDBInterface.h>
#include <qzClashComputationLib/SrcGeometryLoaderInterface.h>

namespace clash {

InstanceDBInterface::~InstanceDBInterface() = default;
SrcGeometryLoaderInterface::~SrcGeometryLoaderInterface() = default;

} // namespace clash
