#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/SelectionServicesInterface.h>

#include <TaskCore/IdVectors.h>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class Selection;

/// The selection as contents and task libraries see it: the plug-in's
/// `Selection` and geometric database cache, found through the application's
/// GUI plug-in at each call; the plug-in forwards the selection's
/// `selectionSyncDone` here. The application is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT SelectionServices : public SelectionServicesInterface {
  Q_OBJECT

public:
  explicit SelectionServices(kal::qzDMIApplication* application);
  ~SelectionServices() override;

  /// Empty while the plug-in has no selection.
  const kv::tGIIDVector* getSelection() override;
  /// Empty: the pointer's hits are the picker's.
  const kv::tGIIDVector* getPreselection() override { return &mNone; }
  /// False, the box untouched, for an empty selection or without the
  /// plug-in's cache; else the cache's box of the selected instances.
  bool getSelectionBoundingBox(Wm4::Box3<float>& box) override;
  /// The cache's squared diagonals; nothing without the plug-in.
  void getOBBDiagonalSquared(const kv::tGIIDVector& ids, std::vector<float>& squaredDiagonals) override;

private:
  kal::qzDMIApplication* mApplication;
  const kv::tGIIDVector mNone;
};

} // namespace kv::client
