// The stored-content decoder over arbitrary bytes: it must answer without
// crashing and without allocating beyond what the input can hold, and what
// it accepts must encode and decode back to itself.

#include "DocStoreContentCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text;
  const char* bytes = reinterpret_cast<const char*>(data);
  if (!kv::proxy::impl::DecodeDocStoreContent(bytes, size, text)) return 0;
  if (text.size() > kv::proxy::impl::kMaxInflateRatio * size) std::abort();
  std::vector<char> again;
  std::string back;
  if (!kv::proxy::impl::EncodeDocStoreContent(text.data(), text.size(), again) ||
      !kv::proxy::impl::DecodeDocStoreContent(again.data(), again.size(), back) || back != text)
    std::abort();
  return 0;
}
