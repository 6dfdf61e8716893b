/*
 * Keeps two separate sets of selected ids, one for the build's annotations and one for the
 * application's, and emits selectionChanged once a set has been altered.
 */
#include <LumerisPlugin/AnnotationViewManager.h>

#include <LumerisPlugin/OverlayWidget.h>

namespace kv::client {

AnnotationViewManager::AnnotationViewManager(KevranePlugin* plugin) : mPlugin(plugin) {}

AnnotationViewManager::~AnnotationViewManager() = default;

void AnnotationViewManager::initializeForBuild(OverlayWidget* overlay) {
  clear();
  // Set after clear(), which resets the overlay to null.
  mOverlay = overlay;
}

void AnnotationViewManager::clear() {
  // Read before the sets are emptied. The signal goes out last, so a slot already finds no
  // selection and a null overlay.
  const bool hadSelection = hasSelection();
  mSelected.clear();
  mSelectedApplication.clear();
  mOverlay = nullptr;
  if (hadSelection) emit selectionChanged();
}

OverlayWidget* AnnotationViewManager::getOverlay() const { return mOverlay; }

bool AnnotationViewManager::isSelected(tAnnotationId id, bool applicationAnnotation) const {
  return (applicationAnnotation ? mSelectedApplication : mSelected).count(id) != 0;
}

void AnnotationViewManager::clearSelection(bool withApplicationAnnotations) {
  bool changed = !mSelected.empty();
  mSelected.clear();
  if (withApplicationAnnotations) {
    changed = changed || !mSelectedApplication.empty();
    mSelectedApplication.clear();
  }
  if (changed) emit selectionChanged();
}

void AnnotationViewManager::toggleSelection(tAnnotationId id, bool applicationAnnotation) {
  std::set<tAnnotationId>& selected = applicationAnnotation ? mSelectedApplication : mSelected;
  // erase returns the number of removed ids: 0 means the id was absent, so it is inserted.
  if (!selected.erase(id)) selected.insert(id);
  emit selectionChanged();
}

bool AnnotationViewManager::hasSelection() const { return !mSelected.empty() || !mSelectedApplication.empty(); }

} // namespace kv::client
