/*
 * Holds a list of annotation views, edits them by index and mirrors them into the 3D display
 * offered by the GUI services. An entry pairs a view with its display id, which is 0 while the
 * view is not shown, so showing and hiding can be repeated without harm. The per-annotation
 * getters and setters go through one lookup that yields nothing without services or for a view
 * that does not hold exactly one annotation. A drag in the display comes back by display id and
 * becomes an undoable command that calls the position setter. Services must be set before anything
 * can be displayed.
 */
#include <TaskCore/AnnotationModel.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/GetRasterIdFunctor.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/UpdateIndexedContentValue.h>

#include <JsonQtKit/QtVariantConversion.h>
#include <KalKernel/kalActionManager.h>
#include <qzGlView/qzQtUtils.h>
#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzGenericTransformation.h>

#include <QSignalBlocker>
#include <QVariantList>

#include "QueryLog.h"
#include "ResourceIds.h"

namespace kv::client {

namespace {

using tMoveCommand =
    UpdateIndexedContentValue<AnnotationModel, std::size_t, QVector3D,
                              &AnnotationModel::getAnnotationWorldPosition,
                              &AnnotationModel::setAnnotationWorldPosition>;

using tView = qz::qzPointer<qz::qzAnnotationView>;

// Goes through the scene graph's own variant map, because the view writes itself in that form and
// the callers here store Qt maps.
QVariantMap ToQtMap(const qz::qzAnnotationView& view) {
  qz::qzVariant::qzVariantMapImpl form;
  view.toVariantMap(form);
  QVariantMap map;
  form.toQVariantMap(map);
  return map;
}

// Scales the default style and every style of its own; true when any
// height changed.
bool ScaleText(qz::qzAnnotationText& text, float factor) {
  // The default style is scaled first and its result seeds the return value, so a text without any
  // styles of its own still reports a change.
  bool changed = text.mDefaultTextProperties.scaleFontHeight(factor);
  for (qz::qzAnnotationText::tLine& line : text.mLines) {
    for (qz::qzAnnotationText::TextSegment& segment : line) {
      const qz::qzAnnotationText::TextProperties* own = segment.getTextProperties();
      // A segment without properties of its own has nothing to scale here, and it is not given
      // any.
      if (!own) continue;
      // The segment hands out its properties as const, so a copy is scaled and written back, and
      // only when the height really changed.
      qz::qzAnnotationText::TextProperties scaled = *own;
      if (scaled.scaleFontHeight(factor)) {
        segment.setTextProperties(scaled);
        changed = true;
      }
    }
  }
  return changed;
}

// Scales both sides by the same factor, which keeps the proportions: a 4 by 2 raster with factor
// 0.5 becomes 2 by 1. Unlike a text, a raster reports a change for a factor of 1 too.
bool ScaleRaster(qz::qzAnnotationRaster& raster, float factor) {
  const float width = factor * raster.mSizeEm.X();
  const float height = factor * raster.mSizeEm.Y();
  // Written as a negated test so that NaN is refused along with zero and negative sizes, since a
  // comparison with NaN is false. The raster then keeps its old size.
  if (!(width > 0.0f && height > 0.0f)) return false;
  raster.mSizeEm = Wm4::Vector2<float>(width, height);
  return true;
}

} // namespace

// The type name given to the Content base by the constructor.
const QByteArray AnnotationModel::sAnnotationModelTypeName("annotation");

// State of the model plus the lookups shared by its methods. The lookups answer a bad index with
// null or false, except recompute(), which expects a checked one.
struct AnnotationModel::Private {
  struct Entry {
    tView mView;
    // 0 while the view is not displayed.
    qzUInt32 mDisplayId = 0;
  };

  // Order is the public index of an annotation. Adding and loading both refuse a null view, and
  // toVariantMap() and appendReferencedResourceIdsImpl() rely on that by dereferencing without a
  // check.
  std::vector<Entry> mViews;
  ServicesInterface* mServices = nullptr;
  // The wish to be displayed, which setDisplayIn3D() changes only while GUI services are present.
  // An entry added later is shown on the strength of this flag.
  bool mDisplayIn3D = false;
  // Connection to the display's annotationMoved signal, held only while displayed. It also tells
  // setDisplayIn3D() whether it has connected already.
  QMetaObject::Connection mMoved;

  // Null both without services and with services that have no GUI, so callers need just one test.
  GuiServicesInterface* gui() const { return mServices ? mServices->mGuiServices : nullptr; }

