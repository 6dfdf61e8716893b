#pragma once

#include <Drawing/DrawingExport.h>

#include <QList>
#include <QUndoCommand>
#include <QVariantMap>

namespace kv::drawing::model {

class PrimitiveModel;

/// Creates primitives from their maps at the front of the model; undo
/// removes them again, the last one first. The command names primitives by
/// index only and does not own the model, which its owner keeps alive while
/// the command lives. GUI thread only.
class DRAWING_EXPORT CreateCommand : public QUndoCommand {
public:
  CreateCommand(PrimitiveModel* model, const QList<QVariantMap>& primitives, QUndoCommand* parent = nullptr);
  ~CreateCommand() override;

  void undo() override;
  void redo() override;

  /// The indices the last redo produced, -1 for a map that yielded nothing.
  const QList<int>& indices() const { return mIndices; }

private:
  PrimitiveModel* mModel;
  QList<QVariantMap> mPrimitives;
  QList<int> mIndices;
};

} // namespace kv::drawing::model
