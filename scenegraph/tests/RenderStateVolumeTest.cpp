// Render states and legacy bounding volumes: their stream records, copies,
// comparisons and the volume geometry.

#include "QzLogCapture.h"
#include "SceneTestSupport.h"
#include "StreamTestSupport.h"
#include "TruncationCheck.h"

#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzLegacyBoxBV.h>
#include <qzSceneGraph/qzLegacySphereBV.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzAlphaState.h>
#include <qzSceneGraph/qzCullState.h>
#include <qzSceneGraph/qzPolygonOffsetState.h>
#include <qzSceneGraph/qzStencilState.h>
#include <qzSceneGraph/qzWireframeState.h>
#include <qzSceneGraph/qzZBufferState.h>

#include <Wm4/Math.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using namespace qztest;
using qz::qzAlphaState;
using qz::qzLegacyBoxBV;
using qz::qzLegacySphereBV;
using qz::qzStreamVersion;
using tVector = Wm4::Vector3<float>;

const qzStreamVersion kVersion(6, 32);

using StateRegistry = SceneRegistry;

/// The bytes of a lone object's record after its (unnamed, controller-less)
/// object part.
std::string fieldsOf(const std::string& bytes, const qzRttiInterface& object) {
  // Only the type name varies in length: one of 14 characters gives 13 + 4 + 14 + 4 + 8 + 4 + 4 =
  // 51. An object with a name of its own would shift the fields, so the callers pass unnamed ones.
  const std::size_t start = 13 + 4 + std::strlen(object.GetType().GetName()) + 4 + 8 + 4 + 4;
  return bytes.substr(start);
}

/// The stream takes a reference on the object: it must live on the heap.
template <class T> qz::qzPointer<T> roundTrip(const qz::qzPointer<T>& object) {
  // The result is null if loading fails or yields another type. The returned pointer takes its
  // reference before loaded releases its own.
  const qz::qzPointer<qzRttiInterface> loaded = loadAlone(saveAlone(object.get(), kVersion), kVersion);
  return qz::qzPointer<T>(dynamic_cast<T*>(loaded.get()));
}

class RenderStates : public ::testing::Test {
protected:
  StateRegistry mRegistry;
};

TEST_F(RenderStates, DefaultAlphaRecordIsByteExact) {
  qz::qzPointer<qzAlphaState> alpha(new qzAlphaState());
  const std::string bytes = saveAlone(alpha, kVersion);
  Bytes expected;
  // Flags take one byte, enums and floats four: 1 + 4 + 4 + 1 + 4 + 4 = 18, the size listed for
  // this state in the next test.
  expected.u8(0).i32(4).i32(5).u8(0).i32(7).f32(0.0f);
  EXPECT_EQ(fieldsOf(bytes, *alpha), expected.data);
  EXPECT_EQ(alpha->GetStateType(), qz::qzGlobalState::ALPHA);
  // The blend value indexes the name table, so the table must keep the enum's order.
  EXPECT_STREQ(qzAlphaState::ms_aacSrcBlend[alpha->mSrcBlend], "SBF_SRC_ALPHA");
}

TEST_F(RenderStates, RecordSizesAndDefaultsOfEveryKind) {
  qz::qzPointer<qz::qzStencilState> stencil(new qz::qzStencilState());
  const struct {
    qz::qzPointer<qz::qzGlobalState> state;
    std::size_t bytes;
  } cases[] = {{new qzAlphaState(), 18},         {new qz::qzCullState(), 9},      {new qz::qzPolygonOffsetState(), 11},
               {stencil.get(), 29},              {new qz::qzWireframeState(), 1}, {new qz::qzZBufferState(), 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state->GetType().GetName());
    EXPECT_EQ(fieldsOf(saveAlone(c.state, kVersion), *c.state).size(), c.bytes);
  }
  // The masks default to all ones and are stored as such.
  Bytes masks;
  masks.u8(0).i32(0).u32(0).u32(0xFFFFFFFFu).u32(0xFFFFFFFFu).i32(0).i32(0).i32(0);
  EXPECT_EQ(fieldsOf(saveAlone(stencil, kVersion), *stencil), masks.data);
}

