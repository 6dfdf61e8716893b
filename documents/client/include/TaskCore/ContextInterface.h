#pragma once

#include <TaskCore/AssetIds.h>
#include <TaskCore/QueryModelForward.h>
#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QObject>

class QWidget;

namespace kv::asset {
class Session;
}

namespace kv::client {

/// The review plug-in's working context: the active task, the visual
/// contexts and the active contents of each kind, each with its change
/// signal. A setter given the id already stored does nothing and signals
/// nothing, unless said otherwise; a getter answers an empty id when none is
/// active. The signals are the only notification of a change, so holders of
/// derived state connect to them. Sessions, contexts and widgets returned
/// stay owned by the plug-in. GUI thread only; nothing is locked.
class TASKCORE_EXPORT ContextInterface : public QObject {
  Q_OBJECT

public:
  ~ContextInterface() override;

  /// Stores the id and always emits activeTaskChanged.
  virtual void setActiveTask(const QByteArray& containerId) = 0;
  virtual const QByteArray& getActiveTaskId() = 0;
  /// Shows the active task's widget in the host area; null hides the area.
  virtual void setActiveTaskWidget(QWidget* widget) = 0;
  virtual const QByteArray& getActiveObjectGroupId() = 0;
  virtual void setActiveObjectGroup(const QByteArray& id) = 0;
  /// A configuration and visibility context pair under the id; false when
  /// one exists already (it is kept).
  virtual bool createVisualContext(const QByteArray& id) = 0;
  /// False for an unknown id.
  virtual bool removeVisualContext(const QByteArray& id) = 0;
  virtual void setActiveVisualContextId(const QByteArray& id) = 0;
  virtual const QByteArray& getActiveVisualContextId() = 0;
  virtual const QByteArray& getActiveVisibilityId() = 0;
  /// `refresh` asks for a display refresh.
  virtual void setActiveVisibility(const QByteArray& id, bool refresh) = 0;
  virtual const QByteArray& getActiveColorsModelId() = 0;
  virtual void setActiveColorsModel(const QByteArray& id, bool refresh) = 0;
  virtual const QByteArray& getActiveCutPlanesId() = 0;
  virtual void setActiveCutPlanesId(const QByteArray& id) = 0;
  virtual const QByteArray& getEditingCutPlaneId() = 0;
  virtual void setEditingCutPlaneId(const QByteArray& id) = 0;
  virtual const QByteArray& getActiveAnnotationId() = 0;
  /// The flag given with the last setActiveAnnotationId.
  virtual bool getActiveAnnotationMode() = 0;
  /// Always stores the flag; signals only when the id changes.
  virtual void setActiveAnnotationId(const QByteArray& id, bool mode) = 0;
  virtual const QByteArray& getActiveCameraId() = 0;
  virtual bool isDrawingEditAllowed() = 0;
  /// allowDrawingEditChanged when the flag changes, then
  /// activeCameraIdChanged when the id changes.
  virtual void setActiveCameraId(const QByteArray& id, bool allowDrawingEdit) = 0;
  /// false: the session of the user's tasks; true: the plug-in's internal
  /// session, which holds the built-in consultation task.
  virtual kv::asset::Session* editSession(bool internal) = 0;
  virtual const kv::asset::Session* getSession(bool internal) = 0;
  /// Null for an unknown id.
  virtual VisualContextInterface* editVisualContext(const QByteArray& id) = 0;
  virtual const VisualContextInterface* getVisualContext(const QByteArray& id) = 0;
  /// Of the active visual context; null when there is none.
  virtual ConfContext* editConfContext() = 0;
  virtual const ConfContext* getConfContext() = 0;
  virtual VisibilityContext* editVisibilityContext() = 0;
  virtual const VisibilityContext* getVisibilityContext() = 0;
  virtual void setActiveApplicableConfId(const QByteArray& id) = 0;
  virtual const QByteArray& getActiveApplicableConfId() = 0;
  virtual const QByteArray& getActiveLegendId() = 0;
  virtual void setActiveLegendId(const QByteArray& id) = 0;
  virtual const QByteArray& getActiveExportsModelId() = 0;
  virtual void setActiveExportsModel(const QByteArray& id) = 0;

signals:
  void activeTaskChanged(const kv::asset::tContainerId& pContainerId);
  void activeVisibilityChanged(const kv::asset::tContentId& pContentId);
  void activeObjectGroupChanged(const kv::asset::tContentId& pContentId);
  void activeColorsModelChanged(const kv::asset::tContentId& pContentId);
  void activeExportsModelChanged(const kv::asset::tContentId& pContentId);
  void activeCutPlanesIdChanged(const kv::asset::tContentId& pContentId);
  void editingCutPlaneIdChanged(const kv::asset::tContentId& pContentId);
  void activeAnnotationIdChanged(const kv::asset::tContentId& pContentId);
  void activeVisualContextChanged();
  void activeCameraIdChanged(const kv::asset::tContentId& pContentId);
  void allowDrawingEditChanged(bool pAllowed);
  void activeApplicableConfIdChanged(const kv::asset::tContentId& pContentId);
  void activeLegendIdChanged(const kv::asset::tContentId& pContentId);

protected:
  ContextInterface();
};

} // namespace kv::client
