#include <qzSceneGraph/qzAutoRotationSystem.h>

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace {

qz::qzAutoRotationSystem filled() {
  qz::qzAutoRotationSystem system;
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 6; ++j) system.mQuarticMoments[k][j] = float(6 * k + j) + 0.5f;
  for (int j = 0; j < 6; ++j) system.mQuadraticMoments[j] = float(j) - 3.25f;
  return system;
}

TEST(AutoRotationSystemTest, StartsEmptyAndComparesExactly) {
  const qz::qzAutoRotationSystem a, b;
  EXPECT_TRUE(a == b);
  for (const auto& row : a.mQuarticMoments)
    for (float entry : row) EXPECT_EQ(entry, 0.0f);
  for (float entry : a.mQuadraticMoments) EXPECT_EQ(entry, 0.0f);

  qz::qzAutoRotationSystem c = filled(), d = filled();
  EXPECT_TRUE(c == d);
  d.mQuadraticMoments[5] = 1.7500001f; // the last float of the last group
  EXPECT_FALSE(c == d);
  EXPECT_TRUE(c != d);

  c.mQuarticMoments[3][1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(c == c);
}

TEST(AutoRotationSystemTest, CopiesAreIndependentAndMovesKeepTheSource) {
  qz::qzAutoRotationSystem source = filled();
  qz::qzAutoRotationSystem copy;
  copy = source;
  EXPECT_TRUE(copy == source);
  copy.mQuarticMoments[0][0] = 100;
  EXPECT_EQ(source.mQuarticMoments[0][0], 0.5f);

  qz::qzAutoRotationSystem moved;
  moved = std::move(source);
  EXPECT_TRUE(moved == filled());
  EXPECT_TRUE(source == filled());
  // Assigning an empty record empties it.
  moved = qz::qzAutoRotationSystem();
  EXPECT_TRUE(moved == qz::qzAutoRotationSystem());
}

} // namespace
