#pragma once

#include <Drawing/DrawingExport.h>
#include <Drawing/PrimitiveModel.h>

#include <QPointer>
#include <QUndoCommand>
#include <QVariantMap>

namespace kv::drawing::model {

/// Deletes the primitive at an index, keeping its stored map; undo creates
/// a new primitive from that map at the same index. Does not own the
/// model. GUI thread only.
class DRAWING_EXPORT DeleteCommand : public QUndoCommand {
public:
  DeleteCommand(PrimitiveModel* model, int index, QUndoCommand* parent = nullptr);
  ~DeleteCommand() override;

  void undo() override;
  void redo() override;

private:
  QPointer<PrimitiveModel> mModel;
  int mIndex;
  QVariantMap mSaved;
};

} // namespace kv::drawing::model
