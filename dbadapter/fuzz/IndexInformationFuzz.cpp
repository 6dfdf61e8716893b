// Feeds arbitrary index information documents to the reader of the
// attribute dictionary: any JSON shape must read without a crash.

#include "../src/IndexInformationReader.h"

#include <cstdint>
#include <string>

#ifndef QZ_INDEX_INFO_FUZZ_ENTRY
#define QZ_INDEX_INFO_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int QZ_INDEX_INFO_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  std::vector<kv::kvimpl::IndexInformationReader::tAttributeInfo> records;
  kv::kvimpl::IndexInformationReader::tEffectivities effectivities;
  const std::string json(reinterpret_cast<const char*>(data), size);
  kv::kvimpl::IndexInformationReader::Read(json.data(), json.size(), records, effectivities);
  return 0;
}
