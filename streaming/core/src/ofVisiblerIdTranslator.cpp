/*
 * Finds the ids of a visibler through two arrays: an offset per visibler, pointing into a packed
 * array where a record is a length followed by that many ids. Lookups index directly, so they rely
 * on a visibler in range and on offsets that isValid accepts.
 */
#include <LiveGenCore/ofVisiblerIdTranslator.h>


namespace ofVisibler {

void ofVisiblerIdTranslator::clear() {
  // Swapping with an empty vector gives the memory back, which a plain clear would keep as
  // capacity.
  std::vector<std::uint32_t>().swap(mVisiblerOffsets);
  std::vector<std::uint32_t>().swap(mPackedGeomIds);
}

void ofVisiblerIdTranslator::getGeomIdOfVisibler(std::uint32_t visibler, const std::uint32_t*& begin,
                                                 const std::uint32_t*& end) const {
  const std::uint32_t offset = mVisiblerOffsets[visibler];
  // With packed ids {2, 7, 9} and offset 0, the range covers 7 and 9. It points into the array and
  // ends with any change to it.
  begin = mPackedGeomIds.data() + offset + 1;
  end = begin + mPackedGeomIds[offset];
}

void ofVisiblerIdTranslator::getGeomIdOfVisibler(std::uint32_t visibler, std::vector<std::uint32_t>& out) const {
  const std::uint32_t* begin = nullptr;
  const std::uint32_t* end = nullptr;
  getGeomIdOfVisibler(visibler, begin, end);
  out.assign(begin, end);
}

std::uint64_t ofVisiblerIdTranslator::getMemoryConsumption() const {
  return 4 * (std::uint64_t(mVisiblerOffsets.size()) + mPackedGeomIds.size());
}

bool ofVisiblerIdTranslator::isValid() const {
  const std::uint64_t length = mPackedGeomIds.size();
  // The sum is formed in 64 bits so that a huge length cannot wrap around.
  for (const std::uint32_t offset : mVisiblerOffsets)
    if (offset >= length || std::uint64_t(offset) + 1 + mPackedGeomIds[offset] > length) return false;
  return true;
}

} // namespace ofVisibler
