#pragma once

#include <KalKernel/KalKernelExport.h>

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>

#include <memory>

class QUndoCommand;
class QUndoStack;

namespace kal {

class kalAction;
class kalMenu;
class kalRedoAction;
class kalUndoAction;
class qzDMIApplication;

/// The registries of actions and menus (by exact standard name), the saving
/// and restoring of project-relevant action states, and the undo stack
/// (limit 30) with its undo and redo actions. Owned by the application.
/// Actions and menus are never owned, except the undo and redo actions; one
/// deleted without being removed is forgotten (its name is free again).
/// GUI thread; null arguments and duplicates are answered by false.
class KALKERNEL_EXPORT kalActionManager {
public:
  using tActionStates = QList<QPair<QString, QString>>;

  explicit kalActionManager(qzDMIApplication* application);
  ~kalActionManager();
  kalActionManager(const kalActionManager&) = delete;
  kalActionManager& operator=(const kalActionManager&) = delete;

  /// Also added to the GUI plug-in's application widget, when there is one.
  bool addAction(kalAction* action);
  /// Removes whatever action is registered under the action's name.
  void removeAction(kalAction* action);
  kalAction* getActionByName(const QString& name) const;
  kalAction* getActionByName(const char* utf8Name) const;
  /// The registered actions in the registry's order (by name), without
  /// those deleted since; for finding an action by its class.
  QList<kalAction*> actions() const;
  bool addMenu(kalMenu* menu);
  void removeMenu(kalMenu* menu);
  kalMenu* getMenuByName(const QString& name) const;

  /// (name, state) of every action that belongs in the project, by name.
  tActionStates getActionsState() const;
  /// Resets every action, then restores the named ones that belong in the
  /// project; unknown names are skipped.
  void setActionsState(const tActionStates& states);
  void resetActionsStates();

  /// Creates and registers the redo ("Ctrl+Y") and undo ("Ctrl+Z") actions.
  void initializeActions();
  /// Unregisters and deletes them.
  void finalizeActions();

  /// The stack runs the command's redo step and owns it.
  void pushCommand(QUndoCommand* command, bool unused = false);
  void beginCommandMacro(const QString& text);
  void endCommandMacro();
  void clearUndoStack();
  const QUndoStack& getUndoStack() const { return *mUndoStack; }
  QUndoStack& editUndoStack() { return *mUndoStack; }

  kalUndoAction* getUndoAction() const;
  kalRedoAction* getRedoAction() const;

private:
  // Guarded: an action or menu deleted by its owner without removeAction
  // reads as null here instead of as freed memory.
  QMap<QString, QPointer<kalAction>> mActions;
  QMap<QString, QPointer<kalMenu>> mMenus;
  qzDMIApplication* mApplication;
  QPointer<kalUndoAction> mUndoAction;
  QPointer<kalRedoAction> mRedoAction;
  std::unique_ptr<QUndoStack> mUndoStack;
};

} // namespace kal
