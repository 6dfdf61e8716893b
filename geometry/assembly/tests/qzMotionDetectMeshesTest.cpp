/*
 * Checks the geometry, names and materials of the meshes qzMotionDetect builds to show a removal
 * direction, a translation and an axis. Each test makes its own pair of stacked cubes, passes them
 * as bare pointers and compares chosen vertices with positions worked out by hand from the cubes'
 * extents. The vertex numbers are therefore part of what is tested: reordering a mesh's vertices
 * fails here even if its shape stays the same.
 */
#include <qzInverseKinematicsLib/qzMotionDetect.h>

#include "AssemblyTestMeshes.h"

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using assemblytest::V3;
using V3d = Wm4::Vector3<double>;

/// The bolt, the unit cube, under the plate, the unit cube one higher.
struct Parts {
  Parts() {
    bolt = assemblytest::makeMesh(assemblytest::cube(V3(0, 0, 0)));
    plate = assemblytest::makeMesh(assemblytest::cube(V3(0, 0, 1)));
    // These names come back in the marker names expected below, such as "Unmount_bolt/plate".
    bolt->SetName("bolt");
    plate->SetName("plate");
  }
  qz::qzPointer<qz::qzTriMesh> bolt, plate;
};

// Red, alpha and shininess follow level while green and blue stay fixed, so an average of two
// states shows in the first three and leaves the others unchanged.
qz::qzMaterialState* material(float level) {
  auto* state = new qz::qzMaterialState();
  state->setDiffuse(Wm4::ColorRGB(level, 0.5f, 1.0f));
  state->setAlpha(level);
  state->setShininess(10.0f * level);
  return state;
}

V3 vertex(const qz::qzTriMesh* mesh, int i) { return mesh->getVertexBuffer()->Position3(i); }

void expectNear(const V3& a, const V3& b) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-5f) << k;
}

TEST(qzMotionDetectMeshes, RemovalMarkersBeyondTheOverlap) {
  Parts parts;
  parts.bolt->setMaterialState(material(0.25f), true);
  const qzMotionDetect detect;
  // Only the inner tip depends on doubleCone; names, counts, rings and outer tips must come out
  // the same for both values.
  for (const bool doubleCone : {false, true}) {
    SCOPED_TRACE(doubleCone);
    qz::qzPointer<qz::qzSpatial> root =
        detect.computeDisassemblyDirectionMesh(V3d(0, 0, 1), doubleCone, parts.bolt.get(), parts.plate.get());
    auto* node = dynamic_cast<qz::qzNode*>(root.get());
    // ASSERT rather than EXPECT, since the lines after it dereference the result of the cast.
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->getNbChildren(), 2);
    auto* a = dynamic_cast<qz::qzTriMesh*>(node->getChild(0));
    auto* b = dynamic_cast<qz::qzTriMesh*>(node->getChild(1));
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(a->GetName(), "Unmount_bolt/plate");
    EXPECT_EQ(b->GetName(), "Unmount_plate/bolt");
    for (const qz::qzTriMesh* m : {static_cast<const qz::qzTriMesh*>(a), static_cast<const qz::qzTriMesh*>(b)}) {
      EXPECT_EQ(m->getVertexBuffer()->GetVertexQuantity(), 22);
      EXPECT_EQ(m->getIndexBuffer()->GetIndexQuantity(), 60);
    }
    // O (0.5, 0.5, 1), Lambda 2, f -1.6, g 1.6, cone length 0.32, radius 0.096.
    for (int k = 0; k < 10; ++k) {
      // Both markers lie 1.6 from O along z: 1 + 1.6 = 2.6 for a and 1 - 1.6 = -0.6 for b.
      EXPECT_NEAR(vertex(a, k)[2], 2.6f, 1e-5f);
      EXPECT_NEAR(vertex(b, 10 + k)[2], -0.6f, 1e-5f);
      EXPECT_NEAR((vertex(a, k) - V3(0.5f, 0.5f, 2.6f)).Length(), 0.096f, 1e-5f);
    }
    expectNear(vertex(a, 21), V3(0.5f, 0.5f, 2.92f));
    expectNear(vertex(b, 20), V3(0.5f, 0.5f, -0.92f));
    // A single cone has this vertex in its base plane at 2.6; a double cone pulls it one cone
    // length inwards, 2.6 - 0.32 = 2.28.
    expectNear(vertex(a, 20), V3(0.5f, 0.5f, doubleCone ? 2.28f : 2.6f));
    expectNear(vertex(b, 21), V3(0.5f, 0.5f, doubleCone ? -0.28f : -0.6f));
    // The markers share the parts' own material states.
    EXPECT_EQ(a->getMaterialState(), parts.bolt->getMaterialState());
    // The plate was given no material, so its marker has none either, and the bolt's is not
    // borrowed.
    EXPECT_EQ(b->getMaterialState(), nullptr);
  }
}

