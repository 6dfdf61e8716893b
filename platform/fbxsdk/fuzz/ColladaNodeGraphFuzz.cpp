// Scans arbitrary bytes as a COLLADA document for node loops, as the
// importer does before it hands a file to assimp.

#include "ColladaNodeGraph.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string problem;
  fbxsdk_impl::ColladaNodeGraph::isLoopFree(std::string_view(reinterpret_cast<const char*>(data), size), problem);
  return 0;
}
