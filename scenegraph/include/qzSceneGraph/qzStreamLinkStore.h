#pragma once

#include <qzSceneGraph/qzLink.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace qz {

class qzRttiInterface;

/// The links a stream makes for the objects of one load, kept in blocks of
/// kBlockLinks: a load makes one link per object, and a link of its own
/// would cost an allocation and a free each. A link stays where it was made
/// until clear, so the stream's list of links may point into the blocks.
/// The first block is kept from one load to the next; the others are freed
/// at clear, so that a small load after a huge one holds no more than a
/// block. Owns the links, not their objects. Used by one thread.
class qzStreamLinkStore {
public:
  qzStreamLinkStore() = default;
  qzStreamLinkStore(const qzStreamLinkStore&) = delete;
  qzStreamLinkStore& operator=(const qzStreamLinkStore&) = delete;

  /// A new link of the object, good until clear.
  qzLink* make(qzRttiInterface* object) {
    if (mBlocks.empty() || mBlocks[mCurrent].size() == kBlockLinks) {
      // The store changes only once the new block is there, so that a
      // failed allocation leaves it as it was.
      const std::size_t next = mBlocks.empty() ? 0 : mCurrent + 1;
      if (next == mBlocks.size()) {
        std::vector<qzLink> block;
        block.reserve(kBlockLinks);
        mBlocks.push_back(std::move(block));
      }
      mCurrent = next;
    }
    // Within its reserved capacity, a block never moves its links.
    return &mBlocks[mCurrent].emplace_back(object);
  }
  /// Whether the link is one that make gave and clear has not ended. After
  /// a make, the first call with several blocks sorts them by address, so
  /// that a huge load asks in log time for each of its links.
  bool holds(const qzLink* link) {
    if (mBlocks.empty()) return false;
    if (mCurrent == 0) return inBlock(mBlocks.front(), link);
    if (mSorted.size() != mCurrent + 1) {
      mSorted.clear();
      for (std::size_t i = 0; i <= mCurrent; ++i) mSorted.push_back(&mBlocks[i]);
      std::sort(mSorted.begin(), mSorted.end(), [](const std::vector<qzLink>* a, const std::vector<qzLink>* b) {
        return std::less<const qzLink*>()(a->data(), b->data());
      });
    }
    const auto after = std::upper_bound(mSorted.begin(), mSorted.end(), link,
                                        [](const qzLink* key, const std::vector<qzLink>* block) {
                                          return std::less<const qzLink*>()(key, block->data());
                                        });
    return after != mSorted.begin() && inBlock(**(after - 1), link);
  }
  /// Ends every link made.
  void clear() {
    if (mBlocks.empty()) return;
    mBlocks.resize(1);
    mBlocks.front().clear();
    mCurrent = 0;
    mSorted.clear();
  }

private:
  static constexpr std::size_t kBlockLinks = 256;

  static bool inBlock(const std::vector<qzLink>& block, const qzLink* link) {
    return !block.empty() && !std::less<const qzLink*>()(link, block.data()) &&
           std::less<const qzLink*>()(link, block.data() + block.size());
  }

  std::vector<std::vector<qzLink>> mBlocks;
  std::size_t mCurrent = 0;
  // The blocks up to mCurrent by address, once holds needed them.
  std::vector<const std::vector<qzLink>*> mSorted;
};

} // namespace qz
