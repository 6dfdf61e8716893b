/*
 * Holds the AVX2, SSE2 and UInt64 updaters of the visual-state table to the same results. Random
 * operation sequences run on one table per kind and are compared with the first kind, while fixed
 * cases spell out the expected bytes. The kinds work in blocks of different widths, so the tests
 * separate the bytes in use from the padding behind them. The last test covers which kind Create
 * picks and how a forced kind overrides it.
 */
#include "ofGraphicsTestAccess.h"

#include <LiveGenGraphics/ofVisualStateTableBufferUpdater.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Updater = of::ofVisualStateTableBufferUpdaterInterface;

// Order matters: the test of Create expects the processor's choice to be the first entry.
std::vector<Updater::tKind> availableKinds() {
  std::vector<Updater::tKind> kinds;
  for (auto kind : {Updater::AVX2, Updater::SSE2, Updater::UInt64})
    if (Updater::IsKindAvailable(kind))
      kinds.push_back(kind);
  return kinds;
}

// One padded table per updater kind, as the visual-state table keeps them.
struct Tables {
  // Rounds the size up to a multiple of 32, so 33 gives 64 and 1000 gives 1024. Each kind starts
  // from the same random bytes with zeroed padding.
  explicit Tables(std::size_t count, std::uint32_t seed) : padded((count + 31) / 32 * 32) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> start(padded);
    for (std::size_t i = 0; i < count; ++i)
      start[i] = std::uint8_t(random());
    for (auto kind : availableKinds()) {
      states.push_back(start);
      shadows.emplace_back(padded, 0);
      // The updater keeps working on these buffers. Growing the outer vectors moves the inner ones
      // without moving their heap storage, so the pointers stay valid.
      updaters.push_back(Updater::CreateKind(kind, states.back().data(), shadows.back().data(), count));
    }
  }
  std::size_t padded;
  std::vector<std::vector<std::uint8_t>> states, shadows;
  // Declared last, so the updaters are destroyed before the buffers they were given.
  std::vector<std::unique_ptr<Updater>> updaters;
};

TEST(VisualStateUpdater, AllKindsAgreeOnRandomOperationSequences) {
  // With a single kind the loops against updater 0 would compare nothing.
  ASSERT_GE(availableKinds().size(), 2u) << "this processor should offer SSE2 at least";
  // Sizes just below, at and above a 32-byte block, then larger ones that end inside a block.
  for (std::size_t count : {1u, 31u, 32u, 33u, 1000u, 4099u}) {
    Tables tables(count, std::uint32_t(count));
    std::mt19937 random(7 + std::uint32_t(count));
    for (int step = 0; step < 200; ++step) {
      const auto op = random() % 4;
      // Drawn once per step, outside the updater loop, so that the kinds receive identical
      // operands.
      const auto a = std::uint8_t(random()), b = std::uint8_t(random());
      std::vector<std::pair<std::uint8_t, std::uint8_t>> results;
      for (std::size_t u = 0; u < tables.updaters.size(); ++u) {
        auto& updater = *tables.updaters[u];
        if (op == 3) {
          // The table zeroes the bytes past the last id before comparing:
          // updaters of wider blocks write further into the padding.
          std::fill(tables.states[u].begin() + std::ptrdiff_t(count), tables.states[u].end(), 0);
          // Change a few bytes so the comparisons have something to find.
          for (int k = 0; k < 3; ++k)
            tables.states[u][(a * 31 + k * b) % count] ^= std::uint8_t(1u << (k + step) % 8);
          std::uint8_t changed = 0, used = 0;
          updater.copyAndCompare(changed, used);
          results.emplace_back(changed, used);
        } else if (op == 0) {
          updater.updateAll(a, b);
        } else if (op == 1) {
          updater.resetAll(a);
        } else {
          updater.setAll(a);
        }
      }
      for (std::size_t u = 1; u < tables.updaters.size(); ++u) {
        // Just the first count bytes here: after an update, reset or set the padding may differ
        // with the block width.
        ASSERT_TRUE(std::equal(tables.states[u].begin(), tables.states[u].begin() + std::ptrdiff_t(count),
                               tables.states[0].begin()))
            << tables.updaters[u]->getName() << " step " << step;
        if (op == 3) {
          ASSERT_EQ(tables.states[u], tables.states[0]) << tables.updaters[u]->getName() << " step " << step;
        }
        // Whole shadows can be compared at any step, because the padding is zero whenever it is
        // copied into them.
        ASSERT_EQ(tables.shadows[u], tables.shadows[0]) << tables.updaters[u]->getName() << " step " << step;
        if (!results.empty()) {
          ASSERT_EQ(results[u], results[0]) << tables.updaters[u]->getName() << " step " << step;
        }
      }
    }
  }
}

