// Feeds arbitrary int32 arrays, as a server or proxy could send them, to the
// reader of a solver's answer. Decoding succeeds exactly when the items
// stand for the count in front, and then yields that many ids; otherwise
// nothing is kept.

#include "../src/SolverResultReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef QZ_SOLVER_RESULT_FUZZ_ENTRY
#define QZ_SOLVER_RESULT_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

// Ranges let a dozen bytes stand for billions of ids, which a real answer
// may do; the fuzzer checks the decoding, not the machine's memory.
constexpr std::int64_t kMaxDecodedIds = 1 << 20;

void Check(bool condition) {
  if (!condition) std::abort();
}

} // namespace

extern "C" int QZ_SOLVER_RESULT_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  std::vector<int> array(size / 4);
  if (!array.empty()) std::memcpy(array.data(), data, array.size() * 4);
  using kv::kvimpl::filtermgrprivate::SolverResultReader;
  const std::int64_t count = SolverResultReader::CountIds(array);
  if (count > kMaxDecodedIds) return 0;
  std::vector<std::uint32_t> ids{1, 2, 3};
  const bool decoded = SolverResultReader::DecodePartInstances(array, ids);
  Check(decoded == (!array.empty() && count >= 0 && count == array[0] && count <= SolverResultReader::kMaxIdCount));
  Check(decoded ? ids.size() == std::size_t(count) : ids.empty());
  return 0;
}
