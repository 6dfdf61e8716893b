#pragma once

#include <KalKernel/KalKernelExport.h>
#include <KalKernel/kalUndoStackAction.h>

class QUndoStack;

namespace kal {

class qzDMIApplication;

/// The built-in undo action, standard name "Undo".
class KALKERNEL_EXPORT kalUndoAction : public kalUndoStackAction {
  Q_OBJECT
public:
  kalUndoAction(qzDMIApplication* application, QUndoStack* stack);
  ~kalUndoAction() override;
};

} // namespace kal
