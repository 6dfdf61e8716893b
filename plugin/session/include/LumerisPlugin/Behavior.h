#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/TypedId.h>

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class QDropEvent;
class QGraphicsRectItem;
class QMimeData;
class QMouseEvent;

namespace kal {
class qzDMIApplication;
}

namespace kv {
class KevranePlugin;
}

namespace kv::client {

class BehaviorPickListener;
class BoxPickListener;
class MeasurePickListener;
class NavigationPickListener;
class Selection;
class SelectionPickListener;
struct PickRequest;

/// The picking behaviour of the 3D view: an event filter on the view's
/// background event handler that turns mouse gestures into selections, box
/// and measure picks, region zooms and navigation moves, opens the view's
/// context menu, and opens the session file or imports the task files
/// dropped on the view (also as virtual files from other programs, written
/// first into the "DropCache" folder of the cache directory). It never
/// consumes an event.
///
/// Picks go to four pick listeners, owned here, over the plug-in display's
/// screen picker; the selection rectangle is the main widget's. The
/// application and the selection are not owned and outlive the behaviour;
/// whatever of the plug-in is missing makes its step do nothing. The
/// destructor empties the drop cache. GUI thread only.
class LUMERISPLUGIN_EXPORT Behavior : public QObject {
  Q_OBJECT

public:
  enum PickingMode : int { SelectionPicking = 0, BoxFilterPicking = 1, MeasurePicking = 2 };

  Behavior(kal::qzDMIApplication* application, Selection* selection, QObject* parent = nullptr);
  ~Behavior() override;

  /// Always false: every event goes on to the view.
  bool eventFilter(QObject* watched, QEvent* event) override;

  /// A mode other than the current one clears the selection first (the
  /// behaviour as requester). Modes outside 0 to 2 are refused (the mode is
  /// kept); false then.
  bool setPickingMode(int mode);
  int getPickingMode() const { return mPickingMode; }
  Selection* getSelection() const { return mSelection; }

  /// Whether a left drag may show the selection rectangle; the annotation
  /// views switch it off while an annotation is dragged.
  void setSelectionRectangleEnabled(bool enabled) { mSelectionRectangleAllowed = enabled; }
  bool isSelectionRectangleEnabled() const { return mSelectionRectangleAllowed; }

  /// The folder that receives dropped virtual files: "DropCache" in the
  /// setting "DBCache/cacheDirectory"; empty, and no such drop taken, while
  /// the setting is empty.
  QString getDropCacheFolder() const;

public slots:
  /// Hides the selection rectangle once 3D selection picking is off.
  void onSelectionPickingEnabledChanged();

private:
  void onPress(const QMouseEvent& event);
  void onMove(const QMouseEvent& event);
  void onRelease(const QMouseEvent& event);
  void onLeftRelease(const QMouseEvent& event);
  void onContextClick(const QMouseEvent& event);
  void onDoubleClick(const QMouseEvent& event);
  void onDrag(QDropEvent& event, bool drop);

  /// The items in `area` (view pixels) to that listener.
  void pick(BehaviorPickListener& listener, const QRect& area, const PickRequest& request);
  /// A 1 by 1 pick at `position` through the navigation listener.
  void navigationPick(const QPoint& position, bool fit, bool anchor);
  void showContextMenu(const QPoint& position, tGeometryInstanceId item);
  /// The dropped session file (at most one) and task files; false when the
  /// drop is not one session file alone or task files alone. With `write`,
  /// a virtual file's contents are written to the drop cache first.
  bool collectDroppedFiles(const QMimeData& data, bool write, QString& session,
                           QStringList& tasks) const;
  /// The path of the dropped virtual file, written there with `write`;
  /// empty when there is none or it cannot be written.
  QString droppedVirtualFile(const QMimeData& data, bool write) const;

  KevranePlugin* plugin() const;
  QGraphicsRectItem* selectionRectangle() const;
  bool isPickingEnabled() const;
  void hideSelectionRectangle();

  kal::qzDMIApplication* mApplication;
  Selection* mSelection;
  int mPickingMode = SelectionPicking;
  std::unique_ptr<SelectionPickListener> mSelectionListener;
  std::unique_ptr<BoxPickListener> mBoxListener;
  std::unique_ptr<MeasurePickListener> mMeasureListener;
  std::unique_ptr<NavigationPickListener> mNavigationListener;
  bool mMiddleDragSeen = false;
  bool mButtonPressed = false;
  bool mSelectionRectangleAllowed = true;
  QPoint mPressPosition;
  QElapsedTimer mPressTime;
  bool mDoubleClickSeen = false;
};

} // namespace kv::client
