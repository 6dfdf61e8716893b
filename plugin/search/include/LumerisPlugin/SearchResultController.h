#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LumerisPlugin/CalloutArea.h>
#include <LumerisPlugin/CalloutPlacement.h>
#include <LumerisPlugin/SearchHistory.h>
#include <LumerisPlugin/SearchResultCallout.h>

#include <TaskCore/IdVectors.h>
#include <TaskCore/PartInstanceClassResult.h>
#include <TaskCore/PartResult.h>
#include <TaskCore/TypedId.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <Wm4/Vector3.h>

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

class QGraphicsView;
class QWidget;

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class Context;
class SearchEditWidget;
class Selection;
class Session;
class SessionSettingsModel;
class UseCaseSolver;

/// The search results as the 3D view shows them: how they are displayed
/// (0 not shown, 1 results opaque over the ghost scene, 2 results ghost and
/// only the located ones opaque), the geometry instances of the results and
/// those of the located results. Emits searchResultVisibilityChanged when
/// any of them changes. It also gives the search field the session's two
/// search histories (part searches and task catalogue searches), bound to
/// the session settings each time the followed session finishes loading.
///
/// Locating result parts asks the owned solver for their class instances
/// (answers cached per part until the results are cleared), selects them
/// and, as an engine controller run each frame at priority 1000, points
/// call-outs at the 64 nearest. The call-outs are owned and live in the
/// graphics view's scene. The neighbours (selection, plug-in context, view,
/// toasts, camera moves) are not owned. GUI thread only (the engine calls
/// its controllers on it).
class LUMERISPLUGIN_EXPORT SearchResultController : public QObject, public qz::qzGenericControllerInterface {
  Q_OBJECT

public:
  /// More class instances than this in one part are counted, not stored.
  static constexpr int kMaxStoredClassInstances = 10000;
  static constexpr int kToastDurationMs = 2500;
  static constexpr int kReorientDurationMs = 350;

  /// What the controller works with besides itself. Each may be empty or
  /// give null: the step that needs it is skipped.
  struct Neighbours {
    /// The plug-in's selection; followed for other requesters' changes.
    Selection* selection = nullptr;
    /// The plug-in's graphics view: the call-outs live in its scene, the
    /// call-out area covers its scene rectangle.
    QGraphicsView* view = nullptr;
    /// The plug-in's context (configuration and visibility contexts).
    std::function<Context*()> context;
    /// Shows a toast for a duration; clears the current one.
    std::function<void(const QString& text, int durationMs)> showToast;
    std::function<void()> clearToast;
    /// Turns the camera towards a point (duration in ms, keep distance).
    std::function<void(const Wm4::Vector3<float>& point, int durationMs, bool keepDistance)> moveToCenterOfInterest;
    /// The main widget's search field: its wait indicator shows while parts
    /// are located, and its list's rows follow an emptied selection.
    std::function<SearchEditWidget*()> searchField;
  };

  /// The neighbours of `application`'s plug-in when it has one (not
  /// owned); none otherwise.
  explicit SearchResultController(kal::qzDMIApplication* application = nullptr, QObject* parent = nullptr);
  ~SearchResultController() override;

  /// Replaces the neighbours; the selection is followed from now on.
  void setNeighbours(const Neighbours& neighbours);

  /// The solver of the open build, made by the database adapter; a second
  /// call keeps the first. `setUseCaseSolver` takes a given one instead.
  void createUseCaseSolver();
  void setUseCaseSolver(std::unique_ptr<UseCaseSolver> solver);
  /// Deletes the solver; harmless twice.
  void releaseUseCaseSolver();
  UseCaseSolver* getUseCaseSolver() const { return mSolver.get(); }

  /// Places the call-outs for the frame (engine of `context`).
  void updateController(qz::qzGenericRenderingContext* context) override;
  /// clearResults(true).
  void clearController() override;

  /// 0 while the controller is disabled, otherwise the state.
  int getDisplayState() const { return isControllerEnabled() ? mDisplayState : 0; }
  const kv::tGIIDVector& getResultGeometryInstances() const { return mResults; }
  const kv::tGIIDVector& getLocatedGeometryInstances() const { return mLocated; }

  /// Sets the state and the geometry directly (the visual states read
  /// them); emits when something changed.
  void setDisplayState(int state);
  void setResults(const kv::tGIIDVector& results, const kv::tGIIDVector& located);

  void setSearchText(const QString& text) { mSearchText = text; }
  const QString& getSearchText() const { return mSearchText; }
  /// Clears the results, then takes `results` and `geometry` over by
  /// swapping (the caller gets the cleared containers back); state 1.
  void setSearchResults(std::list<kv::PartResult>& results, kv::tGIIDVector& geometry, bool searchOnlyInVisible);
  const std::list<kv::PartResult>& getSearchResults() const { return mSearchResults; }
  bool isSearchOnlyInVisible() const { return mSearchOnlyInVisible; }
  /// Hides the call-outs, cancels a location request, forgets the results,
  /// the location cache and the targets; state 0. The search text, the
  /// visible-only flag and the histories stay.
  void clearResults(bool notify);

