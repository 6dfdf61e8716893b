/*
 * These tests pin down the bounding volume of the scene graph: a centre, a half-extent and a
 * radius that follows from the extent, with a negative or NaN radius marking the bound as invalid.
 * The first cases build bounds through the box helper and check growing, side, intersection and
 * transform results against values worked out by hand. Bounds of point arrays are instead compared
 * bit for bit with serialBox, a plain reference fold kept in the test. The last cases go through
 * the legacy volumes and through stream records fed from memory by readBound, where the record
 * layout depends on the version set on the reader.
 */
#include "StreamTestSupport.h"

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzLegacyBoxBV.h>

#include <Wm4/Math.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qztest {
namespace {

using qz::qzBoundingVolume;
using V = Wm4::Vector3<float>;

// The largest finite float does two jobs here: as a line parameter it stands for an unbounded end,
// and in serialBox it is the value the fold starts from.
constexpr float kMax = std::numeric_limits<float>::max();

// A bound starts out invalid, and setting the extent is what gives it a radius, so a negative
// component passed here yields an invalid bound. The extent is a half-size: V(1, 1, 1) spans -1 to
// 1 around the centre.
qzBoundingVolume box(V center, V extent) {
  qzBoundingVolume bound;
  bound.setCenter(center);
  bound.setBoxExtent(extent);
  return bound;
}

// The tolerance is absolute, so it suits the small coordinates used in this file. The checks are
// non-fatal, so one call reports each component that differs.
void expectNear(const V& actual, const V& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
}

// Each query on an invalid bound has a defined answer instead of a precondition, so callers may
// ask without testing isValid first. An answer of 0 from whichSide is the same as for a plane that
// cuts the box.
TEST(BoundingVolume, InvalidBoundsAnswerFalseAndZeroAndGrowIntoACopy) {
  qzBoundingVolume empty;
  EXPECT_FALSE(empty.isValid());
  EXPECT_FALSE(empty.contains(V(0, 0, 0)));
  EXPECT_FALSE(empty.testIntersection(V(-5, 0, 0), V(1, 0, 0), -kMax, kMax));
  EXPECT_FALSE(empty.testIntersection(box(V(0, 0, 0), V(1, 1, 1))));
  EXPECT_EQ(empty.whichSide(Wm4::Plane3<float>(V(1, 0, 0), 0.0f)), 0);
  EXPECT_EQ(empty.createLegacyVolume(), nullptr);

  // The target is filled with a recognisable centre first: still finding (9, 9, 9) afterwards
  // shows that transforming an invalid bound leaves the output alone.
  qzBoundingVolume out = box(V(9, 9, 9), V(1, 1, 1));
  empty.transformBy(qz::qzGenericTransformation<float>(), out);
  expectNear(out.getCenter(), V(9, 9, 9));

  // Growing an invalid bound takes over the other one instead of merging with a box at the origin.
  // The radius comes out as sqrt(1 + 4 + 4) = 3.
  empty.growToContain(box(V(1, 2, 3), V(1, 2, 2)));
  EXPECT_FLOAT_EQ(empty.getRadius(), 3.0f);
  expectNear(empty.getCenter(), V(1, 2, 3));
}

// The radius is the length of the half-extent, such as sqrt(9 + 16) = 5 for (3, 4, 0). A negative
// component or a length that is not finite gives -1. An extent of zero stays valid, since a single
// point is a proper bound.
TEST(BoundingVolume, RadiusRule) {
  const struct {
    V extent;
    float radius;
  } cases[] = {{V(1, 2, 2), 3.0f},
               {V(3, 4, 0), 5.0f},
               {V(0, 0, 0), 0.0f},
               {V(1, -1, 1), -1.0f},
               {V(kMax, kMax, 1), -1.0f},  // the length overflows
               {V(std::numeric_limits<float>::infinity(), 0, 0), -1.0f}};
  for (const auto& c : cases) {
    qzBoundingVolume bound;
    bound.setBoxExtent(c.extent);
    EXPECT_FLOAT_EQ(bound.getRadius(), c.radius);
    EXPECT_EQ(bound.isValid(), c.radius >= 0.0f);
  }
  // NaN stands apart from the table because it compares unequal to itself and EXPECT_FLOAT_EQ
  // could not accept it. The radius stays NaN here and does not become -1, so validity must be
  // asked as radius >= 0, which is false for NaN; a test for radius < 0 would let it through.
  qzBoundingVolume nan;
  nan.setBoxExtent(V(std::nanf(""), 1, 1));
  EXPECT_TRUE(std::isnan(nan.getRadius()));
  EXPECT_FALSE(nan.isValid());
}

TEST(BoundingVolume, GrowToContainIsTheSmallestBoxOfBoth) {
  qzBoundingVolume bound = box(V(0, 0, 0), V(1, 1, 1));
  // On x the boxes cover -1 to 1 and 3 to 5, so the union runs from -1 to 5: centre 2, half-size
  // 3. The new radius belongs to the merged extent, sqrt(9 + 1 + 1).
  bound.growToContain(box(V(4, 0, 0), V(1, 1, 1)));
  expectNear(bound.getCenter(), V(2, 0, 0));
  expectNear(bound.getExtent(), V(3, 1, 1));
  EXPECT_NEAR(bound.getRadius(), std::sqrt(11.0f), 1e-6f);
  bound.growToContain(qzBoundingVolume());  // an invalid other changes nothing
  expectNear(bound.getExtent(), V(3, 1, 1));
}

TEST(BoundingVolume, PlaneSidesAndContainment) {
  // A side is the signed distance of the centre from the plane, compared with the box's reach
  // along the normal. For normal x and constant 2 the distance is 0 - 2 = -2 and the reach is 1,
  // hence -1. With constant 0.5 the distance of -0.5 is less than the reach, hence 0.
  const qzBoundingVolume unit = box(V(0, 0, 0), V(1, 1, 1));
  const struct {
    V normal;
    float constant;
    int side;
  } cases[] = {{V(1, 0, 0), 2.0f, -1}, {V(1, 0, 0), -2.0f, 1}, {V(1, 0, 0), 0.5f, 0},
               {V(1, 0, 0), 1.0f, -1},  // touching counts as wholly on one side
               {V(0, 0, -1), 1.0f, -1}};
  for (const auto& c : cases) EXPECT_EQ(unit.whichSide(Wm4::Plane3<float>(c.normal, c.constant)), c.side);
  // Points on the faces belong to the box: this one is a corner.
  EXPECT_TRUE(unit.contains(V(1, -1, 1)));
  EXPECT_FALSE(unit.contains(V(1.01f, 0, 0)));
}

TEST(BoundingVolume, LineRayAndSegmentTests) {
  const qzBoundingVolume unit = box(V(0, 0, 0), V(1, 1, 1));
  // The parameters tmin and tmax choose the kind of query. From x = -5 along +x the box is entered
  // at t = 4 and left at t = 6, so 0 to 1 misses and 0 to 10 hits. A tmin of -kMax asks for the
  // whole line whatever tmax says, which is why the third row hits although its tmax of 1 lies
  // before the box.
  const struct {
    V origin, direction;
    float tmin, tmax;
    bool hit;
  } cases[] = {
      {V(-5, 0, 0), V(1, 0, 0), 0.0f, 1.0f, false},   // segment short of the box
      {V(-5, 0, 0), V(1, 0, 0), 0.0f, 10.0f, true},   // segment through it
      {V(-5, 0, 0), V(1, 0, 0), -kMax, 1.0f, true},   // the whole line
      {V(5, 0, 0), V(1, 0, 0), 0.0f, kMax, false},    // ray pointing away
      {V(5, 0, 0), V(-1, 0, 0), 0.0f, kMax, true},    // ray pointing at it
      {V(5, 0, 0), V(1, 0, 0), -kMax, 0.0f, true},    // the line behind the origin
      {V(-5, 3, 0), V(1, 0, 0), -kMax, 0.0f, false},  // a parallel line beside it
      {V(-5, -5, 0), V(1, 1, 0), 0.0f, kMax, true},   // diagonal ray through a corner region
      {V(-5, -2, 0), V(1, 1, 0), 0.0f, kMax, false},  // diagonal ray passing beside it
  };
  // In the last row y is inside the box for t from 1 to 3 and x for t from 4 to 6. The two
  // intervals do not overlap, so the ray passes by although it crosses both slabs.
  for (const auto& c : cases)
    EXPECT_EQ(unit.testIntersection(c.origin, c.direction, c.tmin, c.tmax), c.hit)
        << c.origin[0] << "," << c.origin[1] << " tmin " << c.tmin << " tmax " << c.tmax;
  // Boxes that only touch count as intersecting: the centres are 2 apart and the half-sizes add up
  // to 2. At 2.5 there is a gap.
  EXPECT_TRUE(unit.testIntersection(box(V(2, 0, 0), V(1, 1, 1))));
  EXPECT_FALSE(unit.testIntersection(box(V(2.5f, 0, 0), V(1, 1, 1))));
}

// A box turned by 45 degrees about z reaches cos 45 + sin 45 = sqrt(2) along x and y. The result
// is aligned with the axes again and so larger than the moved box, and its radius is taken from
// the new extent: sqrt(2 + 2 + 1), not the sqrt(3) of the source.
TEST(BoundingVolume, TransformByGivesTheBoxAroundTheMovedBox) {
  qz::qzGenericTransformation<float> rotation;
  Wm4::Matrix3<float> matrix;
  matrix.FromAxisAngle(V(0, 0, 1), Wm4::Math<float>::PI / 4.0f);
  rotation.SetRotate(matrix);
  rotation.SetTranslate(V(10, 0, 0));
  qzBoundingVolume out;
  box(V(0, 0, 0), V(1, 1, 1)).transformBy(rotation, out);
  expectNear(out.getCenter(), V(10, 0, 0));
  expectNear(out.getExtent(), V(std::sqrt(2.0f), std::sqrt(2.0f), 1.0f));
  EXPECT_NEAR(out.getRadius(), std::sqrt(5.0f), 1e-5f);
}

// Along each world axis the half-size is the sum over the box's axes of |axis component| * extent.
// In the swapped case extent 3 lies along z, 1 along -x and 2 along y, giving (1, 2, 3). Axis
// lengths are not normalised away: the last case has an x axis of length 2 with extent 1 and gets
// a half-size of 2.
TEST(BoundingVolume, FromAnOrientedBoxTheBoxAroundItsCorners) {
  struct Case {
    const char* name;
    Wm4::Box3<float> box;
    V center;
    V extent;
    float radius;
  };
  // This is the sine and cosine of 45 degrees, so the turned axes built from it have unit length.
  const float half = std::sqrt(0.5f);
  const Case cases[] = {
      {"axis-aligned", Wm4::Box3<float>(V(1, 2, 3), V::UNIT_X, V::UNIT_Y, V::UNIT_Z, 4, 5, 6), V(1, 2, 3), V(4, 5, 6),
       std::sqrt(16.0f + 25.0f + 36.0f)},
      {"unit cube turned 45 degrees about z",
       Wm4::Box3<float>(V(-1, 0, 2), V(half, half, 0), V(-half, half, 0), V::UNIT_Z, 1, 1, 1), V(-1, 0, 2),
       V(std::sqrt(2.0f), std::sqrt(2.0f), 1.0f), std::sqrt(5.0f)},
      {"axes swapped and flipped", Wm4::Box3<float>(V(0, 0, 0), V::UNIT_Z, -V::UNIT_X, V::UNIT_Y, 3, 1, 2), V(0, 0, 0),
       V(1, 2, 3), std::sqrt(14.0f)},
      {"zero extents", Wm4::Box3<float>(V(7, 8, 9), V::UNIT_X, V::UNIT_Y, V::UNIT_Z, 0, 0, 0), V(7, 8, 9), V(0, 0, 0),
       0.0f},
      {"axes used unscaled", Wm4::Box3<float>(V(0, 0, 0), V::UNIT_X * 2.0f, V::UNIT_Y, V::UNIT_Z, 1, 1, 1), V(0, 0, 0),
       V(2, 1, 1), std::sqrt(6.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qzBoundingVolume bound; // starts invalid: every field is written
    bound.setFromBox(c.box);
    expectNear(bound.getCenter(), c.center);
    expectNear(bound.getExtent(), c.extent);
    EXPECT_NEAR(bound.getRadius(), c.radius, 1e-5f);
  }
  qzBoundingVolume infinite;
  infinite.setFromBox(Wm4::Box3<float>(V(0, 0, 0), V::UNIT_X, V::UNIT_Y, V::UNIT_Z, kMax, 1, 1));
  EXPECT_EQ(infinite.getRadius(), -1.0f) << "an extent that overflows to infinity gives the invalid radius";
}

// The plain fold the bound of points is defined by: from (MAX, -MAX), each
// coordinate through std::min and std::max in the order met.
qzBoundingVolume serialBox(const std::vector<float>& floats, int count, int stride) {
  qzBoundingVolume bound;
  // No points means an invalid bound with its centre at the origin. The centre has to be set even
  // here, because the comparison later looks at the bytes of the whole object.
  if (count <= 0) {
    bound.setCenter(V(0, 0, 0));
    bound.setBoxExtent(V(-1, -1, -1));
    return bound;
  }
  // An axis that meets nothing but NaN keeps these start values. Its centre is then (-kMax + kMax)
  // * 0.5 = 0 and its extent overflows to minus infinity, and computeFromDataBox has to give the
  // same bits.
  V low(kMax, kMax, kMax), high(-kMax, -kMax, -kMax);
  const auto* bytes = reinterpret_cast<const unsigned char*>(floats.data());
  for (int n = 0; n < count; ++n) {
    V p;
    // The stride counts bytes, not points, so the address is worked out on a byte pointer. The
    // copy reads just the three floats of a position, which lets the array end right after the
    // last one.
    std::memcpy(&p, bytes + std::size_t(n) * std::size_t(stride), sizeof(V));
    for (int i = 0; i < 3; ++i) {
      // The argument order matters. std::min and std::max return their first argument unless the
      // comparison holds, so a NaN coordinate is not taken and of two equal zeros the one met
      // first stays. With the arguments swapped, NaN would enter the box and the later zero would
      // win.
      low[i] = std::min(low[i], p[i]);
      high[i] = std::max(high[i], p[i]);
    }
  }
  bound.setCenter((high + low) * 0.5f);
  bound.setBoxExtent((high - low) * 0.5f);
  return bound;
}

TEST(BoundingVolume, TheBoxOfPointsIsBitForBitTheSerialFolds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Values whose order decides the bits: the two zeros (the first met stays),
  // NaN (never taken), the infinities and the extremes of the fold's start.
  const float specials[] = {0.0f, -0.0f, nan, inf, -inf, kMax, -kMax, 1.0f, -1.0f, 1e-45f, -1e-45f};
  struct Case {
    const char* name;
    std::vector<float> coordinates; // x, y, z of each point, packed
  };
  const Case cases[] = {
      {"none", {}},
      {"one point", {1, -2, 3}},
      {"one NaN point", {nan, nan, nan}},
      {"+0 before -0", {0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f}},
      {"-0 before +0", {-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f}},
      {"NaN among values", {nan, 1, 2, 3, nan, -4, nan, nan, nan, -5, 6, nan}},
      {"infinities", {inf, -inf, 1, -inf, inf, 2, 0.0f, -0.0f, nan}},
      {"only infinities", {inf, inf, inf, -inf, -inf, -inf}},
      {"the fold's start met", {kMax, -kMax, kMax, -kMax, kMax, -kMax}},
  };
  // Packed, and positions among other attributes of a vertex.
  const int strides[] = {12, 16, 24, 36};
  // Runs one set of points at each stride. The same coordinates are laid out again for every
  // stride, then folded by both computeFromDataBox and serialBox.
  auto expectSame = [&](const std::vector<float>& coordinates, int count, const std::string& what) {
    for (const int stride : strides) {
      const int floatsPerPoint = stride / int(sizeof(float));
      // The gaps between positions hold 7, so a fold that strays into the other attributes gets a
      // box that differs from the expected one.
      std::vector<float> laid(std::size_t(std::max(count, 1)) * std::size_t(floatsPerPoint), 7.0f);
      // The last point ends the array: nothing past it may be read.
      laid.resize(count > 0 ? std::size_t(count - 1) * std::size_t(floatsPerPoint) + 3 : 0);
      for (int n = 0; n < count; ++n)
        for (int i = 0; i < 3; ++i) laid[std::size_t(n) * std::size_t(floatsPerPoint) + i] = coordinates[3 * n + i];
      qzBoundingVolume bound;
      bound.computeFromDataBox(reinterpret_cast<const V*>(laid.data()), count, stride);
      const qzBoundingVolume expected = serialBox(laid, count, stride);
      // Bytes are compared because == would call +0 and -0 equal and would reject a NaN centre
      // that is right. Infinite points do give such a centre: inf + -inf is NaN.
      EXPECT_EQ(std::memcmp(&bound, &expected, sizeof(bound)), 0) << what << ", stride " << stride;
    }
  };
  for (const Case& c : cases) expectSame(c.coordinates, int(c.coordinates.size() / 3), c.name);
  // Every count up to a few times the fold's runs, the specials dealt at
  // random: where the first +0 or -0 lies, and between which runs, varies.
  // Which zero is kept shows in the bits only where an axis holds nothing
  // but zeros (and NaN), so half the trials deal those alone.
  const float zeros[] = {0.0f, -0.0f, nan};
  // The fixed seed deals the same values on each run, so a failing count and trial can be
  // repeated.
  std::mt19937 random(17);
  for (int count = 1; count <= 41; ++count) {
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<float> coordinates(std::size_t(count) * 3);
      for (float& value : coordinates)
        value = trial % 2 ? specials[random() % std::size(specials)] : zeros[random() % std::size(zeros)];
      expectSame(coordinates, count, "random specials, " + std::to_string(count) + " points");
    }
  }
}

TEST(BoundingVolume, FromPointsAndLegacyVolumes) {
  const V points[] = {V(1, 2, 3), V(-1, 0, 5), V(3, 2, 1)};
  qzBoundingVolume bound;
  // Without a stride argument the points are taken as packed. The corners are (-1, 0, 1) and (3,
  // 2, 5), hence the centre (1, 1, 3) and the half-size (2, 1, 2).
  bound.computeFromDataBox(points, 3);
  expectNear(bound.getCenter(), V(1, 1, 3));
  expectNear(bound.getExtent(), V(2, 1, 2));
  // The bound was valid a moment ago: a count of 0 must overwrite it and not keep the old box.
  bound.computeFromDataBox(points, 0);
  EXPECT_FALSE(bound.isValid());

  // The trip through the legacy volume does not preserve the box. Extent (3, 4, 0) has radius 5,
  // and what comes back is the cube of half-size 5 around that sphere, with radius sqrt(75).
  qz::qzPointer<qz::qzLegacyBoundingVolume> legacy = box(V(1, 1, 1), V(3, 4, 0)).createLegacyVolume();
  ASSERT_NE(legacy, nullptr);
  EXPECT_EQ(legacy->GetBVType(), 0);
  qzBoundingVolume back;
  back.assign(*legacy);
  expectNear(back.getExtent(), V(5, 5, 5));
  EXPECT_NEAR(back.getRadius(), std::sqrt(75.0f), 1e-5f);

  // The axes here are turned by 90 degrees about z, so honouring them would give (2, 1, 3). The
  // expected (1, 2, 3) pins that assign copies the extents as they stand.
  Wm4::Box3<float> turned(V(0, 0, 0), V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1), 1.0f, 2.0f, 3.0f);
  qz::qzLegacyBoxBV legacyBox(turned);
  back.assign(legacyBox);
  expectNear(back.getExtent(), V(1, 2, 3));  // the axes are not looked at
}

/// Reads one bound out of the given bytes at a version.
std::pair<qzBoundingVolume, bool> readBound(const std::string& bytes, qz::qzStreamVersion version,
                                            bool* error = nullptr) {
  // A stream over a string: it sets the inherited buffer size and position itself and overrides
  // readElements, so a bound can be read without a file. The version must be set on it before
  // reading, since it decides the record's layout.
  struct Reader : qz::qzBaseStream {
    bool read(const std::string& bytes, qzBoundingVolume& bound) {
      mBufferSize = bytes.size();
      mBufferNext = 0;
      mData = bytes;
      return bound.readFromStream(*this);
    }
    bool readElements(int elementSize, std::uint64_t count, void* destination, const char*) override {
      const std::uint64_t bytes = std::uint64_t(elementSize) * count;
      if (mBufferNext + bytes > mData.size()) {
        // A read past the end fails as a whole: the destination is zeroed so the caller is not
        // left with uninitialised values, the error is raised and the position stays where it was.
        std::memset(destination, 0, bytes);
        setStreamError();
        return false;
      }
      std::memcpy(destination, mData.data() + mBufferNext, bytes);
      mBufferNext += bytes;
      return true;
    }
    std::string mData;
  } reader;
  reader.SetVersion(version);
  qzBoundingVolume bound;
  const bool flag = reader.read(bytes, bound);
  if (error) *error = reader.isStreamError();
  return {bound, flag};
}

TEST(BoundingVolume, StreamRecordsByVersion) {
  const qz::qzStreamVersion old(6, 27), current(6, 28);
  // An old sphere record of radius 1: the cube around it.
  Bytes sphere;
  // An old record opens with a kind byte. After 1 come the centre and a radius, 17 bytes in all.
  // The stored radius of 1 becomes the half-size of a cube, so the bound's own radius is sqrt(3).
  sphere.u8(1).f32(1).f32(2).f32(3).f32(1);
  auto [fromSphere, sphereFlag] = readBound(sphere.data, old);
  EXPECT_FALSE(sphereFlag);
  expectNear(fromSphere.getExtent(), V(1, 1, 1));
  expectNear(fromSphere.getCenter(), V(1, 2, 3));
  EXPECT_NEAR(fromSphere.getRadius(), std::sqrt(3.0f), 1e-6f);

  Bytes oldBox;
  // Kind 0 is a box: centre, nine axis floats and three extents, 1 + 12 + 36 + 12 = 61 bytes. The
  // axes hold 9 so that using them would spoil the radius of 3. The returned flag is true for this
  // kind and false for the sphere.
  oldBox.u8(0).f32(0).f32(0).f32(0);
  for (int i = 0; i < 9; ++i) oldBox.f32(9.0f);  // axes, ignored
  oldBox.f32(1).f32(2).f32(2);
  auto [fromBox, boxFlag] = readBound(oldBox.data, old);
  EXPECT_TRUE(boxFlag);
  EXPECT_FLOAT_EQ(fromBox.getRadius(), 3.0f);

  bool error = false;
  // Thirty bytes end inside the axes, before any extent, and the short read must show as a stream
  // error.
  readBound(oldBox.data.substr(0, 30), old, &error);
  EXPECT_TRUE(error);

  qz::qzBaseStream stream;
  for (const auto& [version, box, size] :
       {std::tuple{current, false, 28}, std::tuple{old, true, 61}, std::tuple{old, false, 17}}) {
    // At the old version the size depends on the kind of record announced, 61 or 17 bytes,
    // matching the two records built above.
    stream.SetVersion(version);
    EXPECT_EQ(qzBoundingVolume().getDiskUsed(stream, box), size);
  }
}

} // namespace
} // namespace qztest
