/*
 * Keeps an ordered array of counted child pointers, in which null slots are allowed, and carries
 * the scene passes down to them. Code that fills or empties a slot also sets or clears the child's
 * parent, so both sides of the link agree. Updates, culling, marking, searches and registration
 * hand each child to qzSpatialWalk instead of calling it directly. Loading takes two steps: Load
 * sizes the array and queues the keys, and Link later puts the loaded objects into the slots.
 */
#include <qzSceneGraph/qzNode.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzLink.h>

#include "../core/qzReleaseLoop.h"
#include "../core/qzSpatialWalk.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace qz {

namespace {

using impl::qzSpatialWalk;

// Stream size of one child key, shared by GetDiskUsed and the length check in Load.
constexpr int kKeyBytes = 8;
constexpr int kFirstCapacity = 4;

using tReleaseLoop = impl::qzReleaseLoop<qzSpatial>;

} // namespace

const qzRtti qzNode::TYPE("qzCore.qzNode", &qzSpatial::TYPE);

qzNode::qzNode() = default;

qzNode::~qzNode() {
  mControllers.detachAll();
  releaseChildren();
}

// Moves the child references to a release list that nested levels share, so that a deep tree is
// freed from a loop instead of by one nested destructor per level.
void qzNode::releaseChildren() {
  // A child that lives on elsewhere is marked and let go as removeAllChildren
  // does; one that goes with this node is not marked, which would walk its
  // whole subtree once for every level above it.
  tReleaseLoop::tList own;
  tReleaseLoop::tList& released = tReleaseLoop::target(own);
  // A list shared with the levels above grows as a vector does.
  if (&released == &own) own.reserve(std::size_t(mCount));
  for (int i = mCount - 1; i >= 0; --i) {
    qzPointer<qzSpatial>& slot = mChildren[i];
    if (!slot) continue;
    // One reference is the slot's own, so a count above one means that somebody else still holds
    // the child.
    if (slot->GetReferences() > 1)
      detach(slot, 0);
    else
      slot->setParent(nullptr);
    released.push_back(std::move(slot));
  }
  // The node is already empty when drain lets the children go.
  mChildren.reset();
  mCount = mCapacity = 0;
  tReleaseLoop::drain(own);
}

const qzRtti& qzNode::GetType() const { return TYPE; }

// ------------------------------------------------------------------ children

bool qzNode::acceptsChild(const qzSpatial* child) const {
  // A child is never moved silently: it must leave its old parent before another node takes it.
  if (child->getParent() || child == this) return false;
  // Only a spatial with children can be an ancestor.
  if (!child->IsDerived(TYPE) || !static_cast<const qzNode*>(child)->hasChildren()) return true;
  // Looks for the child among this node's ancestors. Attaching a root below its own grandchild
  // passes the parent test above, but would close a loop that no walk up or down could leave.
  for (const qzSpatial* spatial = this; spatial; spatial = spatial->getParent())
    if (spatial == child) return false;
  return true;
}

// Slots can be null, so a count above zero does not prove that there are children.
bool qzNode::hasChildren() const {
  for (int i = 0; i < mCount; ++i)
    if (mChildren[i]) return true;
  return false;
}

// Appends at the end, even when earlier slots are null, and returns the new index. A null or
// unacceptable child, or a full array, gives -1 and changes nothing.
int qzNode::attachChild(qzSpatial* child) {
  if (!child || mCount == INT_MAX || !acceptsChild(child)) return -1;
  child->setParent(this);
  // Starting from an empty array the capacity runs 4, 8, 16 and so on; above INT_MAX / 2 doubling
  // would overflow, so it is held at INT_MAX.
  if (mCount == mCapacity) {
    // Geometric growth keeps building n children one by one linear.
    const int capacity = mCapacity < kFirstCapacity ? kFirstCapacity
                         : mCapacity > INT_MAX / 2 ? INT_MAX
                                                   : 2 * mCapacity;
    tSlots slots(new qzPointer<qzSpatial>[std::size_t(capacity)]);
    for (int i = 0; i < mCount; ++i) slots[i] = std::move(mChildren[i]);
    mChildren = std::move(slots);
    mCapacity = capacity;
  }
  mChildren[mCount] = child;
  const int index = mCount++;
  // Marked last, with the slot and the parent link in place, because the marks also travel up
  // through the parent.
  child->setDirty(0, true, true);
  return index;
}

