// The search river's readers of outside bytes: the first byte picks the
// stored content inflation (0), the `_bulk` answer walk (1) or the
// `_delete_by_query` answer (2); the rest is the input.

#include "DocStoreContentCodec.h"
#include "EsBulkBody.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* input = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  switch (data[0] % 3) {
  case 0: {
    std::string text;
    kv::proxy::impl::DecodeDocStoreContent(input, length, text);
    break;
  }
  case 1: kv::proxy::impl::ReportBulkAnswer(std::string(input, length)); break;
  default: {
    int deleted = 0;
    kv::proxy::impl::ReadDeleteByQueryAnswer(std::string(input, length), deleted);
    break;
  }
  }
  return 0;
}
