/*
 * Keeps track of the placed instances of annotation views and gives each annotation in them an id,
 * which is its index in one shared table. A slot in that table points back to its view instance
 * and holds a state byte. State changes mark the instance and the root node, and
 * updateCumulatedStates later gathers them per instance. Each instance also keeps a dummy node
 * under the root that carries its bounding volume. Drawing data belongs to subclasses and is
 * created, moved and released through the SubClassData calls.
 */
#include <qzSceneGraph/qzAnnotationRendererInterface.h>

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzDummy.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzNode.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qz {

using tVector = Wm4::Vector3<float>;

// The factor k swings between 0.3 and 1.3 and repeats every 1000 * pi units of t. For colour (1,
// 0.5, 0), t = 0 gives red 1.5 clamped to 1 and green 0.65; at the low point red is 0.5 and green
// 0.15. The 0.2 added to red keeps some colour even for a black highlight.
Wm4::ColorRGB qzAnnotationRendererInterface::AnnotationRenderSettings::computePulsedHighlightColor(double t) const {
  if (!mPulseHighlight) return mHighlightColor;
  const float k = float(std::fabs(std::cos(t / 1000.0))) + 0.3f;
  auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return Wm4::ColorRGB(clamp(mHighlightColor[0] * k + 0.2f), clamp(mHighlightColor[1] * k),
                       clamp(mHighlightColor[2] * k));
}

// ------------------------------------------------------------------ view instance

qzAnnotationRendererInterface::ViewInstance::ViewInstance() = default;

qzAnnotationRendererInterface::ViewInstance::~ViewInstance() { clearBoundingVolume(); }

// Takes the dummy out of the scene but leaves both members set; updateBoundingVolume resets them
// itself, and in the destructor they go with the object.
void qzAnnotationRendererInterface::ViewInstance::clearBoundingVolume() {
  if (mBoundingDummy && mParentNode) mParentNode->removeChild(mBoundingDummy);
}

// Rebuilds the bounds from the view's current annotations, so it has to run after the view or the
// placement changes. Without a view, a root or annotations, the dummy is dropped and a later call
// makes a new one.
void qzAnnotationRendererInterface::ViewInstance::updateBoundingVolume(const qzPointer<qzNode>& root) {
  if (!mView || !root || mView->mAnnotations.empty()) {
    clearBoundingVolume();
    mBoundingDummy = nullptr;
    mParentNode = nullptr;
    return;
  }
  root->setDirty(1, true, false);
  qzGenericTransformation<float> plane, placement;
  mView->getPlaneTransform(plane);
  // The points below are in the view's plane, so the plane transform applies first and the
  // instance's placement second.
  placement.Product(mTransformation, plane);

  // The limits start inverted so that the first point sets both of them.
  tVector low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  auto grow = [&](const tVector& p) {
    for (int i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], p[i]);
      high[i] = std::max(high[i], p[i]);
    }
  };
  for (const auto& annotation : mView->mAnnotations) {
    if (!annotation) continue;
    grow(annotation->mPosition);
    for (const auto& leader : annotation->mLeaders) grow(leader.mPosition);
    for (const auto& measure : annotation->mMeasureLeaders) {
      grow(measure.mPointA);
      grow(measure.mPointB);
      // The far ends of the offset lines count too, since they can lie well outside the measured
      // points.
      grow(measure.mPointA + measure.mOffset);
      grow(measure.mPointB + measure.mOffset);
    }
  }
  qzBoundingVolume box;
  const tVector half = (high - low) * 0.5f;
  if (half.SquaredLength() > 0.0f) {
    // Half the diagonal is used on all three axes, which gives flat annotations some depth. Points
    // from (0,0,0) to (6,8,0) have half = (3,4,0), so the box is centred on (3,4,0) and reaches 5
    // each way.
    const float extent = half.Length();
    box.setCenter(low + half);
    box.setBoxExtent(tVector(extent, extent, extent));
  } else {
    // All points coincide here, and a unit extent keeps the box from having no size.
    box.setCenter(low);
    box.setBoxExtent(tVector(1.0f, 1.0f, 1.0f));
  }

  // The dummy is made once and then reused. mParentNode must follow every attach, because
  // clearBoundingVolume detaches from that node. With an unchanged root there is nothing to move.
  if (!mBoundingDummy) {
    mBoundingDummy = new qzDummy();
    root->attachChild(mBoundingDummy);
    mParentNode = root;
  } else if (mParentNode.get() != root.get()) {
    if (mParentNode) mParentNode->removeChild(mBoundingDummy);
    mParentNode = root;
    root->attachChild(mBoundingDummy);
  }
  box.transformBy(placement, mBoundingDummy->editWorldBound());
}

