/*
 * Adds primitives from their maps as one undoable step: redo appends them and records the returned
 * indices, which undo then removes.
 */
#include <Drawing/CreateCommand.h>

#include <Drawing/PrimitiveModel.h>

namespace kv::drawing::model {

CreateCommand::CreateCommand(PrimitiveModel* model, const QList<QVariantMap>& primitives, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Create primitive"), parent), mModel(model), mPrimitives(primitives) {}

CreateCommand::~CreateCommand() = default;

void CreateCommand::undo() {
  if (!mModel) return;
  // Back to front, because removing 3 before 4 would shift 4 down to 3. The -1 of a refused map
  // removes nothing.
  for (auto index = mIndices.crbegin(); index != mIndices.crend(); ++index) mModel->removePrimitive(*index);
}

void CreateCommand::redo() {
  if (!mModel) return;
  mIndices.clear();
  for (const QVariantMap& primitive : mPrimitives) mIndices.append(mModel->addPrimitive(primitive));
}

} // namespace kv::drawing::model
