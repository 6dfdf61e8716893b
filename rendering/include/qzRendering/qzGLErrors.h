#pragma once

#include <qzRendering/qzRenderingExport.h>

namespace qzGL {

/// Drains the OpenGL error queue, writing one DEBUG "gl" line per error:
/// "GL Error in file<place> at <line>: <name>". True when the queue was empty.
/// Needs a current context; only logs, never stops the caller.
QZRENDERING_EXPORT bool CheckForErrors(const char* place, unsigned line);
/// Reads errors until none is left.
QZRENDERING_EXPORT void ClearErrors();
/// The entry point of the current OpenGL implementation named name, or null.
QZRENDERING_EXPORT void* GetProcAddress(const char* name);

} // namespace qzGL
