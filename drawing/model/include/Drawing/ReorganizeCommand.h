#pragma once

#include <Drawing/DrawingExport.h>
#include <Drawing/PrimitiveModel.h>

#include <QPointer>
#include <QUndoCommand>

namespace kv::drawing::model {

/// Moves a primitive in the stacking order: to the front for a target of
/// -1, else to the target index; undo moves it back. Does not own the
/// model. GUI thread only.
class DRAWING_EXPORT ReorganizeCommand : public QUndoCommand {
public:
  static constexpr int kFront = -1;

  ReorganizeCommand(PrimitiveModel* model, int source, int target, QUndoCommand* parent = nullptr);
  ~ReorganizeCommand() override;

  void undo() override;
  void redo() override;

private:
  QPointer<PrimitiveModel> mModel;
  int mSource;
  int mTarget;
};

} // namespace kv::drawing::model