qzSpatial* qzNode::getChild(int index) const { return index >= 0 && index < mCount ? mChildren[index].get() : nullptr; }

// Plain pointer comparison, so null finds the first empty slot: replaceChild(nullptr, x) fills a
// gap, and removeChild(nullptr) closes one.
int qzNode::getChildIndex(const qzSpatial* child) const {
  for (int i = 0; i < mCount; ++i)
    if (mChildren[i].get() == child) return i;
  return -1;
}

// Marks while the parent link still stands, so the change reaches the old ancestors, and cuts the
// link afterwards. The slot itself is left to the caller.
void qzNode::detach(qzSpatial* child, std::uint32_t bits) {
  if (!child) return;
  child->setDirty(bits, true, true);
  child->setParent(nullptr);
}

// Closes the gap by shifting, so every later child drops one index. The range must be valid and
// the child already detached.
void qzNode::removeSlot(int index) {
  // The last slot takes the whole array with it, and the next attach starts again from the first
  // capacity.
  if (mCount == 1) {
    mChildren.reset();
    mCount = mCapacity = 0;
    return;
  }
  // The slot's reference goes last, once the array is consistent again.
  qzPointer<qzSpatial> removed = std::move(mChildren[index]);
  for (int i = index; i + 1 < mCount; ++i) mChildren[i] = std::move(mChildren[i + 1]);
  --mCount;
}

// The slot may hold the last reference, in which case the child is destroyed before this returns;
// removeChildAt hands back a counted pointer instead.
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

// Expects a valid index and a new child that acceptsChild has passed. The old child is held until
// the end, so it cannot be destroyed while the slot changes hands.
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
  // Checked before anything is touched, so a refusal changes nothing. Replacing a child by itself
  // is refused too, since it still has a parent.
  if (newChild && !acceptsChild(newChild)) return false;
  const int index = getChildIndex(oldChild);
  if (index < 0) return false;
  return putInSlot(index, newChild, 0);
}

bool qzNode::replaceChildAt(int index, qzSpatial* newChild) {
  if (index < 0 || index >= mCount || (newChild && !acceptsChild(newChild))) return false;
  // Unlike replaceChild, this marks the bound dirty for the child that leaves and the one that
  // enters.
  return putInSlot(index, newChild, SF_WORLD_BOUND);
}

// An empty result is ambiguous: the call was refused, or the slot was null before.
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
  // The references drop at the end of the scope, when the node already reports no children.
  tSlots slots = std::move(mChildren);
  mCount = mCapacity = 0;
}

int qzNode::removeNullChildren(bool recursive, bool shrink) {
  if (!recursive) return compactChildren(shrink);
  // Each node of the subtree is compacted on its own, so they are gathered
  // first (in a list, not a recursion), and compacting moves no child out.
  std::vector<qzNode*> nodes{this};
  for (std::size_t n = 0; n < nodes.size(); ++n)
    for (int i = 0; i < nodes[n]->mCount; ++i)
      if (qzSpatial* child = nodes[n]->mChildren[i]; child && child->IsDerived(TYPE))
        nodes.push_back(static_cast<qzNode*>(child));
  int removed = 0;
  for (qzNode* node : nodes) removed += node->compactChildren(shrink);
  return removed;
}

