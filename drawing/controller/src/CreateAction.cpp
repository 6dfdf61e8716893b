/*
 * Keeps a model, a list of primitive definitions and an undo choice and, when triggered, hands
 * them to one CreateCommand, so several primitives are added together.
 */
#include <Drawing/CreateAction.h>

#include "RunCommand.h"

#include <Drawing/CreateCommand.h>

#include <QCoreApplication>

namespace kv::drawing::controller {

namespace {
constexpr char kName[] = "DrawingCreateAction";
}

CreateAction::CreateAction(kal::kalActionManager* manager)
    : kal::kalAction(QString::fromLatin1(kName), QCoreApplication::translate(kName, "Create primitive"),
                     manager) {
  connect(this, &QAction::triggered, this, &CreateAction::onTriggered);
}

CreateAction::~CreateAction() = default;

void CreateAction::setData(model::PrimitiveModel* model, const QList<QVariantMap>& primitives, bool undoable) {
  mModel = model;
  mPrimitives = primitives;
  mUndoable = undoable;
}

void CreateAction::onTriggered() {
  // The stored data stays, so another trigger builds a new command from the same values.
  runCommand(getActionManager(), new model::CreateCommand(mModel, mPrimitives), mUndoable);
}

} // namespace kv::drawing::controller
