#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LumerisPlugin/CalloutArea.h>
#include <LumerisPlugin/SearchHistory.h>

#include <TaskCore/IdVectors.h>

#include <QObject>
#include <QPointer>
#include <QRect>

#include <map>

class QGraphicsView;
class QWidget;

namespace kv::client {

class Session;
class SessionSettingsModel;

/// The search results as the 3D view shows them: how they are displayed
/// (0 not shown, 1 results opaque over the ghost scene, 2 results ghost and
/// only the located ones opaque), the geometry instances of the results and
/// those of the located results. Emits searchResultVisibilityChanged when
/// any of them changes. Holds copies of the lists. It also gives the search
/// field the session's two search histories (part searches and task
/// catalogue searches), bound to the session settings each time the
/// followed session finishes loading. GUI thread only.
class LUMERISPLUGIN_EXPORT SearchResultController : public QObject {
  Q_OBJECT

public:
  explicit SearchResultController(QObject* parent = nullptr);
  ~SearchResultController() override;

  int getDisplayState() const { return mDisplayState; }
  const kv::tGIIDVector& getResultGeometryInstances() const { return mResults; }
  const kv::tGIIDVector& getLocatedGeometryInstances() const { return mLocated; }

  void setDisplayState(int state);
  void setResults(const kv::tGIIDVector& results, const kv::tGIIDVector& located);
  /// Results and located results empty, display state 0.
  void clear();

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

signals:
  void searchResultVisibilityChanged();
  void searchHistoryChanged();
  void taskSearchHistoryChanged();

private:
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
