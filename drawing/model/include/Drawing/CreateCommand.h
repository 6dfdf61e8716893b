#pragma once

#include <Drawing/DrawingExport.h>
#include <Drawing/PrimitiveModel.h>

#include <QList>
#include <QPointer>
#include <QUndoCommand>
#include <QVariantMap>

namespace kv::drawing::model {

/// Creates primitives from their maps at the front of the model; undo
/// removes them again, the last one first. The command names primitives by
/// index only and does not own the model; once the model is destroyed, it
/// and the other sketch commands do nothing. GUI thread only.
class DRAWING_EXPORT CreateCommand : public QUndoCommand {
public:
  CreateCommand(PrimitiveModel* model, const QList<QVariantMap>& primitives, QUndoCommand* parent = nullptr);
  ~CreateCommand() override;

  void undo() override;
  void redo() override;

  /// The indices the last redo produced, -1 for a map that yielded nothing.
  const QList<int>& indices() const { return mIndices; }

private:
  QPointer<PrimitiveModel> mModel;
  QList<QVariantMap> mPrimitives;
  QList<int> mIndices;
};

} // namespace kv::drawing::model
