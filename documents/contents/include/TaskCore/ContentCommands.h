#pragma once

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QPixmap>
#include <QPointer>
#include <QUndoCommand>
#include <QVariant>
#include <QVariantMap>

namespace kv::client {

struct ServicesInterface;

/// The undo commands that change one content or the container's resources.
/// Each keeps the container behind a guarded pointer (a destroyed container
/// makes every run a no-op) and the content id, and looks the content up on
/// every run; a content that is missing or of another kind makes the run do
/// nothing. Owned by the undo stack; GUI thread.

/// Sets one Qt property of a content ("Update command"). Without a given old
/// value the content's current one is taken at construction; a content not
/// held yet then leaves it invalid, which undo sets back.
class TASKCORE_EXPORT UpdateCommand : public QUndoCommand {
public:
  UpdateCommand(kv::asset::Container* container, const QByteArray& contentId,
                const QByteArray& property, const QVariant& value,
                const QVariant* oldValue = nullptr, QUndoCommand* parent = nullptr);

  void redo() override;
  void undo() override;

private:
  void apply(const QVariant& value);

  QPointer<kv::asset::Container> mContainer;
  QByteArray mContentId;
  QByteArray mProperty;
  QVariant mNewValue;
  QVariant mOldValue;
};

/// Replaces a content's whole state by a stored form, marks it modified and
/// lets it signal ("Update command"); the old state is its form at
/// construction (empty for a content not held).
class TASKCORE_EXPORT FullUpdateCommand : public QUndoCommand {
public:
  FullUpdateCommand(kv::asset::Container* container, const QByteArray& contentId,
                    const QVariantMap& newState, QUndoCommand* parent = nullptr);

  void redo() override;
  void undo() override;

private:
  void apply(const QVariantMap& state);

  QPointer<kv::asset::Container> mContainer;
  QByteArray mContentId;
  QVariantMap mNewState;
  QVariantMap mOldState;
};

/// Clears a drawing's sketch; undo restores the sketch saved at
/// construction ("Clean drawing command").
class TASKCORE_EXPORT CleanDrawingCommand : public QUndoCommand {
public:
  CleanDrawingCommand(kv::asset::Container* container, const QByteArray& drawingId,
                      QUndoCommand* parent = nullptr);

  void redo() override;
  void undo() override;

private:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mDrawingId;
  QVariantMap mSavedSketch;
};

/// Asks a camera for a new thumbnail; undo gives it back the picture it had
/// at construction ("Update camera thumbnail command").
class TASKCORE_EXPORT UpdateCameraThumbnailCommand : public QUndoCommand {
public:
  UpdateCameraThumbnailCommand(kv::asset::Container* container, const QByteArray& cameraId,
                               QUndoCommand* parent = nullptr);

  void redo() override;
  void undo() override;

private:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mCameraId;
  QPixmap mOldThumbnail;
};

/// Adds resources to the container; undo collects every unreferenced
/// resource, the ones added and any that were already unreferenced, and
/// keeps them so that redo adds them all back ("ResourcesGarbageCollector").
class TASKCORE_EXPORT AddResourcesCommand : public QUndoCommand {
public:
  /// The services are accepted for the callers and not used.
  AddResourcesCommand(kv::asset::Container* container, const kv::asset::tResourceMap& resources,
                      ServicesInterface* services, QUndoCommand* parent = nullptr);

  void redo() override;
  void undo() override;

private:
  QPointer<kv::asset::Container> mContainer;
  kv::asset::tResourceMap mResources;
};

/// Removes every resource no content references and keeps them; undo adds
/// them back ("ResourcesGarbageCollector").
class TASKCORE_EXPORT RemoveUnreferencedResourcesCommand : public QUndoCommand {
public:
  RemoveUnreferencedResourcesCommand(kv::asset::Container* container, ServicesInterface* services,
                                     QUndoCommand* parent = nullptr);

  void redo() override;
  void undo() override;

private:
  QPointer<kv::asset::Container> mContainer;
  kv::asset::tResourceMap mRemoved;
};

} // namespace kv::client
