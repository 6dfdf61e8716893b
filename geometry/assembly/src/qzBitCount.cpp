/*
 * Counts the set bits of an array of words with one of two loops that return the same sum.
 * countWords asks the processor on its first call and keeps the chosen function pointer for later
 * ones.
 */
#include "qzBitCount.h"

namespace qzBitCount {
namespace {

using tCounter = std::uint64_t (*)(const std::uint64_t*, std::size_t);

std::uint64_t countPortable(const std::uint64_t* words, std::size_t count) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += countWord(words[i]);
  return sum;
}

// Four running sums, so that consecutive counts do not wait on one another.
__attribute__((target("popcnt"))) std::uint64_t countWithInstruction(const std::uint64_t* words,
                                                                      std::size_t count) {
  std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    s0 += std::uint64_t(__builtin_popcountll(words[i]));
    s1 += std::uint64_t(__builtin_popcountll(words[i + 1]));
    s2 += std::uint64_t(__builtin_popcountll(words[i + 2]));
    s3 += std::uint64_t(__builtin_popcountll(words[i + 3]));
  }
  // Takes the up to three words left over: of 10 words, words 8 and 9.
  for (; i < count; ++i) s0 += std::uint64_t(__builtin_popcountll(words[i]));
  return s0 + s1 + s2 + s3;
}

tCounter chooseCounter() {
  __builtin_cpu_init();
  // The instruction loop must not run on a processor without popcnt, which would fault on it.
  return __builtin_cpu_supports("popcnt") ? countWithInstruction : countPortable;
}

} // namespace

std::uint64_t countWords(const std::uint64_t* words, std::size_t count) {
  static const tCounter counter = chooseCounter();
  return counter(words, count);
}

} // namespace qzBitCount
