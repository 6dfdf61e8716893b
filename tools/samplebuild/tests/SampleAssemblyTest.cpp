#include "SampleAssembly.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using qz::sample::SampleAssembly;
using qz::sample::SampleInstance;

// The plant of a build at scale keeps every machine whole one level deeper:
// the leaves of each machine are one range, the groups (which carry the
// visiblers) sit just as far below their machine as in the sample, and the
// part definitions are the sample's plus the plant.
TEST(SampleAssemblyTest, APlantHoldsWholeMachinesOneLevelDeeper) {
  const SampleAssembly one;
  const SampleAssembly plant(3);
  EXPECT_EQ(one.machineDepth(), 0u);
  EXPECT_EQ(plant.machineDepth(), 1u);
  EXPECT_EQ(plant.leafCount(), 3 * one.leafCount());
  EXPECT_EQ(plant.parts().size(), one.parts().size() + 1);
  EXPECT_EQ(plant.part(plant.root().mPartId).mName, "Sample plant");
  EXPECT_EQ(plant.root().mSubLeafMin, 1u);
  EXPECT_EQ(plant.root().mSubLeafMax, plant.leafCount());

  std::map<std::uint32_t, std::size_t> nodesAtDepth;
  std::uint32_t nextLeaf = 1;
  for (const SampleInstance& instance : plant.instances()) {
    if (instance.mLeaf) continue;
    ++nodesAtDepth[instance.mDepth];
    if (instance.mDepth != plant.machineDepth()) continue;
    EXPECT_EQ(plant.part(instance.mPartId).mName, "Sample machine");
    EXPECT_EQ(instance.mParentId, plant.root().mInstanceId);
    EXPECT_EQ(instance.mSubLeafMin, nextLeaf);
    EXPECT_EQ(instance.mSubLeafMax - instance.mSubLeafMin + 1, one.leafCount());
    nextLeaf = instance.mSubLeafMax + 1;
  }
  EXPECT_EQ(nodesAtDepth[1], 3u);
  // Stations, units and groups: 3 times the sample's 6, 36 and 288.
  EXPECT_EQ(nodesAtDepth[2], 18u);
  EXPECT_EQ(nodesAtDepth[3], 108u);
  EXPECT_EQ(nodesAtDepth[4], 864u);
  // Three upright machines on a grid two wide and two high, across the
  // front and up, apart by at least their own width and height: none
  // overlaps or stands before another.
  const auto box = plant.fullBox();
  const auto single = one.fullBox();
  EXPECT_GE(box[4] - box[1], 2 * (single[4] - single[1]));
  EXPECT_GE(box[5] - box[2], 2 * (single[5] - single[2]));
  EXPECT_FLOAT_EQ(box[3] - box[0], single[3] - single[0]);
}

} // namespace
