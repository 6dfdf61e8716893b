// The identity-card list model on hand-made rows: the window, the offset
// brought back into range, scrolling to a level, opening and closing groups
// and the visible level range.
#include <LumerisPlugin/IdCardItemView.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kv::client::tIdCardItemView;
using kv::client::tIdCardRow;

// Fields not set here keep tIdCardRow's own defaults. `level` has two uses in these tests: on a
// header it is the card's level, on an entry or a group it is the nesting depth.
tIdCardRow Row(std::int32_t kind, std::uint64_t height, std::uint32_t level = 0, bool visible = true) {
  tIdCardRow row;
  row.mKind = kind;
  row.mHeight = height;
  row.mLevel = level;
  row.mIsVisible = visible;
  return row;
}

// `expanded` only sets the flag. Child rows are separate rows with their own visibility, so a
// group built closed does not hide the rows after it.
tIdCardRow Group(std::uint32_t depth, bool expanded, std::uint64_t height = 32) {
  tIdCardRow row = Row(tIdCardRow::cEntryGroup, height, depth);
  row.mIsExpandable = true;
  row.mIsExpanded = expanded;
  return row;
}

/// One card per level: header 40, `entries` default entries of 32, footer 16.
std::vector<tIdCardRow> Cards(int levels, int entries) {
  std::vector<tIdCardRow> rows;
  // Each card takes entries + 2 rows, so the header of level k is row k * (entries + 2): with 2
  // entries, level 1 starts at row 4.
  for (int level = 0; level < levels; ++level) {
    rows.push_back(Row(tIdCardRow::cLevelHeader, 40, static_cast<std::uint32_t>(level)));
    for (int i = 0; i < entries; ++i) rows.push_back(Row(tIdCardRow::cDefaultEntry, 32));
    rows.push_back(Row(tIdCardRow::cLevelFooter, 16));
  }
  return rows;
}

// The fields are written directly, so the dirty flag has to be raised by hand; updateLayout() does
// nothing on a view that is not dirty.
tIdCardItemView View(std::vector<tIdCardRow> rows, std::uint64_t viewport, std::uint64_t offset) {
  tIdCardItemView view;
  view.mRows = std::move(rows);
  view.mViewportHeight = viewport;
  view.mScrollOffset = offset;
  view.mIsDirty = true;
  return view;
}

TEST(IdCardItemView, anOffsetPastTheContentIsBroughtBack) {
  // Shorter than the viewport: back to the top.
  tIdCardItemView fits = View(Cards(1, 1), 300, 50);
  fits.updateLayout();
  EXPECT_EQ(fits.mScrollOffset, 0u);
  EXPECT_EQ(fits.mContentHeight, 88u);
  EXPECT_EQ(fits.mFirstRow, 0u);
  EXPECT_FALSE(fits.mIsDirty);

  // 1000 pixels in 300, scrolled to the end (700); closing a group of two
  // 100-pixel children leaves 800: the end meets the viewport's bottom.
  std::vector<tIdCardRow> rows{Row(tIdCardRow::cLevelHeader, 100), Group(0, true, 100),
                               Row(tIdCardRow::cDefaultEntry, 100, 1), Row(tIdCardRow::cDefaultEntry, 100, 1)};
  for (int i = 0; i < 5; ++i) rows.push_back(Row(tIdCardRow::cDefaultEntry, 100));
  rows.push_back(Row(tIdCardRow::cLevelFooter, 100));
  tIdCardItemView view = View(rows, 300, 700);
  view.updateLayout();
  ASSERT_EQ(view.mContentHeight, 1000u);
  EXPECT_EQ(view.mScrollOffset, 700u);
  // Closing only marks the view dirty. The offset stays at 700 until the next updateLayout()
  // limits it to 800 - 300 = 500.
  view.setRowExpanded(1, false);
  EXPECT_TRUE(view.mIsDirty);
  view.updateLayout();
  EXPECT_EQ(view.mContentHeight, 800u);
  EXPECT_EQ(view.mScrollOffset, 500u);
  // Header, group, two hidden children, then the 4th entry starts at 500.
  EXPECT_EQ(view.mFirstRow, 7u);
  // Hidden rows keep their index but add no height: row 7 has five visible rows of 100 above it.
  EXPECT_EQ(view.mFirstRowTop, 500u);

  // Nothing runs again until something changes.
  view.mScrollOffset = 5000;
  // Writing the offset directly does not raise the dirty flag, so even an offset far past the end
  // is left alone.
  view.updateLayout();
  EXPECT_EQ(view.mScrollOffset, 5000u);
}