  /// Selects the class instances of `parts` and points call-outs at the
  /// nearest; parts not located before are asked to the solver.
  void locateParts(const kv::tPIDVector& parts);
  /// The part-instance counts of a located part: located (with geometry)
  /// and not displayable (without). A part never located: -1, -1, false.
  /// A part with too many class instances: the total as located and
  /// `tooMany` true.
  void getInstanceCounts(kv::tPartId part, int& located, int& notDisplayable, bool& tooMany) const;
  /// The class instances call-outs may point at, in target order.
  const std::vector<const PartInstanceClassResult*>& getCalloutTargets() const { return mCalloutTargets; }
  /// The call-outs made so far (at most 64; the scene may have taken some).
  std::vector<SearchResultCallout*> getCallouts() const;

  /// Follows `session` (not owned, watched; null: none): at each end of its
  /// loading the histories are pointed at its settings' lists.
  void followSession(const Session* session);
  const SearchHistory& getSearchHistory() const { return mSearchHistory; }
  SearchHistory& editSearchHistory() { return mSearchHistory; }
  const SearchHistory& getTaskSearchHistory() const { return mTaskSearchHistory; }
  SearchHistory& editTaskSearchHistory() { return mTaskSearchHistory; }

  /// Widgets floating over the 3D view (not owned, watched) whose
  /// surroundings call-outs avoid; registering one again changes nothing.
  void registerOverlayWidget(QWidget* widget);
  /// The area is rebuilt at the next update and the call-outs placed again.
  void unregisterOverlayWidget(QWidget* widget);
  /// Called each frame: takes each registered widget's rectangle in the
  /// coordinates of `view` ((0, 0, -1, -1) while hidden; a deleted widget
  /// is dropped) and, when one changed, rebuilds the call-out area over the
  /// view's scene rectangle and marks the call-outs dirty. Nothing without
  /// registered widgets or without a view.
  void updateCalloutArea(const QGraphicsView* view);
  const CalloutArea& getCalloutArea() const { return mCalloutArea; }
  /// The call-outs must be placed again on the next frame.
  bool isDirty() const { return mDirty; }

public slots:
  /// Re-points the session history at the settings' list and emits
  /// searchHistoryChanged(); no list without settings.
  void onHistoryChanged();
  /// The same for the task history and taskSearchHistoryChanged().
  void onTaskHistoryChanged();
  /// Binds both histories to the followed session's settings content and
  /// follows its history signals; without settings, nothing changes.
  void onLoadingComplete();
  /// Merges a location answer (or the cache alone), then selects and marks
  /// the call-outs for placement.
  void onUseCaseSolverReady();
  /// A call-out's click: `index` into the targets; out of range is ignored.
  void onCallOutAction(kv::client::SearchResultCallout::CallOutAction action, int index);
  /// Another requester changed the selection: a location request stops;
  /// an empty selection leaves the result rows unselected.
  void onSelectionChanged(void* requester);

signals:
  void searchResultVisibilityChanged();
  void beginPartInstancesSync();
  void partInstancesSyncDone();
  void searchHistoryChanged();
  void taskSearchHistoryChanged();

private slots:
  /// The solver's done notification: merged only while the request is
  /// still awaited.
  void onSolverDone();

private:
  struct LocatedPart {
    kv::tGIIDVector geometry;
    std::vector<PartInstanceClassResult> classInstances;
    int classInstanceCount = 0;
    int partInstanceTotal = 0;
  };

  void stopLocating();
  void hideCallouts();
  /// Replaces the selection by `parts` with `mode`, this controller asking.
  void selectPartInstances(const kv::tPIIDVector& parts, int mode, bool singleInstance);
  void mergeAnswer();
  /// Recomputes the located geometry and the targets from the cache.
  void collectLocated();

  Neighbours mNeighbours;
  QPointer<Selection> mSelection;
  QPointer<QGraphicsView> mView;
  std::unique_ptr<UseCaseSolver> mSolver;
  std::list<kv::PartResult> mSearchResults;
  kv::tPIDVector mPartsToLocate;
  std::map<kv::tPartId, LocatedPart> mLocatedParts;
  std::vector<const PartInstanceClassResult*> mCalloutTargets;
  std::vector<Wm4::Vector3<float>> mTargetCentres;
  CalloutPlacement mPlacement;
  std::vector<QPointer<SearchResultCallout>> mCallouts;
  QString mSearchText;
  bool mSearchOnlyInVisible = false;
  bool mLocating = false;
  bool mAreaStale = false;
  int mDisplayState = 0;
  kv::tGIIDVector mResults;
  kv::tGIIDVector mLocated;
  struct OverlayWidget {
    QPointer<QWidget> widget;
    QRect rect{QPoint(0, 0), QPoint(-1, -1)};
  };
  std::map<const QWidget*, OverlayWidget> mOverlayWidgets;
  CalloutArea mCalloutArea;
  bool mDirty = false;
  QPointer<const Session> mSession;
  QMetaObject::Connection mLoadingConnection;
  /// The settings content the histories point into; when it goes, they
  /// point at nothing.
  QPointer<SessionSettingsModel> mSettings;
  SearchHistory mSearchHistory{100};
  SearchHistory mTaskSearchHistory{100};
};

} // namespace kv::client
