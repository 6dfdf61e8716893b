#pragma once

#include <KalKernel/KalKernelExport.h>
#include <KalKernel/kalUndoStackAction.h>

class QUndoStack;

namespace kal {

class qzDMIApplication;

/// The built-in redo action, standard name "Redo".
class KALKERNEL_EXPORT kalRedoAction : public kalUndoStackAction {
  Q_OBJECT
public:
  kalRedoAction(qzDMIApplication* application, QUndoStack* stack);
  ~kalRedoAction() override;
};

} // namespace kal
