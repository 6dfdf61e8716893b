#pragma once

#include <TaskCore/Filter.h>
#include <TaskCore/GenericContainerCommand.h>
#include <TaskCore/Container.h>
#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QPointer>
#include <QUndoCommand>

namespace kv::client {

class ObjectGroupModel;

/// The undo commands that edit the filter tree of an object group. Each keeps
/// the container (guarded: a destroyed container makes every run a no-op),
/// the group's content id and filter ids, never content or filter pointers,
/// and looks them up on every run; whatever is missing makes that run do
/// nothing. Owned by the undo stack; GUI thread.

/// Creates a filter (or removes it, with `remove`); undo does the other.
/// The first run learns the id the group gave the filter, so every later
/// run re-creates it with that id; a removed meta-block keeps its sub-filters
/// in the descriptor's data and brings them back.
class TASKCORE_EXPORT CreateRemoveFilterCommand : public GenericContainerCommand {
  Q_OBJECT

public:
  CreateRemoveFilterCommand(const QString& text, kv::asset::Container* container,
                            const QByteArray& groupId, const Filter::FilterDescriptor& descriptor,
                            bool remove, int position, const Filter::FilterId& parentId,
                            QUndoCommand* parent = nullptr);

  void redo() override;
  void undo() override;

  const Filter::FilterDescriptor& getDescriptor() const { return mDescriptor; }

private:
  void create();
  void removeFilter();

  QByteArray mGroupId;
  Filter::FilterDescriptor mDescriptor;
  bool mRemove;
  bool mFirstCreation;
  int mPosition;
  Filter::FilterId mParentId;
};

/// Copies a filter of one group into another (or the same) group, with a
/// fresh id on every redo; a set is copied with everything it holds, in
/// order, each filter with a fresh id. Undo removes the copy with its content.
class TASKCORE_EXPORT CopyFilterCommand : public QUndoCommand {
public:
  CopyFilterCommand(const QString& text, kv::asset::Container* container,
                    const QByteArray& targetGroupId, const QByteArray& sourceGroupId,
                    const Filter::FilterId& sourceFilterId, int position,
                    const Filter::FilterId& targetParentId, QUndoCommand* parent = nullptr);

  void redo() override;
  void undo() override;

  const Filter::FilterId& getCreatedId() const { return mCreatedId; }

private:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mSourceGroupId;
  QByteArray mTargetGroupId;
  Filter::FilterId mSourceFilterId;
  Filter::FilterId mCreatedId;
  int mPosition;
  Filter::FilterId mTargetParentId;
};

/// Moves a direct filter of the group's root set before the one at the new
/// position; undo puts it back. Built for a group or filter the container
/// does not hold, it does nothing.
class TASKCORE_EXPORT MoveFilterCommand : public QUndoCommand {
public:
  MoveFilterCommand(const QString& text, kv::asset::Container* container, const QByteArray& groupId,
                    const Filter::FilterId& filterId, int newPosition,
                    QUndoCommand* parent = nullptr);

  void redo() override;
  void undo() override;

private:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mGroupId;
  Filter::FilterId mFilterId;
  int mNewPosition;
  int mOldPosition = -1;
};

/// Replaces a filter's settings (all but its id) and updates the group's
/// solver; the old settings are those the filter had at construction.
class TASKCORE_EXPORT UpdateFilterCommand : public QUndoCommand {
public:
  UpdateFilterCommand(const QString& text, kv::asset::Container* container,
                      const QByteArray& groupId, const Filter::FilterDescriptor& newDescriptor,
                      QUndoCommand* parent = nullptr);

  void redo() override;
  void undo() override;

private:
  void apply(const Filter::FilterDescriptor& descriptor);

  QPointer<kv::asset::Container> mContainer;
  QByteArray mGroupId;
  Filter::FilterDescriptor mNewDescriptor;
  Filter::FilterDescriptor mOldDescriptor;
};

} // namespace kv::client
