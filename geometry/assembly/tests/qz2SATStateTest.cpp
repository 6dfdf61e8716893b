/*
 * Pins the behaviour of qz2SATState, a set of true variables packed into 64-bit words, with
 * variable v at bit v % 64 of word v / 64. Callers may write the words directly and scan them with
 * the exported De Bruijn table, so the tests fix that layout and table along with counting,
 * clearing and copying.
 */
#include <qzInverseKinematicsLib/qz2SATState.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

/// The true variables by the walk that callers run over the words with the
/// exported table.
std::vector<std::uint32_t> walk(const qz2SATState& state) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < state.getNoDataChunks(); ++i) {
    std::uint64_t w = state.getData()[i];
    while (w != 0) {
      // w & (0 - w) keeps the lowest set bit, so the product is the sequence shifted left by that
      // bit's number, and its top six bits pick the table entry. For bit 3 they are 4, and entry 4
      // holds 3. A zero word would answer 0 as if bit 0 were set, hence the loop condition.
      ids.push_back(64 * i + qz2SATState::msDeBruijn64[((w & (0 - w)) * qz2SATState::msDeBruijnSequence64) >> 58]);
      w &= w - 1;
    }
  }
  return ids;
}

void setTrue(qz2SATState& state, std::initializer_list<std::uint32_t> ids) {
  for (const std::uint32_t id : ids) state.setTrue(id);
}

TEST(qz2SATStateTest, ClearFillsEveryVariableAndNoBitBeyond) {
  struct Case {
    std::uint32_t noVars;
    std::uint32_t words;
    std::uint64_t lastWord;
  };
  // The last word keeps only the bits in use: 130 variables fill two words and 2 bits of a third,
  // giving 3, while 64 fill one word exactly and must not add a second.
  for (const Case& c : {Case{65, 2, 1}, Case{64, 1, ~std::uint64_t(0)}, Case{1, 1, 1}, Case{130, 3, 3},
                        Case{127, 2, ~std::uint64_t(0) >> 1}}) {
    qz2SATState state(c.noVars);
    ASSERT_EQ(state.getNoDataChunks(), c.words) << c.noVars;
    EXPECT_EQ(state.getNoTrueVars(), 0u) << c.noVars;
    state.clear(true);
    EXPECT_EQ(state.getNoTrueVars(), c.noVars);
    EXPECT_EQ(state.getData()[c.words - 1], c.lastWord) << c.noVars;
    // The id one past the last variable is accepted; for 64 variables it would fall in word 1,
    // which does not exist.
    EXPECT_EQ(state.getNoTrueVarsPriorToVarId(c.noVars), c.noVars);
    state.clear(false);
    EXPECT_EQ(state.getNoTrueVars(), 0u);
    for (std::uint32_t i = 0; i < c.words; ++i) EXPECT_EQ(state.getData()[i], 0u);
  }
}

TEST(qz2SATStateTest, CountsTheTrueVariablesBelowAnId) {
  qz2SATState state(200);
  setTrue(state, {3, 64, 70});
  struct Case {
    std::uint32_t id;
    std::uint32_t below;
  };
  // The id itself is not counted: 64 gives 1 and 65 gives 2.
  for (const Case& c : {Case{0, 0}, Case{3, 0}, Case{4, 1}, Case{64, 1}, Case{65, 2}, Case{70, 2}, Case{71, 3},
                        Case{128, 3}, Case{200, 3}})
    EXPECT_EQ(state.getNoTrueVarsPriorToVarId(c.id), c.below) << c.id;
  EXPECT_EQ(state.getNoTrueVars(), 3u);
}

