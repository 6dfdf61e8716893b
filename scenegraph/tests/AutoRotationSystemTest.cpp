/*
 * Checks a record of 6 by 6 quartic and 6 quadratic moments that sums up the faces of a mesh, and
 * the search for a frame to which the faces lie least oblique. Triangles enter through the push
 * methods, evaluate() scores a direction from the moments, and computeBestFrame() looks for low
 * scores among shared sample directions. These samples are static state built by Initialize() and
 * dropped by Terminate(), so a test that builds them must also drop them before the next one
 * starts. The last test carries records through a scene tree's metadata and a stream round trip.
 */
#include "StreamTestSupport.h"

#include <qzSceneGraph/qzAutoRotationSystem.h>
#include <qzSceneGraph/qzAutoRotationSystemMD.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Matrix3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Gives each of the 42 entries a value that a float holds exactly, from 0.5 to 35.5 in the quartic
// part and from -3.25 to 1.75 in the quadratic part, so the tests can compare with ==.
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
  // The entry was 1.75, and this literal rounds to the very next float, so a comparison with any
  // tolerance would miss the change.
  d.mQuadraticMoments[5] = 1.7500001f; // the last float of the last group
  EXPECT_FALSE(c == d);
  EXPECT_TRUE(c != d);

  // NaN differs from itself, so a record holding one is not equal even to itself. A byte
  // comparison or a shortcut for equal addresses would break this.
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
  // A move acts as a copy here: the source must still hold its values afterwards.
  moved = std::move(source);
  EXPECT_TRUE(moved == filled());
  EXPECT_TRUE(source == filled());
  // Assigning an empty record empties it.
  moved = qz::qzAutoRotationSystem();
  EXPECT_TRUE(moved == qz::qzAutoRotationSystem());
}

using qz::qzAutoRotationSystem;
using tVector = qzAutoRotationSystem::tVector;

/// The shared sample directions for the test's lifetime.
struct ScopedSamples {
  // Tying the samples to a scope drops them even when a failed ASSERT leaves the test early;
  // otherwise they would still be there for a later test that expects none.
  ScopedSamples() { qzAutoRotationSystem::Initialize(); }
  ~ScopedSamples() { qzAutoRotationSystem::Terminate(); }
};

/// A triangle mesh as vertex and index buffers.
struct Mesh {
  // The tests pass raw pointers from get() to systems and geometries, so a Mesh has to stay in
  // scope during those calls.
  qz::qzPointer<qz::qzVertexBuffer> vertices;
  qz::qzPointer<qz::qzIndexBuffer> indices;
};

// Builds a position-only vertex buffer and an index buffer of the chosen width. Corners are not
// checked against the points, which lets a test pass bad indices on purpose. With short indices
// the corners must lie in 0 to 65535, as the cast would turn -1 into 65535.
Mesh makeMesh(const std::vector<tVector>& points, const std::vector<int>& corners, bool shortIndices = false) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  Mesh mesh{new qz::qzVertexBuffer(layout, int(points.size())),
            new qz::qzIndexBuffer(int(corners.size()), shortIndices ? qz::qzIndexBuffer::IBT_16
                                                                    : qz::qzIndexBuffer::IBT_32)};
  for (std::size_t i = 0; i < points.size(); ++i) mesh.vertices->Position3(int(i)) = points[i];
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // 16-bit indices are written through the short data pointer, while operator[] serves the
    // 32-bit buffers.
    if (shortIndices) mesh.indices->GetShortData()[i] = std::uint16_t(corners[i]);
    else (*mesh.indices)[int(i)] = corners[i];
  }
  return mesh;
}

/// A box of the given half sizes, turned by `rotation`: 12 triangles.
Mesh box(const tVector& half, const Wm4::Matrix3<float>& rotation = Wm4::Matrix3<float>::IDENTITY) {
  std::vector<tVector> points;
  // The three low bits of i choose the signs of x, y and z: i = 5 is binary 101 and gives +x, -y,
  // +z. The corner list below relies on this numbering.
  for (int i = 0; i < 8; ++i)
    points.push_back(rotation * tVector(i & 1 ? half[0] : -half[0], i & 2 ? half[1] : -half[1],
                                        i & 4 ? half[2] : -half[2]));
  const std::vector<int> corners = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return makeMesh(points, corners);
}

