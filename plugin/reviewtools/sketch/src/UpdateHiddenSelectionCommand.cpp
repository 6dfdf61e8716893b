/*
 * Replaces the display's whole hidden list: redo sets the new ids, undo the ones that were hidden
 * when the command was built.
 */
#include <LumerisPlugin/UpdateHiddenSelectionCommand.h>

#include <LumerisPlugin/KevraneDisplay.h>

namespace kv::client {

UpdateHiddenSelectionCommand::UpdateHiddenSelectionCommand(const QString& text, KevraneDisplay* display,
                                                           const kv::tGIIDVector& newHiddenIds, QUndoCommand* parent)
    : QUndoCommand(text, parent), mDisplay(display), mNewHiddenIds(newHiddenIds) {
  // Must be read before the first redo overwrites the list. With a null display, undo and redo do
  // nothing.
  if (display) mPreviousHiddenIds = display->getHiddenGeometricIds();
}

UpdateHiddenSelectionCommand::~UpdateHiddenSelectionCommand() = default;

void UpdateHiddenSelectionCommand::undo() {
  if (mDisplay) mDisplay->setHiddenGeometricIds(mPreviousHiddenIds);
}

void UpdateHiddenSelectionCommand::redo() {
  if (mDisplay) mDisplay->setHiddenGeometricIds(mNewHiddenIds);
}

} // namespace kv::client
