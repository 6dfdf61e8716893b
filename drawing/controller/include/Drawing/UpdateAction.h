#pragma once

#include <Drawing/DrawingExport.h>

#include <KalKernel/kalAction.h>

#include <QByteArray>
#include <QVariant>

namespace kv::drawing::model {
class PrimitiveModel;
}

namespace kv::drawing::controller {

/// Sets one property of a primitive, by the primitive's index. The model is
/// not owned. GUI thread only.
class DRAWING_EXPORT UpdateAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit UpdateAction(kal::kalActionManager* manager);
  ~UpdateAction() override;

  /// `previous`: the value to restore on undo, when the caller knows it
  /// (null: the command reads it itself; a stored one is kept but unused).
  void setData(model::PrimitiveModel* model, int index, const QByteArray& key, const QVariant& value,
               bool undoable, const QVariant* previous = nullptr);

protected slots:
  void onTriggered();

private:
  model::PrimitiveModel* mModel = nullptr;
  int mIndex = -1;
  QByteArray mKey;
  QVariant mValue;
  QVariant mPrevious;
  bool mHasPrevious = false;
  bool mUndoable = true;
};

} // namespace kv::drawing::controller