TEST(IdCardItemView, theWindowSkipsHiddenRowsAndEndsAtTheViewportBottom) {
  // Level 0: header 0..40, entries 40..72, hidden, 72..104; footer 104..120.
  std::vector<tIdCardRow> rows = Cards(2, 3);
  rows[2].mIsVisible = false;
  tIdCardItemView view = View(rows, 50, 60);
  view.updateLayout();
  // Offset 60 falls inside row 1 (40..72), so the window starts with a partly scrolled-out row and
  // its top lies 20 pixels above the viewport.
  EXPECT_EQ(view.mFirstRow, 1u);
  EXPECT_EQ(view.mFirstRowTop, 40u);
  EXPECT_EQ(view.mContentHeight, 120u + 152u);
  // nextVisibleRow() walks on from the cursor, so the row and its top must be set together, from a
  // finished layout.
  view.mCursorRow = view.mFirstRow;
  view.mCursorTop = view.mFirstRowTop;
  std::vector<const tIdCardRow*> walked;
  while (const tIdCardRow* row = view.nextVisibleRow()) walked.push_back(row);
  // 40..72, 72..104 and 104..120 meet 60..110; the hidden row is skipped.
  ASSERT_EQ(walked.size(), 3u);
  // The walk returns pointers into the view's own mRows, not into the local `rows`; resizing mRows
  // could leave them dangling.
  EXPECT_EQ(walked[0], &view.mRows[1]);
  EXPECT_EQ(walked[1], &view.mRows[3]);
  EXPECT_EQ(walked[2], &view.mRows[4]);
}

TEST(IdCardItemView, scrollingToALevelStaysInRangeAndSkipsHiddenOrFittingLists) {
  struct Case {
    const char* what;
    int levels;
    bool hideLevel1Header;
    std::uint64_t viewport;
    std::uint32_t level;
    std::uint64_t expected;
    bool dirty;
  };
  // Each card is 40 + 2 x 32 + 16 = 120 pixels.
  const Case cases[] = {
      {"a middle level comes to the top", 4, false, 100, 1, 120, true},
      {"the last level stops at the end", 4, false, 200, 3, 280, true},
      {"a hidden header changes nothing", 4, true, 100, 1, 10, false},
      {"an unknown level changes nothing", 4, false, 100, 7, 10, false},
      {"a fitting list changes nothing", 1, false, 300, 0, 0, false},
  };
  // Four cards make 480 pixels. Level 1 starts at 120, within the limit of 480 - 100 = 380; level
  // 3 starts at 360 but stops at 480 - 200 = 280. In the fitting list the starting offset 10 is
  // already brought to 0 by the layout.
  for (const Case& c : cases) {
    std::vector<tIdCardRow> rows = Cards(c.levels, 2);
    if (c.hideLevel1Header) rows[4].mIsVisible = false;
    tIdCardItemView view = View(rows, c.viewport, 10);
    // The layout clears the dirty flag, so a raised flag afterwards comes from scrollToLevel()
    // alone.
    view.updateLayout();
    view.scrollToLevel(c.level);
    EXPECT_EQ(view.mScrollOffset, c.expected) << c.what;
    EXPECT_EQ(view.mIsDirty, c.dirty) << c.what;
  }
  // Right after new rows: unlimited, 0 without the header, dirty untouched.
  tIdCardItemView rebuilt = View(Cards(4, 2), 100, 0);
  rebuilt.setScrollToLevel(3);
  EXPECT_EQ(rebuilt.mScrollOffset, 360u);
  // Unlike scrollToLevel(), which keeps the offset for an unknown level, this resets the earlier
  // 360 to 0.
  rebuilt.setScrollToLevel(9);
  EXPECT_EQ(rebuilt.mScrollOffset, 0u);
  EXPECT_TRUE(rebuilt.mIsDirty);
}

