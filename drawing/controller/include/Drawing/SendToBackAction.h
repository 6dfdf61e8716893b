#pragma once

#include <Drawing/PrimitiveIndexAction.h>

namespace kv::drawing::controller {

/// Moves a primitive to the back (the start of the list). GUI thread only.
class DRAWING_EXPORT SendToBackAction : public PrimitiveIndexAction {
  Q_OBJECT

public:
  explicit SendToBackAction(kal::kalActionManager* manager);
  ~SendToBackAction() override;

protected:
  QUndoCommand* makeCommand(model::PrimitiveModel* model, int index) const override;
};

} // namespace kv::drawing::controller
