#pragma once

#include <Drawing/DrawingExport.h>

#include <KalKernel/kalAction.h>

#include <QVariantMap>

namespace kv::drawing::model {
class PrimitiveModel;
}

namespace kv::drawing::controller {

/// Replaces the whole style of a primitive, by the primitive's index. The
/// model is not owned. GUI thread only.
class DRAWING_EXPORT UpdateParametersAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit UpdateParametersAction(kal::kalActionManager* manager);
  ~UpdateParametersAction() override;

  /// `previous`: the style to restore on undo, when the caller knows it
  /// (null: the command reads it itself; a stored one is kept but unused).
  void setData(model::PrimitiveModel* model, int index, const QVariantMap& parameters, bool undoable,
               const QVariantMap* previous = nullptr);

protected slots:
  void onTriggered();

private:
  model::PrimitiveModel* mModel = nullptr;
  int mIndex = -1;
  QVariantMap mParameters;
  QVariantMap mPrevious;
  bool mHasPrevious = false;
  bool mUndoable = true;
};

} // namespace kv::drawing::controller
