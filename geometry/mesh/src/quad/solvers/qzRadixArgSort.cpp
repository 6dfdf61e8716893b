// Least-significant byte first: every histogram is gathered in one pass over
// the keys, then each byte position is one stable counting pass from the
// order array into the scratch array, whose roles then swap. The widths are
// even, so the last pass leaves the result in the order array.

#include <qzMeshLib/qzRadixArgSort.h>

#include <array>
#include <utility>
#include <vector>

namespace {

template <std::size_t W>
void radixArgSort(const void* keys, std::uint64_t* order, std::uint64_t* scratch, std::size_t count) {
  static_assert(W % 2 == 0, "the result must end in the order array");
  const auto* bytes = static_cast<const std::uint8_t*>(keys);
  std::vector<std::array<std::uint64_t, 256>> histograms(W);
  for (auto& histogram : histograms) histogram.fill(0);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t p = 0; p < W; ++p) ++histograms[p][bytes[i * W + p]];
    order[i] = i;
  }
  std::uint64_t* from = order;
  std::uint64_t* to = scratch;
  for (std::size_t p = 0; p < W; ++p) {
    std::uint64_t start = 0;
    for (std::uint64_t& slot : histograms[p]) start += std::exchange(slot, start);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t index = from[i];
      to[histograms[p][bytes[index * W + p]]++] = index;
    }
    std::swap(from, to);
  }
}

} // namespace

void radixArgSort16(const void* keys, std::uint64_t* order, std::uint64_t* scratch, std::size_t count) {
  radixArgSort<16>(keys, order, scratch, count);
}

void radixArgSort12(const void* keys, std::uint64_t* order, std::uint64_t* scratch, std::size_t count) {
  radixArgSort<12>(keys, order, scratch, count);
}