  // The pointer refers into mViews and is invalid after an insertion or removal.
  const Entry* entry(std::size_t index) const {
    return index < mViews.size() ? &mViews[index] : nullptr;
  }

  // The annotation that the per-annotation operations act on: the one of a
  // view holding exactly one, and only with services.
  qz::qzAnnotationInterface* single(std::size_t index) const {
    if (!mServices || index >= mViews.size()) return nullptr;
    const tView& view = mViews[index].mView;
    // A loaded view may hold several annotations. It is kept, displayed and saved, but the
    // per-annotation operations leave it alone.
    if (!view || view->mAnnotations.size() != 1) return nullptr;
    return view->mAnnotations.front().get();
  }

  // Does not check the index: callers must have had a non-null result from single() for it first.
  void recompute(std::size_t index) const {
    if (GuiServicesInterface* services = gui())
      services->recomputeAnnotationViewPosition(mViews[index].mView);
  }

  // False also stands for an index that single() does not accept, so a caller cannot tell a
  // cleared flag from a missing annotation.
  bool flag(std::size_t index, std::uint8_t mask) const {
    const qz::qzAnnotationInterface* annotation = single(index);
    return annotation && (annotation->mFlags & mask) != 0;
  }

  void showAll() {
    GuiServicesInterface* services = gui();
    // Does nothing unless display is switched on, so loading can call it unconditionally. Entries
    // that already have an id are skipped, as adding them again would lose the id needed to remove
    // the first display.
    if (!services || !mDisplayIn3D) return;
    for (Entry& held : mViews)
      if (held.mDisplayId == 0) held.mDisplayId = services->addAnnotationView(held.mView);
  }

  // Ids are reset to 0 even when there are no GUI services to tell, so that a later showAll() adds
  // the views anew.
  void hideAll() {
    GuiServicesInterface* services = gui();
    for (Entry& held : mViews) {
      if (held.mDisplayId == 0) continue;
      if (services) services->removeAnnotationView(held.mDisplayId);
      held.mDisplayId = 0;
    }
  }

