#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/ContextInterface.h>

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class KevraneWidget;
class Session;

/// The plug-in's working context: the active task and the active contents
/// of each kind, by id, and the visual contexts, which it owns. The session
/// is not owned and outlives it. The task widget is only remembered here
/// until the main widget has its host area. GUI thread only.
class LUMERISPLUGIN_EXPORT Context : public ContextInterface {
  Q_OBJECT

public:
  Context(kal::qzDMIApplication* application, Session* session, KevraneWidget* mainWidget);
  ~Context() override;

  /// Forgets the active task, the active visual context and the active
  /// configuration id; no signal. The visual contexts stay until the
  /// context goes.
  void finalizeContext();
  /// The widget last given to setActiveTaskWidget while it exists.
  QWidget* getActiveTaskWidget() const { return mActiveTaskWidget; }

  void setActiveTask(const QByteArray& containerId) override;
  const QByteArray& getActiveTaskId() override { return mActiveTaskId; }
  void setActiveTaskWidget(QWidget* widget) override;
  const QByteArray& getActiveObjectGroupId() override { return mActiveObjectGroupId; }
  void setActiveObjectGroup(const QByteArray& id) override;
  bool createVisualContext(const QByteArray& id) override;
  bool removeVisualContext(const QByteArray& id) override;
  void setActiveVisualContextId(const QByteArray& id) override;
  const QByteArray& getActiveVisualContextId() override { return mActiveVisualContextId; }
  const QByteArray& getActiveVisibilityId() override { return mActiveVisibilityId; }
  void setActiveVisibility(const QByteArray& id, bool refresh) override;
  const QByteArray& getActiveColorsModelId() override { return mActiveColorsModelId; }
  void setActiveColorsModel(const QByteArray& id, bool refresh) override;
  const QByteArray& getActiveCutPlanesId() override { return mActiveCutPlanesId; }
  void setActiveCutPlanesId(const QByteArray& id) override;
  const QByteArray& getEditingCutPlaneId() override { return mEditingCutPlaneId; }
  void setEditingCutPlaneId(const QByteArray& id) override;
  const QByteArray& getActiveAnnotationId() override { return mActiveAnnotationId; }
  bool getActiveAnnotationMode() override { return mActiveAnnotationMode; }
  void setActiveAnnotationId(const QByteArray& id, bool mode) override;
  const QByteArray& getActiveCameraId() override { return mActiveCameraId; }
  bool isDrawingEditAllowed() override { return mDrawingEditAllowed; }
  void setActiveCameraId(const QByteArray& id, bool allowDrawingEdit) override;
  kv::asset::Session* editSession(bool internal) override;
  const kv::asset::Session* getSession(bool internal) override;
  VisualContextInterface* editVisualContext(const QByteArray& id) override;
  const VisualContextInterface* getVisualContext(const QByteArray& id) override;
  ConfContext* editConfContext() override;
  const ConfContext* getConfContext() override;
  VisibilityContext* editVisibilityContext() override;
  const VisibilityContext* getVisibilityContext() override;
  void setActiveApplicableConfId(const QByteArray& id) override;
  const QByteArray& getActiveApplicableConfId() override { return mActiveApplicableConfId; }
  const QByteArray& getActiveLegendId() override { return mActiveLegendId; }
  void setActiveLegendId(const QByteArray& id) override;
  const QByteArray& getActiveExportsModelId() override { return mActiveExportsModelId; }
  void setActiveExportsModel(const QByteArray& id) override;

private:
  VisualContextInterface* activeVisualContext() const;

  Session* mSession;
  QPointer<QWidget> mActiveTaskWidget;
  std::map<QByteArray, std::unique_ptr<VisualContextInterface>> mVisualContexts;
  QByteArray mActiveTaskId;
  QByteArray mActiveObjectGroupId;
  QByteArray mActiveVisualContextId;
  QByteArray mActiveVisibilityId;
  QByteArray mActiveColorsModelId;
  QByteArray mActiveCutPlanesId;
  QByteArray mEditingCutPlaneId;
  QByteArray mActiveAnnotationId;
  QByteArray mActiveCameraId;
  QByteArray mActiveApplicableConfId;
  QByteArray mActiveLegendId;
  QByteArray mActiveExportsModelId;
  bool mActiveAnnotationMode = false;
  bool mDrawingEditAllowed = false;
};

} // namespace kv::client
