// The settings record, its defaults and flag words, and the flag word of
// the pass parameters the driver derives from it.

#include <qzSimplificationLib/MultiPassSimplification.h>

#include "tPassParameters.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace MultiPassSimplification;

TEST(SimplificationSettings, DefaultsAreThoseOfTheExport) {
  const tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
  EXPECT_EQ(settings.mWeights, nullptr);
  EXPECT_EQ(settings.mUtf8DumpFile, nullptr);
  EXPECT_EQ(settings.mUtf8OutputDirectory, nullptr);
  EXPECT_EQ(settings.mProgressNotifier, nullptr);
  // The 64-bit members widen the fields, so one loop can compare them all, and the name tells
  // which one failed.
  const struct {
    const char* field;
    std::uint64_t value;
    std::uint64_t expected;
  } numbers[] = {
      {"mCostReadBufferSize", settings.mCostReadBufferSize, 1048576},
      {"mMaxLoadedBytes", settings.mMaxLoadedBytes, 536870912},
      {"mNoThreads", settings.mNoThreads, 1},
      {"mMaxLoadedMeshes", settings.mMaxLoadedMeshes, 0},
      {"mMaxPendingBatchFiles", settings.mMaxPendingBatchFiles, 0},
      {"mMinNoTrianglesPerJob", settings.mMinNoTrianglesPerJob, 100000},
      {"flags", settings.mFlags, 0},
  };
  for (const auto& n : numbers) EXPECT_EQ(n.value, n.expected) << n.field;
  // Both flags live in mFlags, so the 0 checked above must also read as false through the getters.
  EXPECT_FALSE(settings.getDoNotStreamAlreadyStreamedNodes());
  EXPECT_FALSE(settings.getAppendToBatchFiles());
}

/// Each accessor pair owns exactly its bit of the word: setting it sets that
/// bit alone, clearing it leaves the other bits as they were.
template <class Record>
void expectEachFlagOwnsItsBit(const char* record, std::uint32_t bit, bool (Record::*get)() const,
                              void (Record::*set)(bool)) {
  // Value-initialised, because the comparison after the set is with the whole word: a bit already
  // on would fail it.
  Record flags{};
  (flags.*set)(true);
  EXPECT_EQ(flags.mFlags, bit) << record << " bit " << bit;
  EXPECT_TRUE((flags.*get)());
  // Starting from all ones shows a setter that clears a neighbour: for bit 1u << 1 the word must
  // end as exactly 0xFFFFFFFD.
  flags.mFlags = 0xFFFFFFFFu;
  (flags.*set)(false);
  EXPECT_EQ(flags.mFlags, ~bit) << record << " bit " << bit;
  EXPECT_FALSE((flags.*get)());
}

TEST(SimplificationSettings, FlagAccessorsOwnOneBitEach) {
  using S = tSimplificationAttributes;
  expectEachFlagOwnsItsBit<S>("settings", 1u << 0, &S::getDoNotStreamAlreadyStreamedNodes,
                              &S::setDoNotStreamAlreadyStreamedNodes);
  expectEachFlagOwnsItsBit<S>("settings", 1u << 1, &S::getAppendToBatchFiles, &S::setAppendToBatchFiles);

  using P = tPassParameters;
  // The two flags that settings and pass parameters share by name sit at different bits: 0 and 1
  // there, 4 and 5 here. A settings word therefore cannot be copied into a pass word; each flag
  // has to be carried over on its own.
  const struct {
    std::uint32_t bit;
    bool (P::*get)() const;
    void (P::*set)(bool);
  } pass[] = {
      {1u << 0, &P::getFirstPass, &P::setFirstPass},
      {1u << 1, &P::getDumpMeshFiles, &P::setDumpMeshFiles},
      {1u << 2, &P::getKeepOriginalData, &P::setKeepOriginalData},
      {1u << 3, &P::getForceDeleteCPUData, &P::setForceDeleteCPUData},
      {1u << 4, &P::getDoNotStreamAlreadyStreamedNodes, &P::setDoNotStreamAlreadyStreamedNodes},
      {1u << 5, &P::getAppendToBatchFiles, &P::setAppendToBatchFiles},
  };
  // The failure text prints the mask, not the position: "bit 16" means 1u << 4.
  for (const auto& p : pass) expectEachFlagOwnsItsBit<P>("pass parameters", p.bit, p.get, p.set);
}

} // namespace
