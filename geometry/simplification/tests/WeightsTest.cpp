// The shared weight layouts and the default weight buffers made for them
// and for other layouts.

#include <qzSimplificationLib/MultiPassSimplification.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace MultiPassSimplification;
using qz::qzAttributes;
using qz::qzPointer;
using qz::qzVertexBuffer;

/// Every float of the one vertex, in buffer order.
std::vector<float> vertexFloats(const qzVertexBuffer& buffer) {
  // Views the buffer's bytes as floats and copies the first vertex only. The size in bytes divided
  // by 4 gives the float count, so a 36-byte vertex yields 9 values.
  const auto* first = reinterpret_cast<const float*>(buffer.getDataByte());
  return {first, first + buffer.GetVertexSizeByte() / 4};
}

TEST(SimplificationWeights, SharedLayoutsHoldTheirChannelsAndNoPositions) {
  // Each row pairs a shared layout with its expected normal channels and number of texture
  // coordinate sets; the checks below derive the rest from these two.
  const struct {
    const char* name;
    const qzAttributes& layout;
    int normals;
    int tCoordSets;
  } layouts[] = {
      {"NormalsOnly", NormalsOnly(), 3, 0},
      {"TCoordsOnly", TCoordsOnly(), 0, 3},
      {"NormalsAndTCoords", NormalsAndTCoords(), 3, 3},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.layout.GetPositionChannels(), 0);
    EXPECT_EQ(l.layout.GetNormalChannels(), l.normals);
    EXPECT_EQ(l.layout.GetMaxTCoords(), l.tCoordSets);
    for (int set = 0; set < l.tCoordSets; ++set) EXPECT_EQ(l.layout.GetTCoordChannels(set), 2);
    EXPECT_EQ(l.layout.GetMaxColors(), 0);
    // Four bytes per channel and two channels per set: the combined layout gives 4 * (3 + 2 * 3) =
    // 36. A channel of a kind not checked above would show up here as extra bytes.
    EXPECT_EQ(l.layout.GetChannelQuantityByte(), 4 * (l.normals + 2 * l.tCoordSets));
  }
  // Comparing addresses shows that repeated calls return one object rather than equal copies.
  EXPECT_EQ(&NormalsOnly(), &NormalsOnly());
}

TEST(SimplificationWeights, DefaultWeightsOfTheExportLayout) {
  const qzPointer<qzVertexBuffer> weights = CreateDefaultWeights(NormalsAndTCoords());
  ASSERT_EQ(weights->GetVertexQuantity(), 1);
  EXPECT_EQ(weights->GetReferences(), 1) << "the caller's reference is the only one";
  EXPECT_EQ(weights->GetAttributes(), NormalsAndTCoords());
  const Wm4::Vector3<float> normal = weights->Normal3(0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(normal[i], 0.001f);
  for (int set = 0; set < 3; ++set) {
    const Wm4::Vector2<float> uv = weights->TCoord2(set, 0);
    EXPECT_EQ(uv[0], 0.5f) << set;
    EXPECT_EQ(uv[1], 0.5f) << set;
  }
}

TEST(SimplificationWeights, EveryOtherChannelWeighsZero) {
  // Mixes many channel kinds so that normals and texture coordinates sit among channels that must
  // stay zero.
  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetBlendWeightChannels(2);
  layout.SetNormalChannels(3);
  layout.SetColorChannels(0, 4);
  layout.SetColorChannels(1, 4);
  layout.SetFogChannels(1);
  layout.SetPSizeChannels(1);
  layout.SetBlendIndicesChannels(2);
  layout.SetTCoordChannels(1, 3);  // set 0 is a hole
  layout.SetTangentChannels(3);
  layout.SetBitangentChannels(3);
  const qzPointer<qzVertexBuffer> weights = CreateDefaultWeights(layout);
  ASSERT_EQ(weights->GetVertexQuantity(), 1);

  // Expected, channel group by channel group at the layout's offsets.
  std::vector<float> expected(std::size_t(layout.GetChannelQuantityByte() / 4), 0.0f);
  // Offsets are in bytes, so dividing by 4 turns them into indices into the float vector.
  for (int i = 0; i < 3; ++i) expected[std::size_t(layout.GetNormalOffsetByte() / 4 + i)] = 0.001f;
  for (int i = 0; i < 3; ++i) expected[std::size_t(layout.GetTCoordOffsetByte(1) / 4 + i)] = 0.5f;
  // Comparing whole vectors also catches a wrong vertex size or a nonzero value in a channel that
  // has no check of its own.
  EXPECT_EQ(vertexFloats(*weights), expected);
  for (int set = 0; set < 2; ++set)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(weights->ColorTuple(set, 0)[i], 0.0f) << set;
}

// The layouts are made on first use: a child process, where none exists
// yet, lets sixteen threads ask for them at the same moment. It ends with
// _Exit: the test environment's worker pool is still running.
void askForLayoutsAtOnce() {
  constexpr int kThreads = 16;
  // Serves as a start gate, counting down from 16 as the threads arrive.
  std::atomic<int> waiting{kThreads};
  std::vector<const qzAttributes*> seen(kThreads * 3);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // The decrement is the loop's initialiser, so it runs once per thread; the thread then
      // yields until the last one has arrived and the count is 0.
      for (waiting.fetch_sub(1); waiting.load() > 0;) std::this_thread::yield();
      // Each thread writes three slots of its own, thread 2 for example 6, 7 and 8, so the vector
      // needs no lock.
      seen[std::size_t(3 * t)] = &NormalsOnly();
      seen[std::size_t(3 * t + 1)] = &TCoordsOnly();
      seen[std::size_t(3 * t + 2)] = &NormalsAndTCoords();
    });
  for (std::thread& thread : threads) thread.join();
  // Thread 0's pointers in slots 0 to 2 are the reference; a thread that saw a different object
  // ends the process with code 1.
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < 3; ++k)
      if (seen[std::size_t(3 * t + k)] != seen[std::size_t(k)]) std::_Exit(1);
  // Three normal channels take 12 bytes, three sets of two take 24, and both together 36. A
  // mismatch ends with code 2, which tells it apart from differing addresses.
  const int expectedBytes[] = {12, 24, 36};
  for (int k = 0; k < 3; ++k)
    if (seen[std::size_t(k)]->GetChannelQuantityByte() != expectedBytes[k]) std::_Exit(2);
  std::_Exit(0);
}

TEST(SimplificationWeightsDeathTest, ConcurrentFirstCallsSeeOneFinishedLayout) {
  // This style runs the test binary afresh for the child instead of only forking, so layouts
  // already made by earlier tests are not inherited and the calls really are the first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(askForLayoutsAtOnce(), ::testing::ExitedWithCode(0), "");
}

} // namespace
