#include <LumerisPlugin/SearchResultController.h>

#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

namespace kv::client {

SearchResultController::SearchResultController(QObject* parent) : QObject(parent) {}

SearchResultController::~SearchResultController() = default;

void SearchResultController::setDisplayState(int state) {
  if (state == mDisplayState) return;
  mDisplayState = state;
  emit searchResultVisibilityChanged();
}

void SearchResultController::setResults(const kv::tGIIDVector& results,
                                        const kv::tGIIDVector& located) {
  if (results == mResults && located == mLocated) return;
  mResults = results;
  mLocated = located;
  emit searchResultVisibilityChanged();
}

void SearchResultController::clear() {
  const bool changed = mDisplayState != 0 || !mResults.isAllEmpty() || !mLocated.isAllEmpty();
  mDisplayState = 0;
  mResults.clearAll();
  mLocated.clearAll();
  if (changed) emit searchResultVisibilityChanged();
}

void SearchResultController::followSession(const Session* session) {
  disconnect(mLoadingConnection);
  mSession = session;
  if (session)
    mLoadingConnection = connect(session, &Session::loadingComplete, this,
                                 &SearchResultController::onLoadingComplete);
}

void SearchResultController::onLoadingComplete() {
  SessionSettingsModel* settings = mSession ? mSession->getSessionSettingsModel() : nullptr;
  if (!settings) return;
  if (mSettings) disconnect(mSettings, nullptr, this, nullptr);
  mSettings = settings;
  mSearchHistory.setList(settings->editSearchHistory());
  mTaskSearchHistory.setList(settings->editTaskSearchHistory());
  connect(settings, &SessionSettingsModel::searchHistoryChanged, this,
          &SearchResultController::onHistoryChanged);
  connect(settings, &SessionSettingsModel::taskSearchHistoryChanged, this,
          &SearchResultController::onTaskHistoryChanged);
  // The lists die with their content; the records must not outlive them.
  connect(settings, &QObject::destroyed, this, [this] {
    mSearchHistory.setList(nullptr);
    mTaskSearchHistory.setList(nullptr);
  });
}

void SearchResultController::onHistoryChanged() {
  mSearchHistory.setList(mSettings ? mSettings->editSearchHistory() : nullptr);
  emit searchHistoryChanged();
}

void SearchResultController::onTaskHistoryChanged() {
  mTaskSearchHistory.setList(mSettings ? mSettings->editTaskSearchHistory() : nullptr);
  emit taskSearchHistoryChanged();
}

} // namespace kv::client