TEST_F(RenderStates, EveryKindRoundTripsEqualWithChangedFields) {
  qz::qzPointer<qzAlphaState> alpha(new qzAlphaState());
  // Changed fields matter here: one left at its default would compare equal even if the stream had
  // dropped it.
  alpha->mBlendEnabled = true;
  alpha->mDstBlend = qzAlphaState::DBF_ONE;
  alpha->mReference = 0.25f;
  qz::qzPointer<qz::qzCullState> cull(new qz::qzCullState());
  cull->mFrontMode = qz::qzCullState::FT_CW;
  qz::qzPointer<qz::qzPolygonOffsetState> offset(new qz::qzPolygonOffsetState());
  offset->mLineEnabled = true;
  offset->mBias = -2.5f;
  qz::qzPointer<qz::qzStencilState> stencil(new qz::qzStencilState());
  stencil->mReference = 7;
  stencil->mOnZPass = qz::qzStencilState::OT_INVERT;
  qz::qzPointer<qz::qzWireframeState> wire(new qz::qzWireframeState());
  wire->mEnabled = true;
  qz::qzPointer<qz::qzZBufferState> depth(new qz::qzZBufferState());
  depth->mWritable = false;
  depth->SetName("depth");

  for (qz::qzGlobalState* state : std::initializer_list<qz::qzGlobalState*>{alpha, cull, offset, stencil, wire, depth}) {
    SCOPED_TRACE(state->GetType().GetName());
    const qz::qzPointer<qzRttiInterface> loaded = loadAlone(saveAlone(state, kVersion), kVersion);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->Equals(state));
    // A null target makes Clone create the object; held then takes it over so that it is released.
    qzRttiInterface* clone = nullptr;
    ASSERT_TRUE(state->Clone(clone));
    const qz::qzPointer<qzRttiInterface> held(clone);
    EXPECT_TRUE(clone->Equals(state));
  }
  // Only the destination blend differs.
  qzAlphaState plain;
  plain.mBlendEnabled = true;
  plain.mReference = 0.25f;
  EXPECT_FALSE(plain.Equals(alpha));
  EXPECT_EQ(roundTrip(depth)->GetName(), "depth");
}

