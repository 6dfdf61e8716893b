#pragma once

#include <qzCoreTechno/qzCoreTechnoExport.h>

#include <string>

namespace qzCt {
class qzCoreTechnoInterface;
}

namespace qz {

/// The CAD library's life cycle, counted ("ct"): the first initialise binds
/// the implementation library "libqzCoreTechnoImplementation.so" (taken from
/// this library's own folder, never from the search path), calls its factory
/// `getCoreTechnoImplementation` and starts the kit's kernel; nested calls
/// answer the first call's result. The last terminate stops the kernel,
/// deletes the interface and unloads the library, in that order. Failing to
/// bind logs the CRITICAL line "Fail to load libqzCoreTechnoImplementation.so"
/// once and answers false; the library stays initialised. `registerDriver`
/// asks for the CAD mesh driver in the I/O manager.
///
/// These functions and the ones below run on the main thread, outside any CAD
/// load or save; they take no lock.
QZCORETECHNO_EXPORT bool initializeCoreTechno(bool registerDriver);
QZCORETECHNO_EXPORT void terminateCoreTechno();

/// Binds the implementation library of that file (a name without "/" is
/// taken from this library's folder), unless one is already bound (true,
/// nothing loaded). False when the library does not load, has no factory or
/// its factory answers null; logs nothing. Does not start the kernel.
QZCORETECHNO_EXPORT bool loadCoreTechnoInterface(const std::string& fileName);
/// Unbinds the current implementation, binds the one of that file and starts
/// its kernel; the kernel's answer is the result.
QZCORETECHNO_EXPORT bool reloadCoreTechnoInterface(const std::string& fileName);
/// Stops the kernel, deletes the interface, then unloads its library.
QZCORETECHNO_EXPORT void unloadCoreTechnoInterface();
/// The bound interface, owned by this library; null when none is bound.
/// Callers take it afresh for every load and save.
QZCORETECHNO_EXPORT qzCt::qzCoreTechnoInterface* getCoreTechnoInterface();

} // namespace qz
