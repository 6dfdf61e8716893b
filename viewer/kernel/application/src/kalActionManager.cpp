/*
 * Keeps the viewer's actions and menus by standard name and owns the undo stack with its two
 * actions. Registered actions are also attached to the GUI plug-in's application widget when there
 * is one. Entries are guarded pointers, so an action deleted elsewhere reads as null and is passed
 * over. `initializeActions` and `finalizeActions` bracket the life of the undo and redo actions,
 * while commands go straight to the stack.
 */
#include <KalKernel/kalActionManager.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/kalMenu.h>
#include <KalKernel/kalRedoAction.h>
#include <KalKernel/kalUndoAction.h>
#include <KalKernel/qzDMIApplication.h>

#include <QKeySequence>
#include <QUndoStack>
#include <QWidget>

namespace kal {

namespace {
constexpr int kUndoLimit = 30;

QWidget* applicationWidget(qzDMIApplication* application) {
  kalGUIPlugin* plugin = application ? application->getGuiPlugin() : nullptr;
  return plugin ? plugin->getApplicationWidget() : nullptr;
}
} // namespace

kalActionManager::kalActionManager(qzDMIApplication* application)
    : mApplication(application), mUndoStack(std::make_unique<QUndoStack>()) {
  // Qt accepts a limit only while the stack is empty, hence here. The 31st command pushes out the
  // oldest.
  mUndoStack->setUndoLimit(kUndoLimit);
}

kalActionManager::~kalActionManager() {
  // The undo and redo actions are ours; the stack goes after them, as they
  // listen to it.
  delete mUndoAction;
  delete mRedoAction;
}

// The first live action keeps its name and a second one is refused. The name of a deleted action
// is free again, since its entry reads as null. Qt needs the action on a widget for its shortcut
// to work.
bool kalActionManager::addAction(kalAction* action) {
  if (!action || getActionByName(action->getActionStdName())) return false;
  mActions.insert(action->getActionStdName(), action);
  if (QWidget* widget = applicationWidget(mApplication)) widget->addAction(action);
  return true;
}

// Works by name: the entry stored under the action's standard name goes, and it is that stored
// action which leaves the widget. The action itself is not deleted.
void kalActionManager::removeAction(kalAction* action) {
  if (!action) return;
  const auto it = mActions.find(action->getActionStdName());
  if (it == mActions.end()) return;
  QWidget* widget = applicationWidget(mApplication);
  if (widget && it.value()) widget->removeAction(it.value());
  mActions.erase(it);
}

QList<kalAction*> kalActionManager::actions() const {
  QList<kalAction*> live;
  for (const QPointer<kalAction>& action : mActions)
    if (action) live.append(action.data());
  return live;
}

kalAction* kalActionManager::getActionByName(const QString& name) const { return mActions.value(name); }

kalAction* kalActionManager::getActionByName(const char* utf8Name) const {
  return utf8Name ? getActionByName(QString::fromUtf8(utf8Name)) : nullptr;
}

bool kalActionManager::addMenu(kalMenu* menu) {
  if (!menu || getMenuByName(menu->getMenuStdName())) return false;
  mMenus.insert(menu->getMenuStdName(), menu);
  return true;
}

// By name as well, and the menu is not deleted.
void kalActionManager::removeMenu(kalMenu* menu) {
  if (menu) mMenus.remove(menu->getMenuStdName());
}

kalMenu* kalActionManager::getMenuByName(const QString& name) const { return mMenus.value(name); }

kalActionManager::tActionStates kalActionManager::getActionsState() const {
  tActionStates states;
  for (auto it = mActions.cbegin(); it != mActions.cend(); ++it)
    if (it.value() && it.value()->shouldBeSavedInProject()) states.append({it.key(), it.value()->stateToString()});
  return states;
}

// Everything is reset first, so an action that the list does not mention ends in its reset state
// instead of keeping its present one. Names that are unknown or no longer saved in the project are
// skipped.
void kalActionManager::setActionsState(const tActionStates& states) {
  resetActionsStates();
  for (const auto& state : states) {
    kalAction* action = getActionByName(state.first);
    if (action && action->shouldBeSavedInProject()) action->setStateFromString(state.second);
  }
}

void kalActionManager::resetActionsStates() {
  // A copy: an action's reset may add or remove actions.
  const QList<QPointer<kalAction>> actions = mActions.values();
  // The copied entries are guarded pointers, so an action deleted by an earlier reset is skipped
  // here.
  for (const QPointer<kalAction>& action : actions)
    if (action) action->reset();
}

// Does nothing while either action exists, so a repeated call creates no second pair.
void kalActionManager::initializeActions() {
  if (mUndoAction || mRedoAction) return;
  mRedoAction = new kalRedoAction(mApplication, mUndoStack.get());
  mRedoAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
  addAction(mRedoAction);
  mUndoAction = new kalUndoAction(mApplication, mUndoStack.get());
  mUndoAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
  addAction(mUndoAction);
}

// Removal comes before deletion, because `removeAction` reads the name from the live action. The
// pointers are then nulled so that the destructor deletes nothing twice and `initializeActions`
// can run again.
void kalActionManager::finalizeActions() {
  if (mRedoAction) removeAction(mRedoAction);
  if (mUndoAction) removeAction(mUndoAction);
  delete mRedoAction;
  delete mUndoAction;
  mRedoAction = nullptr;
  mUndoAction = nullptr;
}

kalUndoAction* kalActionManager::getUndoAction() const { return mUndoAction; }
kalRedoAction* kalActionManager::getRedoAction() const { return mRedoAction; }

// The stack takes ownership and runs the command's `redo` at once, so callers must not have
// applied the change themselves unless the command allows for it.
void kalActionManager::pushCommand(QUndoCommand* command, bool) {
  if (command) mUndoStack->push(command);
}

// Commands pushed until the matching `endCommandMacro` undo and redo as one step; macros may nest,
// and each needs its own end.
void kalActionManager::beginCommandMacro(const QString& text) { mUndoStack->beginMacro(text); }

void kalActionManager::endCommandMacro() { mUndoStack->endMacro(); }

void kalActionManager::clearUndoStack() { mUndoStack->clear(); }

} // namespace kal