/// A strip of `triangles` triangles whose normals all differ.
Mesh fan(int triangles) {
  std::vector<tVector> points{tVector(0, 0, 0)};
  std::vector<int> corners;
  // There is one more rim point than triangles, so with the hub at index 0 a fan of n triangles
  // has n + 2 vertices. Height grows with the square of i, which keeps the faces from sharing a
  // plane.
  for (int i = 0; i <= triangles; ++i) {
    const float angle = 0.01f * float(i);
    points.push_back(tVector(std::cos(angle), std::sin(angle), 0.001f * float(i * i)));
  }
  for (int i = 0; i < triangles; ++i) corners.insert(corners.end(), {0, i + 1, i + 2});
  return makeMesh(points, corners);
}

// Compares two records entry by entry with an absolute tolerance and prints the indices of an
// entry that is off.
void expectNear(const qzAutoRotationSystem& a, const qzAutoRotationSystem& b, float tolerance) {
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      EXPECT_NEAR(a.mQuarticMoments[i][j], b.mQuarticMoments[i][j], tolerance) << i << " " << j;
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(a.mQuadraticMoments[j], b.mQuadraticMoments[j], tolerance) << j;
}

TEST(AutoRotationSamples, AMillionUnitDirectionsInAlignedArraysBuiltOnce) {
  // Holds only if no earlier test in the same process left the samples built.
  EXPECT_EQ(qzAutoRotationSystem::GetSampleDirections(), nullptr);
  const ScopedSamples samples;
  const auto* set = qzAutoRotationSystem::GetSampleDirections();
  ASSERT_NE(set, nullptr);
  // A second call must keep the existing set: the same address shows that nothing was rebuilt.
  qzAutoRotationSystem::Initialize();
  EXPECT_EQ(qzAutoRotationSystem::GetSampleDirections(), set);
  // The count is a multiple of four (4 * 251224), so a search that reads four directions at a time
  // never runs past the end.
  EXPECT_EQ(set->mCount, 1004896u);
  EXPECT_EQ(set->mCapacity, 1004896u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(set->mX) % 16, 0u);
  // The three arrays lie one after another. The capacity of 1004896 floats is a multiple of 16
  // bytes, so mY and mZ inherit the alignment of mX.
  EXPECT_EQ(set->mY, set->mX + set->mCapacity);
  EXPECT_EQ(set->mZ, set->mY + set->mCapacity);
  const tVector axes[3] = {tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tVector(set->mX[i], set->mY[i], set->mZ[i]), axes[i]);
  // The icosahedron's first vertex follows, the last direction fills the tail.
  EXPECT_NEAR(set->mX[3], 0.8506508f, 1e-6f);
  // The repeated direction pads the last group of four; being a real direction, it cannot add a
  // false minimum.
  EXPECT_EQ(set->mX[set->mCount - 1], set->mX[set->mCount - 2]);
  EXPECT_EQ(set->mZ[set->mCount - 1], set->mZ[set->mCount - 2]);
  // Misses are counted and checked once after the loop, so a failure prints one number and not up
  // to a million messages.
  std::uint32_t offUnit = 0;
  for (std::uint32_t i = 0; i < set->mCount; ++i) {
    const float length = std::sqrt(set->mX[i] * set->mX[i] + set->mY[i] * set->mY[i] + set->mZ[i] * set->mZ[i]);
    if (std::fabs(length - 1.0f) > 1e-5f) ++offUnit;
  }
  EXPECT_EQ(offUnit, 0u);
  // One call drops the set although Initialize() ran twice, so the calls are not counted. The
  // guard's destructor then calls Terminate() again, which must do no harm.
  qzAutoRotationSystem::Terminate();
  EXPECT_EQ(qzAutoRotationSystem::GetSampleDirections(), nullptr);
}