// ------------------------------------------------------------------ interface

qzAnnotationRendererInterface::qzAnnotationRendererInterface(const qzPointer<qzNode>& root) : mRootNode(root) {
  // Slot 0 is never handed out: ids start at 1.
  mAnnotationInstances.emplace_back(nullptr, 1);
  // A plain red image, three bytes per pixel, which getRasterData returns when it has nothing
  // better.
  mDefaultRaster = new qzImage(qzImage::IT_RGB888, 32, 32, nullptr, "DefaultRaster");
  mDefaultRaster->AllocateData();
  unsigned char* pixels = mDefaultRaster->GetData();
  for (int i = 0; i < 32 * 32; ++i) {
    pixels[3 * i] = 255;
    pixels[3 * i + 1] = 0;
    pixels[3 * i + 2] = 0;
  }
}

qzAnnotationRendererInterface::~qzAnnotationRendererInterface() = default;

void qzAnnotationRendererInterface::markRootDirty() {
  if (mRootNode) mRootNode->setDirty(1, true, false);
}

bool qzAnnotationRendererInterface::addViewInstance(const qzPointer<qzAnnotationView>& view,
                                                    const qzGenericTransformation<float>& placement, std::uint32_t id,
                                                    std::uint8_t initialState) {
  // An id in use is refused and the existing instance stays as it is.
  if (mViewInstances.count(id)) return false;
  auto& slot = mViewInstances[id];
  // Table slots keep a raw pointer to the instance, so it lives on the heap where its address
  // stays fixed while the map changes.
  slot = std::make_unique<ViewInstance>();
  ViewInstance& instance = *slot;
  instance.mView = view;
  instance.mTransformation = placement;
  instance.mId = id;
  instance.updateBoundingVolume(mRootNode);

  const std::size_t count = view ? view->mAnnotations.size() : 0;
  instance.mAnnotationIds.reserve(count);
  // Fills free slots from the front and grows the table when none is left. The cursor does not go
  // back, so one pass serves all annotations. If slots 0, 1 and 3 are taken in a table of four,
  // three annotations get ids 2, 4 and 5. Entry k of mAnnotationIds belongs to annotation k of the
  // view.
  std::size_t cursor = 0;
  for (std::size_t index = 0; index < count; ++index) {
    while (cursor < mAnnotationInstances.size() && !mAnnotationInstances[cursor].isNull()) ++cursor;
    if (cursor == mAnnotationInstances.size()) mAnnotationInstances.emplace_back();
    mAnnotationInstances[cursor] = AnnotationInstance(&instance, index);
    instance.mAnnotationIds.push_back(std::uint32_t(cursor));
  }
  // Runs after the ids are assigned, so the subclass can read them from the instance.
  instance.mSubClassData = createSubClassData(instance);
  setAnnotationInstanceState(instance.mAnnotationIds, 0xFF, initialState);
  return true;
}

