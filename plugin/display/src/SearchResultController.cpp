/*
 * Holds a search's display state and its two id lists, and emits one shared signal when a call
 * changes them. New values are stored before the signal, so a directly connected slot reads them.
 */
#include <LumerisPlugin/SearchResultController.h>

namespace kv::client {

SearchResultController::SearchResultController(QObject* parent) : QObject(parent) {}

SearchResultController::~SearchResultController() = default;

void SearchResultController::setDisplayState(int state) {
  if (state == mDisplayState) return;
  mDisplayState = state;
  emit searchResultVisibilityChanged();
}

void SearchResultController::setResults(const kv::tGIIDVector& results, const kv::tGIIDVector& located) {
  if (results == mResults && located == mLocated) return;
  mResults = results;
  mLocated = located;
  emit searchResultVisibilityChanged();
}

void SearchResultController::clear() {
  // Must be worked out before the wipe, which destroys the evidence.
  const bool changed = mDisplayState != 0 || !mResults.isAllEmpty() || !mLocated.isAllEmpty();
  mDisplayState = 0;
  mResults.clearAll();
  mLocated.clearAll();
  if (changed) emit searchResultVisibilityChanged();
}

} // namespace kv::client
