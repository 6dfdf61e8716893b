// A harness with faults on purpose, to show that the replay main reports
// them: "abort" stops the program, an input starting with "over" reads the
// byte just past its end; anything else is fine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 5 && std::memcmp(data, "abort", 5) == 0) std::abort();
  if (size >= 4 && std::memcmp(data, "over", 4) == 0) {
    volatile std::uint8_t past = data[size];
    (void)past;
  }
  return 0;
}