TEST(AutoRotationSystem, BoxesGiveTheirAxesAndEmptySystemsTheUnitFrame) {
  struct Case {
    const char* name;
    bool withSamples;
    bool filled;
  };
  // The three rows reach the same unit frame in different ways: no faces at all, faces but no
  // samples to search, and a full search whose first samples are the axes themselves.
  for (const Case c : {Case{"empty", true, false}, Case{"box, no samples", false, true}, Case{"box", true, true}}) {
    SCOPED_TRACE(c.name);
    if (c.withSamples) qzAutoRotationSystem::Initialize();
    qzAutoRotationSystem system;
    if (c.filled) {
      const Mesh mesh = box(tVector(1.0f, 2.0f, 3.0f));
      system.pushTriangles(mesh.vertices.get(), mesh.indices.get(), nullptr);
      // A box's normals are parallel or perpendicular to these axes, so the squared cosine is 0 or
      // 1 and w * c^2 * (1 - c^2) vanishes for each face.
      for (const tVector& axis : {tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z})
        EXPECT_EQ(system.evaluate(axis), 0.0f);
      // Along this diagonal the x and y faces have a squared cosine of 1/2. With w as twice the
      // triangle area, their weights sum to 96 and 48, and a quarter of 144 gives a score of about
      // 36.
      EXPECT_GT(system.evaluate(tVector(1, 1, 0) / std::sqrt(2.0f)), 1.0f);
    }
    tVector a, b, c3;
    system.computeBestFrame(a, b, c3);
    EXPECT_EQ(a, tVector::UNIT_X);
    EXPECT_EQ(b, tVector::UNIT_Y);
    EXPECT_EQ(c3, tVector::UNIT_Z);
    // Also runs in the row that never called Initialize(), so it must accept having nothing to
    // drop.
    qzAutoRotationSystem::Terminate();
  }
}

TEST(AutoRotationSystem, ATurnedBoxGivesTheColumnsOfItsRotation) {
  const ScopedSamples samples;
  struct Case {
    tVector axis;
    float angle;
  };
  for (const Case& c : {Case{tVector(1, 2, 3), 0.7f}, Case{tVector(-0.3f, 1, 0.2f), 2.1f}, Case{tVector(0, 0, 1), 0.3f}}) {
    tVector axis = c.axis;
    // The axis-angle constructor of Matrix3 expects a unit axis; another length would not give a
    // pure rotation.
    axis.Normalize();
    SCOPED_TRACE(c.angle);
    const Wm4::Matrix3<float> rotation(axis, c.angle);
    const Mesh mesh = box(tVector(1.0f, 1.5f, 0.5f), rotation);
    qzAutoRotationSystem system;
    system.pushTriangles(mesh.vertices.get(), mesh.indices.get(), nullptr);
    tVector frame[3];
    system.computeBestFrame(frame[0], frame[1], frame[2]);
    // Every found axis is one of the box's, up to sign, within the spacing
    // of the samples (about 0.2 degrees) and of the sweep.
    for (const tVector& found : frame) {
      // The score is the same for d and -d and zero along all three box axes, so neither sign nor
      // order of the found axes is fixed. Each is compared with all three columns and the best
      // absolute cosine counts.
      float best = 0.0f;
      for (int column = 0; column < 3; ++column)
        best = std::max(best, std::fabs(found.Dot(rotation.GetColumn(column))));
      // The bound is the cosine of about 0.36 degrees, a little wider than the sample spacing.
      EXPECT_GT(best, 0.99998f);
    }
    // A triple product of +1 means the frame is right-handed, not mirrored.
    EXPECT_NEAR(frame[0].Cross(frame[1]).Dot(frame[2]), 1.0f, 1e-5f);
  }
}

