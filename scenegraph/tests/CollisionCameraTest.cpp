// The collision camera updater in a real scene: obstacles named "col_",
// walls under moved nodes, the camera node moved by the ordinary updater.

#include "CollisionTestSupport.h"
#include "QzLogCapture.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzBasicCameraUpdater.h>
#include <qzSceneGraph/qzCollisionCameraUpdater.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>

#include <Wm4/Matrix3.h>

#include <gtest/gtest.h>

namespace {

using namespace qztest;
using qz::qzPointer;

constexpr float kHalfPi = 1.5707964f;

/// A scene with a camera node (under a parent placed at `parentOffset`) at
/// the world origin, moved by a basic updater wrapped in the collision one.
struct CameraScene {
  explicit CameraScene(const tVec& parentOffset = tVec::ZERO, float radius = 0.5f, float lookAhead = 0.5f)
      : scene(new qz::qzScene()), parent(new qz::qzNode()), camera(new qz::qzCameraNode(new qz::qzCamera())),
        updater(basic, radius, lookAhead) {
    scene->attachChild(parent);
    parent->attachChild(camera);
    parent->editLocalTransform(false).SetTranslate(parentOffset);
    camera->setLocalTranslate(-parentOffset, true);
  }

  /// An obstacle of that name under a node of its own with that placement.
  void addObstacle(const std::vector<tTriangle>& triangles, const std::string& name,
                   const Wm4::Matrix3<float>& rotation = Wm4::Matrix3<float>(tVec::UNIT_Z, 0.0f),
                   const tVec& translation = tVec::ZERO) {
    auto* holder = new qz::qzNode();
    holder->editLocalTransform(false).SetRotate(rotation);
    holder->editLocalTransform(false).SetTranslate(translation);
    holder->attachChild(soup(triangles, name));
    scene->attachChild(holder);
  }

  void collide() {
    scene->UpdateGS(true);
    updater.setCollisionScene(scene);
  }

  /// Moves the camera and returns the location the basic updater wrote.
  tVec move(const tVec& target, bool local) {
    scene->UpdateGS(true);
    updater.setCameraLocation(camera, target, local);
    return camera->getLocalTransform().GetTranslate();
  }

