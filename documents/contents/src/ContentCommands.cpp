/*
 * Undoable changes to the contents of a container: single properties, whole states, sketches,
 * camera thumbnails and resources. Content commands keep the container and an id rather than a
 * content pointer and look the content up on every run, so one that was deleted and recreated
 * under the same id is found again, and a missing one makes the run do nothing. What undo needs is
 * captured in the constructor, so a command has to be built before its change is made.
 */
#include <TaskCore/ContentCommands.h>

#include <TaskCore/CameraModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/DrawingModel.h>

#include <Drawing/PrimitiveModel.h>

namespace kv::client {

namespace {

kv::asset::Content* FindContent(const kv::asset::Container* container, const QByteArray& id) {
  return container ? container->getContent(id) : nullptr;
}

} // namespace

// --- UpdateCommand ------------------------------------------------------------

UpdateCommand::UpdateCommand(kv::asset::Container* container, const QByteArray& contentId,
                             const QByteArray& property, const QVariant& value,
                             const QVariant* oldValue, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Update command"), parent), mContainer(container),
      mContentId(contentId), mProperty(property), mNewValue(value) {
  // A given old value wins over the current one, for a caller that has already changed the
  // property when it builds the command. Otherwise the present value is read here, before the
  // first redo overwrites it.
  if (oldValue)
    mOldValue = *oldValue;
  else if (kv::asset::Content* content = FindContent(container, contentId))
    mOldValue = content->property(mProperty.constData());
}

void UpdateCommand::redo() { apply(mNewValue); }

void UpdateCommand::undo() { apply(mOldValue); }

void UpdateCommand::apply(const QVariant& value) {
  if (kv::asset::Content* content = FindContent(mContainer, mContentId))
    content->setProperty(mProperty.constData(), value);
}

// --- FullUpdateCommand ----------------------------------------------------------

FullUpdateCommand::FullUpdateCommand(kv::asset::Container* container,
                                     const QByteArray& contentId, const QVariantMap& newState,
                                     QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Update command"), parent), mContainer(container),
      mContentId(contentId), mNewState(newState) {
  // The map is implicitly shared, so detaching gives the command its own copy at once.
  mNewState.detach();
  if (kv::asset::Content* content = FindContent(container, contentId))
    content->toVariantMap(mOldState);
}

void FullUpdateCommand::redo() { apply(mNewState); }

void FullUpdateCommand::undo() { apply(mOldState); }

// fromVariantMap of the models writes fields without signalling, so the modified mark and the
// notification signals follow here. They come after the read so that listeners see the complete
// new state.
void FullUpdateCommand::apply(const QVariantMap& state) {
  kv::asset::Content* content = FindContent(mContainer, mContentId);
  if (!content) return;
  content->fromVariantMap(state);
  content->setModified();
  content->emitNotificationSignals();
}

// --- CleanDrawingCommand ----------------------------------------------------------

CleanDrawingCommand::CleanDrawingCommand(kv::asset::Container* container,
                                         const QByteArray& drawingId, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Clean drawing command"), parent), mContainer(container),
      mDrawingId(drawingId) {
  // The sketch is saved while it is still filled; redo empties it and undo has no other source.
  if (const DrawingModel* drawing =
          container ? container->getContent<DrawingModel>(drawingId) : nullptr)
    drawing->model()->toQVariantMap(mSavedSketch);
}

// Clears the primitive model itself. DrawingModel::clear would push another command of this kind
// instead of emptying the sketch.
void CleanDrawingCommand::redo() {
  if (DrawingModel* drawing = mContainer ? mContainer->getContent<DrawingModel>(mDrawingId) : nullptr)
    drawing->model()->clear();
}

// Reads straight into the primitive model, not through DrawingModel::fromVariantMap, which
// suppresses the modified mark while it reads. An undo is a change to the document and has to
// count as one.
void CleanDrawingCommand::undo() {
  if (DrawingModel* drawing = mContainer ? mContainer->getContent<DrawingModel>(mDrawingId) : nullptr)
    drawing->model()->fromQVariantMap(mSavedSketch);
}

// --- UpdateCameraThumbnailCommand ------------------------------------------------

UpdateCameraThumbnailCommand::UpdateCameraThumbnailCommand(kv::asset::Container* container,
                                                           const QByteArray& cameraId,
                                                           QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Update camera thumbnail command"), parent),
      mContainer(container), mCameraId(cameraId) {
  if (const CameraModel* camera = container ? container->getContent<CameraModel>(cameraId) : nullptr)
    mOldThumbnail = camera->getThumbnail().copy();
}

// No new thumbnail is kept: each redo asks the camera for one again, while undo puts back the copy
// taken at construction.
void UpdateCameraThumbnailCommand::redo() {
  if (CameraModel* camera = mContainer ? mContainer->getContent<CameraModel>(mCameraId) : nullptr)
    camera->requestThumbnail();
}

void UpdateCameraThumbnailCommand::undo() {
  if (CameraModel* camera = mContainer ? mContainer->getContent<CameraModel>(mCameraId) : nullptr)
    camera->setThumbnail(mOldThumbnail);
}

// --- Resource commands --------------------------------------------------------------

AddResourcesCommand::AddResourcesCommand(kv::asset::Container* container,
                                         const kv::asset::tResourceMap& resources,
                                         ServicesInterface*, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("ResourcesGarbageCollector"), parent), mContainer(container),
      mResources(resources) {}

void AddResourcesCommand::redo() {
  if (mContainer) mContainer->addResources(mResources);
}

// The same map goes into both calls, so whatever removal leaves in mResources is what the next
// redo adds.
void AddResourcesCommand::undo() {
  if (mContainer) mContainer->removeUnreferencedResources(mResources);
}

RemoveUnreferencedResourcesCommand::RemoveUnreferencedResourcesCommand(
    kv::asset::Container* container, ServicesInterface*, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("ResourcesGarbageCollector"), parent), mContainer(container) {}

// Mirror image of AddResourcesCommand: mRemoved starts without entries, is handed to the container
// by the removal, and supplies what undo adds back. Undo therefore depends on a redo having run
// first.
void RemoveUnreferencedResourcesCommand::redo() {
  if (mContainer) mContainer->removeUnreferencedResources(mRemoved);
}

void RemoveUnreferencedResourcesCommand::undo() {
  if (mContainer) mContainer->addResources(mRemoved);
}

} // namespace kv::client
