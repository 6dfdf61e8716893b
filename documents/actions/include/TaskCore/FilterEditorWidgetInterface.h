#pragma once

#include <TaskCore/Filter.h>
#include <TaskCore/TaskCoreExport.h>

#include <qzGlView/qzResizableWidget.h>

#include <QByteArray>

namespace kv::asset {
class Session;
}

namespace kv::client {

/// The base of the pop-up editors that edit or create one filter of an
/// object group. The filter strip and the meta-block editor drive every
/// editor through these operations only; every editor is a frameless
/// window, whatever flags its maker passes. GUI thread only.
class TASKCORE_EXPORT FilterEditorWidgetInterface : public qz::qzResizableWidget {
  Q_OBJECT

public:
  /// `flags` gain Qt::FramelessWindowHint.
  explicit FilterEditorWidgetInterface(QWidget* parent = nullptr,
                                       Qt::WindowFlags flags = Qt::WindowFlags());
  ~FilterEditorWidgetInterface() override;

  /// The filter worked on: `filterId` in the object group `groupId` of the
  /// task `containerId` of the session, or, with the null id, a new filter
  /// to create in the set `parentId` (null: the group's root set). The
  /// session is not owned.
  virtual void setEditedFilter(kv::asset::Session* session, const QByteArray& containerId,
                               const QByteArray& groupId, Filter::FilterId filterId,
                               Filter::FilterId parentId) = 0;
  /// Non-zero when the group is a layer: new filters then exclude and are
  /// inverted; zero: they are added, not inverted.
  virtual void setLayerMode(int layerMode) = 0;
  /// Shows the editor next to the widget and keeps it there while the
  /// widget moves, until the widget is destroyed.
  virtual void showLinkedTo(QWidget* linkWidget) = 0;

signals:
  /// The user is done with the editor.
  void editingFinished();
};

} // namespace kv::client
