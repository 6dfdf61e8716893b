// The customisation script's identity-card answer and the instance data it
// reads are outside input: any answer must give cards whose JSON copies
// parse back, and never crash the rebuild.
#include "IdCardAnswerRun.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
  std::memcpy(bytes.get(), data, size);
  idcardfuzz::runAnswer(bytes.get(), size);
  return 0;
}
