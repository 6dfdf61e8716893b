/*
 * Pins down the values that new drivers and physics parameters start with, and checks that their
 * setters store what they are given. The second test follows the reference counts of the OBJ
 * driver's default material while it is set again, replaced and renamed.
 */
#include <qzSceneGraph/qzFileStreamMeshDriver.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzObjMeshDriver.h>
#include <qzSceneGraph/qzPhysicsSceneParameters.h>

#include <gtest/gtest.h>

namespace {

TEST(DriverSettings, NewDriversAndParametersHaveTheirDefaults) {
  const qz::qzObjMeshDriver obj;
  EXPECT_FALSE(obj.isCompatibilityMaximized());
  EXPECT_FALSE(obj.shouldAddNodeInBetween());
  EXPECT_TRUE(obj.usesOutOfCore());
  EXPECT_EQ(obj.getDefaultUtf8GeometryName(), "Unnamed");
  EXPECT_EQ(obj.getDefaultUtf8ImageName(), "img");
  EXPECT_EQ(obj.getDefaultUtf8MaterialName(), "default_obj_material");
  ASSERT_NE(obj.getDefaultMaterial(), nullptr);
  EXPECT_EQ(obj.getDefaultMaterial()->getDiffuse(), Wm4::ColorRGB(0.8f, 0.8f, 0.8f));

  qz::qzFileStreamMeshDriver stream;
  std::int32_t load = 0, save = 0;
  stream.getStreamBufferSize(load, save);
  EXPECT_EQ(load, 1048576);
  EXPECT_EQ(save, 1048576);
  stream.setStreamBufferSize(-3, 77);
  stream.getStreamBufferSize(load, save);
  // The driver hands back even a negative size unchanged; it neither clamps nor rounds what it is
  // given.
  EXPECT_EQ(load, -3);
  EXPECT_EQ(save, 77);

  qz::qzPhysicsSceneParameters physics;
  EXPECT_EQ(physics.getWorldScale(), 0.0f);
  EXPECT_EQ(physics.getCollisionTolerance(), 0.0f);
  EXPECT_EQ(physics.getGravity(), Wm4::Vector3<float>(0, 0, 0));
  physics.setGravity(1.0f, -2.0f, 3.5f);
  // A copy, so the reset to zero on the next line does not change it. Without that reset the
  // vector overload could do nothing and still pass.
  const Wm4::Vector3<float> byComponents = physics.getGravity();
  physics.setGravity(Wm4::Vector3<float>(0, 0, 0));
  physics.setGravity(Wm4::Vector3<float>(1.0f, -2.0f, 3.5f));
  EXPECT_EQ(physics.getGravity(), byComponents);
}

TEST(DriverSettings, TheDefaultMaterialIsReferencedBeforeTheOldOneIsReleased) {
  qz::qzObjMeshDriver obj;
  qz::qzMaterialState* held = obj.getDefaultMaterial();
  EXPECT_EQ(held->GetReferences(), 1);
  // The driver is its only holder: setting it again must not free it.
  obj.setDefaultMaterial(held);
  EXPECT_EQ(obj.getDefaultMaterial(), held);
  EXPECT_EQ(held->GetReferences(), 1);

  // A second holder, which keeps the old material alive after the driver lets go of it: its count
  // goes from 1 to 2 here and is back at 1 after the replacement.
  const qz::qzPointer<qz::qzMaterialState> old = held;
  const qz::qzPointer<qz::qzMaterialState> replacement = new qz::qzMaterialState();
  obj.setDefaultMaterial(replacement.get());
  // One reference is this test's pointer, the other the driver's.
  EXPECT_EQ(replacement->GetReferences(), 2);
  EXPECT_EQ(old->GetReferences(), 1);

  obj.setDefaultUtf8MaterialName("steel");
  EXPECT_EQ(obj.getDefaultUtf8MaterialName(), "steel");
  // Setting the name also renames the material the driver holds at that moment.
  EXPECT_EQ(replacement->GetName(), "steel");
  // Passes the driver its own current name, which must survive being assigned to itself.
  obj.setDefaultUtf8GeometryName(obj.getDefaultUtf8GeometryName());
  EXPECT_EQ(obj.getDefaultUtf8GeometryName(), "Unnamed");
}

} // namespace
