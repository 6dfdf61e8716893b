/*
 * Lays out a long column of rows of differing heights and works out which of them fall inside the
 * viewport. Changes to the scroll offset or to a group's rows mark the layout dirty, and
 * updateLayout then recomputes the window, the content height and the extent of the levels at the
 * top and bottom edges. getVisibleLevelRange and nextVisibleRow read from that state, so they need
 * an up-to-date layout. Hidden rows stay in the list but take no height.
 */
#include <LumerisPlugin/IdCardItemView.h>

#include <algorithm>

namespace kv::client {

namespace {

/// The rows inside a level that opening and closing a group walk over.
bool IsInsideLevel(std::int32_t kind) {
  switch (kind) {
  case tIdCardRow::cNullEntry:
  case tIdCardRow::cDefaultEntry:
  case tIdCardRow::cHtmlEntry:
  case tIdCardRow::cEntryGroup:
  case tIdCardRow::cEmpty:
    return true;
  default:
    return false;
  }
}

/// How far `position` is into the block [start, end]; `unknown` when the
/// block's end was not met (an end at or before its start).
float BlockFraction(std::uint64_t position, std::uint64_t start, std::uint64_t end, float unknown) {
  // Position 150 in the block [100, 300] gives 50 / 200 = 0.25; a position before the start counts
  // as 0.
  if (end <= start) return unknown;
  const std::uint64_t into = position > start ? position - start : 0;
  return static_cast<float>(into) / static_cast<float>(end - start);
}

} // namespace

tIdCardItemView::~tIdCardItemView() = default;

// Loops because computeWindow may pull the offset back and mark the layout dirty again; the next
// pass then works with the corrected offset.
void tIdCardItemView::updateLayout() {
  while (mIsDirty) computeWindow();
}

// Returns true when it had to correct the scroll offset, in which case the window values are
// unfinished and another pass is needed.
bool tIdCardItemView::computeWindow() {
  mIsDirty = false;
  mFirstRow = mFirstRowTop = mContentHeight = 0;
  mTopLevel = mBottomLevel = 0;
  mTopLevelStart = mTopLevelEnd = mBottomLevelStart = mBottomLevelEnd = 0;
  const std::size_t count = mRows.size();
  std::uint64_t y = 0;
  std::size_t i = 0;
  for (; i < count; ++i) {
    const tIdCardRow& row = mRows[i];
    if (!row.mIsVisible) continue;
    // Noted before the break below, so that a header which is itself the first visible row already
    // counts as the top level.
    if (row.mKind == tIdCardRow::cLevelHeader) {
      mTopLevelStart = y;
      mTopLevel = row.mLevel;
    }
    // A row that ends exactly at the offset is above the window: with rows of 20 and an offset of
    // 40, two are skipped and the third starts at 40.
    if (y + row.mHeight > mScrollOffset) break;
    y += row.mHeight;
  }
  mFirstRow = i;
  mFirstRowTop = y;
  mBottomLevel = mTopLevel;
  mBottomLevelStart = mTopLevelStart;

  const std::uint64_t viewportBottom = mScrollOffset + mViewportHeight;
  while (y < viewportBottom) {
    if (i == count) {
      // The rows ran out above the viewport's bottom: the offset is past
      // the content's end (or the content fits), bring it back.
      mContentHeight = y;
      // With 500 of content, a viewport of 200 and an offset of 400, the rows end at 500 before
      // the bottom at 600, and the offset becomes 300.
      if (y <= mViewportHeight) {
        if (mScrollOffset == 0) return false;
        mScrollOffset = 0;
      } else {
        mScrollOffset = mContentHeight - mViewportHeight;
      }
      mIsDirty = true;
      return true;
    }
    const tIdCardRow& row = mRows[i++];
    if (!row.mIsVisible) continue;
    if (row.mKind == tIdCardRow::cLevelHeader) {
      mBottomLevelStart = y;
      mBottomLevel = row.mLevel;
    }
    y += row.mHeight;
    if (row.mKind == tIdCardRow::cLevelFooter) {
      mBottomLevelEnd = y;
      // Zero stands for an end not yet found, so the first footer met closes the top level and
      // later ones move the bottom level's end alone.
      if (mTopLevelEnd == 0) mTopLevelEnd = y;
    }
  }
  // Rows below the viewport still count towards the content height, and their footers supply the
  // ends not found so far.
  for (; i < count; ++i) {
    const tIdCardRow& row = mRows[i];
    if (!row.mIsVisible) continue;
    y += row.mHeight;
    if (row.mKind != tIdCardRow::cLevelFooter) continue;
    if (mTopLevelEnd == 0) {
      mTopLevelEnd = y;
      mBottomLevelEnd = y;
    } else if (mBottomLevelEnd <= mBottomLevelStart) {
      mBottomLevelEnd = y;
    }
  }
  mContentHeight = y;
  return false;
}

// Leaves top untouched when it returns false, so callers test the result first.
bool tIdCardItemView::levelHeaderTop(std::uint32_t level, std::uint64_t& top) const {
  std::uint64_t y = 0;
  for (const tIdCardRow& row : mRows) {
    if (!row.mIsVisible) continue;
    if (row.mKind == tIdCardRow::cLevelHeader && row.mLevel == level) {
      top = y;
      return true;
    }
    y += row.mHeight;
  }
  return false;
}

// Uses the content height of the last layout. A header at 450 in 500 of content with a viewport of
// 200 scrolls to 300, the furthest offset that still fills the viewport.
void tIdCardItemView::scrollToLevel(std::uint32_t level) {
  if (mContentHeight <= mViewportHeight) return;
  std::uint64_t top = 0;
  if (!levelHeaderTop(level, top)) return;
  const std::uint64_t offset = std::min(top, mContentHeight - mViewportHeight);
  if (offset == mScrollOffset) return;
  mScrollOffset = offset;
  mIsDirty = true;
}

// Unlike scrollToLevel it needs no content height and does not limit the offset; the next
// computeWindow brings back one that is too large. It does not mark the layout dirty itself.
void tIdCardItemView::setScrollToLevel(std::uint32_t level) {
  std::uint64_t top = 0;
  mScrollOffset = levelHeaderTop(level, top) ? top : 0;
}

void tIdCardItemView::setRowExpanded(std::size_t index, bool expanded) {
  if (index >= mRows.size()) return;
  tIdCardRow& group = mRows[index];
  if (!group.mIsExpandable || group.mKind != tIdCardRow::cEntryGroup) return;
  // In entry rows mLevel is the nesting depth inside a card, whereas in a header it is the level
  // of the card.
  const std::uint32_t depth = group.mLevel;
  group.mIsExpanded = expanded;
  for (std::size_t i = index + 1; i < mRows.size() && IsInsideLevel(mRows[i].mKind); ++i) {
    tIdCardRow& row = mRows[i];
    if (row.mLevel <= depth) break;
    // Opening reveals the direct children alone. Closing hides the deeper rows and also folds the
    // groups among them, so they come back closed when this group is reopened.
    if (expanded) {
      if (row.mLevel == depth + 1 && !row.mIsVisible) {
        row.mIsVisible = true;
        mIsDirty = true;
      }
    } else {
      row.mIsExpanded = false;
      if (row.mIsVisible) {
        row.mIsVisible = false;
        mIsDirty = true;
      }
    }
  }
}

void tIdCardItemView::getVisibleLevelRange(std::uint32_t& firstLevel, float& firstFraction,
                                           std::uint32_t& lastLevel, float& lastFraction) const {
  // If the end of a level is unknown, the top fraction falls back to 0 and the bottom one to 1,
  // which takes the level as fully shown.
  firstLevel = mTopLevel;
  firstFraction = BlockFraction(mScrollOffset, mTopLevelStart, mTopLevelEnd, 0.0f);
  lastLevel = mBottomLevel;
  lastFraction = BlockFraction(std::min(mContentHeight, mViewportHeight) + mScrollOffset, mBottomLevelStart,
                               mBottomLevelEnd, 1.0f);
}

// Advances the cursor by one visible row per call and returns null once the cursor reaches the
// viewport's bottom or the rows run out. The pointer leads into mRows, so it holds only until the
// rows change.
const tIdCardRow* tIdCardItemView::nextVisibleRow() {
  const std::size_t count = mRows.size();
  if (mCursorTop >= mScrollOffset + mViewportHeight || mCursorRow >= count) return nullptr;
  while (mCursorRow < count && !mRows[mCursorRow].mIsVisible) ++mCursorRow;
  if (mCursorRow >= count) return nullptr;
  const tIdCardRow& row = mRows[mCursorRow++];
  mCursorTop += row.mHeight;
  return &row;
}

bool tIdCardItemView::isRowOfLevel(std::size_t index, int level) const {
  if (index >= mRows.size()) return false;
  const std::int64_t header = mRows[index].mParentIndex;
  if (header < 0 || static_cast<std::uint64_t>(header) >= mRows.size()) return false;
  // Compared as 64-bit signed values, so a negative level matches no row instead of wrapping to a
  // large one.
  return static_cast<std::int64_t>(mRows[static_cast<std::size_t>(header)].mLevel) == level;
}

} // namespace kv::client
