#include "ExchangeSortOrder.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace SingleMeshSimplification {

namespace {

void fenwickAdd(std::vector<std::uint32_t>& tree, std::size_t position, std::int32_t delta) {
  for (std::size_t i = position + 1; i < tree.size(); i += i & (~i + 1)) tree[i] += std::uint32_t(delta);
}

/// The number of marked positions below `position`.
std::uint32_t fenwickCountBelow(const std::vector<std::uint32_t>& tree, std::size_t position) {
  std::uint32_t sum = 0;
  for (std::size_t i = position; i > 0; i -= i & (~i + 1)) sum += tree[i];
  return sum;
}

/// The position of the marked entry of rank `rank` (0-based).
std::size_t fenwickFind(const std::vector<std::uint32_t>& tree, std::uint32_t rank) {
  std::size_t position = 0;
  for (std::size_t step = std::bit_floor(tree.size() - 1); step > 0; step >>= 1)
    if (position + step < tree.size() && tree[position + step] <= rank) {
      position += step;
      rank -= tree[position];
    }
  return position;
}

} // namespace

const std::vector<std::uint32_t>& ExchangeSortOrder::compute(std::span<const std::uint32_t> keys) {
  const std::size_t n = keys.size();
  mOrder.clear();
  mByKey.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) mByKey[i] = i;
  std::sort(mByKey.begin(), mByKey.end(),
            [&](std::uint32_t a, std::uint32_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
  mSmaller.assign(n + 1, 0);

  for (std::size_t begin = 0; begin < n;) {
    std::size_t end = begin + 1;
    while (end < n && keys[mByKey[end]] == keys[mByKey[begin]]) ++end;
    const std::span<const std::uint32_t> members(mByKey.data() + begin, end - begin);
    const std::uint32_t m = std::uint32_t(members.size());
    if (m == 1) {
      mOrder.push_back(members[0]);
    } else {
      // The turns of the queue after it took member j: the smaller entries
      // between member j and the next one (all of them after the last).
      mTurns.resize(m);
      std::uint32_t next = std::uint32_t(begin);
      for (std::uint32_t j = m; j-- > 0;) {
        const std::uint32_t below = fenwickCountBelow(mSmaller, members[j]);
        mTurns[j] = next - below;
        next = below;
      }
      // Backwards: undo the turns, then the queue's back is the member it
      // took last. `head` is the rank of the queue's front among the slots
      // still free.
      mSlots.assign(m + 1, 0);
      for (std::size_t i = 1; i <= m; ++i) {
        mSlots[i] += 1;
        if (const std::size_t parent = i + (i & (~i + 1)); parent <= m) mSlots[parent] += mSlots[i];
      }
      mPlaced.resize(m);
      std::uint32_t head = 0;
      for (std::uint32_t size = m; size > 0; --size) {
        const std::uint32_t j = size - 1;
        head = (head + size - mTurns[j] % size) % size;
        const std::uint32_t back = (head + size - 1) % size;
        const std::size_t slot = fenwickFind(mSlots, back);
        assert(slot < m);
        mPlaced[slot] = members[j];
        fenwickAdd(mSlots, slot, -1);
        if (head > 0) --head;
      }
      mOrder.insert(mOrder.end(), mPlaced.begin(), mPlaced.end());
    }
    for (const std::uint32_t member : members) fenwickAdd(mSmaller, member, 1);
    begin = end;
  }
  return mOrder;
}

} // namespace SingleMeshSimplification
