#pragma once

#include <qz3DManipulation/qz3DManipulationExport.h>

#include <QObject>

class QEvent;

namespace qz {

class qzEngineInterface;
class qzGizmoController;

/// The event filter of a 3D view: turns its mouse events into calls on a
/// gizmo controller and consumes a left press on an axis or ring, every
/// move until the release, and that release, so the view's navigation does
/// not see them. Neither the controller nor the engine is owned; both must
/// outlive the filter's installation. GUI thread.
class QZ3DMANIPULATION_EXPORT qzGizmoEventsListener : public QObject {
  Q_OBJECT

public:
  explicit qzGizmoEventsListener(qzEngineInterface* engine);
  ~qzGizmoEventsListener() override;

  void setController(qzGizmoController* controller) { mController = controller; }
  qzGizmoController* getController() const { return mController; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  qzGizmoController* mController = nullptr;
  qzEngineInterface* mEngine = nullptr;
};

} // namespace qz
