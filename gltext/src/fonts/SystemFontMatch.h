#pragma once

// fontconfig's best file for a font pattern ("sans-serif", "DejaVu Sans:bold"),
// the stand-in for asking the system for its default GUI font.

#include <string>

namespace qz::annotation::impl {

/// The path of the file fontconfig matches to the pattern; empty when it
/// matches none.
std::string MatchSystemFontFile(const std::string& pattern);

} // namespace qz::annotation::impl