void qzAnnotationRendererInterface::setAnnotationInstanceState(const tIds& ids, std::uint8_t mask,
                                                               std::uint8_t value) {
  bool changed = false;
  for (std::uint32_t id : ids) {
    // Ids come from the application; one past the table is skipped rather
    // than written out of bounds.
    if (id >= mAnnotationInstances.size()) continue;
    AnnotationInstance& slot = mAnnotationInstances[id];
    if (slot.isNull()) continue;
    // Bits in mask come from value, the rest stay: mask 0x0F and value 0x05 turn state 0xA3 into
    // 0xA5. Slots whose state comes out the same are passed over, so a repeated call does not
    // dirty the root.
    const std::uint8_t state = std::uint8_t((mask & value) | (~mask & slot.mState));
    if (state == slot.mState) continue;
    slot.mState = state;
    if (slot.mViewInstance) slot.mViewInstance->mStatesChanged = true;
    changed = true;
  }
  if (changed) markRootDirty();
}

void qzAnnotationRendererInterface::setViewInstanceState(std::uint32_t id, std::uint8_t mask, std::uint8_t value) {
  auto it = mViewInstances.find(id);
  if (it != mViewInstances.end()) setAnnotationInstanceState(it->second->mAnnotationIds, mask, value);
}

// Does its work when a state has changed since the last call, and reports that in changed.
// position must point at an instance, not at the end. The callback gets the ids of hidden
// annotations too, but a hidden one adds no bit to mCumulatedStates.
void qzAnnotationRendererInterface::updateCumulatedStates(tViewInstances::iterator position, bool& changed,
                                                          tStateCallback callback, void* user) {
  ViewInstance& instance = *position->second;
  if (!instance.mStatesChanged) {
    changed = false;
    return;
  }
  changed = true;
  instance.mStatesChanged = false;
  instance.mCumulatedStates = 0;
  for (std::uint32_t id : instance.mAnnotationIds) {
    const std::uint8_t state = mAnnotationInstances[id].mState;
    if (state & STATE_VISIBLE) instance.mCumulatedStates |= ComputePriorityLevelBitPos(state & 3u);
    if (callback) callback(id, state, user);
  }
}

// The other overloads end up here. Positions must be distinct, because an erased iterator cannot
// be used again, and the remaining ones must survive each erase. Freed ids are appended to what
// the caller's list already holds.
bool qzAnnotationRendererInterface::removeViewInstances(const std::vector<tViewInstances::iterator>& positions,
                                                        tIds* freed) {
  if (positions.empty()) return false;
  bool removed = false;
  for (auto position : positions) {
    if (position == mViewInstances.end()) continue;
    ViewInstance& instance = *position->second;
    if (freed) {
      freed->reserve(freed->size() + instance.mAnnotationIds.size());
      freed->insert(freed->end(), instance.mAnnotationIds.begin(), instance.mAnnotationIds.end());
    }
    // The slots point into the instance, so they are emptied, and the subclass data is released,
    // before the erase destroys it.
    for (std::uint32_t id : instance.mAnnotationIds) mAnnotationInstances[id] = AnnotationInstance();
    releaseSubClassData(instance.mSubClassData);
    mViewInstances.erase(position);
    removed = true;
  }
  // Trims free slots at the end of the table only, since moving a slot would change an id in use.
  // Swapping with a fresh vector gives the spare capacity back, which a resize would not do.
  if (mAnnotationInstances.size() > kMinTableSize) {
    std::size_t size = mAnnotationInstances.size();
    while (size > kMinTableSize && mAnnotationInstances[size - 1].isNull()) --size;
    if (size != mAnnotationInstances.size())
      tAnnotationInstances(mAnnotationInstances.begin(), mAnnotationInstances.begin() + std::ptrdiff_t(size))
          .swap(mAnnotationInstances);
  }
  return removed;
}

bool qzAnnotationRendererInterface::removeViewInstance(std::uint32_t id, tIds* freed) {
  // The braces make a list holding this one id; parentheses would make a list of id zeros.
  return removeViewInstances(tIds{id}, freed);
}

bool qzAnnotationRendererInterface::removeViewInstances(const tIds& ids, tIds* freed) {
  std::vector<tViewInstances::iterator> positions;
  for (std::uint32_t id : ids) {
    auto it = mViewInstances.find(id);
    // Dropping repeated ids here keeps the iterators distinct, as the removal needs.
    if (it != mViewInstances.end() && std::find(positions.begin(), positions.end(), it) == positions.end())
      positions.push_back(it);
  }
  return removeViewInstances(positions, freed);
}

