#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LiveGenCore/ofUnit.h>
#include <Wm4/Box3.h>

#include <functional>

namespace kal {
class qzDMIApplication;
}

namespace qz {
class qzGizmoController;
class qzNode;
} // namespace qz

namespace kv::client {

class Behavior;

/// What the box filter editor reaches of the 3D view beyond the other
/// editors' environment, asked on demand: each getter may answer null while
/// that part does not exist (or is gone), and the editor then skips what
/// needs it. `FromApplication` answers from the application's renderer and
/// plug-in; tests give their own. Copied by value; GUI thread.
struct LUMERISPLUGIN_EXPORT BoxEditorEnvironment {
  /// The root node of the displayed scene: the selection cube's parent.
  std::function<qz::qzNode*()> sceneRoot;
  /// The scene of the renderer's engine: the manipulator's parent.
  std::function<qz::qzNode*()> engineScene;
  /// The view's manipulator controller, which reports gizmo drags.
  std::function<qz::qzGizmoController*()> manipulators;
  /// The view's picking behaviour.
  std::function<Behavior*()> behavior;
  /// The loaded build's length unit; millimetres without a build.
  std::function<ofUnit::Unit()> buildUnit;
  /// The bounding box of the whole build, clamped to the build's limits
  /// when it has some; an empty box at the origin without a build.
  std::function<Wm4::Box3<float>()> buildBox;

  /// Answers from the application (not owned, may be null: every getter
  /// then answers null or the default).
  static BoxEditorEnvironment FromApplication(kal::qzDMIApplication* application);
};

} // namespace kv::client
