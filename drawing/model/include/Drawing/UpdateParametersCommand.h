#pragma once

#include <Drawing/DrawingExport.h>
#include <Drawing/PrimitiveModel.h>

#include <QPointer>
#include <QUndoCommand>
#include <QVariantMap>

namespace kv::drawing::model {

/// Sets the style of the primitive at an index from a parameter map; every
/// key the map lacks takes its absent value, so the map is expected to be
/// complete. Undo sets the old map, read from the primitive at construction
/// when the caller gives none. Does not own the model. GUI thread only.
class DRAWING_EXPORT UpdateParametersCommand : public QUndoCommand {
public:
  UpdateParametersCommand(PrimitiveModel* model, int index, const QVariantMap& parameters,
                          const QVariantMap* oldParameters = nullptr, QUndoCommand* parent = nullptr);
  ~UpdateParametersCommand() override;

  void undo() override;
  void redo() override;

private:
  void apply(const QVariantMap& parameters);

  QPointer<PrimitiveModel> mModel;
  int mIndex;
  QVariantMap mParameters;
  QVariantMap mOldParameters;
};

} // namespace kv::drawing::model