// An update gives (before & ~mask) | value: 0x21 without 0x05 is 0x20, and with 0x04 it is 0x24.
// Reset clears the mask bits, 0xff to 0xde for 0x21, and set adds them, 0x01 to 0x43 for 0x42.
TEST(VisualStateUpdater, WholeTableOperationsOnEveryByte) {
  struct Case {
    const char* what;
    int op; // 0 update, 1 reset, 2 set
    std::uint8_t mask, value, before, after;
  } cases[] = {
      {"mask 0x05 value 0x04 clears 1 and sets 4", 0, 0x05, 0x04, 0x21, 0x24},
      {"value bits outside the mask are set too", 0, 0x04, 0x44, 0x21, 0x65},
      {"mask 0x04 value 0 clears 4 only", 0, 0x04, 0x00, 0x25, 0x21},
      {"reset", 1, 0x21, 0, 0xff, 0xde},
      {"set", 2, 0x42, 0, 0x01, 0x43},
  };
  for (auto kind : availableKinds()) {
    for (const auto& c : cases) {
      std::vector<std::uint8_t> bytes(64, c.before);
      // 40 entries are five 8-byte blocks exactly, but reach 48 bytes in blocks of 16 and 64 in
      // blocks of 32. Bytes beyond the last block must keep their old value.
      auto updater = Updater::CreateKind(kind, bytes.data(), nullptr, 40);
      if (c.op == 0)
        updater->updateAll(c.mask, c.value);
      else if (c.op == 1)
        updater->resetAll(c.mask);
      else
        updater->setAll(c.mask);
      // Whole blocks of the padded copy: every byte up to the block end.
      const std::size_t touched = updater->getBlockCount() * updater->getBlockSize();
      for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], i < touched ? c.after : c.before) << updater->getName() << ": " << c.what << " at " << i;
    }
  }
}

TEST(VisualStateUpdater, CompareFindsChangedAndUsedBitsAndNeedsAShadow) {
  for (auto kind : availableKinds()) {
    std::vector<std::uint8_t> states(64, 0x20), shadow(64, 0x20);
    // One byte gains 0x04, so changed is 0x20 ^ 0x24 = 0x04, while used gathers the bits of all
    // states, 0x20 | 0x24 = 0x24.
    states[37] = 0x24;
    auto updater = Updater::CreateKind(kind, states.data(), shadow.data(), 64);
    std::uint8_t changed = 0, used = 0;
    updater->copyAndCompare(changed, used);
    EXPECT_EQ(changed, 0x04) << updater->getName();
    EXPECT_EQ(used, 0x24) << updater->getName();
    EXPECT_EQ(shadow, states) << updater->getName();
    // The first call copied the states into the shadow, so a second one finds no change.
    updater->copyAndCompare(changed, used);
    EXPECT_EQ(changed, 0) << updater->getName();

    auto lonely = Updater::CreateKind(kind, states.data(), nullptr, 64);
    // Marker values that would be lost if the call wrote its outputs.
    changed = 0x99, used = 0x77;
    lonely->copyAndCompare(changed, used);
    EXPECT_EQ(changed, 0x99) << "no shadow: outputs untouched";
    EXPECT_EQ(used, 0x77);
  }
}

TEST(VisualStateUpdater, ForcedKindAndProcessorChoice) {
  std::vector<std::uint8_t> bytes(32);
  const auto best = Updater::Create(bytes.data(), nullptr, 32);
  EXPECT_EQ(best->getKind(), availableKinds().front());
  for (auto kind : {Updater::SSE2, Updater::UInt64}) {
    // The forced kind outlasts the call and applies to later Create calls until -1 hands the
    // choice back. EXPECT keeps the test running to that reset, where a failing ASSERT would
    // return before it.
    of::impl::VisualStateUpdaterAccess::ForceKind(kind);
    const auto forced = Updater::Create(bytes.data(), nullptr, 32);
    EXPECT_EQ(forced->getKind(), kind);
  }
  of::impl::VisualStateUpdaterAccess::ForceKind(-1);
  EXPECT_EQ(Updater::Create(bytes.data(), nullptr, 32)->getKind(), best->getKind());
  // 17 bytes need three 8-byte blocks, 24 bytes, which still fit the buffer of 32.
  EXPECT_EQ(Updater::CreateKind(Updater::UInt64, bytes.data(), nullptr, 17)->getBlockCount(), 3u);
  EXPECT_STREQ(Updater::CreateKind(Updater::UInt64, bytes.data(), nullptr, 1)->getName(), "UInt64");
}

} // namespace
