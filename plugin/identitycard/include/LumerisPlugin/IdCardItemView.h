#pragma once

#include <LumerisPlugin/IdCardRow.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::client {

/// The model behind the identity-card list: every row with its height,
/// kind, level and visibility, the scroll offset, the window of rows that
/// meet the viewport, the levels at the viewport's top and bottom, scrolling
/// to a level and opening and closing groups of entries. All positions are
/// pixels from the top of the whole list; hidden rows take no space.
///
/// The metadata list owns it and fills `mRows`, `mViewportHeight` and
/// `mScrollOffset` directly, setting `mIsDirty` when it changes them; the
/// window is computed again by the next `updateLayout`. GUI thread only.
class LUMERISPLUGIN_EXPORT tIdCardItemView {
public:
  tIdCardItemView() = default;
  virtual ~tIdCardItemView();

  /// Computes the window when dirty. An offset past the content's end is
  /// brought back (the content's end meets the viewport's bottom, or 0 when
  /// the content fits) and the window computed again.
  void updateLayout();
  /// Brings the header of that level to the top, within the scroll range;
  /// nothing when the content fits or no visible header has the level.
  void scrollToLevel(std::uint32_t level);
  /// Sets the offset to the header of that level (0 without one), without
  /// limit and without touching the dirty flag: for rows just rebuilt.
  void setScrollToLevel(std::uint32_t level);
  /// Opens (shows the direct children) or closes (hides and closes every
  /// deeper row) the group at that index; nothing for an index past the
  /// rows or a row that is not an expandable group.
  void setRowExpanded(std::size_t index, bool expanded);
  /// The levels at the top and bottom of the viewport and how far into
  /// their blocks the viewport's edges are (0 to 1); 0 and 1 when a block's
  /// ends are not known.
  void getVisibleLevelRange(std::uint32_t& firstLevel, float& firstFraction, std::uint32_t& lastLevel,
                            float& lastFraction) const;
  /// The cursor step of a layout over the window: the next visible row from
  /// `mCursorRow` while `mCursorTop` is above the viewport's bottom, moving
  /// the cursor past it; null at the end.
  const tIdCardRow* nextVisibleRow();
  /// Whether the row at that index belongs to the card of that level (its
  /// header's level); false for an index or a header outside the rows.
  bool isRowOfLevel(std::size_t index, int level) const;

  std::vector<tIdCardRow> mRows;
  /// First row reaching below the offset (the row count when none), and
  /// its top.
  std::uint64_t mFirstRow = 0;
  std::uint64_t mFirstRowTop = 0;
  /// The list's cursor while it lays out widgets.
  std::uint64_t mCursorRow = 0;
  std::uint64_t mCursorTop = 0;
  /// Level index of the header whose block holds the viewport's top, and
  /// of the one whose block holds its bottom.
  std::uint32_t mTopLevel = 0;
  std::uint32_t mBottomLevel = 0;
  /// Top of the top level's header, bottom of the first footer met from
  /// the first row on (0 when none met).
  std::uint64_t mTopLevelStart = 0;
  std::uint64_t mTopLevelEnd = 0;
  /// Top of the bottom level's header, bottom of its footer (0 when none).
  std::uint64_t mBottomLevelStart = 0;
  std::uint64_t mBottomLevelEnd = 0;
  std::uint64_t mScrollOffset = 0;
  std::uint64_t mViewportHeight = 0;
  /// Total height of the visible rows.
  std::uint64_t mContentHeight = 0;
  bool mIsDirty = true;

private:
  /// One pass of the window computation; true when it moved the offset
  /// and must run again.
  bool computeWindow();
  /// Sum of the heights of the visible rows before the first visible header
  /// of that level; false without such a header.
  bool levelHeaderTop(std::uint32_t level, std::uint64_t& top) const;
};

} // namespace kv::client
