// Selection, hiding, application views, camera focus and dragging of the
// annotation view manager.
#include <LumerisPlugin/AnnotationViewManager.h>

#include <LumerisPlugin/Behavior.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/ScreenPicker.h>

#include "AnnotationDragPlane.h"

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <TaskCore/SourceName.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <QEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPen>

#include <algorithm>
#include <cfloat>
#include <iterator>

namespace kv::client {

namespace {

// Needs ids in ascending order, which mApplication and mSelectedApplication keep. mSelected is in
// the order of selection and must be searched with containsAny.
bool containsSorted(const AnnotationViewManager::tIds& ids, std::uint32_t id) {
  return std::binary_search(ids.begin(), ids.end(), id);
}

bool containsAny(const AnnotationViewManager::tIds& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The sorted union of a sorted set and sorted ids.
void mergeInto(AnnotationViewManager::tIds& set, const AnnotationViewManager::tIds& ids) {
  // Both inputs must be ascending. {2,5} and {5,9} give {2,5,9}, the shared id once. The result is
  // built apart because std::set_union may not write over its inputs.
  AnnotationViewManager::tIds merged;
  merged.reserve(set.size() + ids.size());
  std::set_union(set.begin(), set.end(), ids.begin(), ids.end(), std::back_inserter(merged));
  set.swap(merged);
}

// Both inputs must be ascending here too; ids that are not in the set are ignored, so {2,5,9}
// without {5,7} leaves {2,9}.
void subtractFrom(AnnotationViewManager::tIds& set, const AnnotationViewManager::tIds& ids) {
  AnnotationViewManager::tIds kept;
  kept.reserve(set.size());
  std::set_difference(set.begin(), set.end(), ids.begin(), ids.end(), std::back_inserter(kept));
  set.swap(kept);
}

} // namespace

// Drag phases: idle, the cursor rests on a draggable application
// annotation, dragging.
struct AnnotationViewManager::DragState {
  // The mouse leads from Idle to Hovering to Dragging and back to Idle. A press counts only
  // outside Idle, and a release only in Dragging.
  enum Phase : std::uint32_t { Idle = 0, Hovering = 1, Dragging = 2 };

  ~DragState() {
    // The item belongs to the scene while the scene lives.
    if (scene && cursor) {
      // removeItem hands the ownership back to the caller, so the item has to be deleted here.
      scene->removeItem(cursor);
      delete cursor;
    }
  }

  // Null once the scene, which deleted the item, has gone.
  QGraphicsRectItem* item() const { return scene ? cursor : nullptr; }

