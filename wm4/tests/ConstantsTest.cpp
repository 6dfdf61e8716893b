#include <Wm4/Box3.h>
#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>
#include <Wm4/Frustum3.h>
#include <Wm4/Matrix2.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Quaternion.h>

#include <gtest/gtest.h>

namespace {

// Process-wide objects of the libraries are built from the layer's constants
// while the program loads, in an order between translation units that nobody
// controls. The copies below are made before this file's own uses of the
// constants, as an object of another file would be: the constants must hold
// their values before any dynamic initialisation runs.
struct StaticCopies {
  Wm4::Box3<float> box;
  Wm4::Frustum3<double> frustum;
  Wm4::Vector2<float> unitY2;
  Wm4::Vector3<double> one3;
  Wm4::Vector4<float> unitW4;
  Wm4::Matrix2<double> identity2;
  Wm4::Matrix3<float> identity3;
  Wm4::Matrix4<double> identity4;
  Wm4::Quaternion<float> identityQ;
  Wm4::ColorRGB whiteRGB;
  Wm4::ColorRGBA whiteRGBA;
};
StaticCopies copyConstants();
const StaticCopies kStaticCopies = copyConstants();

TEST(ConstantsTest, HoldTheirValuesDuringStaticInitialisation) {
  const StaticCopies& c = kStaticCopies;
  using V3f = Wm4::Vector3<float>;
  using V3d = Wm4::Vector3<double>;
  EXPECT_EQ(c.box.Axis[0], V3f(1, 0, 0));
  EXPECT_EQ(c.box.Axis[1], V3f(0, 1, 0));
  EXPECT_EQ(c.box.Axis[2], V3f(0, 0, 1));
  EXPECT_EQ(c.frustum.DVector, V3d(0, 0, -1));
  EXPECT_EQ(c.frustum.UVector, V3d(0, 1, 0));
  EXPECT_EQ(c.frustum.RVector, V3d(1, 0, 0));
  EXPECT_EQ(c.unitY2, Wm4::Vector2<float>(0, 1));
  EXPECT_EQ(c.one3, V3d(1, 1, 1));
  EXPECT_EQ(c.unitW4, Wm4::Vector4<float>(0, 0, 0, 1));
  EXPECT_EQ(c.identity2, Wm4::Matrix2<double>(1, 0, 0, 1));
  EXPECT_EQ(c.identity3, Wm4::Matrix3<float>(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_EQ(c.identity4, Wm4::Matrix4<double>(false));
  EXPECT_EQ(c.identityQ, Wm4::Quaternion<float>(1, 0, 0, 0));
  EXPECT_EQ(c.whiteRGB, Wm4::ColorRGB(1, 1, 1));
  EXPECT_EQ(c.whiteRGBA, Wm4::ColorRGBA(1, 1, 1, 1));
}

StaticCopies copyConstants() {
  StaticCopies c;
  c.unitY2 = Wm4::Vector2<float>::UNIT_Y;
  c.one3 = Wm4::Vector3<double>::ONE;
  c.unitW4 = Wm4::Vector4<float>::UNIT_W;
  c.identity2 = Wm4::Matrix2<double>::IDENTITY;
  c.identity3 = Wm4::Matrix3<float>::IDENTITY;
  c.identity4 = Wm4::Matrix4<double>::IDENTITY;
  c.identityQ = Wm4::Quaternion<float>::IDENTITY;
  c.whiteRGB = Wm4::ColorRGB::WHITE;
  c.whiteRGBA = Wm4::ColorRGBA::WHITE;
  return c;
}

} // namespace
