#pragma once

#include <Drawing/DrawingExport.h>

#include <KalKernel/kalAction.h>

class QUndoCommand;

namespace kv::drawing::model {
class PrimitiveModel;
}

namespace kv::drawing::controller {

/// The base of the actions that act on one primitive by its index (bring
/// to front, send to back, delete): one data form, and a command that each
/// kind builds. The model is not owned. GUI thread only.
class DRAWING_EXPORT PrimitiveIndexAction : public kal::kalAction {
  Q_OBJECT

public:
  ~PrimitiveIndexAction() override;

  void setData(model::PrimitiveModel* model, int index, bool undoable);

protected:
  PrimitiveIndexAction(const char* name, const char* text, kal::kalActionManager* manager);
  /// The command for the stored model and index; the caller owns it.
  virtual QUndoCommand* makeCommand(model::PrimitiveModel* model, int index) const = 0;

protected slots:
  void onTriggered();

private:
  model::PrimitiveModel* mModel = nullptr;
  int mIndex = -1;
  bool mUndoable = true;
};

} // namespace kv::drawing::controller
