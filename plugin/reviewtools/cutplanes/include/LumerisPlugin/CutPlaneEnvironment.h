#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LiveGenCore/ofUnit.h>
#include <TaskCore/AssetIds.h>
#include <Wm4/Box3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <QPointF>

#include <cstdint>
#include <functional>
#include <vector>

class QGraphicsView;
class QObject;
class QVariant;
class QWidget;
class qzCameraFrame;

namespace kv::asset {
class Container;
}

namespace kal {
class kalActionManager;
class qzDMIApplication;
} // namespace kal

namespace qz {
class qzCutPlaneManager;
class qzEngineInterface;
} // namespace qz

namespace kv::client {

class ContextInterface;
class CutPlaneManager;
class CutPlaneModel;
class Session;

/// What the cut planes reach of the plug-in, asked on demand: each getter
/// may answer null (or false) while that part does not exist, and every
/// caller then does nothing. `FromApplication` answers from the
/// application's plug-in; tests give their own. Copied by value; GUI thread.
struct LUMERISPLUGIN_EXPORT CutPlaneEnvironment {
  std::function<ContextInterface*()> context;
  std::function<Session*()> session;
  /// The display's scene cut planes (at most sixteen at a time).
  std::function<qz::qzCutPlaneManager*()> cutPlanes;
  /// The engine of the application's renderer: scene, camera, viewport,
  /// controllers.
  std::function<qz::qzEngineInterface*()> engine;
  /// The 3D view whose scene holds the handles and guide lines.
  std::function<QGraphicsView*()> view;
  /// Where the handles forward the mouse events they do not use.
  std::function<QObject*()> backgroundEventHandler;
  std::function<kal::kalActionManager*()> actions;
  /// World point to view pixel; false when it cannot be projected.
  std::function<bool(const Wm4::Vector3<float>& world, QPointF& pixel)> projectToScreen;
  /// View pixel to the point of the plane (n, w) under it.
  std::function<void(const QPointF& pixel, const Wm4::Vector4<float>& plane, Wm4::Vector3<float>& world)>
      projectFromScreen;
  /// The build's full bounding box; false without one.
  std::function<bool(Wm4::Box3<float>& box)> fullBox;
  /// The bounding box of the visible geometries; false without services.
  std::function<bool(Wm4::Box3<float>& box)> visibleBox;
  /// The current camera frame; false without services.
  std::function<bool(qzCameraFrame& frame)> cameraFrame;
  /// Places the cut plane editor by its tool button and shows it.
  std::function<void()> showEditor;

  // The cut plane editor's neighbours.
  std::function<CutPlaneManager*()> manager;
  /// The main widget, parent of the editor: its tool button
  /// "cutplaneaction", its "centralWidget" and "panelFrame".
  std::function<QWidget*()> mainWidget;
  std::function<ofUnit::Unit()> buildUnit;
  /// The display's smallest near distance, in build units.
  std::function<float()> minimumNear;
  /// The selected annotations, then the selected application views.
  std::function<std::vector<std::uint32_t>()> selectedAnnotations;
  /// An annotation's anchor and placement (homogeneous); false when unknown.
  std::function<bool(std::uint32_t id, Wm4::Vector3<float>& position, Wm4::Matrix4<float>& placement)>
      annotationPlacement;
  /// Whether anything is selected, and the selection's box.
  std::function<bool()> hasSelection;
  std::function<bool(Wm4::Box3<float>& box)> selectionBox;

  /// The cut plane of that id and its container, as `findCutPlaneModel`
  /// and `findCutPlaneContainer` choose them; null when absent.
  CutPlaneModel* findModel(const kv::asset::tContentId& id) const;
  kv::asset::Container* findContainer(const kv::asset::tContentId& id) const;
  /// Sets one property of that plane through the "UpdateAction" as an undo
  /// step (`oldValue` may be null: the current value); false when the
  /// action or the plane's container is missing.
  bool pushUpdate(const kv::asset::tContentId& id, const QByteArray& property, const QVariant& value,
                  const QVariant* oldValue) const;

  /// Answers from the application's `kv::KevranePlugin` (application not
  /// owned, may be null).
  static CutPlaneEnvironment FromApplication(kal::qzDMIApplication* application);
};

} // namespace kv::client