TEST(IdCardItemView, closingHidesAndClosesEveryDeeperRowAndOpeningShowsDirectChildren) {
  // A(0) [ B(1) [ C(2) ] D(1) ] E(0), then the footer.
  std::vector<tIdCardRow> rows{Row(tIdCardRow::cLevelHeader, 40), Group(0, true), Group(1, true),
                               Row(tIdCardRow::cDefaultEntry, 32, 2), Row(tIdCardRow::cNullEntry, 32, 1),
                               Row(tIdCardRow::cDefaultEntry, 32, 0), Row(tIdCardRow::cLevelFooter, 16)};
  tIdCardItemView view = View(rows, 1000, 0);
  view.updateLayout();
  // The hidden run ends at E (row 5), whose depth 0 is no deeper than A's.
  view.setRowExpanded(1, false);
  EXPECT_FALSE(view.mRows[1].mIsExpanded);
  for (std::size_t i : {2u, 3u, 4u}) EXPECT_FALSE(view.mRows[i].mIsVisible) << i;
  EXPECT_FALSE(view.mRows[2].mIsExpanded);
  EXPECT_TRUE(view.mRows[5].mIsVisible);

  // Only depth 1 rows, B and D, come back. C, at depth 2, stays hidden because closing A also
  // closed B.
  view.setRowExpanded(1, true);
  EXPECT_TRUE(view.mRows[2].mIsVisible);
  EXPECT_FALSE(view.mRows[3].mIsVisible) << "the nested group stays closed";
  EXPECT_TRUE(view.mRows[4].mIsVisible);
  view.updateLayout();
  // A, B, D and E count 32 each; the hidden C adds nothing.
  EXPECT_EQ(view.mContentHeight, 40u + 4 * 32u + 16u);

  // Rows that are not expandable groups, and indexes past the end.
  tIdCardItemView other = View(rows, 1000, 0);
  other.mRows[5].mIsExpandable = true;
  other.mRows[2].mIsExpandable = false;
  other.updateLayout();
  // Row 5 is expandable but no group, row 2 is a group but not expandable, row 0 is a header and
  // 99 is past the seven rows. Each call must leave the flag cleared by the layout.
  for (std::size_t index : {5u, 2u, 0u, 99u}) {
    other.setRowExpanded(index, false);
    EXPECT_FALSE(other.mIsDirty) << index;
  }
  EXPECT_TRUE(other.mRows[3].mIsVisible);
}

TEST(IdCardItemView, theVisibleLevelRangeSaysHowFarIntoTheirBlocksTheEdgesAre) {
  struct Case {
    const char* what;
    int levels;
    std::uint64_t viewport;
    std::uint64_t offset;
    std::uint32_t firstLevel;
    float firstFraction;
    std::uint32_t lastLevel;
    float lastFraction;
  };
  // Blocks are 120 pixels high. For viewport 120 at offset 60, the top edge is 60 / 120 into level
  // 0 and the bottom edge, at 180, is 60 / 120 into level 1.
  const Case cases[] = {
      {"no rows", 0, 100, 0, 0, 0.0f, 0, 1.0f},
      {"starting on a header", 3, 100, 120, 1, 0.0f, 1, 100.0f / 120.0f},
      {"across two levels", 3, 120, 60, 0, 0.5f, 1, 60.0f / 120.0f},
      {"the whole list", 2, 500, 0, 0, 0.0f, 1, 1.0f},
  };
  for (const Case& c : cases) {
    tIdCardItemView view = View(Cards(c.levels, 2), c.viewport, c.offset);
    view.updateLayout();
    // 99 and -1 match no expected value, so an output left unwritten fails the case, even with no
    // rows.
    std::uint32_t first = 99, last = 99;
    float firstFraction = -1, lastFraction = -1;
    view.getVisibleLevelRange(first, firstFraction, last, lastFraction);
    EXPECT_EQ(first, c.firstLevel) << c.what;
    EXPECT_FLOAT_EQ(firstFraction, c.firstFraction) << c.what;
    EXPECT_EQ(last, c.lastLevel) << c.what;
    EXPECT_FLOAT_EQ(lastFraction, c.lastFraction) << c.what;
  }
}

} // namespace
