/*
 * Checks how instance placement records of different layouts decode into a transformation, and how
 * a quaternion becomes a matrix. The first test runs a table of records with the expected
 * placement, the second cuts one record at every length, and the third compares against Eigen over
 * random rotations. Records are copied into heap blocks of their own length, and a rejected record
 * must leave the identity behind.
 */
#include <LiveGenCore/ofInstanceTransform.h>

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Builds a flags byte followed by the floats in native byte order. The extra zero bytes make a
// record longer than its flags call for.
std::vector<std::uint8_t> record(std::uint8_t flags, std::initializer_list<float> values, std::size_t extra = 0) {
  std::vector<std::uint8_t> bytes{flags};
  for (float v : values) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(&v);
    bytes.insert(bytes.end(), at, at + 4);
  }
  bytes.resize(bytes.size() + extra, 0);
  return bytes;
}

// Turns a flagged record into a fixed layout, which has no flags byte: 41 bytes become 40.
std::vector<std::uint8_t> withoutFlags(std::vector<std::uint8_t> bytes) {
  bytes.erase(bytes.begin());
  return bytes;
}

TEST(InstanceTransform, RecordsOfEveryLayout) {
  // The three floats sample the result: x translation, row 0 column 1 of the matrix, and x scale.
  // The identity gives 0, 0 and 1.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool valid, identity;
    float tx, m01, sx;
  };
  const float quarterTurn = 0.70710678f; // 90 degrees about z: w = z = sqrt(1/2)
  // Flags 7 combine translation (1), rotation (2) and scale (4), so the length is 1 + 12 + 16 + 12
  // = 41 bytes. The quarter turn about z puts -1 at row 0, column 1.
  const std::vector<std::uint8_t> trs = record(7, {1, 2, 3, quarterTurn, 0, 0, quarterTurn, 2, 2, 2});
  const std::vector<std::uint8_t> trsCut(trs.begin(), trs.begin() + 40);
  // The length must match the flags exactly: flags 3 need 1 + 12 + 16 = 29 bytes, and 30 are
  // rejected. Flag 8 stands for translation plus matrix, 49 bytes, and wins over the lower flags,
  // as the case with flags 15 shows.
  const std::vector<Case> cases = {
      {"empty", {}, false, true, 0, 0, 1},
      {"40 bytes", withoutFlags(trs), true, false, 1, -1, 2},
      {"40 bytes, no rotation, unit scale", withoutFlags(record(0, {5, 6, 7, 1, 0, 0, 0, 1, 1, 1})), true, false, 5, 0,
       1},
      {"48 bytes", withoutFlags(record(0, {4, 0, 0, 1, 5, 0, 0, 1, 0, 0, 0, 1})), true, false, 4, 5, 1},
      {"flags 7, 41 bytes", trs, true, false, 1, -1, 2},
      // The same bytes cut to 40 are the fixed layout: the flags byte and
      // the first 39 bytes read as translation, quaternion and scale.
      {"flags 7 cut to 40 bytes", trsCut, true, false, 0, 0, 0},
      {"flags 0, 1 byte", record(0, {}), true, true, 0, 0, 1},
      {"flags 1, 14 bytes", record(1, {6, 0, 0}, 1), false, true, 0, 0, 1},
      {"flags 3, 29 bytes", record(3, {6, 0, 0, quarterTurn, 0, 0, quarterTurn}), true, false, 6, -1, 1},
      {"flags 3, 30 bytes", record(3, {6, 0, 0, quarterTurn, 0, 0, quarterTurn}, 1), false, true, 0, 0, 1},
      {"flags 4, 13 bytes", record(4, {3, 3, 3}), true, false, 0, 0, 3},
      {"flags 7, short of the scale", record(7, {1, 2, 3, 1, 0, 0, 0, 2}), false, true, 0, 0, 1},
      {"flags 8, 49 bytes", record(8, {7, 0, 0, 1, 8, 0, 0, 1, 0, 0, 0, 1}), true, false, 7, 8, 1},
      {"flags 15, 49 bytes", record(15, {7, 0, 0, 1, 8, 0, 0, 1, 0, 0, 0, 1}), true, false, 7, 8, 1},
      {"flags 8, 5 bytes", record(8, {1}), false, true, 0, 0, 1},
      {"flags 8, 50 bytes", record(8, {7, 0, 0, 1, 8, 0, 0, 1, 0, 0, 0, 1}, 1), false, true, 0, 0, 1},
      {"flags 0, 2 bytes", record(0, {}, 1), false, true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of exactly the record's length, so that a read past it is
    // caught by the address sanitizer.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(c.bytes.size(), 1)]);
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (!c.bytes.empty()) std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    qz::qzGenericTransformation<float> t;
    t.SetTranslate({9, 9, 9}); // a previous placement never survives
    EXPECT_EQ(of::decodeInstanceTransform(exact.get(), c.bytes.size(), t), c.valid);
    // Holds for rejected records too: a partly readable one must not leave half a placement.
    EXPECT_EQ(t.IsIdentity(), c.identity);
    EXPECT_NEAR(t.GetTranslate().X(), c.tx, 1e-6f);
    EXPECT_NEAR(t.GetMatrix()[0][1], c.m01, 1e-6f);
    EXPECT_NEAR(t.GetScale().X(), c.sx, 1e-6f);
  }
}

TEST(InstanceTransform, EveryCutOfARecordStaysInsideIt) {
  const std::vector<std::uint8_t> full = record(8, {7, 0, 0, 1, 8, 0, 0, 1, 0, 0, 0, 1});
  // Runs from no bytes at all to the complete 49.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(length, 1)]);
    // The cut keeps the flags byte in front, so at 40 and 48 bytes it is read as part of the first
    // float. Those lengths alone select a fixed layout, whatever the bytes hold.
    std::memcpy(exact.get(), full.data(), length);
    qz::qzGenericTransformation<float> t;
    const bool valid = of::decodeInstanceTransform(exact.get(), length, t);
    // Only the whole record and the two fixed layouts decode.
    EXPECT_EQ(valid, length == 49 || length == 48 || length == 40);
    if (!valid) EXPECT_TRUE(t.IsIdentity());
  }
}

TEST(InstanceTransform, QuaternionMatrixMatchesEigen) {
  // The fixed seed repeats the same sequence on each run, so a failing index k can be reproduced.
  std::mt19937 random(121);
  std::normal_distribution<float> normal;
  for (int k = 0; k < 1000; ++k) {
    Eigen::Quaternionf q(normal(random), normal(random), normal(random), normal(random));
    // The rotation formula holds for unit quaternions, and four normal samples scaled to length 1
    // spread evenly over the rotations.
    q.normalize();
    const Eigen::Matrix3f expected = q.toRotationMatrix();
    // The scalar part w goes first, as in Eigen's constructor.
    const Wm4::Matrix3<float> m = of::quaternionToRotationMatrix(q.w(), q.x(), q.y(), q.z());
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(m[r][c], expected(r, c), 1e-6f) << k << " " << r << c;
  }
}

} // namespace
