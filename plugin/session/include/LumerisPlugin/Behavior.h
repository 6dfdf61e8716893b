#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class Selection;

/// The picking behaviour of the 3D view: an event filter on the view's
/// background event handler that holds the picking mode. The gestures and
/// their pick listeners join with the screen picker; until then every event
/// passes on untouched. The application and the selection are not owned.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT Behavior : public QObject {
  Q_OBJECT

public:
  enum PickingMode : int { SelectionPicking = 0, BoxFilterPicking = 1, MeasurePicking = 2 };

  Behavior(kal::qzDMIApplication* application, Selection* selection, QObject* parent = nullptr);
  ~Behavior() override;

  /// Modes outside 0 to 2 are refused (the mode is kept); false then.
  bool setPickingMode(int mode);
  int getPickingMode() const { return mPickingMode; }
  Selection* getSelection() const { return mSelection; }

private:
  Selection* mSelection;
  int mPickingMode = SelectionPicking;
};

} // namespace kv::client
