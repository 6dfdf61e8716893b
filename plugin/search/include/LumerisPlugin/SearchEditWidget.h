#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalResizeInterface.h>

#include <QBasicTimer>
#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QAction;

namespace kal {
class kalSearchCompleter;
class qzDMIApplication;
} // namespace kal

namespace kv::client {

class SearchResultsWidget;
class UseCaseSolver;

/// The search field above the 3D view. Return runs a part search over the
/// build's metadata (at most 50 results, limited to the visible parts until
/// the list asks for the whole build), or, while the task catalogue shows,
/// a task search through "CloudSearchAction". While the user types, the
/// matching history entries show in the results list. The field shows a
/// wait indicator, the result count, a warning icon carrying the error and
/// search and cancel buttons whose help shows after a 2 s hover.
///
/// Owns its results list (a frameless child of the application widget),
/// its form and the search solver (while a build is loaded). Reaches the
/// plug-in's context, session, display and main widget through the
/// application, on demand. GUI thread only.
class LUMERISPLUGIN_EXPORT SearchEditWidget : public QWidget, public kal::kalResizeInterface {
  Q_OBJECT

public:
  static constexpr int kMaxResultCount = 50;
  static constexpr int kMaxHistoryEntries = 15;
  static constexpr int kHoverDelayMs = 2000;

  /// `completer` (not owned, may be null) completes the part queries.
  SearchEditWidget(kal::qzDMIApplication* application, kal::kalSearchCompleter* completer, QWidget* parent = nullptr);
  ~SearchEditWidget() override;

  /// The solver of the loaded build, made by the database adapter; replaces
  /// an earlier one. `setUseCaseSolver` takes a given one instead. A search
  /// still running on the solver that goes ends: the field is free again.
  void createUseCaseSolver();
  void setUseCaseSolver(std::unique_ptr<UseCaseSolver> solver);
  void releaseUseCaseSolver();
  UseCaseSolver* getUseCaseSolver() const { return mSolver.get(); }

  /// Sets the text without showing the history; the controller takes it too.
  void setSearchText(const QString& text);
  /// Runs the search of the current text.
  void search();
  void setBusy(bool busy);

  SearchResultsWidget* getResultsWidget() const { return mResults; }
  QAction* getSearchAction() const { return mSearchAction; }

  void onResize(int width, int height) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
  void giveSearchFocus();
  void setErrorMsg(const QString& pMsg);
  void on_searchEdit_textChanged(const QString& pText);
  void on_searchEdit_returnPressed();
  void on_searchButton_clicked();
  void on_cancelButton_clicked();
  void onToggleSearchOnlyinVisible();
  void onSearchResultAvailable();
  void onHistoryChanged();
  void onCloudManagerDisplayed();
  void onActiveTaskChanged(const QByteArray& pTaskId);
  void onActiveVisualContextChanged();
  void onConfcontextStartUpdated();
  void onConfcontextUpdateDone();
  void onConfcontextChanged();
  void onConfcontextDestroyed();

protected:
  void timerEvent(QTimerEvent* event) override;

private:
  struct Form;

  bool isCatalogueVisible() const;
  bool isCatalogueOnAdminView() const;
  void cancelSearch();
  void resetSearchState();
  void showHistory(const QString& prefix);
  void updateToolTips(bool detailed);
  /// A key release like `event`, sent to the list with the guard set.
  void forwardKey(const QKeyEvent& event);
  bool filterSearchEdit(QEvent* event);
  /// The completer goes while the catalogue shows and comes back after.
  void updateCompleter();

  std::unique_ptr<Form> mForm;
  kal::qzDMIApplication* mApplication;
  SearchResultsWidget* mResults = nullptr;
  std::unique_ptr<UseCaseSolver> mSolver;
  bool mIsConsultationTask = false;
  QString mSearchHelp;
  QString mTaskSearchHelp;
  QString mHistoryHelp;
  QString mResultsHelp;
  QAction* mSearchAction = nullptr;
  QPointer<kal::kalSearchCompleter> mCompleter;
  QPointer<QObject> mConfContext;
  bool mForwarding = false;
  QBasicTimer mHoverTimer;
  QPointer<QWidget> mHoveredWidget;
  QPoint mHoverPosition;
  bool mRerunSearch = false;
};

} // namespace kv::client
