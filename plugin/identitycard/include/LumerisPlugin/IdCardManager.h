#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/PartInstanceInfo.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;

namespace kal {
class qzDMIApplication;
}
namespace kv::asset {
class Container;
class Content;
} // namespace kv::asset

namespace kv::client {

class AnnotationViewManager;
class AttributesDictionnaryInterface;
class ConfContext;
class FullIdCardWidget;
class GuiScriptCustomizer;
class IdCardHierarchyViewer;
class Selection;
class SessionSettingsModel;
class UseCaseSolver;

/// Turns the selection of one part instance into its identity cards: asks
/// the database for one part-instance info per instanciation path (branch),
/// hands their data maps to the customisation script's "idcard_compute"
/// and reads its answer into one card per level of every branch. Keeps the
/// selected branch and level, feeds the panel and the hierarchy viewer,
/// selects the instance of the selected level in 3D, shows the annotation
/// views the cards carry and keeps the filters menu in step.
///
/// Owns the solver, the panel and the viewer; everything it reaches through
/// its neighbours is borrowed and must outlive it (or be replaced by
/// `setNeighbours`). GUI thread only.
class LUMERISPLUGIN_EXPORT IdCardManager : public QObject {
  Q_OBJECT

public:
  /// Milliseconds of a monotonic clock.
  using tClock = std::function<std::int64_t()>;
  using tSolverFactory = std::function<std::unique_ptr<UseCaseSolver>()>;

  /// What the filters menu update works on; a null container or group, or
  /// an empty group id, leaves the actions as they are.
  struct FiltersTarget {
    std::vector<QAction*> actions;
    kv::asset::Container* container = nullptr;
    QByteArray groupId;
    /// The active object group's content, when it is an object group.
    const kv::asset::Content* group = nullptr;
    QByteArray buildId;
  };

  /// Where the manager finds the objects of the plug-in it works with; the
  /// plug-in's by default. Any of them may be missing, which skips what
  /// needs it. A test host gives its own.
  struct Neighbours {
    Selection* selection = nullptr;
    GuiScriptCustomizer* customizer = nullptr;
    AnnotationViewManager* annotationViews = nullptr;
    std::function<const AttributesDictionnaryInterface*()> dictionary;
    std::function<const SessionSettingsModel*()> settings;
    std::function<ConfContext*()> confContext;
    /// The overlay's toast for that text.
    std::function<void(const QString&)> toast;
    /// Declares the variables as globals of the meta-annotation script.
    std::function<void(const QMap<QString, QVariant>&)> declareGlobals;
    std::function<FiltersTarget()> filtersTarget;
    /// The container id of the session's consultation task.
    std::function<kv::asset::tContainerId()> consultationTaskId;
  };

  /// Takes its neighbours from the application's plug-in when there is
  /// one; the panel and the viewer are made here.
  IdCardManager(kal::qzDMIApplication* application, QObject* parent);
  ~IdCardManager() override;

  /// Test seams: replace the plug-in's neighbours (the selection's signal
  /// follows), the clock that times the script, and how
  /// `createUseCaseSolver` makes the solver (the database adapter's by
  /// default, none while no metadata engine is connected).
  void setNeighbours(Neighbours neighbours);
  void setClock(tClock clock);
  void setSolverFactory(tSolverFactory factory);

  void createUseCaseSolver();
  void releaseUseCaseSolver();
  UseCaseSolver* getUseCaseSolver() const { return mSolver.get(); }
  void initializeWidgetPool();

  FullIdCardWidget* getPanel() const { return mPanel.get(); }
  IdCardHierarchyViewer* getHierarchyViewer() const { return mViewer.get(); }
  const std::vector<PartInstanceInfo>& getBranchInfos() const { return mBranchInfos; }
  const std::vector<tIdCardBranch>& getBranches() const { return mBranches; }

  unsigned getSelectedBranchIndex() const { return mSelectedBranchIndex; }
  int getSelectedLevel() const { return mSelectedLevel; }
  /// The selected branch's depth less one; 0 without that branch or levels.
  int getMaxLevel() const;
  /// From the hierarchy viewer: the level is kept within the new branch.
  void setSelectedBranch(unsigned index);
  /// From the panel, its rows and the viewer.
  void setSelectedLevel(int level, bool scrollList, bool revealButton);
  void showSelectedBranch();

  bool hasAnnotationViews(int level) const;
  void showAnnotationViews(int level, bool show, bool remember);
  void releaseShownAnnotationViews();
  /// From `level` up to the root of the cards the panel holds: the views of
  /// the level itself and of the levels above that cascade them.
  void collectAnnotationViews(int level, std::vector<tInstanceAnnotationViews>& out) const;
  const std::vector<tInstanceAnnotationViews>& getShownAnnotationViews() const {
    return mShownAnnotationViews;
  }

  bool checkBranchesConsistency(const QList<QVariant>& branches) const;

  void copyIdCardToClipboard();
  void copyHierarchyJsonToClipboard();

signals:
  void selectedLevelChanged(int pSelectedLevel);

public slots:
  void updateFiltersMenu();
  void onUseCaseSolverReady();
  void onSelectionChanged(void* pRequester);
  void onActiveTaskChanged(const kv::asset::tContainerId& pTaskId);

private:
  /// The 3D selection of the selected level's instance, as its user picks it.
  void selectLevelInstance();
  /// The selected branch's depth less one, within `mBranchInfos`.
  int deepestLevelOf(unsigned branch) const;
  std::int64_t now() const;

  std::unique_ptr<UseCaseSolver> mSolver;
  Neighbours mNeighbours;
  tClock mClock;
  tSolverFactory mSolverFactory;
  QMetaObject::Connection mSelectionConnection;
  std::vector<PartInstanceInfo> mBranchInfos;
  std::vector<tIdCardBranch> mBranches;
  std::unique_ptr<FullIdCardWidget> mPanel;
  std::unique_ptr<IdCardHierarchyViewer> mViewer;
  std::vector<tInstanceAnnotationViews> mShownAnnotationViews;
  /// Set from starting a request until its answer; a done signal outside
  /// it is that of a cancelled request.
  bool mAwaitingInfos = false;
  /// The instances of the request in flight.
  tPIIDVector mRequestedIds;
  bool mResetLevelOnResult = true;
  bool mSkipNextHighlight = false;
  std::uint32_t mSelectedBranchIndex = 0;
  int mSelectedLevel = 0;
};

} // namespace kv::client
