#pragma once

// A scene with one gizmo in the facade's test engine (no drawing). The
// perspective camera sits on +Z looking down -Z at a 200 x 200 viewport;
// the gizmo stands at the origin on its reference object, so each of its
// axes is 60 pixels long: X runs from widget pixel (100, 100) to (160, 100),
// Y from (100, 100) up to (100, 40).

#include "EngineTestSupport.h"

#include <qz3DManipulation/qzGizmoController.h>
#include <qz3DManipulation/qzGizmoNode.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>

#include <gtest/gtest.h>

#include <vector>

struct MotionRecorder : qz::qz3DManipulatorMotionListener {
  void onManipulatorMotion(qz::qzGizmoNode* node) override { motions.push_back(node); }
  void onTranslateManipulatorStart() override { calls.push_back("translate start"); }
  void onTranslateManipulatorEnd(const qz::qzGenericTransformation<float>&) override {
    calls.push_back("translate end");
  }
  void onRotateManipulatorStart() override { calls.push_back("rotate start"); }
  void onRotateManipulatorEnd(const qz::qzGenericTransformation<float>&) override { calls.push_back("rotate end"); }
  void onScaleManipulatorStart() override { calls.push_back("scale start"); }
  void onScaleManipulatorEnd(const qz::qzGenericTransformation<float>&) override { calls.push_back("scale end"); }
  std::vector<qz::qzGizmoNode*> motions;
  std::vector<std::string> calls;
};

struct GizmoScene : ::testing::Test {
  using V3 = Wm4::Vector3<float>;

  GizmoScene() {
    engine.setScene(new qz::qzScene());
    // In the scene, so that each frame's update refreshes the camera.
    auto* cameraNode = new qz::qzCameraNode(new qz::qzCamera());
    scene()->attachChild(cameraNode);
    engine.setCameraNode(cameraNode);
    engine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(200, 200));
    engine.setCameraFrustum(-1, 1, -1, 1, 1, 100, true);
    engine.setCameraFrame(V3(0, 0, 10), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0), false, true);
    scene()->attachChild(object);
    gizmo = addGizmo(scene());
    engine.installController(&controller);
    scene()->UpdateGS(true);
    tick();
  }
  ~GizmoScene() override { engine.removeController(&controller); }

  qz::qzScene* scene() const { return engine.getScene(); }
  const qz::qzCamera& camera() const { return *engine.getCamera(); }

  qz::qzGizmoNode* addGizmo(qz::qzNode* parent) {
    auto* node = new qz::qzGizmoNode;
    node->setCullingMode(qz::qzSpatial::CULL_DYNAMIC);
    node->setMode(qz::GIZMO_TRANSLATE);
    node->setReferenceObject(object);
    parent->attachChild(node);
    return node;
  }

  /// One frame of the engine, presented so that the next one draws too.
  void tick() {
    engine.updateEngine();
    engine.restorePreviousFrame();
  }

  bool press(int x, int y) { return controller.setMousePressed(camera(), x, y, 200, 200); }
  V3 objectPosition() const { return object->getWorldTransform().GetTranslate(); }

  FakeEngine engine;
  qz::qzPointer<qz::qzNode> object{new qz::qzNode};
  qz::qzPointer<qz::qzGizmoNode> gizmo;
  qz::qzGizmoController controller;
};
