// Selection, hiding, application views, camera focus and dragging of the
// annotation view manager.
#include <LumerisPlugin/AnnotationViewManager.h>

#include <algorithm>

namespace kv::client {

struct AnnotationViewManager::DragState {};

void AnnotationViewManager::DragStateDeleter::operator()(DragState* state) const { delete state; }

void AnnotationViewManager::createDragState() { mDrag.reset(new DragState); }

void AnnotationViewManager::toggleSelection(tAnnotationId) {}
void AnnotationViewManager::clearSelection(bool) {}
bool AnnotationViewManager::isSelected(tAnnotationId id) const {
  return std::find(mSelected.begin(), mSelected.end(), id) != mSelected.end() ||
         std::find(mSelectedApplication.begin(), mSelectedApplication.end(), id) != mSelectedApplication.end();
}
bool AnnotationViewManager::hasSelection() const { return !mSelected.empty() || !mSelectedApplication.empty(); }
void AnnotationViewManager::getSelectedAnnotations(tIds& ids) const {
  ids = mSelected;
  ids.insert(ids.end(), mSelectedApplication.begin(), mSelectedApplication.end());
}
std::size_t AnnotationViewManager::getSelectedAnnotationCount() const {
  return mSelected.size() + mSelectedApplication.size();
}
void AnnotationViewManager::hideSelectedAnnotations() {}
void AnnotationViewManager::clearHiddenAnnotations() {}
std::uint32_t AnnotationViewManager::addApplicationView(qz::qzPointer<qz::qzAnnotationView>, tMoveCallback, void*,
                                                         bool) {
  return 0;
}
void AnnotationViewManager::removeApplicationView(std::uint32_t) {}
void AnnotationViewManager::removeAllApplicationViews() {}
void AnnotationViewManager::setApplicationViewsSelected(const tIds&, bool) {}
bool AnnotationViewManager::isApplicationViewSelected(std::uint32_t) const { return false; }
void AnnotationViewManager::recomputeAnnotationViewPosition(const qz::qzPointer<qz::qzAnnotationView>&) {}
bool AnnotationViewManager::getAnnotationPosition(tAnnotationId, bool, Wm4::Vector3<float>&,
                                                  qz::qzGenericTransformation<float>&, bool&) const {
  return false;
}
void AnnotationViewManager::focusAnnotation(tAnnotationId, int, bool) {}
void AnnotationViewManager::focusView(std::uint32_t, int, bool) {}
void AnnotationViewManager::setAnnotationEditingEnabled(bool) {}
bool AnnotationViewManager::eventFilter(QObject* watched, QEvent* event) { return QObject::eventFilter(watched, event); }

} // namespace kv::client
