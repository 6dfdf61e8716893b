/*
 * Runs a command on a model and an index, both stored by setData, when the action is triggered.
 */
#include <Drawing/PrimitiveIndexAction.h>

#include "RunCommand.h"

#include <QCoreApplication>

namespace kv::drawing::controller {

PrimitiveIndexAction::PrimitiveIndexAction(const char* name, const char* text, kal::kalActionManager* manager)
    : kal::kalAction(QString::fromLatin1(name), QCoreApplication::translate(name, text), manager) {
  connect(this, &QAction::triggered, this, &PrimitiveIndexAction::onTriggered);
}

PrimitiveIndexAction::~PrimitiveIndexAction() = default;

void PrimitiveIndexAction::setData(model::PrimitiveModel* model, int index, bool undoable) {
  mModel = model;
  mIndex = index;
  mUndoable = undoable;
}

void PrimitiveIndexAction::onTriggered() {
  // The command is built at trigger time by makeCommand, so it uses the values of the last setData
  // call.
  runCommand(getActionManager(), makeCommand(mModel, mIndex), mUndoable);
}

} // namespace kv::drawing::controller
