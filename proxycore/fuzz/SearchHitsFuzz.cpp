// The synchronisation check's reading of a search answer over arbitrary text.

#include "EsSearchHits.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::proxy::impl::tIndexedDocuments found;
  std::string reason;
  kv::proxy::impl::ReadSearchHits(std::string(reinterpret_cast<const char*>(data), size), found, reason);
  return 0;
}
