#pragma once

#include <qzRendering/qzRenderingExport.h>

namespace qz {

/// The rendering library's life cycle, counted: the first initialisation
/// registers the stream factory of the shader metadata, the last termination
/// removes it. Call after the scene graph is initialised, on the main thread.
QZRENDERING_EXPORT void initializeQzRendering();
QZRENDERING_EXPORT void terminateQzRendering();

/// Shader name used by the GL renderer to compute world positions.
QZRENDERING_EXPORT extern const char* const kComputePositionShaderName;
/// Sampling function name written into generated lighting code.
QZRENDERING_EXPORT extern const char* const kTextureSamplingFunctionName;

} // namespace qz