  qzPointer<qz::qzScene> scene;
  qz::qzNode* parent;
  qz::qzCameraNode* camera;
  qz::qzBasicCameraUpdater basic;
  qz::qzCollisionCameraUpdater updater;
};

/// A closed cube of side 2 about the origin, as twelve triangles.
std::vector<tTriangle> cube() {
  const auto corners = cubeCorners();
  const auto quads = cubeQuads();
  std::vector<tTriangle> triangles;
  auto at = [&](int i) { return corners[std::size_t(quads[std::size_t(i)])] * 2.0f - tVec(1, 1, 1); };
  for (int q = 0; q < 6; ++q) {
    triangles.push_back({at(4 * q), at(4 * q + 1), at(4 * q + 2)});
    triangles.push_back({at(4 * q), at(4 * q + 2), at(4 * q + 3)});
  }
  return triangles;
}

TEST(CollisionCameraUpdater, SlidesAlongAWallInItsWorldPlacement) {
  struct Case {
    const char* what;
    Wm4::Matrix3<float> rotation;
    tVec translation;
    tVec wallOffset; // the square's own placement in its model space
    tVec parentOffset;
    bool local;
  };
  // Every case puts the wall in the plane x = 2 of the world, facing the
  // camera at the origin.
  const Case cases[] = {
      {"wall modelled in place", Wm4::Matrix3<float>(tVec::UNIT_Z, 0.0f), tVec::ZERO, tVec(2, 0, 0), tVec::ZERO,
       false},
      {"wall under a turned and moved node", Wm4::Matrix3<float>(tVec::UNIT_Y, kHalfPi), tVec(2, 0, 0), tVec::ZERO,
       tVec::ZERO, false},
      {"camera asked in its parent's space", Wm4::Matrix3<float>(tVec::UNIT_Y, kHalfPi), tVec(2, 0, 0), tVec::ZERO,
       tVec(1, -1, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraScene world(c.parentOffset);
    std::vector<tTriangle> wall = square(5.0f);
    if (c.wallOffset[0] != 0) {
      // Modelled directly in the plane x = 2.
      for (tTriangle& triangle : wall)
        for (tVec& v : triangle) v = tVec(2.0f, v[0], v[1]);
    }
    world.addObstacle(wall, "col_wall", c.rotation, c.translation);
    world.collide();
    ASSERT_EQ(world.updater.getObstacleQuantity(), 1);

    const tVec offset = c.local ? -c.parentOffset : tVec::ZERO;
    const tVec reached = world.move(tVec(5, 3, 0) + offset, c.local) - offset;
    // The move into the wall loses its component along the wall's normal:
    // the camera ends in the plane through its location parallel to it.
    expectNear(reached, tVec(0, 3, 0), 1e-4f);
    // A move that stays clear of the wall is passed on as it is.
    expectNear(world.move(tVec(0, -2, 1) + offset, c.local) - offset, tVec(0, -2, 1), 1e-5f);
  }
}

TEST(CollisionCameraUpdater, StaysPutWhenEverySlideStillHits) {
  // Inside a closed box that the swept volume always reaches: the first four
  // iterations all find contacts, so the camera keeps its place.
  CameraScene world(tVec::ZERO, 2.0f, 0.5f);
  world.addObstacle(cube(), "col_box");
  world.collide();
  const tVec reached = world.move(tVec(0.3f, 0.2f, 0.1f), false);
  EXPECT_EQ(reached[0], 0.0f);
  EXPECT_EQ(reached[1], 0.0f);
  EXPECT_EQ(reached[2], 0.0f);
}

TEST(CollisionCameraUpdater, ObstaclesAreTheMeshesNamedCol) {
  struct Case {
    const char* name;
    bool obstacle;
  };
  const Case cases[] = {{"col", false}, {"xcol_wall", false}, {"Col_wall", false}, {"col_", true}, {"col_wall", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraScene world;
    world.addObstacle(square(1.0f), c.name, Wm4::Matrix3<float>(tVec::UNIT_Z, 0.0f), tVec(0, 0, 5));
    world.collide();
    EXPECT_EQ(world.updater.getObstacleQuantity(), c.obstacle ? 1 : 0);
    const qz::qzSpatial* mesh = static_cast<qz::qzNode*>(world.scene->getChild(1))->getChild(0);
    EXPECT_EQ(mesh->getCullingMode(), c.obstacle ? qz::qzSpatial::CULL_ALWAYS : qz::qzSpatial::CULL_DYNAMIC);
    // Obstacles accumulate with every call.
    world.updater.setCollisionScene(world.scene);
    EXPECT_EQ(world.updater.getObstacleQuantity(), c.obstacle ? 2 : 0);
  }
}

TEST(CollisionCameraUpdater, PassesRequestsOnWhenDisabledOrWithoutObstacles) {
  CameraScene world;
  // No obstacles: exactly what was asked, local or not.
  expectNear(world.move(tVec(7, 0, 0), true), tVec(7, 0, 0), 0.0f);

  world.addObstacle(square(5.0f), "col_wall", Wm4::Matrix3<float>(tVec::UNIT_Y, kHalfPi), tVec(2, 0, 0));
  world.collide();
  world.camera->setLocalTranslate(tVec::ZERO, true);
  world.updater.setEnabled(false);
  EXPECT_FALSE(world.updater.isEnabled());
  EXPECT_TRUE(world.basic.isEnabled()) << "the wrapped updater keeps its own switch";
  expectNear(world.move(tVec(5, 3, 0), false), tVec(5, 3, 0), 0.0f);

  // Axes are never corrected.
  world.updater.setEnabled(true);
  world.updater.setCameraAxes(world.camera, tVec(0, 1, 0), tVec(0, 0, 1), tVec(1, 0, 0), true);
  expectNear(world.camera->getLocalDVector(), tVec(0, 1, 0), 0.0f);
}

TEST(CollisionCameraUpdater, NullSceneChangesNothing) {
  CameraScene world;
  LogCapture log;
  EXPECT_DEBUG_DEATH(world.updater.setCollisionScene(nullptr), "collision scene is NULL");
#ifdef NDEBUG
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "given collision scene is NULL"));
#endif
  EXPECT_EQ(world.updater.getObstacleQuantity(), 0);
}

} // namespace