bool qzAnnotationRendererInterface::removeAllInstanceOfView(const qzPointer<qzAnnotationView>& view, tIds* freed) {
  // Matches are collected first, because erasing inside the loop would invalidate the iterator
  // that drives it.
  std::vector<tViewInstances::iterator> positions;
  for (auto it = mViewInstances.begin(); it != mViewInstances.end(); ++it)
    if (it->second->mView.get() == view.get()) positions.push_back(it);
  return removeViewInstances(positions, freed);
}

bool qzAnnotationRendererInterface::removeAllInstanceOfAllViews(tIds* freed) {
  std::vector<tViewInstances::iterator> positions;
  for (auto it = mViewInstances.begin(); it != mViewInstances.end(); ++it) positions.push_back(it);
  return removeViewInstances(positions, freed);
}

bool qzAnnotationRendererInterface::updateViewInstanceXForm(std::uint32_t id,
                                                            const qzGenericTransformation<float>& placement) {
  auto it = mViewInstances.find(id);
  if (it == mViewInstances.end()) return false;
  ViewInstance& instance = *it->second;
  instance.mTransformation = placement;
  instance.updateBoundingVolume(mRootNode);
  return updateSubClassDataPositions(instance.mSubClassData, instance);
}

// Refreshes all instances of an edited view, and one failure does not stop the others. Ids are not
// reassigned, so this suits annotations that moved, not ones added to the view.
bool qzAnnotationRendererInterface::recomputeViewPosition(const qzPointer<qzAnnotationView>& view) {
  bool ok = true;
  for (auto& [id, instance] : mViewInstances) {
    if (instance->mView.get() != view.get()) continue;
    if (!updateSubClassDataPositions(instance->mSubClassData, *instance)) ok = false;
    instance->updateBoundingVolume(mRootNode);
  }
  return ok;
}

// The pointer leads into the instance and is valid until that instance is removed; an unknown id
// gives null.
const qzAnnotationRendererInterface::tIds* qzAnnotationRendererInterface::getAnnotationIdsOfView(std::uint32_t id) const {
  auto it = mViewInstances.find(id);
  return it == mViewInstances.end() ? nullptr : &it->second->mAnnotationIds;
}

bool qzAnnotationRendererInterface::getViewInstanceFromAnnotationId(std::uint32_t annotationId,
                                                                    qzPointer<qzAnnotationView>& view,
                                                                    std::uint32_t& instanceId,
                                                                    std::uint64_t& indexInView,
                                                                    qzGenericTransformation<float>& placement) const {
  // On failure these three are left reset, while placement keeps what the caller had in it.
  view = nullptr;
  instanceId = 0;
  indexInView = 0;
  if (annotationId >= mAnnotationInstances.size()) return false;
  const AnnotationInstance& slot = mAnnotationInstances[annotationId];
  // Slot 0 passes the size test but has no view instance, so the second condition turns it down.
  if (slot.isNull() || !slot.mViewInstance) return false;
  view = slot.mViewInstance->mView;
  instanceId = slot.mViewInstance->mId;
  indexInView = slot.mIndexInView;
  placement = slot.mViewInstance->mTransformation;
  return true;
}

void qzAnnotationRendererInterface::setRasterAccessCallback(tRasterAccessCallback callback, void* user) {
  mRasterAccessCallback = callback;
  mRasterAccessUserData = user;
}

qzPointer<qzImage> qzAnnotationRendererInterface::getRasterData(const std::string& name) const {
  // A null image from the callback falls through to the default, just like having no callback.
  if (mRasterAccessCallback)
    if (qzPointer<qzImage> image = mRasterAccessCallback(name, mRasterAccessUserData)) return image;
  return mDefaultRaster;
}

} // namespace qz