TEST_F(RenderStates, ComparisonsAndClonesCoverWhatIsNotStored) {
  qzAlphaState a;
  qz::qzPointer<qzAlphaState> b(new qzAlphaState());
  b->mConstantColor = Wm4::ColorRGBA(0.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_FALSE(a.Equals(b));  // not stored, yet compared
  EXPECT_TRUE(roundTrip(b)->mConstantColor == Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
  // NaN is unequal to itself, so two states with the same NaN reference do not compare equal.
  a.mReference = std::numeric_limits<float>::quiet_NaN();
  qzAlphaState c;
  c.mReference = a.mReference;
  EXPECT_FALSE(a.Equals(&c));

  qz::qzZBufferState named;
  named.SetName("left");
  qz::qzZBufferState other;
  other.SetName("right");
  EXPECT_FALSE(named.Equals(&other));

  // A clone into a state of another kind fails and leaves it alone.
  qz::qzPointer<qz::qzStencilState> stencil(new qz::qzStencilState());
  // A non-null target makes Clone copy into that object instead of creating one, so the kinds must
  // match.
  qzRttiInterface* target = stencil.get();
  qz::qzCullState cull;
  EXPECT_FALSE(cull.Clone(target));
  EXPECT_EQ(target, stencil.get());
}

TEST_F(RenderStates, AbstractStateLoadsNullAndSpatialsKeepNone) {
  Bytes bytes;
  // The record is written by hand because an abstract class has no object to save. Its key is
  // merely an arbitrary non-null number.
  bytes.marker().beginRecord("qzCore.qzGlobalState", true).key(reinterpret_cast<void*>(0x10)).str("").u32(0).endRecord();
  LogCapture quiet;
  bool error = false;
  EXPECT_EQ(loadAlone(bytes.data, kVersion, &error), nullptr);

  qz::qzPointer<qz::qzNode> node(new qz::qzNode());
  qz::qzPointer<qz::qzWireframeState> wire(new qz::qzWireframeState());
  // The node drops the state: its list stays empty, and the one reference left is the local wire
  // pointer.
  node->setGlobalState(wire);
  EXPECT_EQ(node->getGlobalStateQuantity(), 0);
  EXPECT_EQ(wire->GetReferences(), 1);
}

// ------------------------------------------------------------------ volumes

TEST(LegacyVolumes, ConversionsBetweenTheKinds) {
  qzLegacyBoxBV box;
  EXPECT_EQ(box.GetBox().Extent[0], 1.0f);  // the unit cube by default
  qzLegacySphereBV sphere(tVector(1, 2, 3), 2.0f);
  // A box made from a sphere is the cube around it: extents equal to the radius, axes along the
  // coordinate axes.
  box.CopyFrom(&sphere);
  EXPECT_TRUE(box.GetCenter() == tVector(1, 2, 3));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(box.GetBox().Extent[i], 2.0f);
    EXPECT_EQ(box.GetBox().Axis[i][i], 1.0f);
  }
  // The extents are now 1, 2 and 2. The box reports the largest as its radius, but a sphere made
  // from it must reach the corners: sqrt(1 + 4 + 4) = 3.
  box.Box().Extent[0] = 1.0f;
  EXPECT_EQ(box.GetRadius(), 2.0f);
  sphere.CopyFrom(&box);
  EXPECT_FLOAT_EQ(sphere.GetRadius(), 3.0f);

  // Growing a sphere by a box merges with the box's sphere.
  qzLegacySphereBV grown(tVector(0, 0, 0), 1.0f);
  // Its extents are 1, 0 and 0, so its sphere has radius 1 and reaches from x = 9 to 11.
  qzLegacyBoxBV far(Wm4::Box3<float>(tVector(10, 0, 0), tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z, 1, 0, 0));
  grown.GrowToContain(&far);
  EXPECT_TRUE(grown.Contains(tVector(-1, 0, 0)));
  EXPECT_TRUE(grown.Contains(tVector(11, 0, 0)));
  qzLegacyBoxBV merged;
  merged.GrowToContain(&far);
  EXPECT_TRUE(merged.Contains(tVector(10.5f, 0, 0)));
  EXPECT_TRUE(merged.Contains(tVector(-1, -1, -1)));
}

TEST(LegacyVolumes, WhichSideAndEqualsTolerances) {
  const Wm4::Plane3<float> plane(tVector::UNIT_Z, 0.0f);
  qzLegacySphereBV point(tVector(0, 0, 0), 0.0f);
  qzLegacyBoxBV flat(Wm4::Box3<float>(tVector(0, 0, 0), tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z, 0, 0, 0));
  // The kinds break ties differently: with no size and the centre on the plane, a sphere counts as
  // behind (-1) and a box as in front (1).
  const struct {
    const qz::qzLegacyBoundingVolume* volume;
    float z;
    int side;
  } sides[] = {{&point, 0.0f, -1}, {&flat, 0.0f, 1}, {&point, 2.0f, 1}, {&flat, -2.0f, -1}};
  for (const auto& c : sides) {
    // The table stores const pointers, but the volumes themselves are not const, so casting that
    // away to move them is allowed.
    auto* volume = const_cast<qz::qzLegacyBoundingVolume*>(c.volume);
    volume->SetCenter(tVector(0, 0, c.z));
    EXPECT_EQ(volume->WhichSide(plane), c.side) << volume->GetBVType() << " at " << c.z;
  }
  // The centre is 0.5 from the plane, less than the radius 1, so neither side holds the whole
  // sphere.
  qzLegacySphereBV straddling(tVector(0, 0, 0.5f), 1.0f);
  EXPECT_EQ(straddling.WhichSide(plane), 0);

  // The centre may be off by 0.0005 but not 0.0011, the radius by 0.00005 but not 0.0002, so each
  // has its own tolerance.
  const struct {
    tVector offset;
    float radius;
    bool equal;
  } spheres[] = {{tVector(0.0005f, 0, 0), 1.00005f, true},
                 {tVector(0.0011f, 0, 0), 1.0f, false},
                 {tVector(0, 0, 0), 1.0002f, false}};
  const qzLegacySphereBV unit(tVector(0, 0, 0), 1.0f);
  for (const auto& c : spheres) {
    const qzLegacySphereBV other(c.offset, c.radius);
    EXPECT_EQ(unit.Equals(&other), c.equal) << c.offset[0] << " " << c.radius;
  }
  qzLegacyBoxBV a;
  qzLegacyBoxBV b;
  EXPECT_TRUE(a.Equals(&b));
  // Boxes have no tolerance: the next float above 1 already makes them unequal.
  b.Box().Extent[2] = std::nextafter(1.0f, 2.0f);
  EXPECT_FALSE(a.Equals(&b));
}

TEST(LegacyVolumes, LinesRaysAndSegmentsByTheBounds) {
  // Unbounded ends are given as the largest float: -kMax to kMax is a line, 0 to kMax a ray, and
  // finite limits a segment.
  constexpr float kMax = Wm4::Math<float>::MAX_REAL;
  // Both volumes sit behind the origin along -X.
  qzLegacySphereBV sphere(tVector(-5, 0, 0), 1.0f);
  qzLegacyBoxBV box(Wm4::Box3<float>(tVector(-5, 0, 0), tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z, 1, 1, 1));
  for (const qz::qzLegacyBoundingVolume* volume : {static_cast<const qz::qzLegacyBoundingVolume*>(&sphere),
                                                   static_cast<const qz::qzLegacyBoundingVolume*>(&box)}) {
    SCOPED_TRACE(volume->GetBVType());
    EXPECT_TRUE(volume->TestIntersection(tVector(0, 0, 0), tVector::UNIT_X, -kMax, kMax));  // line
    EXPECT_FALSE(volume->TestIntersection(tVector(0, 0, 0), tVector::UNIT_X, 0.0f, kMax));  // ray
    EXPECT_TRUE(volume->TestIntersection(tVector(0, 0, 0), -tVector::UNIT_X, 0.0f, kMax));
    // Both volumes span x from -6 to -4, so along -X they start 4 units away: a segment of 10
    // reaches them, one of 3 ends short.
    EXPECT_TRUE(volume->TestIntersection(tVector(0, 0, 0), -tVector::UNIT_X, 0.0f, 10.0f));  // segment
    EXPECT_FALSE(volume->TestIntersection(tVector(0, 0, 0), -tVector::UNIT_X, 0.0f, 3.0f));
  }
  // A segment wholly inside the box meets the solid box.
  EXPECT_TRUE(box.TestIntersection(tVector(-5.5f, 0, 0), tVector::UNIT_X, 0.0f, 1.0f));

  // Reaches to x = -4.1, just past the box face at -4. Its centre is 1.5 from the other sphere's,
  // less than 0.6 + 1.
  qzLegacySphereBV near(tVector(-3.5f, 0, 0), 0.6f);
  qzLegacySphereBV away(tVector(5, 0, 0), 1.0f);
  EXPECT_TRUE(box.TestIntersection(&near));
  EXPECT_TRUE(near.TestIntersection(&box));
  EXPECT_TRUE(near.TestIntersection(&sphere));
  EXPECT_FALSE(away.TestIntersection(&box));
  EXPECT_FALSE(away.TestIntersection(&sphere));
}

TEST(LegacyVolumes, DataAndTransforms) {
  auto* points = new tVector[4]{tVector(0, 0, 0), tVector(2, 0, 0), tVector(0, 4, 0), tVector(2, 4, 0)};
  qz::qzPointer<qz::qzVector3fArray> array(new qz::qzVector3fArray(4, points));
  qzLegacyBoxBV box;
  box.ComputeFromData(array);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(box.Contains(points[i])) << i;
  EXPECT_NEAR(box.GetCenter()[1], 2.0f, 1e-5f);
  // The cast gives the null pointer its type for the call; null data leaves the box as it was.
  box.ComputeFromData(static_cast<const qz::qzVector3fArray*>(nullptr));
  EXPECT_NEAR(box.GetCenter()[1], 2.0f, 1e-5f);

  qzLegacySphereBV sphere;
  {
    LogCapture quiet;
    // The line goes to standard output, not to the log, so it needs a capture of its own.
    testing::internal::CaptureStdout();
    sphere.ComputeFromData(array);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Update bounding volume from sphereBV\n");
  }
  EXPECT_TRUE(sphere.GetCenter() == tVector(1, 2, 0));
  // The centre is the mean of the points and the radius reaches the farthest of them: sqrt(1 + 4).
  EXPECT_FLOAT_EQ(sphere.GetRadius(), std::sqrt(5.0f));

  qz::qzGenericTransformation<float> move;
  // Scaling comes before translating: (1, 2, 0) doubles to (2, 4, 0) and then moves to (2, 4, 1);
  // the other order would give z = 2.
  move.SetTranslate(tVector(0, 0, 1));
  move.SetUniformScale(2.0f);
  qzLegacySphereBV moved;
  sphere.TransformBy(move, &moved);
  EXPECT_TRUE(moved.GetCenter() == tVector(2, 4, 1));
  EXPECT_FLOAT_EQ(moved.GetRadius(), 2.0f * std::sqrt(5.0f));

  qzLegacyBoxBV wrongKind;
  testing::internal::CaptureStdout();
  sphere.TransformBy(move, &wrongKind);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "qzLegacySphereBV::TransformBy assertion failed\n");
  EXPECT_EQ(wrongKind.GetBox().Extent[0], 1.0f);
  EXPECT_TRUE(wrongKind.GetCenter() == tVector(0, 0, 0));
}

