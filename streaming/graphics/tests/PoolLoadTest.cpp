/*
 * Runs complete and damaged pool files through the same load that a worker performs, and checks
 * that a bad file gives no buffers.
 */
#include "LiveGenTestSupport.h"
#include "PoolLoadSupport.h"
#include "QzTestSupport.h"
#include "SynthBuildFiles.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(PoolLoad, ATruncatedOrDamagedPoolFileFailsTheLoadCleanly) {
  livegentest::Registry registry;
  qztest::ScopedTempDir temp;
  graphicstest::PoolLoad pool(temp.path());
  const std::vector<char> file = livegentest::synthQub({1, 5001, 1, 3});
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(pool.load(file.data(), file.size()));
  ASSERT_TRUE(pool.load(file.data(), file.size(), 2));
  // Every proper prefix is tried, from the empty file to one byte short.
  for (std::size_t length = 0; length < file.size(); ++length)
    EXPECT_FALSE(pool.load(file.data(), length)) << "cut at " << length << " of " << file.size();
  // The fixed seed repeats the same damage on each run.
  std::mt19937 random(68);
  for (int round = 0; round < 300; ++round) {
    std::vector<char> damaged = file;
    // One to four bytes are changed, each by a non-zero XOR. The result is not checked, because a
    // changed byte may still leave a loadable file; the round only has to finish.
    for (int flips = 1 + int(random() % 4); flips > 0; --flips)
      damaged[random() % damaged.size()] ^= char(1 + random() % 255);
    pool.load(damaged.data(), damaged.size(), round % 2 ? 2 : 0);
  }
}

TEST(PoolLoad, AnIndexBeyondItsMeshFailsTheLoad) {
  livegentest::Registry registry;
  qztest::ScopedTempDir temp;
  graphicstest::PoolLoad pool(temp.path());
  // Two meshes: the second's last index names a vertex of no mesh, which
  // the GPU would read outside the merged buffer.
  qz::qzPointer<qz::qzNode> node = new qz::qzNode();
  node->attachChild(livegentest::synthMesh(3, 1));
  qz::qzTriMesh* bad = livegentest::synthMesh(4, 2);
  // Valid indices end at the vertex quantity minus one, so this is the first value outside the
  // mesh.
  bad->getIndexBuffer()->getData()[2] = bad->getVertexBuffer()->GetVertexQuantity();
  node->attachChild(bad);
  const std::vector<char> file = livegentest::synthQub({node.get()});
  ASSERT_FALSE(file.empty());
  EXPECT_FALSE(pool.load(file.data(), file.size()));
  // Repairing that single index makes the load succeed, which shows that nothing else in the file
  // caused the failure.
  bad->getIndexBuffer()->getData()[2] = 0;
  const std::vector<char> fixed = livegentest::synthQub({node.get()});
  EXPECT_TRUE(pool.load(fixed.data(), fixed.size()));
}

} // namespace
