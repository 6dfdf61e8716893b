// libFuzzer harness of the line rasteriser: see tests/LineFuzzCase.h for
// the input layout.

#include "LineFuzzCase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!srtest::runLineFuzzCase(data, size)) __builtin_trap();
  return 0;
}
