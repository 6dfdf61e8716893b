/*
 * Supplies the name, label, icon and reordering command for one kind of PrimitiveIndexAction,
 * which keeps the model and index; whoever calls makeCommand() owns the new command.
 */
#include <Drawing/BringToFrontAction.h>

#include <Drawing/ReorganizeCommand.h>

#include <QIcon>

namespace kv::drawing::controller {

BringToFrontAction::BringToFrontAction(kal::kalActionManager* manager) : PrimitiveIndexAction("DrawingBringToFrontAction", "Bring to front", manager) {
  setIcon(QIcon(QStringLiteral(":/icons/icons/onTop.png")));
}

BringToFrontAction::~BringToFrontAction() = default;

QUndoCommand* BringToFrontAction::makeCommand(model::PrimitiveModel* model, int index) const {
  return new model::ReorganizeCommand(model, index, -1);
}

} // namespace kv::drawing::controller
