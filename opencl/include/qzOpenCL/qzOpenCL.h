#pragma once

#include <qzOpenCL/qzOpenCLExport.h>

namespace qz::opencl {

/// Loads the OpenCL runtime on the first call of a nesting; later calls only
/// count. A runtime that cannot be loaded leaves HasOpenCLSupport false until
/// the count has gone back to zero and a new first call tries again. Call
/// from the thread that starts the program, never while a probe runs.
QZOPENCL_EXPORT void initializeOpenCLLibrary();
/// Unloads the runtime on the call that matches the first initialisation.
QZOPENCL_EXPORT void finalizeOpenCLLibrary();
/// True while the runtime is loaded.
QZOPENCL_EXPORT bool HasOpenCLSupport();

} // namespace qz::opencl
