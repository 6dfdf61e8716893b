#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/TypedId.h>

#include <QByteArray>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class SearchResultController;
class SearchResultsItem;

/// The drop-down list under the search field: the rows of the last part
/// search, or the search history while the user types. Row selection goes
/// to the search result controller, which locates the parts; the located
/// instance counts come back on the selected rows. The action bar keeps or
/// adds the searched text as a literal filter of the active object group,
/// restarts a search limited to the visible parts on the whole build and
/// offers to refresh the results when a layer filter of the active
/// visibility changes.
///
/// The list reaches the plug-in's context, session, display, services and
/// main widget through the application, on demand; an operation that misses
/// one of them ends silently. Owns its rows. GUI thread only.
class LUMERISPLUGIN_EXPORT SearchResultsWidget : public QWidget {
  Q_OBJECT

public:
  /// More rows than this make the action bar's "..." row: the search's page.
  static constexpr int kPageSize = 50;
  static constexpr int kRowHeight = 36;
  static constexpr int kMinimumHeight = 108;
  /// Of the 3D view's height, at most.
  static constexpr float kMaximumViewShare = 0.666f;

  SearchResultsWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());
  ~SearchResultsWidget() override;

  /// Rebuilds the rows from the controller's results (results mode).
  void showSearchResults();
  /// History mode: one row per entry.
  void showHistory(const QStringList& entries);
  /// Removes the rows and clears the controller's results. The rows are
  /// deleted when control returns to the event loop.
  void clearResults();
  void resetLastSelectedPart();
  /// Deselects every row and reports the empty selection.
  void clearItemSelection();
  /// Keyboard focus to the rows' area.
  void focusResults();
  bool isShowingHistory() const { return mShowingHistory; }

  /// The rows in display order; owned by the list.
  const std::vector<SearchResultsItem*>& getItems() const { return mItems; }
  int getCurrentIndex() const { return mCurrentIndex; }

  bool eventFilter(QObject* watched, QEvent* event) override;

signals:
  void toggleSearchOnlyinVisible();
  void triggerSearch();

public slots:
  void updateActionButtons();
  void on_closeButton_clicked();
  void onVisibilitySolverChanged();
  void onSearchResultsItemSelectionChanged();
  void onSearchResultCtrlBeginSync();
  void onSearchResultCtrlSyncDone();
  void on_keepActionButton_clicked();
  void on_discardActionButton_clicked();
  void on_allSearchButton_clicked();
  void on_updateSearchButton_clicked();
  void onVisibilityChanged(const QByteArray& pVisibilityId);

private:
  struct Form;

  SearchResultController* getSearchResultController() const;
  void applyResultsToGroup(bool keep, const QByteArray& groupId, const QString& literal);
  void updateActionFrame();
  void adjustHeight();
  void updatePosition();
  SearchResultsItem* selectCurrentItem(bool deselectOthers);
  /// Appends a row (filtered by the list when `filtered`) before the spacer.
  void appendItem(SearchResultsItem* item, bool filtered);
  /// Connects (or disconnects) the filter solvers of the visibility's layers.
  void watchVisibilityLayers(bool connect);
  bool filterRowEvent(SearchResultsItem* item, QEvent* event);
  bool filterKey(QEvent* event);
  /// Hands the row's label to the search field, and runs it when `run`.
  void sendToSearchField(const SearchResultsItem* item, bool run);

  std::unique_ptr<Form> mForm;
  kal::qzDMIApplication* mApplication;
  std::vector<SearchResultsItem*> mItems;
  bool mShowingHistory = true;
  int mCurrentIndex = -1;
  bool mAllSelected = false;
  QByteArray mVisibilityId;
  QByteArray mTaskId;
  kv::tPartId mLastSelectedPartId;
};

} // namespace kv::client
