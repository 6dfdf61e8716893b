#pragma once

#include <TaskCore/QueryModelForward.h>
#include <TaskCore/TaskCoreExport.h>

#include <QObject>

#include <vector>

namespace Wm4 {
template <typename Real> class Box3;
}

namespace kv::client {

/// The selection of the view, as the review plug-in keeps it: what is
/// selected, what is under the pointer, and their boxes. Pointers returned
/// stay owned by the plug-in and are valid until the next change of the
/// selection. GUI thread only.
class TASKCORE_EXPORT SelectionServicesInterface : public QObject {
  Q_OBJECT

public:
  ~SelectionServicesInterface() override;

  virtual const kv::tGIIDVector* getSelection() = 0;
  /// The instances under the pointer.
  virtual const kv::tGIIDVector* getPreselection() = 0;
  /// False when nothing is selected or the selection has no box.
  virtual bool getSelectionBoundingBox(Wm4::Box3<float>& box) = 0;
  /// The squared diagonal of each instance's oriented box, in id order.
  virtual void getOBBDiagonalSquared(const kv::tGIIDVector& ids,
                                     std::vector<float>& squaredDiagonals) = 0;

signals:
  void selectionSyncDone(void* pTag);

protected:
  SelectionServicesInterface();
};

} // namespace kv::client
