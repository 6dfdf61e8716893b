// What the configuration cache updater reads from a document store: the
// first byte picks a stored content, inflated then read as a definition (0),
// or a definition's JSON text as it is (1); the rest is the input. A
// definition that reads also gets its search query written.

#include "DocStoreContentCodec.h"

#include <TaskCore/ConfInformation.h>
#include <TaskCore/ConfQueries.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* input = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  std::string text;
  if (data[0] % 2 == 0) {
    if (!kv::proxy::impl::DecodeDocStoreContent(input, length, text)) return 0;
  } else {
    text.assign(input, length);
  }
  kv::conf::ConfInformation definition;
  if (!definition.fromJson(text)) return 0;
  std::string query;
  kv::conf::ComputeEsQuery(definition.conf, query);
  return 0;
}
