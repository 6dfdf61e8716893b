#include <qzSceneGraph/qzNode.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzLink.h>

#include <algorithm>

namespace qz {

namespace {

constexpr int kKeyBytes = 8;

} // namespace

const qzRtti qzNode::TYPE("qzCore.qzNode", &qzSpatial::TYPE);

qzNode::qzNode() = default;

qzNode::~qzNode() {
  mControllers.detachAll();
  removeAllChildren();
}

const qzRtti& qzNode::GetType() const { return TYPE; }

// ------------------------------------------------------------------ children

bool qzNode::acceptsChild(const qzSpatial* child) const {
  if (child->getParent()) return false;
  for (const qzSpatial* spatial = this; spatial; spatial = spatial->getParent())
    if (spatial == child) return false;
  return true;
}

int qzNode::attachChild(qzSpatial* child) {
  if (!child || !acceptsChild(child)) return -1;
  child->setParent(this);
  tSlots slots(new qzPointer<qzSpatial>[std::size_t(mCount) + 1]);
  for (int i = 0; i < mCount; ++i) slots[i] = mChildren[i];
  slots[mCount] = child;
  mChildren = std::move(slots);
  const int index = mCount++;
  mCapacity = mCount;
  child->setDirty(0, true, true);
  return index;
}

qzSpatial* qzNode::getChild(int index) const { return index >= 0 && index < mCount ? mChildren[index].get() : nullptr; }

int qzNode::getChildIndex(const qzSpatial* child) const {
  for (int i = 0; i < mCount; ++i)
    if (mChildren[i].get() == child) return i;
  return -1;
}

void qzNode::detach(qzSpatial* child, std::uint32_t bits) {
  if (!child) return;
  child->setDirty(bits, true, true);
  child->setParent(nullptr);
}

void qzNode::removeSlot(int index) {
  if (mCount == 1) {
    mChildren.reset();
    mCount = mCapacity = 0;
    return;
  }
  tSlots slots(new qzPointer<qzSpatial>[std::size_t(mCount) - 1]);
  for (int i = 0, j = 0; i < mCount; ++i)
    if (i != index) slots[j++] = mChildren[i];
  mChildren = std::move(slots);
  mCapacity = --mCount;
}

bool qzNode::removeChild(qzSpatial* child) {
  const int index = getChildIndex(child);
  if (index < 0) return false;
  detach(child, 0);
  removeSlot(index);
  return true;
}

qzPointer<qzSpatial> qzNode::removeChildAt(int index) {
  if (index < 0 || index >= mCount) return {};
  qzPointer<qzSpatial> child = mChildren[index];
  detach(child, 0);
  removeSlot(index);
  return child;
}

bool qzNode::putInSlot(int index, qzSpatial* newChild, std::uint32_t bits) {
  qzPointer<qzSpatial> old = mChildren[index];
  detach(old, bits);
  mChildren[index] = newChild;
  if (newChild) {
    newChild->setParent(this);
    newChild->setDirty(bits, true, true);
  }
  return true;
}

bool qzNode::replaceChild(qzSpatial* oldChild, qzSpatial* newChild) {
  if (newChild && !acceptsChild(newChild)) return false;
  const int index = getChildIndex(oldChild);
  if (index < 0) return false;
  return putInSlot(index, newChild, 0);
}

bool qzNode::replaceChildAt(int index, qzSpatial* newChild) {
  if (index < 0 || index >= mCount || (newChild && !acceptsChild(newChild))) return false;
  return putInSlot(index, newChild, SF_WORLD_BOUND);
}

qzPointer<qzSpatial> qzNode::setChild(int index, qzSpatial* newChild) {
  if (index < 0 || index >= mCount || (newChild && !acceptsChild(newChild))) return {};
  qzPointer<qzSpatial> old = mChildren[index];
  // The old child leaves before it is marked, so its bits stay below.
  if (old) {
    old->setParent(nullptr);
    old->setDirty(0, true, true);
  }
  mChildren[index] = newChild;
  if (newChild) {
    newChild->setParent(this);
    newChild->setDirty(0, true, true);
  }
  return old;
}

void qzNode::removeAllChildren() {
  for (int i = 0; i < mCount; ++i) detach(mChildren[i], 0);
  mChildren.reset();
  mCount = mCapacity = 0;
}

int qzNode::removeNullChildren(bool recursive, bool shrink) {
  int removed = 0;
  int kept = 0;
  for (int i = 0; i < mCount; ++i) {
    if (!mChildren[i]) continue;
    if (recursive && mChildren[i]->IsDerived(TYPE))
      removed += static_cast<qzNode*>(mChildren[i].get())->removeNullChildren(true, shrink);
    if (kept != i) mChildren[kept] = std::move(mChildren[i]);
    ++kept;
  }
  removed += mCount - kept;
  if (shrink) {
    if (kept == 0) {
      mChildren.reset();
      mCapacity = 0;
    } else if (kept != mCapacity) {
      tSlots slots(new qzPointer<qzSpatial>[std::size_t(kept)]);
      for (int i = 0; i < kept; ++i) slots[i] = std::move(mChildren[i]);
      mChildren = std::move(slots);
      mCapacity = kept;
    }
  } else {
    for (int i = kept; i < mCapacity; ++i) mChildren[i] = nullptr;
  }
  mCount = kept;
  return removed;
}

void qzNode::setNbChildren(int count) {
  count = std::max(count, 0);
  for (int i = count; i < mCount; ++i)
    if (mChildren[i]) mChildren[i]->setParent(nullptr);
  if (count == 0) {
    mChildren.reset();
    mCount = mCapacity = 0;
    return;
  }
  tSlots slots(new qzPointer<qzSpatial>[std::size_t(count)]);
  for (int i = 0; i < std::min(count, mCount); ++i) slots[i] = std::move(mChildren[i]);
  mChildren = std::move(slots);
  mCount = mCapacity = count;
}

// ------------------------------------------------------------------ controllers

int qzNode::GetControllerQuantity() const { return mControllers.quantity(); }
qzController* qzNode::GetController(int index) const { return mControllers.get(index); }
void qzNode::SetControllerQuantity(int quantity) { mControllers.setQuantity(quantity); }
bool qzNode::SetController(int index, qzController* controller) { return mControllers.set(index, controller); }
bool qzNode::AttachController(qzController* controller) { return attachControllerTo(mControllers, controller); }
bool qzNode::DetachController(qzController* controller) { return mControllers.detach(controller); }
void qzNode::DetachAllControllers() { mControllers.detachAll(); }

// ------------------------------------------------------------------ searches

qzObject* qzNode::GetObjectByName(const std::string& name) {
  if (qzObject* found = qzObject::GetObjectByName(name)) return found;
  for (int i = 0; i < mCount; ++i)
    if (mChildren[i])
      if (qzObject* found = mChildren[i]->GetObjectByName(name)) return found;
  return nullptr;
}

void qzNode::GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) {
  qzObject::GetAllObjectsByName(name, objects);
  for (int i = 0; i < mCount; ++i)
    if (mChildren[i]) mChildren[i]->GetAllObjectsByName(name, objects);
}

