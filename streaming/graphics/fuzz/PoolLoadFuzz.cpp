// A LOAD over a pool file of arbitrary bytes: the pool retriever reads and
// decodes it, the meshes are merged into drawing buffers. Whatever the
// bytes, the load either fails or gives buffers whose indices stay inside
// their vertices.

#include "FuzzSupport.h"
#include "PoolLoadSupport.h"

#include <LiveGenCore/CaoMeshLoaderMetadata.h>
#include <LiveGenCore/SourceModelPsMetadata.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

struct Harness {
  Harness() {
    qztest::fuzzSetUp();
    of::SourceModelPsMetadata::RegisterFactory();
    of::CaoMeshLoaderMetadata::RegisterFactory();
    load = std::make_unique<graphicstest::PoolLoad>(qztest::fuzzScratchFolder());
  }
  std::unique_ptr<graphicstest::PoolLoad> load;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  harness.load->load(reinterpret_cast<const char*>(data), size, size % 2 ? 2 : 0);
  return 0;
}
