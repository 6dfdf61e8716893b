#pragma once

#include <Drawing/DrawingExport.h>

#include <KalKernel/kalAction.h>

#include <QList>
#include <QVariantMap>

namespace kv::drawing::model {
class PrimitiveModel;
}

namespace kv::drawing::controller {

/// Adds primitives from their definitions to a sketch, as one command.
/// The data stays after triggering: triggering again adds them again. The
/// model is not owned and must outlive the trigger. GUI thread only.
class DRAWING_EXPORT CreateAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit CreateAction(kal::kalActionManager* manager);
  ~CreateAction() override;

  void setData(model::PrimitiveModel* model, const QList<QVariantMap>& primitives, bool undoable);

protected slots:
  void onTriggered();

private:
  model::PrimitiveModel* mModel = nullptr;
  QList<QVariantMap> mPrimitives;
  bool mUndoable = true;
};

} // namespace kv::drawing::controller