TEST(LegacyVolumes, StreamedUnderBothNames) {
  StateRegistry registry;
  qz::qzPointer<qzLegacyBoxBV> box(
      new qzLegacyBoxBV(Wm4::Box3<float>(tVector(1, 2, 3), tVector::UNIT_Y, tVector::UNIT_Z, tVector::UNIT_X, 4, 5, 6)));
  qz::qzPointer<qzLegacySphereBV> sphere(new qzLegacySphereBV(tVector(7, 8, 9), 10.0f));
  // A box stores 15 floats, centre, axes and extents, in 60 bytes; a sphere stores 4 floats in 16.
  EXPECT_EQ(fieldsOf(saveAlone(box, kVersion), *box).size(), 60u);
  EXPECT_EQ(fieldsOf(saveAlone(sphere, kVersion), *sphere).size(), 16u);
  EXPECT_TRUE(roundTrip(box)->Equals(box));
  EXPECT_TRUE(roundTrip(sphere)->Equals(sphere));

  // The older name: the record of a box under "qzCore.qzBoxBV".
  Bytes bytes;
  bytes.marker().beginRecord("qzCore.qzBoxBV", true).key(box.get()).str("").u32(0);
  // Centre, then the three axes, then the extents. The permuted axes and unequal extents would
  // expose a changed order.
  for (float f : {1.f, 2.f, 3.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 4.f, 5.f, 6.f}) bytes.f32(f);
  bytes.endRecord();
  const qz::qzPointer<qzRttiInterface> loaded = loadAlone(bytes.data, kVersion);
  ASSERT_NE(loaded, nullptr);
  // The old name leads to the current class, so data saved under it still loads.
  ASSERT_TRUE(loaded->IsDerived(qzLegacyBoxBV::TYPE));
  EXPECT_TRUE(loaded->Equals(box));

  Bytes abstract;
  abstract.marker().beginRecord("qzCore.qzLegacyBoundingVolume", true).key(box.get()).str("").u32(0).endRecord();
  LogCapture quiet;
  EXPECT_EQ(loadAlone(abstract.data, kVersion), nullptr);
}

TEST(StatesAndVolumes, EveryTruncationOfAStreamOfAllKindsFailsCleanly) {
  StateRegistry registry;
  // These pointers own the objects; roots below holds bare copies and is valid only as long as
  // this array.
  qz::qzPointer<qz::qzObject> objects[] = {new qzAlphaState(),          new qz::qzCullState(),
                                           new qz::qzPolygonOffsetState(), new qz::qzStencilState(),
                                           new qz::qzWireframeState(),     new qz::qzZBufferState(),
                                           new qzLegacyBoxBV(),            new qzLegacySphereBV(tVector(1, 1, 1), 2)};
  std::vector<qzRttiInterface*> roots;
  for (auto& object : objects) roots.push_back(object.get());
  expectEveryTruncationFailsOrEndsOnARecord(roots, kVersion);
}

} // namespace
