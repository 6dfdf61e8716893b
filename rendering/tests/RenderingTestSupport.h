#pragma once

// What the rendering tests share: the scene graph's I/O helpers (temporary
// folders, files) and the log capture; a file written with its folders.

#include "IoTestSupport.h"
#include "QzLogCapture.h"

#include <filesystem>
#include <string>

namespace qztest {

inline void writeFileIn(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  writeFile(path, text);
}

} // namespace qztest
