#pragma once

#include <TaskCore/Container.h>
#include <TaskCore/Filter.h>
#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <QByteArray>
#include <QPointer>

#include <vector>

namespace kv::client {

/// The actions that change filters already standing in an object group:
/// remove one or several, copy, move, replace the settings. Each is named
/// after its class; callers give it its data through setData, then trigger
/// it, and each trigger is one undo step on the action manager's stack.
/// A filter removed from inside a set comes back into that set, at its
/// position there. Without a container, an object group the container
/// holds or a filter the group holds, a trigger pushes nothing.
///
/// The container is not owned and is held guarded. Owned by whoever made
/// them (the plug-in registers one of each); GUI thread only.

/// "RemoveFilterAction".
class TASKCORE_EXPORT RemoveFilterAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit RemoveFilterAction(kal::kalActionManager* manager);
  ~RemoveFilterAction() override;

  void setData(kv::asset::Container* container, const QByteArray& groupId,
               const Filter::FilterId& filterId);

protected slots:
  void onTriggered();

private:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mGroupId;
  Filter::FilterId mFilterId;
};

/// "BatchRemoveFilterAction": the filters in the given order, as one undo
/// step; ids the group does not hold are passed over.
class TASKCORE_EXPORT BatchRemoveFilterAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit BatchRemoveFilterAction(kal::kalActionManager* manager);
  ~BatchRemoveFilterAction() override;

  void setData(kv::asset::Container* container, const QByteArray& groupId,
               std::vector<Filter::FilterId> filterIds);

protected slots:
  void onTriggered();

private:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mGroupId;
  std::vector<Filter::FilterId> mFilterIds;
};

/// What the copy and move actions are given: a filter of the source group
/// and where it goes, at `position` (-1 appends) of the target parent set
/// (null: the target group's root set).
class TASKCORE_EXPORT FilterTransferAction : public kal::kalAction {
  Q_OBJECT

public:
  ~FilterTransferAction() override;

  void setData(kv::asset::Container* container, const QByteArray& targetGroupId,
               const QByteArray& sourceGroupId, const Filter::FilterId& filterId, int position,
               const Filter::FilterId& targetParentId);

protected:
  /// `text` is already translated; "triggered()" reaches onTriggered().
  FilterTransferAction(const char* name, const QString& text, kal::kalActionManager* manager);

protected slots:
  virtual void onTriggered() = 0;

protected:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mTargetGroupId;
  QByteArray mSourceGroupId;
  Filter::FilterId mFilterId;
  int mPosition = -1;
  Filter::FilterId mTargetParentId;
};

/// "CopyFilterAction": a new filter with all the settings of the source
/// filter and a fresh id.
class TASKCORE_EXPORT CopyFilterAction : public FilterTransferAction {
  Q_OBJECT

public:
  explicit CopyFilterAction(kal::kalActionManager* manager);
  ~CopyFilterAction() override;

protected slots:
  void onTriggered() override;
};

/// "MoveFilterAction": within one group, a new position in the root set;
/// into another group, a copy there and the removal here in one step, made
/// only when that group holds the target parent set.
class TASKCORE_EXPORT MoveFilterAction : public FilterTransferAction {
  Q_OBJECT

public:
  explicit MoveFilterAction(kal::kalActionManager* manager);
  ~MoveFilterAction() override;

protected slots:
  void onTriggered() override;
};

/// "UpdateFilterAction": gives the filter named by the descriptor's id all
/// the descriptor's settings but the id.
class TASKCORE_EXPORT UpdateFilterAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit UpdateFilterAction(kal::kalActionManager* manager);
  ~UpdateFilterAction() override;

  void setData(kv::asset::Container* container, const QByteArray& groupId,
               const Filter::FilterDescriptor& descriptor);

protected slots:
  void onTriggered();

private:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mGroupId;
  Filter::FilterDescriptor mDescriptor;
};

} // namespace kv::client
