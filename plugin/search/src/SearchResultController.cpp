#include <LumerisPlugin/SearchResultController.h>

#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <QGraphicsView>
#include <QWidget>

#include <vector>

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

void SearchResultController::registerOverlayWidget(QWidget* widget) {
  if (widget)
    mOverlayWidgets.emplace(widget, OverlayWidget{widget, QRect(QPoint(0, 0), QPoint(-1, -1))});
}

void SearchResultController::unregisterOverlayWidget(QWidget* widget) {
  mOverlayWidgets.erase(widget);
}

void SearchResultController::updateCalloutArea(const QGraphicsView* view) {
  if (mOverlayWidgets.empty() || !view) return;
  bool changed = false;
  for (auto it = mOverlayWidgets.begin(); it != mOverlayWidgets.end();) {
    const QWidget* widget = it->second.widget;
    if (!widget) {
      it = mOverlayWidgets.erase(it);
      changed = true;
      continue;
    }
    QRect rect(QPoint(0, 0), QPoint(-1, -1));
    if (widget->isVisible())
      rect = QRect(view->mapFromGlobal(widget->mapToGlobal(widget->rect().topLeft())),
                   view->mapFromGlobal(widget->mapToGlobal(widget->rect().bottomRight())));
    if (rect != it->second.rect) {
      it->second.rect = rect;
      changed = true;
    }
    ++it;
  }
  if (!changed) return;
  mDirty = true;
  std::vector<QRectF> rects;
  for (const auto& entry : mOverlayWidgets) {
    const QRect& r = entry.second.rect;
    rects.emplace_back(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom()));
  }
  const QRectF scene = view->sceneRect();
  mCalloutArea.rebuild(scene.width(), scene.height(), rects);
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
