/*
 * Supplies the name, label, icon and command that make a PrimitiveIndexAction delete; each
 * makeCommand() call builds a new DeleteCommand that the caller owns.
 */
#include <Drawing/DeleteAction.h>

#include <Drawing/DeleteCommand.h>

#include <QIcon>

namespace kv::drawing::controller {

DeleteAction::DeleteAction(kal::kalActionManager* manager) : PrimitiveIndexAction("DrawingDeleteAction", "Delete", manager) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/delete.png")));
}

DeleteAction::~DeleteAction() = default;

QUndoCommand* DeleteAction::makeCommand(model::PrimitiveModel* model, int index) const {
  return new model::DeleteCommand(model, index);
}

} // namespace kv::drawing::controller
