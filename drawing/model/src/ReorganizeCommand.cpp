/*
 * Moves a primitive within the model's order undoably; kFront stands for the last index, worked
 * out when the command runs.
 */
#include <Drawing/ReorganizeCommand.h>

#include <Drawing/PrimitiveModel.h>

namespace kv::drawing::model {

ReorganizeCommand::ReorganizeCommand(PrimitiveModel* model, int source, int target, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Reorganize primitives"), parent), mModel(model), mSource(source),
      mTarget(target) {}

ReorganizeCommand::~ReorganizeCommand() = default;

void ReorganizeCommand::undo() {
  if (!mModel) return;
  // The same move with its ends swapped: after 1 went to 3, moving 3 to 1 restores the order.
  mModel->moveTo(mTarget == kFront ? mModel->count() - 1 : mTarget, mSource);
}

void ReorganizeCommand::redo() {
  if (!mModel) return;
  if (mTarget == kFront)
    mModel->moveToFront(mSource);
  else
    mModel->moveTo(mSource, mTarget);
}

} // namespace kv::drawing::model