TEST(AutoRotationSystem, TheObjectiveIsTheSumOfObliqueFaces) {
  // F(d) = sum of w (d.n)^2 (1 - (d.n)^2), computed here face by face.
  const Mesh mesh = fan(40);
  qzAutoRotationSystem system;
  system.pushTriangles(mesh.vertices.get(), mesh.indices.get(), nullptr);
  for (const tVector& raw : {tVector(1, 0, 0), tVector(0.3f, -0.4f, 0.866f), tVector(-1, 2, 0.5f)}) {
    tVector d = raw;
    d.Normalize();
    double expected = 0.0;
    for (int t = 0; t < mesh.indices->GetIndexQuantity() / 3; ++t) {
      const tVector p0 = mesh.vertices->Position3((*mesh.indices)[3 * t]);
      const tVector p1 = mesh.vertices->Position3((*mesh.indices)[3 * t + 1]);
      const tVector p2 = mesh.vertices->Position3((*mesh.indices)[3 * t + 2]);
      // The cross product is left unnormalised: its length, twice the triangle's area, is the
      // weight w, and dividing by it gives the cosine. With w = 2 and c^2 = 0.25 a face adds 2 *
      // 0.25 * 0.75 = 0.375.
      const tVector n = (p1 - p0).Cross(p2 - p0);
      const double w = n.Length(), c = double(d.Dot(n)) / w;
      expected += w * c * c * (1.0 - c * c);
    }
    // The tolerance grows with the sum but never falls below 1e-4, so a sum near zero can pass
    // too.
    EXPECT_NEAR(system.evaluate(d), expected, 1e-4 * (1.0 + expected));
  }

  // The four-wide search finds no sample below its first axis.
  const ScopedSamples samples;
  tVector a, b, c;
  system.computeBestFrame(a, b, c);
  const float best = system.evaluate(a);
  const auto* set = qzAutoRotationSystem::GetSampleDirections();
  // A step of 97 keeps the test short at 10360 samples. As 97 leaves remainder 1 when divided by
  // 4, the visited indices still fall on all four positions of a group.
  for (std::uint32_t i = 0; i < set->mCount; i += 97)
    ASSERT_GE(system.evaluate(tVector(set->mX[i], set->mY[i], set->mZ[i])), best) << i;
  EXPECT_NEAR(a.Dot(b), 0.0f, 1e-5f);
  // The second axis is the better of the remaining two; the small slack allows for rounding.
  EXPECT_LE(system.evaluate(b), system.evaluate(c) + 1e-6f);
}

TEST(AutoRotationSystem, TransformedSystemsMatchTransformedTriangles) {
  const Mesh mesh = fan(50);
  qzAutoRotationSystem plain;
  plain.pushTriangles(mesh.vertices.get(), mesh.indices.get(), nullptr);

  qz::qzGenericTransformation<float> identity;
  qzAutoRotationSystem same;
  same.addTransformedSystem(plain, identity);
  // Exact equality, so the identity must bring in no rounding at all.
  EXPECT_TRUE(same == plain);

  qz::qzGenericTransformation<float> doubled;
  doubled.SetUniformScale(2.0f);
  // The translation has to drop out, since the moments depend on face normals and areas only.
  doubled.SetTranslate(tVector(5, -1, 2));
  qzAutoRotationSystem four;
  four.addTransformedSystem(plain, doubled);
  for (int i = 0; i < 6; ++i) {
    // Doubling lengths makes areas four times as large. Multiplying by a power of two is exact in
    // floats, so no tolerance is needed.
    EXPECT_EQ(four.mQuadraticMoments[i], 4.0f * plain.mQuadraticMoments[i]);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(four.mQuarticMoments[i][j], 4.0f * plain.mQuarticMoments[i][j]);
  }

  // A rotation with uniform scale, given as a rotation-scale transformation
  // and as a plain matrix (orthonormalised on the way).
  tVector axis(0.2f, -1.0f, 0.6f);
  axis.Normalize();
  const Wm4::Matrix3<float> rotation(axis, 1.3f);
  qz::qzGenericTransformation<float> turned;
  turned.SetRotate(rotation);
  turned.SetUniformScale(1.5f);
  qz::qzGenericTransformation<float> matrix;
  matrix.SetMatrix(rotation * 1.5f);
  // Two routes must agree: transforming the triangles and then summing them, or summing first and
  // transforming the moments. They round differently, hence the tolerance.
  for (const auto* transformation : {&turned, &matrix}) {
    qzAutoRotationSystem pushed, added;
    pushed.pushTransformedTriangles(mesh.vertices.get(), mesh.indices.get(), *transformation, nullptr);
    added.addTransformedSystem(plain, *transformation);
    expectNear(added, pushed, 2e-3f);
  }
  // The geometry form walks the same triangles.
  qz::qzPointer<qz::qzGeometry> geometry = new qz::qzGeometry(mesh.vertices.get(), mesh.indices.get());
  qzAutoRotationSystem fromBuffers, fromGeometry;
  fromBuffers.pushTransformedTriangles(mesh.vertices.get(), mesh.indices.get(), turned, nullptr);
  fromGeometry.pushTransformedTriangles(geometry.get(), turned);
  EXPECT_TRUE(fromGeometry == fromBuffers);
}