TEST(qz2SATStateTest, ScanTableFindsTheLowestSetBit) {
  const auto lowest = [](std::uint64_t w) {
    return unsigned(qz2SATState::msDeBruijn64[((w & (0 - w)) * qz2SATState::msDeBruijnSequence64) >> 58]);
  };
  EXPECT_EQ(lowest(0x8000000000000000ull), 63u);
  EXPECT_EQ(lowest(1), 0u);
  EXPECT_EQ(lowest(0x10100), 8u);
  EXPECT_EQ(lowest(0x10100 & (0x10100 - 1)), 16u);
  for (unsigned i = 0; i < 64; ++i) {
    EXPECT_EQ(lowest(std::uint64_t(1) << i), i);
    // Setting every bit from i up shows that higher bits do not change the answer.
    EXPECT_EQ(lowest(~std::uint64_t(0) << i), i);
  }
  const std::uint8_t first[] = {0, 1, 2, 53, 3, 7, 54, 27, 4, 38, 41, 8};
  const std::uint8_t last[] = {30, 14, 13, 12};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(qz2SATState::msDeBruijn64[i], first[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(qz2SATState::msDeBruijn64[60 + i], last[i]) << i;
  EXPECT_EQ(qz2SATState::msDeBruijnSequence64, 0x022FDD63CC95386Dull);
}

TEST(qz2SATStateTest, WalkYieldsTheTrueVariablesInOrder) {
  qz2SATState state(256);
  setTrue(state, {200, 64, 5, 63});
  EXPECT_EQ(walk(state), (std::vector<std::uint32_t>{5, 63, 64, 200}));
  EXPECT_EQ(state.getNoTrueVars(), 4u);
}

// The plug-in and the clash library set variables by OR-ing into the words.
TEST(qz2SATStateTest, WordsFollowTheVariableMapping) {
  qz2SATState state(130);
  state.editData()[1] |= std::uint64_t(1) << (70 % 64);
  state.editData()[2] |= std::uint64_t(1) << (129 % 64);
  EXPECT_EQ(state.getVar(70), 1u);
  EXPECT_EQ(state.getVar(129), 1u);
  EXPECT_EQ(state.getVar(69), 0u);
  state.setTrue(0);
  EXPECT_EQ(state.getData()[0], 1u);
  EXPECT_EQ(walk(state), (std::vector<std::uint32_t>{0, 70, 129}));
}

TEST(qz2SATStateTest, SettingTwiceChangesNothing) {
  qz2SATState state(100);
  state.setTrue(42);
  state.setTrue(42);
  EXPECT_EQ(state.getNoTrueVars(), 1u);
  // Clearing a variable that is already false must leave its true neighbour 42 and the count
  // alone.
  state.setFalse(41);
  EXPECT_EQ(state.getNoTrueVars(), 1u);
  EXPECT_EQ(state.getVar(42), 1u);
  state.setFalse(42);
  state.setFalse(42);
  EXPECT_EQ(state.getNoTrueVars(), 0u);
  EXPECT_EQ(state.getVar(42), 0u);
}

TEST(qz2SATStateTest, AssignmentCopiesTheWordsInPlace) {
  qz2SATState source(150);
  setTrue(source, {1, 99, 149});
  qz2SATState target(150);
  target.setTrue(50);
  const std::uint64_t* words = target.getData();
  target = source;
  // The unchanged address means that a pointer to the words taken before the assignment still
  // reads the new contents.
  EXPECT_EQ(target.getData(), words);
  EXPECT_EQ(walk(target), (std::vector<std::uint32_t>{1, 99, 149}));
  target = target;
  EXPECT_EQ(target.getNoTrueVars(), 3u);
}

TEST(qz2SATStateTest, ZeroVariablesOwnNoWord) {
  qz2SATState state(0);
  EXPECT_EQ(state.getNoDataChunks(), 0u);
  EXPECT_EQ(state.getData(), nullptr);
  // With no last word to mask, clearing has nothing to write.
  state.clear(true);
  state.clear(false);
  EXPECT_EQ(state.getNoTrueVars(), 0u);
  EXPECT_EQ(state.getNoTrueVarsPriorToVarId(0), 0u);
  qz2SATState other(0);
  other = state;
  EXPECT_TRUE(walk(state).empty());
}

} // namespace
