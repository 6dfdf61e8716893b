/*
 * Checks how versions compare and how they store their values. A table of version pairs goes
 * through all six comparison operators, and a second test follows one object and its copy through
 * construction, replacement and assignment.
 */
#include <qzSystem/qzVersion.h>

#include <gtest/gtest.h>

namespace {

using qz::qzVersion;

TEST(Version, ComparesOnlyTheThreeParts) {
  struct Case {
    qzVersion a, b;
    bool equal, less;
  };
  // The first two rows differ in the description or the last two numbers and still count as equal.
  // 1.9.9 is below 1.10.0 because parts compare as numbers, from the major one down. The largest
  // 32-bit revision must not spill into the minor part.
  const Case cases[] = {
      {qzVersion(1, 2, 3, "a", 0, 0), qzVersion(1, 2, 3, "b", 0, 0), true, false},
      {qzVersion(1, 2, 3, "", 1, 2), qzVersion(1, 2, 3, "", 3, 4), true, false},
      {qzVersion(1, 9, 9, "", 0, 0), qzVersion(1, 10, 0, "", 0, 0), false, true},
      {qzVersion(1, 99, 99, "", 0, 0), qzVersion(2, 0, 0, "", 0, 0), false, true},
      {qzVersion(1, 2, 3, "", 0, 0), qzVersion(1, 2, 4, "", 0, 0), false, true},
      {qzVersion(0, 0, 4294967295u, "", 0, 0), qzVersion(0, 1, 0, "", 0, 0), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.b > c.a, c.less);
    EXPECT_EQ(c.a <= c.b, c.less || c.equal);
    EXPECT_EQ(c.a >= c.b, !c.less);
    // In every row a is the smaller or equal version, so the reverse order is false throughout.
    EXPECT_FALSE(c.b < c.a);
  }
}

TEST(Version, StoresAndReplacesItsFields) {
  const qzVersion zero;
  EXPECT_EQ(zero.getMajorVersion(), 0u);
  EXPECT_EQ(zero.getDescription(), "");
  qzVersion v(3, 0, 30, "release", 7, 8);
  // Copied before the change, so it has to keep revision 30 and its own description text.
  qzVersion copy(v);
  v.setVersion(4, 1, 2, "next", 0, 0);
  EXPECT_EQ(v.getMajorVersion(), 4u);
  EXPECT_EQ(v.getMinorVersion(), 1u);
  EXPECT_EQ(v.getRevision(), 2u);
  EXPECT_EQ(v.getDescription(), "next");
  EXPECT_EQ(copy.getRevision(), 30u);
  EXPECT_EQ(copy.getDescription(), "release");
  copy = v;
  EXPECT_EQ(copy.getDescription(), "next");
}

} // namespace
