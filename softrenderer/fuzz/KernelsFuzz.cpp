// libFuzzer harness of the triangle kernels: see tests/KernelFuzzCase.h
// for the input layout.

#include "KernelFuzzCase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!srtest::runKernelFuzzCase(data, size)) __builtin_trap();
  return 0;
}
