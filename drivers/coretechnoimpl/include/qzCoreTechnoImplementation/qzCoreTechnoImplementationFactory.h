#pragma once

#include <qzCoreTechnoImplementation/qzCoreTechnoImplementationExport.h>

namespace qzCt {
class qzCoreTechnoInterface;
}

/// The library's factory, looked up by name by the CAD library: a new
/// implementation of the CAD kit interface, owned by the caller (deleted
/// through the virtual destructor), or null when it cannot be allocated.
extern "C" QZCORETECHNOIMPLEMENTATION_EXPORT qzCt::qzCoreTechnoInterface*
getCoreTechnoImplementation();
