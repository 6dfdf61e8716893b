#pragma once

#include <Drawing/DrawingExport.h>

#include <KalKernel/kalAction.h>

#include <QList>
#include <QVariantMap>

class QMimeData;

namespace kv::drawing::model {
class PrimitiveModel;
}

namespace kv::drawing::controller {

class DrawingController;

/// Adds what the system clipboard holds to a sketch, as one "Create
/// primitive" step: the sketch format's primitives as they were copied, else
/// an image (stored in the controller's resources under its content id),
/// else a text. The model and controller are not owned. GUI thread only.
class DRAWING_EXPORT PasteAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit PasteAction(kal::kalActionManager* manager);
  ~PasteAction() override;

  void setData(model::PrimitiveModel* model, DrawingController* controller, bool undoable);

  /// The primitive definitions that pasting `data` adds. An image needs a
  /// controller with resources (it is stored there); a text takes the
  /// controller's parameters, or none without controller. Any bytes under
  /// the sketch format are safe: what does not parse gives nothing.
  static QList<QVariantMap> definitionsFrom(const QMimeData& data, DrawingController* controller);

protected slots:
  void onTriggered();

private:
  model::PrimitiveModel* mModel = nullptr;
  DrawingController* mController = nullptr;
  bool mUndoable = true;
};

} // namespace kv::drawing::controller