  std::uint32_t phase = Idle;
  // A QPointer, because the raw item pointer below cannot tell when the scene has deleted the
  // item; this one turns null with the scene.
  QPointer<QGraphicsScene> scene;
  QGraphicsRectItem* cursor = nullptr;
  // The annotation under the cursor or being dragged; 0 none.
  tAnnotationId annotation = 0;
  // Holds a reference to the dragged view until it is stopped.
  AnnotationDragPlane plane;
  bool editing = false;
  // Navigation and box selection are held off by this drag.
  bool navigationSuspended = false;
};

namespace {

// Holds off (or gives back) the camera navigation and the selection
// rectangle of the picking behaviour for a drag.
void suspendNavigation(KevranePlugin* plugin, bool suspended) {
  // Callers record the suspension in navigationSuspended, so that whichever ends the drag, a
  // release or the end of editing, gives the navigation back once.
  if (!plugin) return;
  if (kal::KalNavigationManager* navigation = plugin->getNavigationManager())
    navigation->setControllerEnabled(!suspended);
  if (Behavior* behavior = plugin->editBehavior()) behavior->setSelectionRectangleEnabled(!suspended);
}

} // namespace

// Deleting needs the full DragState, which is defined only in this source file; the deleter lets
// the owning pointer be used without it.
void AnnotationViewManager::DragStateDeleter::operator()(DragState* state) const { delete state; }

// Has to run before any method that dereferences mDrag. Without a view or scene the state still
// exists and only the cursor item is lacking, which item() reports as null.
void AnnotationViewManager::createDragState() {
  mDrag.reset(new DragState);
  QGraphicsView* view = mPlugin ? mPlugin->getGraphicsView() : nullptr;
  QGraphicsScene* scene = view ? view->scene() : nullptr;
  if (!scene) return;
  // Carries the hand cursors over the 3D view, above everything.
  auto* item = new QGraphicsRectItem(0, 0, 10, 10);
  item->setPen(QPen(Qt::transparent));
  item->setBrush(QBrush(Qt::transparent, Qt::SolidPattern));
  // Stays hidden until the cursor rests on a draggable annotation; the event filter then keeps it
  // under the mouse.
  item->setVisible(false);
  item->setZValue(FLT_MAX);
  scene->addItem(item);
  mDrag->scene = scene;
  mDrag->cursor = item;
}

// Selection and hiding.

void AnnotationViewManager::toggleSelection(tAnnotationId id) {
  if (containsSorted(mApplication, id)) {
    // The search position serves both outcomes: the id to erase, or the place where inserting
    // keeps the order. Toggling 5 in {3,9} gives {3,5,9}, and toggling it again gives {3,9}.
    auto found = std::lower_bound(mSelectedApplication.begin(), mSelectedApplication.end(), id);
    if (found != mSelectedApplication.end() && *found == id) {
      mSelectedApplication.erase(found);
      // Application annotations fall back to a shown state of their own, not to the StateShown of
      // the others.
      if (mRenderer) mRenderer->setAnnotationInstanceState({id}, 255, StateApplicationShown);
    } else {
      if (mRenderer) mRenderer->setAnnotationInstanceState({id}, 255, StateSelected);
      mSelectedApplication.insert(found, id);
    }
    emit selectedApplicationAnnotationChanged();
    return;
  }
  auto found = std::find(mSelected.begin(), mSelected.end(), id);
  if (found != mSelected.end()) {
    mSelected.erase(found);
    if (mRenderer) mRenderer->setAnnotationInstanceState({id}, 255, StateShown);
  } else {
    if (mRenderer) mRenderer->setAnnotationInstanceState({id}, 255, StateSelected);
    // Appended, not sorted in, so this list keeps the order in which annotations were selected.
    mSelected.push_back(id);
  }
  emit selectedAnnotationChanged();
}

// The renderer states are reset before the lists are cleared, as the lists name the annotations to
// reset. Both signals go out in every case, even when the application selection was kept or
// nothing was selected.
void AnnotationViewManager::clearSelection(bool alsoApplication) {
  if (mRenderer) mRenderer->setAnnotationInstanceState(mSelected, 255, StateShown);
  mSelected.clear();
  if (alsoApplication) {
    if (mRenderer) mRenderer->setAnnotationInstanceState(mSelectedApplication, 255, StateApplicationShown);
    mSelectedApplication.clear();
  }
  emit selectedAnnotationChanged();
  emit selectedApplicationAnnotationChanged();
}

bool AnnotationViewManager::isSelected(tAnnotationId id) const {
  return containsSorted(mSelectedApplication, id) || containsAny(mSelected, id);
}

bool AnnotationViewManager::hasSelection() const { return !mSelected.empty() || !mSelectedApplication.empty(); }

// Replaces the content of ids. Application annotations come last, and the result as a whole is not
// sorted, so a binary search on it would not work.
void AnnotationViewManager::getSelectedAnnotations(tIds& ids) const {
  ids = mSelected;
  ids.insert(ids.end(), mSelectedApplication.begin(), mSelectedApplication.end());
}

std::size_t AnnotationViewManager::getSelectedAnnotationCount() const {
  return mSelected.size() + mSelectedApplication.size();
}

// Acts on the ordinary selection alone; selected application annotations stay visible and
// selected.
void AnnotationViewManager::hideSelectedAnnotations() {
  if (mRenderer) mRenderer->setAnnotationInstanceState(mSelected, 255, StateHidden);
  mHidden.insert(mHidden.end(), mSelected.begin(), mSelected.end());
  std::sort(mHidden.begin(), mHidden.end());
  // Sorting first brings equal ids together, so unique leaves each hidden id once, even one that
  // was hidden before.
  mHidden.erase(std::unique(mHidden.begin(), mHidden.end()), mHidden.end());
  mSelected.clear();
  emit hiddenAnnotationChanged();
  emit selectedAnnotationChanged();
}

void AnnotationViewManager::clearHiddenAnnotations() {
  if (mRenderer) mRenderer->setAnnotationInstanceState(mHidden, 255, StateShown);
  mHidden.clear();
  emit hiddenAnnotationChanged();
}

// Application views.

std::uint32_t AnnotationViewManager::addApplicationView(qz::qzPointer<qz::qzAnnotationView> view,
                                                         tMoveCallback callback, void* context, bool notDraggable) {
  if (!mRenderer || !view) return 0;
  // The id is taken before the renderer is asked, since it has to be passed along, and given back
  // when the renderer refuses. The allocator never hands out 0, so 0 can stand for failure.
  const std::uint32_t id = mViewInstanceIds.allocate();
  if (!mRenderer->addViewInstance(view, qz::qzGenericTransformation<float>(), id, StateApplicationShown)) {
    mViewInstanceIds.release(id);
    return 0;
  }
  mApplicationViews[id] = ApplicationView{view, callback, context, notDraggable};
  // Makes the new annotations known as application ones, which toggleSelection and the hover test
  // look up in mApplication. The merge relies on the renderer's ids being ascending.
  if (const tIds* ids = mRenderer->getAnnotationIdsOfView(id)) mergeInto(mApplication, *ids);
  return id;
}

// Unknown ids are ignored. The id is released last, after the renderer and the map have dropped
// it, so that it cannot be given to a new view while still in use here.
void AnnotationViewManager::removeApplicationView(std::uint32_t viewInstanceId) {
  auto entry = mApplicationViews.find(viewInstanceId);
  if (entry == mApplicationViews.end()) return;
  tIds removed;
  if (mRenderer) mRenderer->removeViewInstance(viewInstanceId, &removed);
  if (!removed.empty()) {
    std::sort(removed.begin(), removed.end());
    removeAnnotationIds(std::move(removed));
  }
  // An idle plane reports 0, which no application view has. If this view is being dragged, the
  // phase stays Dragging with no annotation: further moves do nothing, and the mouse release still
  // gives back the navigation.
  if (mDrag->plane.getViewInstanceId() == viewInstanceId) {
    mDrag->plane.stop();
    mDrag->annotation = 0;
  }
  mApplicationViews.erase(entry);
  mViewInstanceIds.release(viewInstanceId);
}

// Every call erases the first entry, so the loop ends. The key is passed by value and therefore
// outlives its entry.
void AnnotationViewManager::removeAllApplicationViews() {
  while (!mApplicationViews.empty()) removeApplicationView(mApplicationViews.begin()->first);
}

void AnnotationViewManager::setApplicationViewsSelected(const tIds& viewInstanceIds, bool select) {
  if (!mRenderer) return;
  // One call only adds or only removes ids, so an equal size at the end proves that nothing
  // changed. Selecting a view with 4 and 5 while {1} is selected goes from 1 to 3 ids and signals;
  // repeating it stays at 3 and does not.
  const std::size_t before = mSelectedApplication.size();
  for (const std::uint32_t id : viewInstanceIds) {
    if (mApplicationViews.find(id) == mApplicationViews.end()) continue;
    const tIds* ids = mRenderer->getAnnotationIdsOfView(id);
    if (!ids || ids->empty()) continue;
    mRenderer->setAnnotationInstanceState(*ids, 255, select ? StateSelected : StateApplicationShown);
    if (select)
      mergeInto(mSelectedApplication, *ids);
    else
      subtractFrom(mSelectedApplication, *ids);
  }
  if (mSelectedApplication.size() != before) emit selectedApplicationAnnotationChanged();
}

// Returns a copy, empty for a view that is unknown or has no ids.
AnnotationViewManager::tIds AnnotationViewManager::getApplicationViewAnnotationIds(std::uint32_t viewInstanceId) const {
  if (!mRenderer || mApplicationViews.find(viewInstanceId) == mApplicationViews.end()) return {};
  const tIds* ids = mRenderer->getAnnotationIdsOfView(viewInstanceId);
  return ids ? *ids : tIds();
}

// For an owner that goes away: its views stay, but a later drag no longer calls back into it.
// Entries are matched by the context pointer given to addApplicationView.
void AnnotationViewManager::dropMoveCallbacks(const void* context) {
  for (auto& [id, entry] : mApplicationViews)
    if (entry.context == context) {
      entry.callback = nullptr;
      entry.context = nullptr;
    }
}

// One selected annotation is enough, since toggleSelection can select a single annotation of a
// view.
bool AnnotationViewManager::isApplicationViewSelected(std::uint32_t viewInstanceId) const {
  if (!mRenderer || mApplicationViews.find(viewInstanceId) == mApplicationViews.end()) return false;
  const tIds* ids = mRenderer->getAnnotationIdsOfView(viewInstanceId);
  if (!ids) return false;
  return std::any_of(ids->begin(), ids->end(),
                     [this](std::uint32_t id) { return containsSorted(mSelectedApplication, id); });
}

void AnnotationViewManager::recomputeAnnotationViewPosition(const qz::qzPointer<qz::qzAnnotationView>& view) {
  if (mRenderer && view) mRenderer->recomputeViewPosition(view);
}

// Camera.

bool AnnotationViewManager::getAnnotationPosition(tAnnotationId id, bool useLeader, Wm4::Vector3<float>& position,
                                                  qz::qzGenericTransformation<float>& placement,
                                                  bool& frameLocked) const {
  // On failure only frameLocked is written; position and placement keep the caller's values.
  frameLocked = false;
  qz::qzPointer<qz::qzAnnotationView> view;
  std::uint32_t instance = 0;
  std::uint64_t index = 0;
  qz::qzGenericTransformation<float> transformation;
  if (!mRenderer || !mRenderer->getViewInstanceFromAnnotationId(id, view, instance, index, transformation) ||
      !view || index >= view->mAnnotations.size() || !view->mAnnotations[index])
    return false;
  qz::qzGenericTransformation<float> plane;
  view->getPlaneTransform(plane);
  // Annotation positions are stored in the coordinates of the view's plane, so the plane transform
  // is combined with the placement of the instance to reach world space.
  placement.Product(transformation, plane);
  const qz::qzAnnotationInterface& annotation = *view->mAnnotations[index];
  position = placement.ApplyForward(annotation.mPosition, true);
  // Aims at the first leader's position; an annotation without leaders keeps its own position.
  if (useLeader && !annotation.mLeaders.empty())
    position = placement.ApplyForward(annotation.mLeaders.front().mPosition, true);
  frameLocked = (annotation.mFlags & qz::qzAnnotationInterface::FLAG_FRAME_LOCKED) != 0;
  return true;
}

void AnnotationViewManager::focusAnnotation(tAnnotationId id, int duration, bool useLeader) {
  Wm4::Vector3<float> position;
  qz::qzGenericTransformation<float> placement;
  bool frameLocked = false;
  if (!getAnnotationPosition(id, useLeader, position, placement, frameLocked)) return;
  kal::KalNavigationManager* navigation = mPlugin ? mPlugin->getNavigationManager() : nullptr;
  if (!navigation) return;
  Wm4::Vector3<float> direction, up, right;
  // The current camera frame is kept for annotations that are not frame-locked, so the camera only
  // moves and does not turn.
  navigation->getCameraFrame(direction, up, right);
  if (frameLocked) {
    // Facing the annotation's plane.
    Wm4::Matrix4<float> matrix;
    placement.GetHomogeneous(matrix);
    // Row 2 of the matrix is taken as the plane's normal and row 1 as its up axis. For the
    // identity the camera looks along (0,0,-1) with up (0,1,0), and the cross product gives right
    // as (1,0,0).
    direction = Wm4::Vector3<float>(-matrix(2, 0), -matrix(2, 1), -matrix(2, 2));
    up = Wm4::Vector3<float>(matrix(1, 0), matrix(1, 1), matrix(1, 2));
    right = direction.Cross(up);
  }
  // mRenderer needs no test here, because getAnnotationPosition fails without it.
  const float distance = mRenderer->editRendererSettings().mMaxOptimalReadingDistance;
  // Stays one percent inside the reading distance: with a distance of 10, position (0,0,0) and
  // direction (0,0,-1), the camera goes to (0,0,9.9).
  const Wm4::Vector3<float> camera = position - direction * (distance * 0.99f);
  navigation->moveToCenterOfInterest(position, 0, false);
  navigation->moveToFrame(camera, direction, up, right, duration, true);
}

// Focuses the first annotation of the view; an unknown or empty view leaves the camera alone.
void AnnotationViewManager::focusView(std::uint32_t viewInstanceId, int duration, bool useLeader) {
  const tIds* ids = mRenderer ? mRenderer->getAnnotationIdsOfView(viewInstanceId) : nullptr;
  if (ids && !ids->empty()) focusAnnotation(ids->front(), duration, useLeader);
}

// Dragging.

namespace {

void setCursorShape(QGraphicsRectItem* item, Qt::CursorShape shape, bool visible) {
  // There is no item without a scene; dragging then works without the hand cursor.
  if (!item) return;
  item->setCursor(shape);
  item->setVisible(visible);
}

// The pick ray through a view position, from the 3D view's engine camera.
bool pickRay(KevranePlugin* plugin, const QPoint& position, Wm4::Vector3<float>& origin,
             Wm4::Vector3<float>& direction, Wm4::Vector3<float>* cameraDirection) {
  kal::qzDMRenderer* renderer = plugin ? plugin->getApplication().getDMRenderer() : nullptr;
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  const qz::qzCamera* camera = engine ? engine->getCamera() : nullptr;
  if (!camera) return false;
  int width = 0, height = 0;
  engine->getViewport(width, height);
  // On failure cameraDirection is left unwritten, so callers may read it only after true.
  if (!camera->getPickRay(position.x(), position.y(), width, height, origin, direction)) return false;
  if (cameraDirection) *cameraDirection = camera->GetDVector();
  return true;
}

} // namespace

void AnnotationViewManager::setAnnotationEditingEnabled(bool enabled) {
  DragState& drag = *mDrag;
  // Leaving early on an unchanged value keeps the clean-up below to a real switch from on to off.
  if (drag.editing == enabled) return;
  drag.editing = enabled;
  QObject* handler = mPlugin ? mPlugin->getBackgroundEventHandler() : nullptr;
  if (enabled) {
    if (handler) handler->installEventFilter(this);
    return;
  }
  if (handler) handler->removeEventFilter(this);
  if (drag.phase != DragState::Idle) {
    drag.phase = DragState::Idle;
    setCursorShape(drag.item(), Qt::ArrowCursor, false);
  }
  // Ends a running drag without calling the move callback; the annotation stays where the last
  // move put it.
  drag.plane.stop();
  drag.annotation = 0;
  // A drag cut short must not leave the camera frozen nor the rectangle off.
  if (drag.navigationSuspended) {
    drag.navigationSuspended = false;
    suspendNavigation(mPlugin, false);
  }
}

bool AnnotationViewManager::isAnnotationEditingEnabled() const { return mDrag->editing; }

// Drives the drag from the mouse events of the 3D view's handler. Events are passed to the base
// class and not consumed here, so the camera would turn during a drag if the navigation were not
// suspended.
bool AnnotationViewManager::eventFilter(QObject* watched, QEvent* event) {
  DragState& drag = *mDrag;
  if (!drag.editing || !event) return QObject::eventFilter(watched, event);
  const auto hover = [this, &drag](const QPoint& position) {
    const KevraneDisplay* display = mPlugin ? mPlugin->getKevraneDisplay() : nullptr;
    ScreenPicker* picker = display ? display->getScreenPicker() : nullptr;
    if (!picker) return;
    tGeometryInstanceId picked;
    Wm4::Vector3<float> point;
    picker->pickPoint(position.x(), position.y(), picked, point);
    if (picked.isValid() && picked.type() == TertiarySource) {
      const tAnnotationId id = picked.value();
      if (!containsSorted(mApplication, id) || !mRenderer) return;
      qz::qzPointer<qz::qzAnnotationView> view;
      std::uint32_t instance = 0;
      std::uint64_t index = 0;
      qz::qzGenericTransformation<float> placement;
      if (!mRenderer->getViewInstanceFromAnnotationId(id, view, instance, index, placement)) return;
      auto entry = mApplicationViews.find(instance);
      if (entry == mApplicationViews.end() || entry->second.notDraggable) return;
      if (drag.phase != DragState::Hovering) {
        drag.phase = DragState::Hovering;
        setCursorShape(drag.item(), Qt::OpenHandCursor, true);
      }
      // Updated even when already hovering, so that moving straight from one annotation to another
      // makes a press grab the new one.
      drag.annotation = id;
      return;
    }
    // Nothing, or no annotation, under the cursor.
    if (drag.phase != DragState::Idle) {
      drag.phase = DragState::Idle;
      setCursorShape(drag.item(), Qt::ArrowCursor, false);
    }
  };
  const auto dragMove = [this, &drag](const QPoint& position) {
    if (drag.annotation == 0 || !drag.plane.isActive() || !mRenderer) return;
    // Looked up on each move, because the view may have been removed since the press.
    auto entry = mApplicationViews.find(drag.plane.getViewInstanceId());
    if (entry == mApplicationViews.end() || entry->second.notDraggable) return;
    Wm4::Vector3<float> origin, direction;
    if (pickRay(mPlugin, position, origin, direction, nullptr)) drag.plane.move(*mRenderer, origin, direction);
  };

  switch (event->type()) {
  case QEvent::MouseMove: {
    const QPoint position = static_cast<QMouseEvent*>(event)->pos();
    if (drag.phase == DragState::Dragging)
      dragMove(position);
    else
      hover(position);
    // Centres a 60 by 60 square on the mouse so that its cursor shape applies: at (100,80) it
    // spans 70 to 130 across and 50 to 110 down.
    if (drag.item() && drag.item()->isVisible())
      drag.item()->setRect(position.x() - 30, position.y() - 30, 60, 60);
    break;
  }
  case QEvent::MouseButtonPress: {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // buttons() holds all pressed buttons, so a left press while another button is down starts
    // nothing.
    if (mouse->buttons() != Qt::LeftButton || drag.phase == DragState::Idle) break;
    suspendNavigation(mPlugin, true);
    drag.navigationSuspended = true;
    if (drag.phase != DragState::Dragging) {
      drag.phase = DragState::Dragging;
      setCursorShape(drag.item(), Qt::ClosedHandCursor, true);
    }
    AnnotationDragPlane::Ray ray;
    Wm4::Vector3<float> cameraDirection;
    const bool hasRay = pickRay(mPlugin, mouse->pos(), ray.origin, ray.direction, &cameraDirection);
    // A null ray makes start fail before it reads cameraDirection. After a failure the phase
    // remains Dragging with annotation 0, so moves have no effect and the release restores the
    // navigation.
    if (!drag.plane.start(mRenderer, drag.annotation, hasRay ? &ray : nullptr, cameraDirection))
      drag.annotation = 0;
    break;
  }
  case QEvent::MouseButtonRelease: {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // button() is the one button that went up; letting go of another does not end the drag.
    if (mouse->button() != Qt::LeftButton || drag.phase != DragState::Dragging) break;
    if (drag.annotation != 0 && drag.plane.isActive()) {
      // The last step to the release point is made only after an earlier move, so a plain click
      // neither shifts the annotation nor reports a move.
      if (drag.plane.hasMoved()) dragMove(mouse->pos());
      auto entry = mApplicationViews.find(drag.plane.getViewInstanceId());
      if (drag.plane.hasMoved() && entry != mApplicationViews.end() && entry->second.callback) {
        // Both anchors are world positions and have to be read before the plane is stopped, which
        // lets go of the view.
        const Wm4::Vector3<float> start = drag.plane.getStartAnchor();
        const Wm4::Vector3<float> anchor = drag.plane.getCurrentAnchor();
        const float startValues[3] = {start.X(), start.Y(), start.Z()};
        const float anchorValues[3] = {anchor.X(), anchor.Y(), anchor.Z()};
        entry->second.callback(startValues, anchorValues, entry->first, 0, entry->second.context);
      }
    }
    drag.annotation = 0;
    drag.plane.stop();
    if (drag.navigationSuspended) {
      drag.navigationSuspended = false;
      suspendNavigation(mPlugin, false);
    }
    drag.phase = DragState::Idle;
    setCursorShape(drag.item(), Qt::ArrowCursor, false);
    // Runs once the phase is Idle, so the open hand comes back at once if the mouse still rests on
    // a draggable annotation.
    hover(mouse->pos());
    break;
  }
  default:
    break;
  }
  return QObject::eventFilter(watched, event);
}

} // namespace kv::client
