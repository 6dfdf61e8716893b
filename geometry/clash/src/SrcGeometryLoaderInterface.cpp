/*
 * Defines the loader interface's defaulted destructor out of line, inside the library.
 */
#include <qzClashComputationLib/SrcGeometryLoaderInterface.h>

namespace clash {

SrcGeometryLoaderInterface::~SrcGeometryLoaderInterface() = default;

} // namespace clash
