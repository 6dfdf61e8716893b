/*
 * Keeps one undo or redo action in step with a QUndoStack: each index change refreshes its text,
 * tips, enabled state and visibility, and a trigger moves the stack one step while the application
 * is idle. The stack is dereferenced in the constructor, so it must not be null; without an
 * application a trigger does nothing.
 */
#include <KalKernel/kalUndoStackAction.h>

#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>
#include <QUndoStack>

namespace kal {

namespace {
constexpr int kLongestText = 28;
constexpr int kCutText = 25;
} // namespace

kalUndoStackAction::kalUndoStackAction(qzDMIApplication* application, QUndoStack* stack, bool undo)
    : kalAction(undo ? QStringLiteral("Undo") : QStringLiteral("Redo"), QString(),
                application ? application->getActionManager() : nullptr),
      mStack(stack), mApplication(application), mUndo(undo) {
  connect(mStack, &QUndoStack::indexChanged, this, &kalUndoStackAction::onIndexChanged);
  // The signal reports later changes only, so the first state is read by hand.
  onIndexChanged(mStack->index());
  connect(this, &QAction::triggered, this, &kalUndoStackAction::onTriggered);
}

kalUndoStackAction::~kalUndoStackAction() = default;

void kalUndoStackAction::onIndexChanged(int) {
  const QString full = mUndo ? QCoreApplication::translate("kalUndoAction", "Undo %1").arg(mStack->undoText())
                             : QCoreApplication::translate("kalRedoAction", "Redo %1").arg(mStack->redoText());
  const bool possible = mUndo ? mStack->canUndo() : mStack->canRedo();
  // A full text of 28 characters stays whole; one of 29 keeps its first 25, and the dots bring it
  // back to 28.
  const QString shown = full.size() > kLongestText ? full.left(kCutText) + QStringLiteral("...") : full;
  setToolTip(full);
  setStatusTip(full);
  updateActionGuiName(shown);
  setEnabled(possible);
  setVisible(possible);
}

void kalUndoStackAction::onTriggered() {
  if (!isEnabled() || !mApplication || mApplication->getApplicationStatus() != qzDMIApplication::AppStatusIdle)
    return;
  if (mUndo && mStack->canUndo())
    mStack->undo();
  else if (!mUndo && mStack->canRedo())
    mStack->redo();
}

} // namespace kal
