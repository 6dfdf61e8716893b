#pragma once

// The error drain behind qzGL::CheckForErrors with its source of error codes
// as a parameter: Mesa keeps one error flag only, so a queue of several
// errors is shown to the tests through a scripted source.

namespace qzGL::impl {

using tGetError = unsigned (*)();

bool CheckForErrors(const char* place, unsigned line, tGetError getError);
const char* ErrorName(unsigned error);

} // namespace qzGL::impl

namespace qzGL::impl {

/// Loads GLEW's entry points for the current context once; false when no
/// context is current or GLEW cannot load them.
bool EnsureEntryPoints();

} // namespace qzGL::impl
