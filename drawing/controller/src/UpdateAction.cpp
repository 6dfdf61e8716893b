/*
 * Changes one keyed property of a primitive. setData() stores the request, and each trigger builds
 * a new UpdateCommand from it for runCommand(), so setData() must come before the first trigger
 * and a second trigger repeats the change.
 */
#include <Drawing/UpdateAction.h>

#include "RunCommand.h"

#include <Drawing/UpdateCommand.h>

#include <QCoreApplication>

namespace kv::drawing::controller {

namespace {
constexpr char kName[] = "DrawingUpdateAction";
}

UpdateAction::UpdateAction(kal::kalActionManager* manager)
    : kal::kalAction(QString::fromLatin1(kName),
                     QCoreApplication::translate(kName, "Update primitive property"), manager) {
  connect(this, &QAction::triggered, this, &UpdateAction::onTriggered);
}

UpdateAction::~UpdateAction() = default;

void UpdateAction::setData(model::PrimitiveModel* model, int index, const QByteArray& key, const QVariant& value,
                           bool undoable, const QVariant* previous) {
  mModel = model;
  mIndex = index;
  mKey = key;
  mValue = value;
  mUndoable = undoable;
  // The previous value is copied, so the pointer need not outlive this call. Without one,
  // mPrevious keeps its old content and this flag stops it from being used.
  mHasPrevious = previous != nullptr;
  if (previous) mPrevious = *previous;
}

void UpdateAction::onTriggered() {
  runCommand(getActionManager(),
             new model::UpdateCommand(mModel, mIndex, mKey, mValue, mHasPrevious ? &mPrevious : nullptr),
             mUndoable);
}

} // namespace kv::drawing::controller