TEST(qzMotionDetectMeshes, TranslationArrowAndAxisCylinder) {
  Parts parts;
  const qzMotionDetect detect;
  // The direction has length 2, yet the tips expected below follow from the parts' extent alone.
  qz::qzPointer<qz::qzTriMesh> arrow = detect.computeTranslationMesh(V3d(0, 0, 2), parts.bolt.get(), parts.plate.get());
  EXPECT_EQ(arrow->getVertexBuffer()->GetVertexQuantity(), 64);
  EXPECT_EQ(arrow->getIndexBuffer()->GetIndexQuantity(), 240);
  // Span -1.25 to 1.25 about z = 1, cones of 0.25.
  expectNear(vertex(arrow.get(), 60), V3(0.5f, 0.5f, -0.5f));
  // The shaft ends at 1 + 1.25 = 2.25 and the cone adds 0.25.
  expectNear(vertex(arrow.get(), 63), V3(0.5f, 0.5f, 2.5f));
  EXPECT_EQ(arrow->getMaterialState(), nullptr);

  // The axis z through (0.5, 0.5, 0): the parts span 0 to 2 along it, grown
  // by 1 % to 2.04 and drawn 1.25 times as long.
  qz::qzPointer<qz::qzTriMesh> cylinder =
      qzMotionDetect::ComputeAxisMesh(V3d(0, 0, 1), V3d(0.5, 0.5, 0), parts.bolt.get(), parts.plate.get());
  EXPECT_EQ(cylinder->getVertexBuffer()->GetVertexQuantity(), 42);
  EXPECT_EQ(cylinder->getIndexBuffer()->GetIndexQuantity(), 120);
  // Half the drawn length is 2.04 * 1.25 / 2 = 1.275, measured from the middle z = 1.
  expectNear(vertex(cylinder.get(), 40), V3(0.5f, 0.5f, -0.275f));
  expectNear(vertex(cylinder.get(), 41), V3(0.5f, 0.5f, 2.275f));
  EXPECT_NEAR((vertex(cylinder.get(), 3) - V3(0.5f, 0.5f, -0.275f)).Length(), 0.01275f, 1e-6f);
  EXPECT_EQ(cylinder->getMaterialState(), nullptr);

  // One material is taken as it is, two are averaged.
  parts.plate->setMaterialState(material(0.5f), true);
  cylinder = qzMotionDetect::ComputeAxisMesh(V3d(0, 0, 1), V3d(0.5, 0.5, 0), parts.bolt.get(), parts.plate.get());
  ASSERT_NE(cylinder->getMaterialState(), nullptr);
  // The values match the plate's but the state is another object, unlike the removal markers,
  // which share theirs.
  EXPECT_NE(cylinder->getMaterialState(), parts.plate->getMaterialState());
  EXPECT_FLOAT_EQ(cylinder->getMaterialState()->getDiffuse()[0], 0.5f);
  EXPECT_FLOAT_EQ(cylinder->getMaterialState()->getShininess(), 5.0f);
  parts.bolt->setMaterialState(material(0.25f), true);
  arrow = detect.computeTranslationMesh(V3d(0, 0, 1), parts.bolt.get(), parts.plate.get());
  ASSERT_NE(arrow->getMaterialState(), nullptr);
  // The mean of 0.25 and 0.5.
  EXPECT_FLOAT_EQ(arrow->getMaterialState()->getAlpha(), 0.375f);
  EXPECT_FLOAT_EQ(arrow->getMaterialState()->getDiffuse()[2], 1.0f);
}

} // namespace
