#pragma once

#include <LumerisPlugin/CutPlaneEnvironment.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <QObject>

#include <vector>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class CutPlaneObject;
class CutPlanes;

/// Turns the cut-plane documents into cuts of the 3D view: one
/// `CutPlaneObject` per plane to show, the consultation cut plane first,
/// then the planes of the context's active cut-plane list in list order.
/// Objects are reused by position and never destroyed before the manager;
/// an object not needed keeps an empty id. As an engine controller (the
/// last to run) it re-projects the handles every frame.
///
/// One per plug-in, owned by it; owns its objects. The application is not
/// owned. GUI thread only (the engine's frame update runs there).
class LUMERISPLUGIN_EXPORT CutPlaneManager : public QObject, public qz::qzGenericControllerInterface {
  Q_OBJECT

public:
  explicit CutPlaneManager(kal::qzDMIApplication* application);
  CutPlaneManager(kal::qzDMIApplication* application, const CutPlaneEnvironment& environment);
  ~CutPlaneManager() override;

  kal::qzDMIApplication* getApplication() const { return mApplication; }
  const CutPlaneEnvironment& getEnvironment() const { return mEnvironment; }

  /// The list of the active list id in the active task's container; null
  /// when the container or the content is missing or not a cut-plane list.
  CutPlanes* getActiveCutPlanes() const;
  /// The first object bound to that id; null for none.
  CutPlaneObject* findCutPlaneObject(const kv::asset::tContentId& id) const;
  const std::vector<CutPlaneObject*>& getObjects() const { return mObjects; }

  /// Per frame: places every object's handle for the engine's camera and
  /// viewport; nothing without a camera or with an empty viewport.
  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override {}

public slots:
  void onActiveCutPlanesIdChanged(const kv::asset::tContentId& id);
  void onEditingCutPlaneIdChanged(const kv::asset::tContentId&) {}
  void onActiveTaskChanged(const kv::asset::tContainerId& id);
  void updateCutPlaneObjects();

private:
  void rebindActiveList(const kv::asset::tContentId& id);

  kal::qzDMIApplication* mApplication;
  CutPlaneEnvironment mEnvironment;
  std::vector<CutPlaneObject*> mObjects;
  kv::asset::tContentId mActiveCutPlanesId;
};

} // namespace kv::client
