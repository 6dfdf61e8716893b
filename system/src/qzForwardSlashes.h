#pragma once

#include <algorithm>
#include <string>

namespace qz::impl {

// The path with every "\" turned into "/": paths written on Windows reach
// the library in names, references and stored files.
inline std::string ForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

} // namespace qz::impl
