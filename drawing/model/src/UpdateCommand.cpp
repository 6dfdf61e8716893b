/*
 * Makes a change to one Qt property of one primitive undoable: undo() and redo() both go through
 * apply(), which looks the primitive up by index on every call, so no primitive pointer is kept
 * between them.
 */
#include <Drawing/UpdateCommand.h>

#include <Drawing/PrimitiveInterface.h>
#include <Drawing/PrimitiveModel.h>

namespace kv::drawing::model {

UpdateCommand::UpdateCommand(PrimitiveModel* model, int index, const QByteArray& property, const QVariant& value,
                             const QVariant* oldValue, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("Update property"), parent), mModel(model), mIndex(index), mProperty(property),
      mValue(value) {
  // The value is read here because the first redo() overwrites it; a caller that has already
  // changed the property must pass oldValue.
  if (oldValue) {
    mOldValue = *oldValue;
  } else if (const PrimitiveInterface* primitive = mModel ? mModel->get(mIndex) : nullptr) {
    mOldValue = primitive->property(mProperty.constData());
  }
}

UpdateCommand::~UpdateCommand() = default;

void UpdateCommand::apply(const QVariant& value) {
  if (PrimitiveInterface* primitive = mModel ? mModel->get(mIndex) : nullptr)
    primitive->setProperty(mProperty.constData(), value);
}

void UpdateCommand::undo() { apply(mOldValue); }

void UpdateCommand::redo() { apply(mValue); }

} // namespace kv::drawing::model
