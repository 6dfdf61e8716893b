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
class VisualContext;

/// The plug-in's working context: the active task and, inside it, the
/// active contents of each kind by id, the widget the active task shows in
/// the main window's task area, and the visual contexts, which it owns and
/// of which one is active. The active visual context follows the active
/// visibility, colours and exports models. A change is announced by the
/// interface's signals, emitted synchronously after the new value is
/// stored. The application, session and main widget are not owned
/// (each may be null; what needs it is then skipped); the session is
/// watched, as the plug-in's shut-down deletes it before the context. The
/// task widget is watched, not owned: its task may delete
/// it at any time. GUI thread only.
class LUMERISPLUGIN_EXPORT Context : public ContextInterface {
  Q_OBJECT

public:
  /// Clears itself each time `session` has finished loading, and refreshes
  /// the active visual context's visibility on every activeTaskChanged.
  Context(kal::qzDMIApplication* application, Session* session, KevraneWidget* mainWidget);
  ~Context() override;

  /// At the GUI's shut-down: clears as `clearContext` does, then deletes
  /// every visual context.
  void finalizeContext();
  /// Hands the session settings' active configurations, in order, to the
  /// active visual context's configuration context (an empty list without
  /// a settings model); nothing without an active visual context.
  void applySessionConfigurations();
  /// The widget last given to setActiveTaskWidget while it exists.
  QWidget* getActiveTaskWidget() const { return mActiveTaskWidget; }
  /// The active visual context with its full interface; null when none.
  VisualContext* editActiveVisualContext() const;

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

public slots:
  /// After a session has loaded: no object group, visibility, colours,
  /// cut planes, annotation, task or exports model is active any more. The
  /// active visual context, editing cut plane, camera, applicable
  /// configuration and legend stay.
  void clearContext();
  /// Recomputes the active visual context's visibility from its layers.
  void updateVisibilityContext();
  /// Asks the plug-in for a redraw.
  void updateDisplay();

private:
  VisualContext* findVisualContext(const QByteArray& id) const;

  kal::qzDMIApplication* mApplication;
  QPointer<Session> mSession;
  std::map<QByteArray, std::unique_ptr<VisualContext>> mVisualContexts;
  KevraneWidget* mMainWidget;
  QByteArray mActiveTaskId;
  QByteArray mActiveVisualContextId;
  QByteArray mActiveObjectGroupId;
  QByteArray mActiveVisibilityId;
  QByteArray mActiveColorsModelId;
  QByteArray mActiveExportsModelId;
  QByteArray mActiveCutPlanesId;
  QByteArray mEditingCutPlaneId;
  QByteArray mActiveAnnotationId;
  bool mActiveAnnotationMode = false;
  QByteArray mActiveCameraId;
  bool mDrawingEditAllowed = false;
  QByteArray mActiveApplicableConfId;
  QByteArray mActiveLegendId;
  /// Its task may delete the widget before the next one replaces it.
  QPointer<QWidget> mActiveTaskWidget;
};

} // namespace kv::client