qzObject* qzNode::GetObjectByID(std::uint64_t id) {
  if (qzObject* found = qzObject::GetObjectByID(id)) return found;
  for (int i = 0; i < mCount; ++i)
    if (mChildren[i])
      if (qzObject* found = mChildren[i]->GetObjectByID(id)) return found;
  return nullptr;
}

// ------------------------------------------------------------------ passes
// Each pass holds the child it is in: a child may leave the node, or be
// replaced, from inside its own update.

void qzNode::UpdateWorldData() {
  qzSpatial::UpdateWorldData();
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i]) child->UpdateGS(false);
}

void qzNode::UpdateWorldData_Flags() {
  qzSpatial::UpdateWorldData();
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i]) child->UpdateGS_Flags();
}

void qzNode::UpdateWorldBound() {
  qzBoundingVolume bound;
  for (int i = 0; i < mCount; ++i)
    if (mChildren[i] && !mChildren[i]->isIgnored()) bound.growToContain(mChildren[i]->getWorldBound());
  editWorldBound() = bound;
}

std::uint32_t qzNode::setDirtyDown(bool down) {
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i]) addOwnFlags(child->setDirtyDown(down));
  addOwnFlags(SF_WORLD_DATA);
  return getDirtinessFlags();
}

void qzNode::Clean_Flags() {
  qzSpatial::Clean_Flags();
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i]; child && child->getDirtinessFlags() != 0) child->Clean_Flags();
}

void qzNode::GetVisibleSet(qzCuller& culler, bool noCull, bool flag) {
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i]) child->OnGetVisibleSet(culler, noCull, flag);
}

// ------------------------------------------------------------------ persistence

void qzNode::Save(qzBaseStream& stream) const {
  qzSpatial::Save(stream);
  stream.Write(std::int32_t(mCount));
  for (int i = 0; i < mCount; ++i) stream.Write(static_cast<const qzRttiInterface*>(mChildren[i].get()));
}

int qzNode::GetDiskUsed(const qzBaseStream& stream) const {
  return qzSpatial::GetDiskUsed(stream) + 4 + kKeyBytes * mCount;
}

void qzNode::Load(qzBaseStream& stream, qzLink* link) {
  qzSpatial::Load(stream, link);
  std::int32_t count = 0;
  stream.Read(count);
  setNbChildren(0);
  if (count <= 0 || !stream.checkRemaining(count, kKeyBytes, "child keys")) return;
  setNbChildren(count);
  for (int i = 0; i < count && !stream.isStreamError(); ++i) {
    qzRttiInterface* key = nullptr;
    stream.Read(key);
    stream.addObjectReference(link, key);
  }
}

void qzNode::Link(qzBaseStream& stream, qzLink* link) {
  qzSpatial::Link(stream, link);
  for (int i = 0; i < mCount; ++i) {
    qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
    // A damaged stream may point a key at any object, even an ancestor.
    if (object && object->IsDerived(qzSpatial::TYPE)) setChild(i, static_cast<qzSpatial*>(object));
  }
}

bool qzNode::PostLink() { return true; }

bool qzNode::Register(qzBaseStream& stream) const {
  if (!qzSpatial::Register(stream)) return false;
  for (int i = 0; i < mCount; ++i)
    if (mChildren[i]) mChildren[i]->Register(stream);
  return true;
}

bool qzNode::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzSpatial::Equals(other) &&
         static_cast<const qzNode*>(other)->mCount == mCount;
}

bool qzNode::Clone(qzRttiInterface*& target) const {
  if (target == nullptr) target = new qzNode();
  if (!target->IsDerived(TYPE) || !qzSpatial::Clone(target)) return false;
  auto* node = static_cast<qzNode*>(target);
  if (node != this) {
    node->removeAllChildren();
    node->setNbChildren(mCount);
  }
  return true;
}

qzRttiInterface* qzNode::Factory(qzBaseStream& stream) {
  auto* node = new qzNode();
  node->Load(stream, new qzLink(node));
  return node;
}

void qzNode::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzNode::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