TEST(AutoRotationSystem, IndicesAreReadAtTheirWidthCheckedAndCancelledByChunk) {
  // With 2002 vertices the indices also fit in 16 bits, and 6000 indices are enough for several
  // chunks.
  const Mesh wide = fan(2000);
  std::vector<int> corners(std::size_t(wide.indices->GetIndexQuantity()));
  for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = (*wide.indices)[int(i)];
  std::vector<tVector> points;
  for (int i = 0; i < wide.vertices->GetVertexQuantity(); ++i) points.push_back(wide.vertices->Position3(i));

  qzAutoRotationSystem all;
  all.pushTriangles(wide.vertices.get(), wide.indices.get(), nullptr);
  const Mesh narrow = makeMesh(points, corners, true);
  qzAutoRotationSystem fromShort;
  fromShort.pushTriangles(narrow.vertices.get(), narrow.indices.get(), nullptr);
  // The same triangles in the same order give the same rounding, so the sums must match exactly.
  EXPECT_TRUE(fromShort == all);

  // A set flag still takes the first chunk: 334 triangles, 1002 indices.
  const bool cancel = true;
  qzAutoRotationSystem cancelled;
  // The flag is true from the start, yet one chunk is added, so cancelling keeps a partial sum and
  // does not empty the record.
  cancelled.pushTriangles(wide.vertices.get(), wide.indices.get(), &cancel);
  const Mesh firstChunk = makeMesh(points, std::vector<int>(corners.begin(), corners.begin() + 1002));
  qzAutoRotationSystem expected;
  expected.pushTriangles(firstChunk.vertices.get(), firstChunk.indices.get(), nullptr);
  EXPECT_TRUE(cancelled == expected);
  EXPECT_FALSE(cancelled == all);

  // Triangles with a corner beyond the vertices, degenerate ones and a
  // trailing pair of indices add nothing.
  const Mesh one = makeMesh({tVector(0, 0, 0), tVector(1, 0, 0), tVector(0, 1, 0)}, {0, 1, 2});
  qzAutoRotationSystem single;
  single.pushTriangles(one.vertices.get(), one.indices.get(), nullptr);
  // Five triples and a leftover pair: the first is valid, the next two use index 3 and index -1
  // with only three vertices, and the last two repeat a corner and so have no area. The buffer
  // must be 32 bits wide to keep the -1.
  const Mesh extra = makeMesh({tVector(0, 0, 0), tVector(1, 0, 0), tVector(0, 1, 0)},
                              {0, 1, 2, 0, 1, 3, 0, -1, 2, 1, 1, 2, 0, 0, 0, 2, 1});
  qzAutoRotationSystem checked;
  checked.pushTriangles(extra.vertices.get(), extra.indices.get(), nullptr);
  EXPECT_TRUE(checked == single);
  // No data, no push.
  qzAutoRotationSystem none;
  none.pushTriangles(nullptr, one.indices.get(), nullptr);
  qz::qzPointer<qz::qzIndexBuffer> empty = new qz::qzIndexBuffer();
  none.pushTriangles(one.vertices.get(), empty.get(), nullptr);
  EXPECT_TRUE(none == qzAutoRotationSystem());
}

