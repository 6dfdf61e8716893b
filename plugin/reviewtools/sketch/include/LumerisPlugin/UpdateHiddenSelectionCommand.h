#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/IdVectors.h>

#include <QPointer>
#include <QUndoCommand>

namespace kv::client {

class KevraneDisplay;

/// One undo step that replaces the display's hidden geometry instances:
/// `redo` installs the new set, `undo` the set the display held when the
/// command was made. The display is not owned and is followed weakly: once
/// it is gone (the build closed while the command sits on the undo stack),
/// undo and redo do nothing. Never merged. GUI thread.
class LUMERISPLUGIN_EXPORT UpdateHiddenSelectionCommand : public QUndoCommand {
public:
  /// `display` may be null: the command then does nothing.
  UpdateHiddenSelectionCommand(const QString& text, KevraneDisplay* display, const kv::tGIIDVector& newHiddenIds,
                               QUndoCommand* parent = nullptr);
  ~UpdateHiddenSelectionCommand() override;

  void undo() override;
  void redo() override;

private:
  QPointer<KevraneDisplay> mDisplay;
  kv::tGIIDVector mNewHiddenIds;
  kv::tGIIDVector mPreviousHiddenIds;
};

} // namespace kv::client
