/*
 * Reads a file in binary mode, so no byte is translated, and replaces the string's earlier
 * content.
 */
#include "FileBytes.h"

#include <fstream>
#include <iterator>

namespace fbxsdk_impl {

bool readWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

} // namespace fbxsdk_impl
