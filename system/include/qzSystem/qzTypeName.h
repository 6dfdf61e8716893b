#pragma once

#include <qzSystem/qzSystemExport.h>

#include <string>
#include <typeinfo>

namespace qz {

/// The readable name of a run-time type as log lines show it: the demangled
/// C++ name behind "class " ("class qz::qzCoreMeshDriver"), so that the lines
/// read the same whichever compiler made the type information. A name that
/// cannot be demangled is given as the compiler stores it, behind "class ".
QZSYSTEM_EXPORT std::string qzRuntimeTypeName(const std::type_info& type);

} // namespace qz