TEST(AutoRotationMetadata, TreesSumTheirGeometriesAndTheRecordRoundTrips) {
  const Mesh first = box(tVector(1, 1, 1));
  const Mesh second = fan(10);
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  qz::qzPointer<qz::qzGeometry> a = new qz::qzGeometry(first.vertices.get(), first.indices.get());
  qz::qzPointer<qz::qzGeometry> b = new qz::qzGeometry(second.vertices.get(), second.indices.get());
  qz::qzPointer<qz::qzLODNode> levels = new qz::qzLODNode();
  // The coarse level shares the buffers of the first one, so summing both levels would count the
  // fan twice and fail the comparison below.
  qz::qzPointer<qz::qzGeometry> coarse = new qz::qzGeometry(second.vertices.get(), second.indices.get());
  a->editLocalTransform(true).SetUniformScale(2.0f);
  root->attachChild(a.get());
  root->attachChild(levels.get());
  levels->attachLODChild(0, b.get());
  levels->attachLODChild(1, coarse.get());
  // World transforms must be up to date before the sum below reads them.
  root->UpdateGS(true);

  qzAutoRotationSystem ownA, ownB;
  ownA.pushTriangles(a.get(), nullptr);
  ownB.pushTriangles(b.get(), nullptr);
  qzAutoRotationSystem total;
  qzAutoRotationSystem::AddAutoRotationSystem(root.get(), total);
  // The scaled box counts four times; the level-of-detail node its first child.
  qzAutoRotationSystem expected;
  expected.addTransformedSystem(ownA, a->getWorldTransform());
  expected.addTransformedSystem(ownB, b->getWorldTransform());
  EXPECT_TRUE(total == expected);
  ASSERT_NE(qz::qzAutoRotationSystemMD::Find(a.get()), nullptr);
  EXPECT_TRUE(qz::qzAutoRotationSystemMD::Find(a.get())->getAutoRotationSystem() == ownA);
  // Summing the tree leaves records on the geometries but not on the root; CheckAndInitMetadata()
  // below adds those of the nodes.
  EXPECT_EQ(qz::qzAutoRotationSystemMD::Find(root.get()), nullptr);

  qz::qzAutoRotationSystemMD::CheckAndInitMetadata(root.get());
  const auto* node = qz::qzAutoRotationSystemMD::Find(root.get());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getMetadataTypeId(), 12);
  const auto* lod = qz::qzAutoRotationSystemMD::Find(levels.get());
  ASSERT_NE(lod, nullptr);
  qzAutoRotationSystem rootExpected;
  // A node's record is kept in the node's own space, so its children enter by their local
  // transforms, whereas the total above used world transforms.
  rootExpected.addTransformedSystem(ownA, a->getLocalTransform());
  rootExpected.addTransformedSystem(lod->getAutoRotationSystem(), levels->getLocalTransform());
  EXPECT_TRUE(node->getAutoRotationSystem() == rootExpected);

  // The record: the metadata part and 42 floats, equal after a round trip.
  qztest::ScopedRegistry registry;
  qz::qzMetadataInterface::RegisterFactory();
  qz::qzAutoRotationSystemMD::RegisterFactory();
  qz::qzPointer<qz::qzAutoRotationSystemMD> record = new qz::qzAutoRotationSystemMD();
  record->editAutoRotationSystem() = rootExpected;
  qz::qzBaseStream sizes;
  sizes.SetVersion(qz::qzStreamVersion::Output());
  // The 36 quartic and 6 quadratic floats take 4 bytes each, which makes 168 on top of the base
  // part.
  EXPECT_EQ(record->GetDiskUsed(sizes), record->qzMetadataInterface::GetDiskUsed(sizes) + 168);
  const std::string bytes = qztest::saveAlone(record.get(), qz::qzStreamVersion::Output());
  const qz::qzPointer<qz::qzRttiInterface> loaded = qztest::loadAlone(bytes, qz::qzStreamVersion::Output());
  ASSERT_NE(loaded.get(), nullptr);
  EXPECT_TRUE(record->Equals(loaded.get()));
  qz::qzRttiInterface* copy = nullptr;
  ASSERT_TRUE(record->Clone(copy));
  // Clone() hands back a raw pointer, so it goes into an owner at once and is released even if a
  // later check fails.
  qz::qzPointer<qz::qzRttiInterface> owned(copy);
  EXPECT_TRUE(record->Equals(copy));
  // Only the clone is changed. If both records shared their moments, they would still compare
  // equal.
  static_cast<qz::qzAutoRotationSystemMD*>(copy)->editAutoRotationSystem().mQuadraticMoments[0] += 1.0f;
  EXPECT_FALSE(record->Equals(copy));
}

} // namespace