  int findDisplay(qzUInt32 displayId) const {
    // 0 marks an undisplayed entry and would otherwise match the first hidden one.
    if (displayId == 0) return -1;
    for (std::size_t i = 0; i < mViews.size(); ++i)
      if (mViews[i].mDisplayId == displayId) return static_cast<int>(i);
    return -1;
  }
};

AnnotationModel::AnnotationModel(QObject* parent)
    : Content(sAnnotationModelTypeName, parent), d(std::make_unique<Private>()) {}

// Removes the displays, the selection listening and the move connection while the model's state
// still exists.
AnnotationModel::~AnnotationModel() { setDisplayIn3D(false); }

kv::asset::Content* AnnotationModel::CreateInstance() { return new AnnotationModel(); }

// The id is computed from the data and the extension, not from a model, so it can be asked for
// before any annotation exists.
QByteArray AnnotationModel::ComputeResourceRasterId(const QByteArray& data,
                                                    const std::string& extension) {
  return resourceids::ContentAddressedId("annot_raster_", data, extension);
}

// Inserts a view read from its map form and returns the index it really got, or -1 with the model
// unchanged when the map is refused.
int AnnotationModel::addAnnotation(const QVariantMap& viewMap, int position) {
  const std::size_t count = d->mViews.size();
  std::size_t at = 0;
  // Clamps the position into the list. With three views, -1 gives 0, 2 gives 2 and 7 gives 3,
  // which appends.
  if (position > 0) at = static_cast<std::size_t>(position) < count ? position : count;

  qz::qzVariant::qzVariantMapImpl form;
  qVariantMapToQzVariantMap(viewMap, form);
  std::vector<std::string> errors;
  tView view = qz::qzAnnotationView::FromVariantMap(form, errors);
  // Only a view with exactly one annotation is taken, the same condition that single() sets for
  // later edits.
  if (!view || view->mAnnotations.size() != 1) return -1;

  d->mViews.insert(d->mViews.begin() + static_cast<std::ptrdiff_t>(at), Private::Entry{view, 0});
  // Reapplies the current state: when displayed, just the new entry has id 0 and gets shown; when
  // not displayed, there is nothing to hide.
  setDisplayIn3D(d->mDisplayIn3D);
  setModified();
  emit annotationCountChanged();
  return static_cast<int>(at);
}

// An index out of range changes nothing, and leaves removedView as the caller passed it.
void AnnotationModel::removeAnnotation(std::size_t index, QVariantMap* removedView) {
  if (index >= d->mViews.size()) return;
  // A copy, because the view and its display id are still needed after the entry has been erased.
  const Private::Entry removed = d->mViews[index];
  if (removedView) {
    // Cleared first so that no keys of an earlier content survive. The map has the form that
    // addAnnotation() reads, which allows a removal to be reverted.
    removedView->clear();
    if (removed.mView) *removedView = ToQtMap(*removed.mView);
  }
  d->mViews.erase(d->mViews.begin() + static_cast<std::ptrdiff_t>(index));
  // The display is taken down before the count change is announced, so listeners do not find a
  // display without an entry.
  if (removed.mDisplayId != 0)
    if (GuiServicesInterface* services = d->gui()) services->removeAnnotationView(removed.mDisplayId);
  setModified();
  emit annotationCountChanged();
}

void AnnotationModel::removeAnnotation(int index, QVariantMap* removedView) {
  // Negative indices wrap far past the end.
  removeAnnotation(static_cast<std::size_t>(index), removedView);
}

std::size_t AnnotationModel::getAnnotationCount() const { return d->mViews.size(); }

bool AnnotationModel::isEmpty() const { return d->mViews.empty(); }

// The pointer is borrowed from the entry and null for an index out of range.
const qz::qzAnnotationView* AnnotationModel::getAnnotationView(std::size_t index) const {
  const Private::Entry* held = d->entry(index);
  return held ? held->mView.get() : nullptr;
}

// Takes the name of the first annotation and needs no services, unlike the operations based on
// single(). It therefore also works for a view with several annotations.
QString AnnotationModel::getAnnotationName(std::size_t index) const {
  const Private::Entry* held = d->entry(index);
  if (!held || !held->mView || held->mView->mAnnotations.empty()) return QString();
  return QString::fromStdString(held->mView->mAnnotations.front()->GetName());
}

// The annotation stores its position relative to the view's plane, so the plane transform is
// applied to get world coordinates. Without a usable annotation the result is the origin.
void AnnotationModel::getAnnotationWorldPosition(std::size_t index, QVector3D& position) const {
  position = QVector3D(0.0f, 0.0f, 0.0f);
  const qz::qzAnnotationInterface* annotation = d->single(index);
  if (!annotation) return;
  qz::qzGenericTransformation<float> plane;
  d->mViews[index].mView->getPlaneTransform(plane);
  const Wm4::Vector3<float> world = plane.ApplyForward(annotation->mPosition, true);
  position = QVector3D(world.X(), world.Y(), world.Z());
}

// Reverse of the getter: the world position is taken back into the plane of the view with the
// inverse transform. It is also the setter that the undoable move command calls.
void AnnotationModel::setAnnotationWorldPosition(std::size_t index, const QVector3D& position) {
  qz::qzAnnotationInterface* annotation = d->single(index);
  if (!annotation) return;
  qz::qzGenericTransformation<float> plane;
  qz::qzGenericTransformation<float> inverse;
  d->mViews[index].mView->getPlaneTransform(plane);
  plane.Inverse(inverse);
  // A plane that cannot be inverted would put infinite or NaN coordinates into the annotation, so
  // the old position is kept then.
  if (plane.IsFinite() && inverse.IsFinite()) {
    annotation->mPosition =
        inverse.ApplyForward(Wm4::Vector3<float>(position.x(), position.y(), position.z()), true);
    // Comes after the new position is stored, as the length is to be refreshed for it.
    annotation->recomputeOffsetVectorLength();
  }
  d->recompute(index);
  setModified();
}

bool AnnotationModel::isAnnotationOrientationLocked(std::size_t index) const {
  return d->flag(index, qz::qzAnnotationInterface::FLAG_FRAME_LOCKED);
}

// Out-parameter form of the getter, with the same shape as the position getter handed to
// UpdateIndexedContentValue in tMoveCommand.
void AnnotationModel::isAnnotationOrientationLocked(std::size_t index, bool& locked) const {
  locked = isAnnotationOrientationLocked(index);
}

bool AnnotationModel::isAnnotationScaleLocked(std::size_t index) const {
  return d->flag(index, qz::qzAnnotationInterface::FLAG_SCALE_LOCKED);
}

void AnnotationModel::isAnnotationScaleLocked(std::size_t index, bool& locked) const {
  locked = isAnnotationScaleLocked(index);
}

bool AnnotationModel::isIgnoreZTest(std::size_t index) const {
  return d->flag(index, qz::qzAnnotationInterface::FLAG_IGNORE_Z_TEST);
}

void AnnotationModel::isIgnoreZTest(std::size_t index, bool& ignore) const {
  ignore = isIgnoreZTest(index);
}

namespace {

// Sets the flag bit; false when it already had that value.
bool SetFlag(qz::qzAnnotationInterface& annotation, std::uint8_t mask, bool on) {
  // The mask test is turned into a bool before comparing. With flags 5 and mask 4, switching on
  // finds the bit set and returns false, so the callers neither signal nor mark a modification.
  if (((annotation.mFlags & mask) != 0) == on) return false;
  // The operators work on int, so the result is cast back to eight bits. Flags 5 with mask 4
  // switched off give 1, with the other bits untouched.
  annotation.mFlags = on ? std::uint8_t(annotation.mFlags | mask)
                         : std::uint8_t(annotation.mFlags & ~mask);
  return true;
}

} // namespace

// Setting the value already held ends here without a signal. Otherwise the view position is
// recomputed before the signal, so that listeners see the view in its new state.
void AnnotationModel::setAnnotationOrientationLocked(std::size_t index, const bool& locked) {
  qz::qzAnnotationInterface* annotation = d->single(index);
  if (!annotation || !SetFlag(*annotation, qz::qzAnnotationInterface::FLAG_FRAME_LOCKED, locked))
    return;
  d->recompute(index);
  emit annotationOrientationLockedChangedAt(index);
  setModified();
}

void AnnotationModel::setAnnotationScaleLocked(std::size_t index, const bool& locked) {
  qz::qzAnnotationInterface* annotation = d->single(index);
  if (!annotation || !SetFlag(*annotation, qz::qzAnnotationInterface::FLAG_SCALE_LOCKED, locked))
    return;
  d->recompute(index);
  emit annotationScalableChangedAt(index);
  setModified();
}

void AnnotationModel::setIgnoreZTest(std::size_t index, const bool& ignore) {
  qz::qzAnnotationInterface* annotation = d->single(index);
  if (!annotation || !SetFlag(*annotation, qz::qzAnnotationInterface::FLAG_IGNORE_Z_TEST, ignore))
    return;
  d->recompute(index);
  emit annotationScalableChangedAt(index);
  setModified();
}

// Brings selection listening, the move connection and the displays in line with the wanted state.
// May be called again with the same state, which addAnnotation() uses to show a new entry. Without
// GUI services nothing changes, not even the flag.
void AnnotationModel::setDisplayIn3D(bool displayed) {
  GuiServicesInterface* services = d->gui();
  if (!services) return;
  // Listening is switched only on a real change, so that repeated calls do not register the model
  // twice.
  if (displayed != d->mDisplayIn3D) {
    services->listenAnnotationSelection(this, displayed);
    d->mDisplayIn3D = displayed;
  }
  // Guarded by the stored connection: a second one would run onAnnotationMoved() twice for one
  // drag and push two commands.
  if (displayed && !d->mMoved)
    d->mMoved = connect(services, &GuiServicesInterface::annotationMoved, this,
                        &AnnotationModel::onAnnotationMoved);
  else if (!displayed && d->mMoved)
    disconnect(std::exchange(d->mMoved, QMetaObject::Connection()));
  if (displayed)
    d->showAll();
  else
    d->hideAll();
}

bool AnnotationModel::isDisplayedIn3D() const { return d->mDisplayIn3D; }

// Replaces the display of one view by a fresh one, so content changes become visible. The display
// id changes and a selection held under the old id has to be restored by the caller, as
// scaleAnnotationContent() does.
void AnnotationModel::updateAnnotationRendering(std::size_t index) {
  GuiServicesInterface* services = d->gui();
  if (!services || !d->mDisplayIn3D || index >= d->mViews.size()) return;
  // The display's selection signals of the old display are not news.
  const QSignalBlocker blocker(this);
  Private::Entry& held = d->mViews[index];
  if (held.mDisplayId != 0) services->removeAnnotationView(held.mDisplayId);
  held.mDisplayId = services->addAnnotationView(held.mView);
}

// The selection lives in the display, not in the model, so an annotation that is not displayed
// counts as not selected.
bool AnnotationModel::isAnnotationSelected(std::size_t index) const {
  GuiServicesInterface* services = d->gui();
  const Private::Entry* held = d->entry(index);
  return services && held && held->mDisplayId != 0 &&
         services->isAnnotationDisplaySelected(held->mDisplayId);
}

int AnnotationModel::getAnnotationSelectedCount() const {
  GuiServicesInterface* services = d->gui();
  if (!services) return 0;
  int count = 0;
  for (const Private::Entry& held : d->mViews)
    if (held.mDisplayId != 0 && services->isAnnotationDisplaySelected(held.mDisplayId)) ++count;
  return count;
}

void AnnotationModel::setAnnotationSelected(const std::list<std::size_t>& indices, bool selected,
                                            bool clearFirst) {
  GuiServicesInterface* services = d->gui();
  if (!services) return;
  // The application's own annotations keep their selection.
  if (clearFirst) services->clearAnnotationSelection(false);
  // Indices that are out of range or not displayed are left out, as the display knows annotations
  // by display id alone.
  std::vector<unsigned int> displayIds;
  for (std::size_t index : indices) {
    const Private::Entry* held = d->entry(index);
    if (held && held->mDisplayId != 0) displayIds.push_back(held->mDisplayId);
  }
  services->setSelectedAnnotations(displayIds, selected);
}

void AnnotationModel::gotoAnnotationView(std::size_t index, int transition, bool toAnchor) {
  GuiServicesInterface* services = d->gui();
  const Private::Entry* held = d->entry(index);
  // A view that is not displayed has nothing on screen to go to.
  if (services && held && held->mDisplayId != 0)
    services->focusAnnotationView(held->mDisplayId, transition, toAnchor);
}

// Scales texts and rasters, factor by factor in the order of the indices. Selected annotations are
// noted first, then the changed ones are displayed again and the selection is restored. An index
// listed twice is scaled twice: 2 and 3 make a raster six times as large.
void AnnotationModel::scaleAnnotationContent(std::list<std::size_t> indices,
                                             const std::vector<float>& factors) {
  // The lists are walked in step, so unequal lengths would read past the end of the factors.
  if (!d->mServices || factors.size() != indices.size()) return;
  GuiServicesInterface* services = d->gui();
  std::vector<std::size_t> changed;
  std::vector<std::size_t> selected;
  {
    const QSignalBlocker blocker(this);
    auto factor = factors.begin();
    for (std::size_t index : indices) {
      // The factor is consumed before any check, so that a skipped annotation does not shift the
      // following factors onto the wrong index.
      const float f = *factor++;
      qz::qzAnnotationInterface* annotation = d->single(index);
      if (!annotation) continue;
      bool scaled = false;
      if (auto* text = dynamic_cast<qz::qzAnnotationText*>(annotation))
        scaled = ScaleText(*text, f);
      else if (auto* raster = dynamic_cast<qz::qzAnnotationRaster*>(annotation))
        scaled = ScaleRaster(*raster, f);
      if (!scaled) continue;
      changed.push_back(index);
      const qzUInt32 displayId = d->mViews[index].mDisplayId;
      // Must be asked now: the display id is replaced when the annotation is rendered again below.
      if (services && displayId != 0 && services->isAnnotationDisplaySelected(displayId))
        selected.push_back(index);
    }
  }
  if (changed.empty()) return;
  emit annotationSelectionChanged();
  for (std::size_t index : changed) updateAnnotationRendering(index);
  setModified();
  // Displaying again gave the views new display ids: select those.
  const QSignalBlocker blocker(this);
  std::vector<unsigned int> displayIds;
  // Looks the ids up afresh through the index, which rendering again does not alter.
  for (std::size_t index : selected)
    if (d->mViews[index].mDisplayId != 0) displayIds.push_back(d->mViews[index].mDisplayId);
  if (services && !displayIds.empty()) services->setSelectedAnnotations(displayIds, true);
}

// Supplies neutral factors instead of reading any, as a scale is not stored. Entries already in
// the vector stay: one factor 2 with three indices becomes 2, 1, 1.
void AnnotationModel::scaleAnnotationContentDummyGetter(std::list<std::size_t> indices,
                                                        std::vector<float>& factors) const {
  factors.resize(indices.size(), 1.0f);
}

void AnnotationModel::toVariantMap(QVariantMap& map) const {
  map.insert(QStringLiteral("annotationVersion"), cAnnotationVersion);
  QVariantList views;
  views.reserve(static_cast<int>(d->mViews.size()));
  for (const Private::Entry& held : d->mViews) views.append(ToQtMap(*held.mView));
  map.insert(QStringLiteral("annotationViews"), views);
}

// Replaces the views by the stored ones. A missing or too new version is refused before anything
// is touched. After a failed conversion the views read so far remain and are displayed, and the
// result is false.
bool AnnotationModel::fromVariantMap(const QVariantMap& map) {
  const auto version = map.constFind(QStringLiteral("annotationVersion"));
  if (version == map.constEnd()) return false;
  if (qz::qzQtUtils::StoredVersion(*version) > cAnnotationVersion) {
    LogQueryWarning("Fail to load AnnotationModel, incompatible version");
    return false;
  }
  QVariantList elements;
  const auto views = map.constFind(QStringLiteral("annotationViews"));
  const auto single = map.constFind(QStringLiteral("annotationView"));
  // The list form wins; a form with a single view under its own key is read as a list of one. With
  // neither key the model ends up empty and the read succeeds.
  if (views != map.constEnd())
    elements = views->toList();
  else if (single != map.constEnd())
    elements.append(*single);

  // The displays of the views released here would otherwise stay on screen
  // with nothing to remove them.
  d->hideAll();
  d->mViews.clear();
  bool read = true;
  for (const QVariant& element : elements) {
    qz::qzVariant value;
    qVariantToQzVariant(element, value);
    // Elements that are not maps are passed over without failing the read.
    if (value.getType() != qz::qzVariant::MAP) continue;
    std::vector<std::string> errors;
    tView view = qz::qzAnnotationView::FromVariantMap(value.getMap(), errors);
    // Stricter than addAnnotation(): any reported conversion error ends the read here, even if a
    // view came out.
    if (!errors.empty() || !view) {
      LogQueryWarning("Fail to load AnnotationModel, conversion failed");
      read = false;
      break;
    }
    // Views without annotations are dropped, so later indices can be smaller than the positions in
    // the stored list.
    if (!view->mAnnotations.empty()) d->mViews.push_back(Private::Entry{view, 0});
  }
  // Has an effect only if display was switched on before the read, as that flag is not part of the
  // stored form.
  d->showAll();
  return read;
}

void AnnotationModel::initializeWithServices(ServicesInterface* services) {
  // Returns early for the same services, which saves removing the displays and adding them again.
  if (services == d->mServices) return;
  // Displays belong to the services that made them: hidden there first.
  const bool displayed = d->mDisplayIn3D;
  setDisplayIn3D(false);
  d->mServices = services;
  setDisplayIn3D(displayed);
}

void AnnotationModel::remapContentId(const tContentIdMap&) {}

// Turns a drag reported by the display into an undoable step on this model.
void AnnotationModel::onAnnotationMoved(const QVector3D& oldPosition, const QVector3D& newPosition,
                                        qzUInt32 displayId, int) {
  // The signal reaches every connected model, so an id that is not held here belongs to something
  // else and is ignored.
  const int found = d->findDisplay(displayId);
  if (found < 0) return;
  const auto index = static_cast<std::size_t>(found);
  auto* container = dynamic_cast<kv::asset::Container*>(getContainer());
  CommonServicesInterface* common = d->mServices ? d->mServices->mCommonServices : nullptr;
  kal::kalActionManager* manager = common ? common->getActionManager() : nullptr;
  if (!container || !manager) {
    // No undo stack to take the step (or no container to find the model
    // in): the move is kept all the same.
    setAnnotationWorldPosition(index, newPosition);
    return;
  }
  // The command gets the container and content id rather than this model's pointer. The old
  // position is passed along because it is the one from before the drag.
  manager->pushCommand(
      new tMoveCommand(container, getContentId(), index, &oldPosition, newPosition), true);
}

void AnnotationModel::appendReferencedResourceIdsImpl(kv::asset::tResourceIdSet& resources) const {
  // The functor writes into the caller's set while it walks the annotations, so nothing is left to
  // copy back.
  GetRasterIdFunctor rasters(resources);
  for (const Private::Entry& held : d->mViews) rasters.iterateOverAnnotationTree(held.mView->mAnnotations);
}

} // namespace kv::client
