#pragma once

#include <KalKernel/KalKernelExport.h>

namespace kal {

/// The kernel library's pair: counted, so that only the first initialise and
/// the last terminate count; the kernel registers nothing, so every call has
/// the same visible effect. Main thread.
KALKERNEL_EXPORT void kalInitializeKernelLibrary();
KALKERNEL_EXPORT void kalTerminateKernelLibrary();
/// Initialisations not yet matched by a termination.
KALKERNEL_EXPORT int kalGetKernelLibraryInitCount();

} // namespace kal
