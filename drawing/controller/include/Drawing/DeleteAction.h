#pragma once

#include <Drawing/PrimitiveIndexAction.h>

namespace kv::drawing::controller {

/// Removes a primitive from its sketch. GUI thread only.
class DRAWING_EXPORT DeleteAction : public PrimitiveIndexAction {
  Q_OBJECT

public:
  explicit DeleteAction(kal::kalActionManager* manager);
  ~DeleteAction() override;

protected:
  QUndoCommand* makeCommand(model::PrimitiveModel* model, int index) const override;
};

} // namespace kv::drawing::controller
