/*
 * Converts a voxel group to and from a byte array: a leading 1, a 32-bit centre count, three
 * shared axes, three shared extents and then the centres. Reading accepts only an array whose
 * length agrees exactly with its count.
 */
#include <LiveGenCore/ofVoxelGroup.h>

#include "ofVisiblerBoxBytes.h"

#include <cstdint>

namespace ofVisibler {

namespace {

// 1 + 4 + 36 + 12 bytes, so the axes start at 5, the extents at 41 and the centres at 53.
constexpr std::size_t kVoxelHeader = 53;

} // namespace

using bytes::readVector;

void VoxelGroup::toByteArray(std::vector<char>& out) const {
  const std::uint32_t n = std::uint32_t(mCenters.size());
  // The axes and extents are written even without centres, so that the
  // array never carries what the vector held before.
  out.assign(kVoxelHeader + 12 * std::size_t(n), 0);
  out[0] = 1;
  std::memcpy(out.data() + 1, &n, 4);
  for (int k = 0; k < 3; ++k) std::memcpy(out.data() + 5 + 12 * k, static_cast<const float*>(mAxes[k]), 12);
  std::memcpy(out.data() + 41, mExtents, 12);
  for (std::uint32_t i = 0; i < n; ++i)
    std::memcpy(out.data() + kVoxelHeader + 12 * std::size_t(i), static_cast<const float*>(mCenters[i]), 12);
}

bool VoxelGroup::fromByteArray(const std::vector<char>& bytes) {
  // Cleared first, so a refused array leaves an empty group.
  clearVoxelGroup();
  if (bytes.size() <= 4 || bytes[0] != 1) return false;
  std::uint32_t n = 0;
  std::memcpy(&n, bytes.data() + 1, 4);
  // Two centres need 53 + 24 = 77 bytes. Passing this check also bounds the resize below by the
  // bytes present.
  if (bytes.size() != kVoxelHeader + 12 * std::uint64_t(n)) return false;
  for (int k = 0; k < 3; ++k) readVector(bytes.data() + 5 + 12 * k, mAxes[k]);
  std::memcpy(mExtents, bytes.data() + 41, 12);
  mCenters.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) readVector(bytes.data() + kVoxelHeader + 12 * std::size_t(i), mCenters[i]);
  return true;
}

void VoxelGroup::clearVoxelGroup() {
  for (auto& axis : mAxes) axis = Wm4::Vector3<float>::ZERO;
  mExtents[0] = mExtents[1] = mExtents[2] = 0;
  mCenters.clear();
}

} // namespace ofVisibler
