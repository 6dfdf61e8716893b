#include <qzMeshLib/qzRadixSort.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

using tHistogram = std::array<std::size_t, 256>;

// Stable counting passes, least significant byte first, of `count` items
// between `items` and `scratch`; `key` gives an item's sort key. A byte that
// all items share needs no pass; the result ends in `items`.
template <int Bytes, typename Item, typename Key>
void radixPasses(Item* items, Item* scratch, std::size_t count, Key key) {
  std::array<tHistogram, Bytes> histograms{};
  for (std::size_t i = 0; i < count; ++i)
    for (int b = 0; b < Bytes; ++b) ++histograms[std::size_t(b)][(key(items[i]) >> (8 * b)) & 0xFFu];
  Item* from = items;
  Item* to = scratch;
  for (int b = 0; b < Bytes; ++b) {
    tHistogram& starts = histograms[std::size_t(b)];
    if (count == 0 || starts[(key(from[0]) >> (8 * b)) & 0xFFu] == count) continue;
    std::size_t offset = 0;
    for (std::size_t& h : starts) offset += std::exchange(h, offset);
    for (std::size_t i = 0; i < count; ++i) to[starts[(key(from[i]) >> (8 * b)) & 0xFFu]++] = from[i];
    std::swap(from, to);
  }
  if (from != items) std::copy(from, from + count, items);
}

} // namespace

void RadixSortIndicesByKey64(const std::uint64_t* keys, std::size_t count, std::uint32_t* order,
                             std::uint32_t* /*scratch*/) {
  // The keys travel with their indices, so that each pass reads its input
  // in order instead of gathering keys at random.
  struct tKeyed {
    std::uint64_t key;
    std::uint32_t index;
  };
  std::vector<tKeyed> items(count), other(count);
  for (std::size_t i = 0; i < count; ++i) items[i] = {keys[i], std::uint32_t(i)};
  radixPasses<8>(items.data(), other.data(), count, [](const tKeyed& k) { return k.key; });
  for (std::size_t i = 0; i < count; ++i) order[i] = items[i].index;
}

void RadixSortKeys64(std::uint64_t* keys, std::size_t count, std::uint64_t* scratch) {
  radixPasses<8>(keys, scratch, count, [](std::uint64_t k) { return k; });
}

std::uint64_t* RadixSortByKey32(std::uint64_t* records, std::size_t count, std::uint64_t* scratch) {
  // The first 32-bit field of a record is its low half on this
  // little-endian platform.
  radixPasses<4>(records, scratch, count, [](std::uint64_t r) { return std::uint32_t(r); });
  return records;
}

std::uint32_t* RadixSortIndicesByKey32(const std::uint32_t* keys, std::uint32_t* indices, std::uint32_t* scratch,
                                       std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) indices[i] = std::uint32_t(i);
  radixPasses<4>(indices, scratch, count, [keys](std::uint32_t i) { return keys[i]; });
  return indices;
}
