#pragma once

#include <KalKernel/KalKernelExport.h>
#include <KalKernel/kalAction.h>

class QUndoStack;

namespace kal {

class qzDMIApplication;

/// What the undo and redo actions share: the text follows the stack ("Undo "
/// or "Redo " and the command text, cut to 25 characters and "..." when
/// longer than 28; enabled and visible while the step is possible), and
/// triggering steps the stack only while the application is idle. The stack
/// and the application outlive the action. GUI thread.
class KALKERNEL_EXPORT kalUndoStackAction : public kalAction {
  Q_OBJECT
public:
  ~kalUndoStackAction() override;

protected:
  /// undo: which way this action steps.
  kalUndoStackAction(qzDMIApplication* application, QUndoStack* stack, bool undo);

protected Q_SLOTS:
  void onIndexChanged(int index);
  void onTriggered();

private:
  QUndoStack* mStack;
  qzDMIApplication* mApplication;
  bool mUndo;
};

} // namespace kal
