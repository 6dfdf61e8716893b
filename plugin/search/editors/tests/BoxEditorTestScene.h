#pragma once

// What the box filter editor reaches of the 3D view, real but never drawn:
// a scene root and an engine scene, a manipulator controller and the
// picking behaviour, with the build's unit and box as the test sets them.

#include <LumerisPlugin/Behavior.h>
#include <LumerisPlugin/BoxEditorEnvironment.h>

#include <qz3DManipulation/qzGizmoController.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzScene.h>

namespace editortest {

struct BoxEditorTestScene {
  /// Answers this scene's objects; they outlive the editors made with it.
  kv::client::BoxEditorEnvironment environment() {
    kv::client::BoxEditorEnvironment e;
    e.sceneRoot = [this]() -> qz::qzNode* { return root.get(); };
    e.engineScene = [this]() -> qz::qzNode* { return scene.get(); };
    e.manipulators = [this] { return &controller; };
    e.behavior = [this] { return &behavior; };
    e.buildUnit = [this] { return unit; };
    e.buildBox = [this] { return buildBox; };
    return e;
  }

  qz::qzPointer<qz::qzNode> root{new qz::qzNode()};
  qz::qzPointer<qz::qzScene> scene{new qz::qzScene()};
  qz::qzGizmoController controller;
  kv::client::Behavior behavior{nullptr, nullptr};
  ofUnit::Unit unit = ofUnit::U_Millimeter;
  Wm4::Box3<float> buildBox;
};

} // namespace editortest
