/*
 * Checks the value behaviour of a camera frame: its binary stream form, equality, text form and
 * use inside QVariant. Most cases build frames with makeFrame and compare them with operator==, so
 * the strictness of that operator decides what the other tests prove. The rotation is written w
 * first in code but w last in the stream and in the text. The animation case depends on the type
 * having been registered earlier in the same test.
 */
#include <qzGlView/qzCameraFrame.h>

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QVariant>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Takes w before x, y and z, in the order of the quaternion constructor.
qzCameraFrame makeFrame(float lx, float ly, float lz, float w, float x, float y, float z) {
  qzCameraFrame frame;
  frame.mLocation = Wm4::Vector3<float>(lx, ly, lz);
  frame.mRotation = Wm4::Quaternion<float>(w, x, y, z);
  return frame;
}

QByteArray streamed(const qzCameraFrame& frame) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << frame;
  return bytes;
}

// Seven doubles of 8 bytes make 56. The values are exact in binary, so widening them from float to
// double loses nothing and they can be compared with EXPECT_EQ.
TEST(CameraFrame, StreamFormIsSevenDoublesLocationFirstAndWLast) {
  const qzCameraFrame frame = makeFrame(1, 2, 3, 0.5f, -0.5f, 0.25f, 0.75f);
  const QByteArray bytes = streamed(frame);
  ASSERT_EQ(bytes.size(), 56);
  // Qt's default: big-endian doubles.
  QDataStream in(bytes);
  double values[7];
  for (double& value : values) in >> value;
  // The w of 0.5, given fourth to makeFrame, is expected at the end.
  const double expected[] = {1, 2, 3, -0.5, 0.25, 0.75, 0.5};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(values[i], expected[i]) << i;

  qzCameraFrame back;
  QDataStream reader(bytes);
  reader >> back;
  EXPECT_EQ(reader.status(), QDataStream::Ok);
  EXPECT_EQ(back, frame);

  // Single precision halves the form and still round-trips.
  QByteArray single;
  QDataStream out(&single, QIODevice::WriteOnly);
  // The precision is a setting of the stream and is not stored in the bytes, so a reader has to
  // choose the same one. Seven floats of 4 bytes make 28.
  out.setFloatingPointPrecision(QDataStream::SinglePrecision);
  out << frame;
  EXPECT_EQ(single.size(), 28);
}

TEST(CameraFrame, EveryTruncationFailsAndLeavesTheTargetUnchanged) {
  const QByteArray bytes = streamed(makeFrame(1, 2, 3, 0, 0, 0, 1));
  const qzCameraFrame original = makeFrame(9, 8, 7, 1, 0, 0, 0);
  // Covers 0 to 55 bytes. At 8 bytes the first coordinate, 1, can already be read in full, yet it
  // must not replace the 9 in the target. The frame may therefore be assigned only once all seven
  // values have arrived.
  for (int length = 0; length < bytes.size(); ++length) {
    qzCameraFrame target = original;
    QDataStream in(bytes.left(length));
    in >> target;
    EXPECT_NE(in.status(), QDataStream::Ok) << length;
    EXPECT_EQ(target, original) << "a read of " << length << " bytes changed the frame";
  }
}

// The two halves of a frame follow different rules. As floats, 0 and -0 are equal and NaN differs
// from itself; compared by bits, 0 and -0 differ.
TEST(CameraFrame, EqualityComparesLocationsAsFloatsAndOrientationsBitwise) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    qzCameraFrame a, b;
    bool equal;
    const char* what;
  };
  const Case cases[] = {
      {makeFrame(0, 1, 2, 1, 0, 0, 0), makeFrame(-0.0f, 1, 2, 1, 0, 0, 0), true, "location -0"},
      {makeFrame(0, 1, 2, 1, 0, 0, 0), makeFrame(0, 1, 2, 1, -0.0f, 0, 0), false, "orientation -0"},
      {makeFrame(nan, 1, 2, 1, 0, 0, 0), makeFrame(nan, 1, 2, 1, 0, 0, 0), false, "NaN location"},
      {makeFrame(0, 1, 2, 1, 0, 0, 0), makeFrame(0, 1, 2.5f, 1, 0, 0, 0), false, "other location"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    // The inequality operator is checked as well, so that it stays the exact opposite, including
    // for NaN.
    EXPECT_EQ(c.a != c.b, !c.equal) << c.what;
  }
}

// Whole numbers print without decimals and small ones with an exponent. The identity rotation
// reads [0, 0, 0, 1] because w comes last.
TEST(CameraFrame, TextForm) {
  EXPECT_EQ(makeFrame(1, 2, 3, 1, 0, 0, 0).toString().toStdString(),
            "Position [1, 2, 3] - Orientation [0, 0, 0, 1]");
  EXPECT_EQ(makeFrame(0.5f, -2, 1e-7f, 1, 0, 0, 0).toString().toStdString(),
            "Position [0.5, -2, 1e-07] - Orientation [0, 0, 0, 1]");
}

TEST(CameraFrame, TravelsInVariantsAndAnimates) {
  qzCameraFrame::Register();
  // The second call checks that registering again is harmless and leaves the name tied to the same
  // type id.
  qzCameraFrame::Register();
  EXPECT_EQ(QMetaType::type("qzCameraFrame"), qzCameraFrame::metaTypeId());

  // A QVariant streams through the registered operators.
  const qzCameraFrame frame = makeFrame(4, 5, 6, 1, 0, 0, 0);
  QByteArray bytes;
  {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QVariant::fromValue(frame);
  }
  QVariant back;
  QDataStream in(bytes);
  in >> back;
  // Stops the test if the stream did not restore the registered type, since value() would then
  // just return a default frame.
  ASSERT_EQ(back.userType(), qzCameraFrame::metaTypeId());
  EXPECT_EQ(back.value<qzCameraFrame>(), frame);

  // q and -q are one rotation: half-way the camera has not turned.
  const float h = std::sqrt(0.5f);
  QVariantAnimation animation;
  animation.setDuration(100);
  // The start is a quarter turn about y and the end is its negation. Blending the components
  // directly would give h + (-h) = 0 half-way, which is no rotation, so the interpolation has to
  // bring both to the same sign first.
  animation.setStartValue(QVariant::fromValue(makeFrame(0, 0, 0, h, 0, h, 0)));
  animation.setEndValue(QVariant::fromValue(makeFrame(10, 0, 0, -h, 0, -h, 0)));
  animation.setCurrentTime(50);
  const qzCameraFrame mid = animation.currentValue().value<qzCameraFrame>();
  EXPECT_FLOAT_EQ(mid.mLocation.X(), 5.0f);
  EXPECT_NEAR(mid.mRotation.W(), h, 1e-6f);
  EXPECT_NEAR(mid.mRotation.Y(), h, 1e-6f);
  // At time 0 the start value has to come back bit for bit, as the orientation comparison demands.
  animation.setCurrentTime(0);
  EXPECT_EQ(animation.currentValue().value<qzCameraFrame>(), makeFrame(0, 0, 0, h, 0, h, 0));
}

} // namespace
