/*
 * Checks which bits of an instance's state byte the updater changes for visibility, material, cut,
 * selection, ghost and occlusion settings. The tests start from a fresh SampleTable, apply updater
 * calls and compare the table's bytes with literal results. The results follow one rule: the new
 * byte is value | (old & ~mask), so bits outside the mask must survive.
 */
#include <LumerisPlugin/VisualStateUpdater.h>

#include <LiveGenGraphics/ofVisualStateTable.h>

#include <TaskCore/IdVectors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kv::client::VisualStateUpdater;

// A CPU-only table (no engine) of eight instances holding sample bytes.
struct SampleTable {
  // Ids 1 to 6 hold one bit or pair each, and ids 0 and 7 hold none and all, so a wrong mask shows
  // at the id that owns the bit. Bit 0x02 occurs only in 0xFF.
  static constexpr std::uint8_t kBytes[8] = {0x00, 0x01 | 0x08, 0x04, 0x20, 0x10, 0x40, 0x80, 0xFF};
  SampleTable() {
    // The argument is the highest id, so 7 gives eight entries. Mask 0xFF with value 0x00 then
    // clears them, so the samples don't depend on what initialisation leaves.
    table.initializeVisualStateTable(7);
    table.updateStateForAll(0xFF, 0x00);
    for (std::uint32_t id = 0; id < 8; ++id)
      if (kBytes[id] != 0) table.setState({id}, kBytes[id]);
  }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out;
    for (std::uint32_t id = 0; id < 8; ++id) out.push_back(table.getState(id));
    return out;
  }
  // Must stay declared before updater, which is constructed with its address.
  of::ofVisualStateTable table{nullptr};
  VisualStateUpdater updater{&table, nullptr};
};

kv::tGIIDVector ids(std::initializer_list<std::uint32_t> values) {
  kv::tGIIDVector list;
  list.editList(kv::BuildSource) = values;
  return list;
}

kv::tGIIDVector allEight() { return ids({0, 1, 2, 3, 4, 5, 6, 7}); }

TEST(LumerisDisplayVisualStates, UpdateStateFoldsTheThreeModesIntoOneMaskAndValue) {
  struct Case {
    int visibility, material, cut;
    std::uint8_t mask, value;
  };
  const Case cases[] = {
      {1, 0, 0, 0x0D, 0x09}, {2, 0, 0, 0x0D, 0x04}, {3, 0, 0, 0x04, 0x04}, {4, 0, 0, 0x0D, 0x00},
      {0, 0, 0, 0x00, 0x00}, {7, 9, -1, 0x00, 0x00}, {0, 1, 0, 0x20, 0x20}, {0, 2, 0, 0x20, 0x00},
      {0, 0, 1, 0x80, 0x00}, {0, 0, 2, 0x80, 0x80}, {4, 2, 2, 0xAD, 0x80}, {1, 1, 1, 0xAD, 0x29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "modes " << c.visibility << " " << c.material << " " << c.cut);
    // A start value that no case expects: an output left unwritten fails, even for modes 0 0 0,
    // where both results must be 0x00.
    std::uint8_t mask = 0xEE;
    std::uint8_t value = 0xEE;
    VisualStateUpdater::stateBits(c.visibility, c.material, c.cut, mask, value);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(value, c.value);
    // And what the table makes of every sample byte.
    SampleTable sample;
    sample.updater.updateState(allEight(), c.visibility, c.material, c.cut);
    const std::vector<std::uint8_t> after = sample.bytes();
    // Modes 1 0 0 give mask 0x0D and value 0x09, so 0x04 becomes 0x09 and 0xFF becomes 0x09 | 0xF2
    // = 0xFB.
    for (std::size_t i = 0; i < 8; ++i)
      EXPECT_EQ(after[i], std::uint8_t(c.value | (SampleTable::kBytes[i] & ~c.mask))) << "byte " << i;
  }
}

// Id 2 sits under another source of the same list. Had it been written too, its 0x04 would have
// become 0x09.
TEST(LumerisDisplayVisualStates, OnlyTheStreamedIdsOfAListAreWritten) {
  SampleTable sample;
  kv::tGIIDVector list = ids({0});
  list.editList(kv::SecondarySource) = {2};
  sample.updater.updateState(list, 1, 0, 0);
  EXPECT_EQ(sample.table.getState(0), 0x09);
  EXPECT_EQ(sample.table.getState(2), 0x04);
}

TEST(LumerisDisplayVisualStates, WholeTableAndSelectionForms) {
  struct Case {
    const char* name;
    void (*apply)(VisualStateUpdater&);
    std::vector<std::uint8_t> expected;
  };
  // The last argument of setSelectedState acts as the cut mode does in updateState: 0 keeps bit
  // 0x80, 1 clears it (0xFF to 0x7F) and 2 sets it (0x00 to 0x82).
  const Case cases[] = {
      // 0x10 (needed by the tile) and 0x40 survive the reset.
      {"resetAllStates", [](VisualStateUpdater& u) { u.resetAllStates(); },
       {0x20, 0x20, 0x20, 0x20, 0x30, 0x60, 0x20, 0x70}},
      {"hideAll", [](VisualStateUpdater& u) { u.hideAll(); }, {0x09, 0x09, 0x0D, 0x29, 0x19, 0x49, 0x89, 0xFF}},
      {"showAll", [](VisualStateUpdater& u) { u.showAll(); }, {0x00, 0x00, 0x04, 0x20, 0x10, 0x40, 0x80, 0xF6}},
      {"ghost on", [](VisualStateUpdater& u) { u.setGhostForAll(true); },
       {0x04, 0x0D, 0x04, 0x24, 0x14, 0x44, 0x84, 0xFF}},
      {"ghost off", [](VisualStateUpdater& u) { u.setGhostForAll(false); },
       {0x00, 0x09, 0x00, 0x20, 0x10, 0x40, 0x80, 0xFB}},
      {"resetOcclusionState", [](VisualStateUpdater& u) { u.resetOcclusionState(); },
       {0x00, 0x09, 0x04, 0x20, 0x00, 0x40, 0x80, 0xEF}},
      {"selected, cut kept", [](VisualStateUpdater& u) { u.setSelectedState(allEight(), 0); },
       {0x02, 0x0B, 0x06, 0x22, 0x12, 0x42, 0x82, 0xFF}},
      {"selected and cut", [](VisualStateUpdater& u) { u.setSelectedState(allEight(), 1); },
       {0x02, 0x0B, 0x06, 0x22, 0x12, 0x42, 0x02, 0x7F}},
      {"selected, not cut", [](VisualStateUpdater& u) { u.setSelectedState(allEight(), 2); },
       {0x82, 0x8B, 0x86, 0xA2, 0x92, 0xC2, 0x82, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleTable sample;
    c.apply(sample.updater);
    EXPECT_EQ(sample.bytes(), c.expected);
  }
}

TEST(LumerisDisplayVisualStates, OcclusionStateOfOneInstance) {
  SampleTable sample;
  sample.updater.setOcclusionState(0, true);
  sample.updater.setOcclusionState(4, false);
  sample.updater.setOcclusionState(100, true); // beyond the table: skipped
  EXPECT_EQ(sample.table.getState(0), 0x10);
  EXPECT_EQ(sample.table.getState(4), 0x00);
  EXPECT_EQ(sample.table.getState(3), 0x20);
}

} // namespace
