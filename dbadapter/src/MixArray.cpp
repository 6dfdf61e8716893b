/*
 * Packs ascending ids into a count followed by single ids and ranges. The high bit marks a range's
 * first id, so ids must stay below it. EncodeIdSet sorts and trims its input to meet what
 * EncodeMixArray demands.
 */
#include <KevraneDBAdapter/MixArray.h>

#include <algorithm>

namespace kv::kvimpl {

namespace {
constexpr std::uint32_t kRangeBit = 0x80000000u;
}

bool EncodeMixArray(std::vector<std::uint32_t>::const_iterator begin, std::vector<std::uint32_t>::const_iterator end,
                    std::vector<std::int32_t>& out) {
  out.clear();
  if (begin == end) return true;
  const std::size_t count = std::size_t(end - begin);
  out.reserve(count / 2 + 2);
  out.push_back(std::int32_t(count));
  std::uint32_t first = *begin;
  std::uint32_t previous = first;
  if (first & kRangeBit) return false;
  // For the ids 4, 5, 6, 9 the output is 4, 4 with the high bit, 6, 9.
  auto closeRun = [&] {
    if (first == previous) {
      out.push_back(std::int32_t(first));
    } else {
      out.push_back(std::int32_t(first | kRangeBit));
      out.push_back(std::int32_t(previous));
    }
  };
  for (auto it = begin + 1; it != end; ++it) {
    const std::uint32_t id = *it;
    if (id < previous || (id & kRangeBit)) return false;
    if (id - previous > 1) {
      closeRun();
      first = id;
    }
    previous = id;
  }
  closeRun();
  return true;
}

void EncodeIdSet(std::vector<std::uint32_t> ids, std::vector<std::int32_t>& out) {
  // Callers' lists are usually ascending already; the encoding stops at the
  // first id out of order, so anything else is sorted first.
  if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
  // Sorted order puts ids with the high bit at the tail, so one cut removes them and the encoder
  // cannot refuse the rest.
  ids.erase(std::lower_bound(ids.begin(), ids.end(), kRangeBit), ids.end());
  EncodeMixArray(ids.begin(), ids.end(), out);
}

} // namespace kv::kvimpl
