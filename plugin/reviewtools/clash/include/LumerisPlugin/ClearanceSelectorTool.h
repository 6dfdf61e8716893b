#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LiveGenCore/ofUnit.h>

#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDrag;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;

namespace kal {
class qzDMIApplication;
}
namespace of {
class ofGeometricDbCache;
}
namespace ofLoader {
class GeometricDataRetrieverInterface;
}
namespace qz {
class qzProgressNotifier;
}

namespace kv {
class ClashInstanceDB;
class ClashSrcGeometryLoader;
} // namespace kv

namespace kv::client {

class ClashComputationThread;
class ClashFrameUpdater;
struct ClashInstanceGroup;
class ConfContext;
class Selection;
class VisibilityContext;

/// The clearance panel: group A follows the selection of the 3D view, group
/// B is every visible instance, and COMPUTE selects every instance of a pair
/// closer than the clearance, computed on the clash thread. It also keeps
/// the (hidden) group-editing frame with its two drop zones.
///
/// Owns its form, its thread, both groups, the clash instance database and
/// the geometry loader of the build it was last refreshed for, the progress
/// notifier and the frame updater. GUI thread only. The application is not
/// owned and may be null (nothing is computed then).
class LUMERISPLUGIN_EXPORT ClearanceSelectorTool : public QWidget {
  Q_OBJECT

public:
  /// What the panel reads from the open build.
  struct Build {
    /// False when the application's GUI plug-in is not the review plug-in.
    bool plugin = false;
    /// The plug-in's geometric database cache; null without one.
    const of::ofGeometricDbCache* cache = nullptr;
    /// The display's streamed-geometry retriever; null without one.
    ofLoader::GeometricDataRetrieverInterface* retriever = nullptr;
    ofUnit::Unit unit = ofUnit::U_Invalid;
    VisibilityContext* visibilityContext = nullptr;
    ConfContext* confContext = nullptr;
  };

  /// What the panel reads from the viewer, replaceable for tests; each
  /// member left empty reads the application's review plug-in.
  struct Environment {
    std::function<Build()> build;
    /// The plug-in's selection; null without one. Read once, at construction.
    std::function<Selection*()> selection;
    /// Shows the menu at the position and answers the chosen action (null:
    /// none).
    std::function<QAction*(QMenu& menu, const QPoint& globalPosition)> execMenu;
    /// Runs a drag (modal) with the move action.
    std::function<void(QDrag& drag)> execDrag;
  };

  ClearanceSelectorTool(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags = {});
  ClearanceSelectorTool(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags,
                        Environment environment);
  ~ClearanceSelectorTool() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  /// (Re)creates the clash instance database and the geometry loader over
  /// the open build, and shows its length unit as the clearance's suffix.
  void createClashSources();
  /// Called before the build's cache or retriever change: a running
  /// computation is cancelled and waited for (its end is then ignored), and
  /// the database and the loader, which refer to that build, are dropped.
  void endComputation();
  /// Called after a build was loaded: endComputation, and the build's unit
  /// becomes the suffix; the next COMPUTE press makes the sources anew.
  void refreshForBuild();

  bool isBusy() const { return mBusy; }
  const ClashInstanceGroup& groupA() const { return *mGroupA; }
  const ClashInstanceGroup& groupB() const { return *mGroupB; }
  /// The thread, for waiting on a computation.
  ClashComputationThread& thread() const { return *mThread; }

private slots:
  void onClashComputationTerminated(bool succeeded);
  void onSelectionChanged();
  void on_computeClashButton_clicked();
  void on_quitButton_clicked();
  void on_actionButtonZoneA_clicked();
  void on_actionButtonZoneB_clicked();

private:
  struct Form;

  void buildForm();
  /// Refreshes one zone (its label and action button) from its group.
  void updateGroupDisplay(const ClashInstanceGroup* group, QLabel* label, QPushButton* actionButton);
  void updateZone(bool zoneA);
  void toggleAllInstances(bool zoneA);
  /// N + 1, where N is the cache's largest geometry-instance id; 1 without
  /// a valid cache.
  std::uint32_t idCount() const;
  void selectInstances(const std::vector<std::uint32_t>& ids, bool clearFirst);
  void endBusy();
  void filterZoneEvent(bool zoneA, QEvent* event);
  void dropOnZone(bool zoneA, const QMimeData& data, const QPoint& globalPosition);
  void releaseSources();
  void showUnit(ofUnit::Unit unit);

  kal::qzDMIApplication* mApplication;
  Environment mEnvironment;
  std::unique_ptr<Form> mUi;
  std::unique_ptr<qz::qzProgressNotifier> mProgressNotifier;
  std::unique_ptr<ClashFrameUpdater> mFrameUpdater;
  std::unique_ptr<ClashInstanceGroup> mGroupA;
  std::unique_ptr<ClashInstanceGroup> mGroupB;
  const of::ofGeometricDbCache* mDbCache = nullptr;
  std::unique_ptr<ClashInstanceDB> mInstanceDB;
  std::unique_ptr<ClashSrcGeometryLoader> mGeometryLoader;
  /// Declared after the sources it reads: destroyed (cancelled, joined)
  /// before them.
  std::unique_ptr<ClashComputationThread> mThread;
  Selection* mSelection = nullptr;
  QPoint mPressPos;
  QElapsedTimer mPressTime;
  bool mBusy = false;
  /// Runs abandoned by endComputation whose queued end is still to come.
  int mAbandonedRuns = 0;
};

} // namespace kv::client