// Moves the children to the front in their order and returns the number of null slots dropped: A,
// null, B becomes A, B and gives 1. With shrink the capacity falls to 2 as well; otherwise it
// stays.
int qzNode::compactChildren(bool shrink) {
  int kept = 0;
  for (int i = 0; i < mCount; ++i) {
    if (!mChildren[i]) continue;
    if (kept != i) mChildren[kept] = std::move(mChildren[i]);
    ++kept;
  }
  const int removed = mCount - kept;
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
    // Clears every slot from the kept ones up to the capacity, so that no reference lingers behind
    // the count.
    for (int i = kept; i < mCapacity; ++i) mChildren[i] = nullptr;
  }
  mCount = kept;
  return removed;
}

// Sets the number of slots, not just the capacity: growing adds null slots, and shrinking lets go
// of the children past the end without marking them. A negative count is taken as zero. Capacity
// ends equal to the count, so the next attachChild reallocates.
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
  // The node itself is tried before its children, which follow in slot order; the first match ends
  // the search.
  if (qzObject* found = qzObject::GetObjectByName(name)) return found;
  qzSpatialWalk::Arguments arguments;
  arguments.name = &name;
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i])
      if (qzObject* found = qzSpatialWalk::find(qzSpatialWalk::FIND_BY_NAME, this, child, arguments)) return found;
  return nullptr;
}

void qzNode::GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) {
  qzObject::GetAllObjectsByName(name, objects);
  qzSpatialWalk::Arguments arguments;
  arguments.name = &name;
  arguments.objects = &objects;
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i])
      qzSpatialWalk::find(qzSpatialWalk::ALL_BY_NAME, this, child, arguments);
}

qzObject* qzNode::GetObjectByID(std::uint64_t id) {
  if (qzObject* found = qzObject::GetObjectByID(id)) return found;
  qzSpatialWalk::Arguments arguments;
  arguments.id = id;
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i])
      if (qzObject* found = qzSpatialWalk::find(qzSpatialWalk::FIND_BY_ID, this, child, arguments)) return found;
  return nullptr;
}

// ------------------------------------------------------------------ passes
// Each pass holds the child it is in: a child may leave the node, or be
// replaced, from inside its own update.

void qzNode::UpdateWorldData() {
  // Own world data first, because the children derive theirs from it.
  qzSpatial::UpdateWorldData();
  updateChildren();
}

void qzNode::updateChildren() {
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i]) qzSpatialWalk::visit(qzSpatialWalk::UPDATE, this, child, {});
}

void qzNode::UpdateWorldData_Flags() {
  // The node runs the plain update on itself; only the children are visited with the flags
  // variant.
  qzSpatial::UpdateWorldData();
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i])
      qzSpatialWalk::visit(qzSpatialWalk::UPDATE_FLAGS, this, child, {});
}

// Merges the children's current world bounds, so those must be up to date before this runs. Null
// and ignored children do not count, and without any other the bound becomes a default one.
void qzNode::UpdateWorldBound() {
  qzBoundingVolume bound;
  for (int i = 0; i < mCount; ++i)
    if (mChildren[i] && !mChildren[i]->isIgnored()) bound.growToContain(mChildren[i]->getWorldBound());
  editWorldBound() = bound;
}

std::uint32_t qzNode::setDirtyDown(bool down) {
  qzSpatialWalk::Arguments arguments;
  arguments.down = down;
  // Marked down already: the children hold what they would add, and this
  // node holds what they would hand up.
  if (!(down && markedDown()))
    for (int i = 0; i < mCount; ++i)
      if (const qzPointer<qzSpatial> child = mChildren[i])
        addOwnFlags(qzSpatialWalk::visit(qzSpatialWalk::DIRTY_DOWN, this, child, arguments));
  // Runs even when the walk over the children was skipped.
  addOwnFlags(SF_WORLD_DATA);
  return getDirtinessFlags();
}

void qzNode::Clean_Flags() {
  qzSpatial::Clean_Flags();
  // A child without flags is skipped along with everything below it, which relies on marks being
  // handed up to the ancestors.
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i]; child && child->getDirtinessFlags() != 0)
      qzSpatialWalk::visit(qzSpatialWalk::CLEAN, this, child, {});
}

