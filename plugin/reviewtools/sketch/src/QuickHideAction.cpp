/*
 * Backspace or Delete triggers this action, which first lets the 2D editor delete its own
 * primitives and otherwise works on the selected geometry. The selected ids are added to the
 * display's hidden list or taken out of it, and the new list travels in an undoable command. The
 * selection is then cleared and the selected annotations are hidden.
 */
#include <LumerisPlugin/QuickHideAction.h>

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/Editor2DWidget.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/UpdateHiddenSelectionCommand.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>

namespace kv::client {

QuickHideAction::QuickHideAction(kal::qzDMIApplication* application)
    : CommandAction("quickhideaction", "Quick hide", ManagerOf(application)), mApplication(application) {
  setShortcuts({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
  connect(this, &QAction::triggered, this, &QuickHideAction::onTriggered);
}

QuickHideAction::~QuickHideAction() = default;

void QuickHideAction::onTriggered() {
  if (!mApplication) return;
  auto* plugin = dynamic_cast<KevranePlugin*>(mApplication->getGuiPlugin());
  if (!plugin) return;
  KevraneWidget* main = plugin->editKevraneWidget();
  DeclarativeManager* declarative = main ? main->getDeclarativeManager() : nullptr;
  OverlayWidget* overlay = declarative ? declarative->getOverlayWidget() : nullptr;
  if (Editor2DWidget* editor = overlay ? overlay->getEditor2D() : nullptr) {
    // One key press either deletes sketch primitives or hides things, not both: the early return
    // leaves the selection as it was.
    if (editor->hasPrimitivesToDelete()) {
      editor->onDeleteButton();
      return;
    }
  }
  Selection* selection = plugin->editSelection();
  KevraneDisplay* display = plugin->editKevraneDisplay();
  if (selection && !selection->isEmpty() && display) {
    kv::tGIIDVector selected = selection->getSelection();
    if (overlay) overlay->startHidePulse();
    kv::tGIIDVector hidden = display->getHiddenGeometricIds();
    // With ids 1 and 2 hidden, selecting 2 here leaves only 1 hidden; in the other branch,
    // selecting 3 gives 1, 2 and 3.
    if (display->isHiddenVisibleSpace())
      hidden.remove(selected);
    else
      hidden.insertOptimized(selected);
    if (kal::kalActionManager* manager = mApplication->getActionManager())
      manager->pushCommand(new UpdateHiddenSelectionCommand(
          QCoreApplication::translate("Behavior", "Update quick hidden selection"), display, hidden));
    selection->clearSelection(this);
  }
  // Runs even when no geometry is selected, so annotations can be hidden on their own.
  if (AnnotationViewManager* annotations = plugin->editAnnotationViewManager()) annotations->hideSelectedAnnotations();
}

} // namespace kv::client
