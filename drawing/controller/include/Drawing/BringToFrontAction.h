#pragma once

#include <Drawing/PrimitiveIndexAction.h>

namespace kv::drawing::controller {

/// Moves a primitive to the front (the end of the list, drawn last). GUI thread only.
class DRAWING_EXPORT BringToFrontAction : public PrimitiveIndexAction {
  Q_OBJECT

public:
  explicit BringToFrontAction(kal::kalActionManager* manager);
  ~BringToFrontAction() override;

protected:
  QUndoCommand* makeCommand(model::PrimitiveModel* model, int index) const override;
};

} // namespace kv::drawing::controller
