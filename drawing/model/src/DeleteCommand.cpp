/*
 * Removes one primitive undoably: redo saves its map before the model deletes it, and undo has the
 * model build a new object from that map at the same index.
 */
#include <Drawing/DeleteCommand.h>

#include <Drawing/PrimitiveInterface.h>
#include <Drawing/PrimitiveModel.h>

namespace kv::drawing::model {

DeleteCommand::DeleteCommand(PrimitiveModel* model, int index, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Delete primitive"), parent), mModel(model), mIndex(index) {}

DeleteCommand::~DeleteCommand() = default;

void DeleteCommand::undo() {
  if (mModel) mModel->insertPrimitive(mSaved, mIndex);
}

void DeleteCommand::redo() {
  if (!mModel) return;
  if (const PrimitiveInterface* primitive = mModel->get(mIndex)) {
    // Cleared first, since toQVariantMap sets keys but removes none.
    mSaved.clear();
    primitive->toQVariantMap(mSaved);
  }
  mModel->removePrimitive(mIndex);
}

} // namespace kv::drawing::model
