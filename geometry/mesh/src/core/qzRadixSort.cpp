#include <qzMeshLib/qzRadixSort.h>

#include <array>
#include <utility>

namespace {

using tHistogram = std::array<std::size_t, 256>;

// Stable counting passes, least significant byte first, of `count` items
// between `items` and `scratch`; `key` gives an item's sort key. An even
// number of passes leaves the result in `items`.
template <int Bytes, typename Item, typename Key>
void radixPasses(Item* items, Item* scratch, std::size_t count, Key key) {
  std::array<tHistogram, Bytes> histograms{};
  for (std::size_t i = 0; i < count; ++i)
    for (int b = 0; b < Bytes; ++b) ++histograms[std::size_t(b)][(key(items[i]) >> (8 * b)) & 0xFFu];
  Item* from = items;
  Item* to = scratch;
  for (int b = 0; b < Bytes; ++b) {
    tHistogram& starts = histograms[std::size_t(b)];
    std::size_t offset = 0;
    for (std::size_t& h : starts) offset += std::exchange(h, offset);
    for (std::size_t i = 0; i < count; ++i) to[starts[(key(from[i]) >> (8 * b)) & 0xFFu]++] = from[i];
    std::swap(from, to);
  }
}

} // namespace

void RadixSortIndicesByKey64(const std::uint64_t* keys, std::size_t count, std::uint32_t* order,
                             std::uint32_t* scratch) {
  for (std::size_t i = 0; i < count; ++i) order[i] = std::uint32_t(i);
  radixPasses<8>(order, scratch, count, [keys](std::uint32_t i) { return keys[i]; });
}

std::uint64_t* RadixSortByKey32(std::uint64_t* records, std::size_t count, std::uint64_t* scratch) {
  // The first 32-bit field of a record is its low half on this
  // little-endian platform.
  radixPasses<4>(records, scratch, count, [](std::uint64_t r) { return std::uint32_t(r); });
  return records;
}
