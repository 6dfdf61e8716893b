/*
 * Makes replacing a primitive's parameter map undoable: the constructor saves the old map, then
 * redo() applies the new one and undo() the saved one, both finding the primitive by index at that
 * moment.
 */
#include <Drawing/UpdateParametersCommand.h>

#include <Drawing/PrimitiveInterface.h>
#include <Drawing/PrimitiveModel.h>

namespace kv::drawing::model {

UpdateParametersCommand::UpdateParametersCommand(PrimitiveModel* model, int index, const QVariantMap& parameters,
                                                 const QVariantMap* oldParameters, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Update parameters"), parent), mModel(model), mIndex(index),
      mParameters(parameters) {
  // Only a null pointer makes the constructor read the primitive; an empty map passed by the
  // caller is kept as the old state.
  if (oldParameters) {
    mOldParameters = *oldParameters;
  } else if (const PrimitiveInterface* primitive = mModel ? mModel->get(mIndex) : nullptr) {
    primitive->getParameters(mOldParameters);
  }
}

UpdateParametersCommand::~UpdateParametersCommand() = default;

void UpdateParametersCommand::apply(const QVariantMap& parameters) {
  if (PrimitiveInterface* primitive = mModel ? mModel->get(mIndex) : nullptr) primitive->setParameters(parameters);
}

void UpdateParametersCommand::undo() { apply(mOldParameters); }

void UpdateParametersCommand::redo() { apply(mParameters); }

} // namespace kv::drawing::model