void qzNode::GetVisibleSet(qzCuller& culler, bool noCull, bool flag) {
  for (int i = 0; i < mCount; ++i)
    if (const qzPointer<qzSpatial> child = mChildren[i]) visibleChild(child, culler, noCull, flag);
}

// Also used by qzLODNode, which sends just its selected child through here.
void qzNode::visibleChild(qzSpatial* child, qzCuller& culler, bool noCull, bool flag) {
  qzSpatialWalk::Arguments arguments;
  arguments.culler = &culler;
  arguments.noCull = noCull;
  arguments.flag = flag;
  qzSpatialWalk::visit(qzSpatialWalk::CULL, this, child, arguments);
}

// ------------------------------------------------------------------ persistence

void qzNode::Save(qzBaseStream& stream) const {
  qzSpatial::Save(stream);
  // Counts the null slots as well and writes a null key for each, so the children keep their
  // indices after loading.
  stream.Write(std::int32_t(mCount));
  for (int i = 0; i < mCount; ++i) stream.Write(static_cast<const qzRttiInterface*>(mChildren[i].get()));
}

int qzNode::GetDiskUsed(const qzBaseStream& stream) const {
  // Must match Save: 4 bytes for the count and 8 per slot, null or not, so three slots add 28.
  return qzSpatial::GetDiskUsed(stream) + 4 + kKeyBytes * mCount;
}

void qzNode::Load(qzBaseStream& stream, qzLink* link) {
  qzSpatial::Load(stream, link);
  std::int32_t count = 0;
  stream.Read(count);
  // Old children go first; a count that is zero, negative or larger than the remaining data then
  // leaves the node empty, with no array allocated for it.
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
  // The children only take their places here; the stream marks them and
  // cuts any loop a damaged file makes (a key naming an ancestor) once every
  // object is linked, in one pass over the hierarchy instead of a walk to
  // the root per child.
  for (int i = 0; i < mCount; ++i) {
    // Taken for every slot before any test: skipping one would shift all later references by a
    // place.
    qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
    if (!object || !object->IsDerived(qzSpatial::TYPE)) continue;
    auto* child = static_cast<qzSpatial*>(object);
    // The first slot to claim an object keeps it. Named again, here or in another node, the object
    // is passed over and that slot stays null, so nothing gets two parents.
    if (child == this || child->getParent()) continue;
    child->setParent(this);
    mChildren[i] = child;
  }
}

// Leaves a null slot instead of closing the gap, so the siblings keep their indices, and marks
// nothing.
void qzNode::dropLinkedChild(qzSpatial* child) {
  const int index = getChildIndex(child);
  if (index < 0) return;
  child->setParent(nullptr);
  mChildren[index] = nullptr;
}

bool qzNode::PostLink() { return true; }

bool qzNode::Register(qzBaseStream& stream) const {
  if (!qzSpatial::Register(stream)) return false;
  qzSpatialWalk::Arguments arguments;
  arguments.stream = &stream;
  // Only a refusal by the base stops the registration; what the children return is not looked at.
  for (int i = 0; i < mCount; ++i)
    if (mChildren[i]) qzSpatialWalk::visit(qzSpatialWalk::REGISTER, this, mChildren[i], arguments);
  return true;
}

// Compares the number of slots, not the children in them.
bool qzNode::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzSpatial::Equals(other) &&
         static_cast<const qzNode*>(other)->mCount == mCount;
}

bool qzNode::Clone(qzRttiInterface*& target) const {
  if (target == nullptr) target = new qzNode();
  if (!target->IsDerived(TYPE) || !qzSpatial::Clone(target)) return false;
  auto* node = static_cast<qzNode*>(target);
  // The clone gets as many slots as this node, all null, and no children. Cloning a node onto
  // itself skips this step, which would throw away its own children.
  if (node != this) {
    node->removeAllChildren();
    node->setNbChildren(mCount);
  }
  return true;
}

qzRttiInterface* qzNode::Factory(qzBaseStream& stream) {
  auto* node = new qzNode();
  node->Load(stream, stream.makeLink(node));
  return node;
}

void qzNode::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzNode::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
