#pragma once

// The float arrays of the dual octree's sample batches and potentials:
// 16-byte aligned, with room for the count padded to a multiple of four.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace qz::meshlib {

inline constexpr std::align_val_t kFloatArrayAlignment{16};

struct tFreeAlignedFloats {
  void operator()(float* array) const { ::operator delete(array, kFloatArrayAlignment); }
};
using tAlignedFloats = std::unique_ptr<float, tFreeAlignedFloats>;

/// Contents undefined; throws the allocator's exception on failure.
inline tAlignedFloats allocateAlignedFloats(std::uint64_t count) {
  const std::size_t bytes = std::size_t((count + 3) & ~std::uint64_t(3)) * sizeof(float);
  return tAlignedFloats(static_cast<float*>(::operator new(bytes, kFloatArrayAlignment)));
}

} // namespace qz::meshlib
