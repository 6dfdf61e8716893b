#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <Wm4/Vector3.h>

namespace qz {
class qzIndexBuffer;
class qzVertexBuffer;
} // namespace qz

namespace qzBVHDetail {

/// Least-significant-digit radix sort of (key, value) pairs by the unsigned
/// bit pattern of the key, 8-bit digits from bit 0 up, stable (equal keys
/// keep their order). All digit histograms are counted in one pass; a digit
/// that every key shares moves nothing and is skipped, which leaves the
/// order as the full sequence of passes would. keys and values hold the
/// input and receive the result; the two buffers are scratch of n entries.
/// Non-negative floats order like their bit patterns.
template <typename Key>
void radixSortPairs(Key* keys, Key* keyBuffer, std::uint32_t* values, std::uint32_t* valueBuffer, std::size_t n) {
  using Bits = std::conditional_t<sizeof(Key) == 8, std::uint64_t, std::uint32_t>;
  constexpr int passes = int(sizeof(Key));
  std::array<std::array<std::size_t, 256>, passes> histograms{};
  for (std::size_t i = 0; i < n; ++i) {
    const Bits bits = std::bit_cast<Bits>(keys[i]);
    for (int p = 0; p < passes; ++p) ++histograms[p][(bits >> (8 * p)) & 0xFF];
  }
  Key* fromKeys = keys;
  Key* toKeys = keyBuffer;
  std::uint32_t* fromValues = values;
  std::uint32_t* toValues = valueBuffer;
  for (int p = 0; p < passes; ++p) {
    std::array<std::size_t, 256>& offsets = histograms[p];
    if (n == 0 || offsets[(std::bit_cast<Bits>(fromKeys[0]) >> (8 * p)) & 0xFF] == n) continue;
    std::size_t sum = 0;
    for (std::size_t& count : offsets) {
      const std::size_t c = count;
      count = sum;
      sum += c;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = offsets[(std::bit_cast<Bits>(fromKeys[i]) >> (8 * p)) & 0xFF]++;
      toKeys[at] = fromKeys[i];
      toValues[at] = fromValues[i];
    }
    std::swap(fromKeys, toKeys);
    std::swap(fromValues, toValues);
  }
  if (fromKeys != keys) {
    std::copy(fromKeys, fromKeys + n, keys);
    std::copy(fromValues, fromValues + n, values);
  }
}

/// Vertex data in memory with three position floats per vertex. Buffers
/// come from files: without them Position3 would read outside the records.
bool hasPositions(const qz::qzVertexBuffer* buffer);

/// The three corner positions of triangle i of an indexed triangle list
/// (entries 3i to 3i + 2, 16-bit or 32-bit indices). False, leaving corners
/// as they were, when a buffer or its data is missing, the vertices have no
/// three position floats, i is not a triangle of the list or an index names
/// no vertex: index buffers come from files.
bool readTriangle(const qz::qzVertexBuffer* vertices, const qz::qzIndexBuffer* indices, std::uint64_t i,
                  Wm4::Vector3<float> (&corners)[3]);

} // namespace qzBVHDetail
