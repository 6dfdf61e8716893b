/*
 * Changes several parameters of a primitive as one map and one command. The request stays in the
 * members after setData(), and a trigger turns it into an UpdateParametersCommand, pushed on the
 * undo stack or run once as mUndoable says.
 */
#include <Drawing/UpdateParametersAction.h>

#include "RunCommand.h"

#include <Drawing/UpdateParametersCommand.h>

#include <QCoreApplication>

namespace kv::drawing::controller {

namespace {
constexpr char kName[] = "DrawingUpdateParametersAction";
}

UpdateParametersAction::UpdateParametersAction(kal::kalActionManager* manager)
    : kal::kalAction(QString::fromLatin1(kName),
                     QCoreApplication::translate(kName, "Update primitive parameters"), manager) {
  connect(this, &QAction::triggered, this, &UpdateParametersAction::onTriggered);
}

UpdateParametersAction::~UpdateParametersAction() = default;

void UpdateParametersAction::setData(model::PrimitiveModel* model, int index, const QVariantMap& parameters,
                                     bool undoable, const QVariantMap* previous) {
  mModel = model;
  mIndex = index;
  mParameters = parameters;
  mUndoable = undoable;
  // Must be renewed on every call: mPrevious may still hold the map of an earlier request.
  mHasPrevious = previous != nullptr;
  if (previous) mPrevious = *previous;
}

void UpdateParametersAction::onTriggered() {
  // runCommand() takes ownership of the new command on both of its paths, so nothing is deleted
  // here.
  runCommand(getActionManager(),
             new model::UpdateParametersCommand(mModel, mIndex, mParameters, mHasPrevious ? &mPrevious : nullptr),
             mUndoable);
}

} // namespace kv::drawing::controller
