/*
 * Supplies the command that moves a primitive from the given index to index 0, the back of the
 * sketch, for the action built on PrimitiveIndexAction.
 */
#include <Drawing/SendToBackAction.h>

#include <Drawing/ReorganizeCommand.h>

#include <QIcon>

namespace kv::drawing::controller {

SendToBackAction::SendToBackAction(kal::kalActionManager* manager) : PrimitiveIndexAction("DrawingSendToBackAction", "Send to back", manager) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/onBottom.png")));
}

SendToBackAction::~SendToBackAction() = default;

QUndoCommand* SendToBackAction::makeCommand(model::PrimitiveModel* model, int index) const {
  return new model::ReorganizeCommand(model, index, 0);
}

} // namespace kv::drawing::controller
