#pragma once

#include <Drawing/DrawingExport.h>
#include <Drawing/PrimitiveModel.h>

#include <QByteArray>
#include <QPointer>
#include <QUndoCommand>
#include <QVariant>

namespace kv::drawing::model {

/// Sets one Qt property of the primitive at an index (through its setter,
/// so its checks and signals apply); undo sets the old value, which is read
/// from the primitive at construction when the caller gives none. Does not
/// own the model. GUI thread only.
class DRAWING_EXPORT UpdateCommand : public QUndoCommand {
public:
  UpdateCommand(PrimitiveModel* model, int index, const QByteArray& property, const QVariant& value,
                const QVariant* oldValue = nullptr, QUndoCommand* parent = nullptr);
  ~UpdateCommand() override;

  void undo() override;
  void redo() override;

private:
  void apply(const QVariant& value);

  QPointer<PrimitiveModel> mModel;
  int mIndex;
  QByteArray mProperty;
  QVariant mValue;
  QVariant mOldValue;
};

} // namespace kv::drawing::model
