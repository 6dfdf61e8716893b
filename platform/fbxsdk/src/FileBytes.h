#pragma once

#include <string>

namespace fbxsdk_impl {

/// The whole content of a file; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes);

} // namespace fbxsdk_impl
