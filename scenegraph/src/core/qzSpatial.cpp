/*
 * Implements the scene graph element that carries a local and a world transform, a world bound, a
 * culling mode and a sorted list of metadata. Changes raise dirty and pending flags that travel up
 * to the root, and the update functions use the pending ones to decide what to recompute. For
 * streaming, Register, Save and GetDiskUsed must agree on one version-dependent layout; Load reads
 * that layout and queues keys, which Link then takes in the same order before PostLink informs the
 * metadata.
 */
#include <qzSceneGraph/qzSpatial.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzControllerList.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzGlobalState.h>
#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzLink.h>

#include <atomic>

namespace qz {

namespace {

// The record's version steps.
constexpr qzStreamVersion kMetadataKeysVersion(5, 1);
// The boundary version itself belongs to neither neighbour: 5.12 still has the fixed slots but no
// longer the zero count written before them, and only later versions store a real metadata count.
constexpr qzStreamVersion kMetadataCountVersion(5, 12);
constexpr qzStreamVersion kValueBoundVersion(6, 6);
constexpr qzStreamVersion kFloatPadVersion(5, 0);
// The fixed metadata slots of the records from 5.1 up to 5.12.
constexpr int kFixedMetadataSlots = 10;
constexpr int kTransformBytes = 63;
constexpr int kKeyBytes = 8;

// Counts every clearing of dirty or pending flags, in any scene. Once a flag
// is cleared somewhere, a spatial below may hold what its ancestors no
// longer do, so every record of a completed upward marking (mMarkedUpAt)
// made before that count is void.
std::atomic<std::uint64_t> gFlagClearings{1};

// Relaxed order is enough because the count is only compared for equality and publishes no other
// data.
std::uint64_t flagClearings() { return gFlagClearings.load(std::memory_order_relaxed); }
void countFlagClearing() { gFlagClearings.fetch_add(1, std::memory_order_relaxed); }

} // namespace

qzRttiCustomSpatialInformation::~qzRttiCustomSpatialInformation() = default;

const qzRtti qzSpatial::TYPE("qzCore.qzSpatial", &qzObject::TYPE);
const qzPointer<qzMetadataInterface> qzSpatial::msNullInterface;

qzSpatial::qzSpatial() = default;
qzSpatial::~qzSpatial() = default;

const qzRtti& qzSpatial::GetType() const { return TYPE; }

qzRttiInterface* qzSpatial::Factory(qzBaseStream&) { return nullptr; }
void qzSpatial::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzSpatial::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

// ------------------------------------------------------------------ dirtiness

void qzSpatial::Clean_Flags() { clearOwnFlags(); }

// A plain spatial has nothing below it to mark.
std::uint32_t qzSpatial::setDirtyDown(bool) { return 0; }

void qzSpatial::setDirty(std::uint32_t bits, bool down, bool downArgument) {
  if (down) {
    setDirtyDown(downArgument);
    if (downArgument) setMarkedDown();
  }
  mDirtyFlags |= bits;
  // Works on the whole dirty set, not just on the new bits. A flag that endUpdateFlags cleared
  // from the pending set but that is still dirty becomes pending again, even in a call with bits
  // 0.
  mPendingFlags |= mDirtyFlags;
  // Every flag this spatial holds is in its dirty set, and they all went up.
  if (mParent) mParent->setDirtyUp(mDirtyFlags);
  mMarkedUpAt = flagClearings();
}

// Voids the upward records of every spatial at once, since they all compare against the one shared
// count.
void qzSpatial::forgetMarkedUp() { countFlagClearing(); }

void qzSpatial::clearOwnFlags() {
  // The count moves only when a flag is really dropped; clearing a spatial that holds none leaves
  // the records of others usable.
  if ((mDirtyFlags | mPendingFlags) != 0) countFlagClearing();
  mDirtyFlags = mPendingFlags = 0;
  forgetMarkedDown();
}

void qzSpatial::forgetMarkedDown() {
  // An ancestor's mark covers what lies below it, so it falls together with this one. The walk
  // ends at the first unmarked spatial and therefore relies on no marked one sitting above an
  // unmarked one.
  for (qzSpatial* spatial = this; spatial && spatial->markedDown(); spatial = spatial->mParent)
    spatial->mState &= ~kMarkedDownBit;
}

void qzSpatial::setDirtyUp(std::uint32_t bits) {
  // Read once for the whole walk: if a clearing happens meanwhile, the records written below carry
  // the old count and are already void.
  const std::uint64_t now = flagClearings();
  qzSpatial* stop = this;
  // Stops early only at a spatial that holds the bits and whose record is current, because then
  // everything above holds them too. Holding the bits alone is not enough, as an ancestor may have
  // been cleared since.
  for (; stop && !(stop->holds(bits, bits) && stop->mMarkedUpAt == now); stop = stop->mParent) {
    stop->mDirtyFlags |= bits;
    stop->mPendingFlags |= bits;
  }
  // A marked spatial is known to have its flags held all the way up when
  // each spatial from it to the stop holds what the one below holds: those
  // above the highest spatial holding a flag its parent lacks (the stop's
  // own flags are held above it, and the root has nothing above).
  qzSpatial* known = this;
  for (qzSpatial* spatial = this; spatial != stop; spatial = spatial->mParent)
    if (spatial->mParent && !spatial->mParent->holds(spatial->mDirtyFlags, spatial->mPendingFlags))
      known = spatial->mParent;
  // When the stop itself lacks a flag of the spatial just below it, known equals stop and nothing
  // is recorded.
  for (qzSpatial* spatial = known; spatial != stop; spatial = spatial->mParent) spatial->mMarkedUpAt = now;
}

qzGenericTransformation<float>& qzSpatial::editLocalTransform(bool markDirty) {
  // Marking comes before the caller writes through the returned reference, so later writes through
  // a kept reference mark nothing.
  if (markDirty) setDirty(0, true, false);
  return mLocal;
}

qzGenericTransformation<float>& qzSpatial::editWorldTransform(bool markDirty) {
  if (markDirty) setDirty(0, true, false);
  return mWorld;
}

void qzSpatial::setCullingMode(CullingMode mode) {
  static constexpr std::uint32_t kBits[3] = {SF_CULL_DYNAMIC, SF_CULL_ALWAYS, SF_CULL_NEVER};
  const std::uint32_t value = std::uint32_t(mode) & kCullingBits;
  // The table is indexed by mode, so the range test keeps a masked value of 3 or more from reading
  // past it; such a value is stored without raising a flag. Setting the current mode again raises
  // none either.
  if (value != getCullingMode() && value < 3) setDirty(kBits[value], false, false);
  mState = (mState & ~kCullingBits) | value;
}

void qzSpatial::forceIgnore(bool ignore, bool propagate, bool down) {
  // While the bit is set, UpdateWorldData leaves the world transform as it is and beginVisibleSet
  // skips this spatial.
  mState = ignore ? (mState | kIgnoredBit) : (mState & ~kIgnoredBit);
  if (propagate) setDirty(0, true, down);
}

void qzSpatial::setSpatialControlled(bool controlled) {
  // A controlled spatial keeps the world transform it was given, because UpdateWorldData no longer
  // derives it from the parent.
  mState = controlled ? (mState | kControlledBit) : (mState & ~kControlledBit);
}

bool qzSpatial::attachControllerTo(qzControllerList& list, qzController* controller) {
  // A controller cannot have controllers attached to it through this function.
  if (!controller || IsDerived(qzController::TYPE)) return false;
  // Attaching the same controller twice reports success but neither adds a second entry nor marks
  // anything dirty.
  for (int i = 0; i < list.quantity(); ++i)
    if (list.get(i) == controller) return true;
  list.attach(controller, this);
  setDirty(SF_CONTROLLER, false, false);
  return true;
}

// ------------------------------------------------------------------ updates

void qzSpatial::UpdateWorldData() {
  if (mState & (kIgnoredBit | kControlledBit)) return;
  // Reads the parent's world transform as it stands, so parents must be updated before their
  // children.
  if (mParent)
    mWorld.Product(mParent->mWorld, mLocal);
  else
    mWorld = mLocal;
}

// The qualified call always runs this class's version, even on an object whose class has its own
// UpdateWorldData.
void qzSpatial::UpdateWorldData_Flags() { qzSpatial::UpdateWorldData(); }

void qzSpatial::PropagateBoundToRoot() {
  // Goes from the parent upwards, so each bound is recomputed after the one beneath it on this
  // path.
  for (qzSpatial* ancestor = mParent; ancestor; ancestor = ancestor->mParent) ancestor->UpdateWorldBound();
}

void qzSpatial::UpdateGS(bool initiator) {
  UpdateWorldData();
  UpdateWorldBound();
  // Only the call that started the update walks to the root; a nested call passing false leaves
  // the ancestors' bounds to it.
  if (initiator) PropagateBoundToRoot();
}

void qzSpatial::UpdateBS() {
  UpdateWorldBound();
  PropagateBoundToRoot();
}

// The two halves can also be called apart, and then the steps returned by the first must be handed
// to the second.
void qzSpatial::UpdateGS_Flags() { endUpdateFlags(beginUpdateFlags()); }

std::uint32_t qzSpatial::beginUpdateFlags() {
  const std::uint32_t steps = mPendingFlags & (SF_WORLD_DATA | SF_WORLD_BOUND);
  if (steps & SF_WORLD_DATA) UpdateWorldData_Flags();
  return steps;
}

void qzSpatial::endUpdateFlags(std::uint32_t steps) {
  // A pending world transform alone is enough to recompute the bound: with only SF_WORLD_DATA set,
  // the transform is updated in beginUpdateFlags and the bound here.
  if (steps != 0) UpdateWorldBound();
  if (mPendingFlags & (SF_WORLD_DATA | SF_WORLD_BOUND)) {
    // Only the pending set is cleared; the dirty flags stay until clearOwnFlags.
    mPendingFlags &= ~std::uint32_t(SF_WORLD_DATA | SF_WORLD_BOUND);
    countFlagClearing();
    forgetMarkedDown();
  }
}

void qzSpatial::OnGetVisibleSet(qzCuller& culler, bool noCull, bool flag) {
  std::uint32_t planeState = 0;
  // Puts back the plane state saved before the visibility test, so that what this spatial did to
  // the culler does not reach its siblings. On false nothing was saved and nothing needs
  // restoring.
  if (beginVisibleSet(culler, noCull, flag, planeState)) culler.SetPlaneState(planeState);
}

bool qzSpatial::beginVisibleSet(qzCuller& culler, bool noCull, bool flag, std::uint32_t& planeState) {
  const CullingMode mode = getCullingMode();
  // Tested before noCull, so an ignored or always culled spatial stays out even when the caller
  // has switched culling off.
  if (isIgnored() || mode == CULL_ALWAYS) return false;
  planeState = culler.GetPlaneState();
  // CULL_NEVER skips the bound test and also passes noCull as true, so the exemption extends to
  // whatever GetVisibleSet visits.
  if (noCull || mode == CULL_NEVER || culler.IsVisible(mWorldBound))
    GetVisibleSet(culler, mode == CULL_NEVER ? true : noCull, flag);
  // True even when the bound was not visible, since planeState has been filled and must still be
  // restored.
  return true;
}

void qzSpatial::setGlobalState(qzGlobalState*) {}
qzGlobalState* qzSpatial::getGlobalState(int) const { return nullptr; }
int qzSpatial::getGlobalStateQuantity() const { return 0; }

// ------------------------------------------------------------------ metadata

void qzSpatial::setMetadata(qzMetadataInterface* metadata) {
  if (!metadata) return;
  const std::int32_t id = metadata->getMetadataTypeId();
  // Keeps the list sorted by type id with one entry per id. Given ids 2, 5 and 9, an id 7 goes in
  // after 5, an id 1 goes to the front, and another 5 replaces the existing entry in place. Null
  // entries are passed over.
  auto position = mMetadata.begin();
  for (auto it = mMetadata.begin(); it != mMetadata.end(); ++it) {
    if (*it && (*it)->getMetadataTypeId() == id) {
      *it = metadata;
      return;
    }
    if (*it && (*it)->getMetadataTypeId() < id) position = it + 1;
  }
  mMetadata.insert(position, qzPointer<qzMetadataInterface>(metadata));
}

void qzSpatial::clearAllMetadatas() {
  mMetadata.clear();
  mMetadata.shrink_to_fit();
}

void qzSpatial::copyMdPtrToSpatial(qzSpatial* target, bool clearFirst) const {
  if (!target) return;
  if (clearFirst) target->clearAllMetadatas();
  // A copy first: the target may be this spatial.
  const std::vector<qzPointer<qzMetadataInterface>> entries = mMetadata;
  // Entries merge by type id: a record of the same id in the target is replaced, and its others
  // stay. The records themselves are shared, not duplicated.
  for (const auto& entry : entries)
    if (entry) target->setMetadata(entry);
}

qzMetadataInterface* qzSpatial::getMetadataAt(std::uint32_t index) const {
  return index < mMetadata.size() ? mMetadata[index].get() : nullptr;
}

const qzPointer<qzMetadataInterface>& qzSpatial::getMetadata(std::int32_t typeId) const {
  // The result refers to the list entry itself, so it must not be kept across a change of the
  // metadata.
  for (const auto& entry : mMetadata)
    if (entry && entry->getMetadataTypeId() == typeId) return entry;
  return msNullInterface;
}

// ------------------------------------------------------------------ persistence

qzRttiCustomSpatialInformation* qzSpatial::scratchRecord(qzBaseStream& stream) const {
  // The stream keeps one information object per scene object, and the cast tells whether it is of
  // this class's kind. Callers must cope with null.
  if (auto* found = dynamic_cast<qzRttiCustomSpatialInformation*>(stream.getInformations(this))) return found;
  auto* created = new qzRttiCustomSpatialInformation();
  if (!stream.registerInformations(this, created)) {
    // Another class's record sits under this object: keep ours private.
    delete created;
    return nullptr;
  }
  return created;
}

bool qzSpatial::Register(qzBaseStream& stream) const {
  // Stops here when the object was refused, which also keeps its references from being registered
  // again.
  if (!qzObject::Register(stream)) return false;
  const qzStreamVersion version = stream.GetVersion();
  if (version < kValueBoundVersion) {
    if (qzRttiCustomSpatialInformation* scratch = scratchRecord(stream)) {
      // Save writes just a key for the legacy bound, so the volume must be the very object
      // registered here. The scratch record holds it until then.
      scratch->mLegacyBound = mWorldBound.createLegacyVolume();
      if (scratch->mLegacyBound) scratch->mLegacyBound->Register(stream);
    }
    const int states = getGlobalStateQuantity();
    for (int i = 0; i < states; ++i)
      if (qzGlobalState* state = getGlobalState(i)) state->Register(stream);
  }
  if (version >= kMetadataKeysVersion)
    for (const auto& entry : mMetadata)
      if (entry) entry->Register(stream);
  return true;
}

void qzSpatial::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  const qzStreamVersion version = stream.GetVersion();
  stream.Write(mLocal);
  stream.Write(mWorld);
  stream.Write(std::uint32_t(getCullingMode()));
  if (version < kValueBoundVersion) {
    stream.Write(std::uint8_t(0));
    stream.Write(std::uint8_t(0));
    // Finds the volume that Register made; without one a null key is written, so the field keeps
    // its place.
    const auto* scratch = dynamic_cast<qzRttiCustomSpatialInformation*>(stream.getInformations(this));
    stream.Write(static_cast<const qzRttiInterface*>(scratch ? scratch->mLegacyBound.get() : nullptr));
    const int states = getGlobalStateQuantity();
    stream.Write(std::uint32_t(states));
    for (int i = 0; i < states; ++i) stream.Write(static_cast<const qzRttiInterface*>(getGlobalState(i)));
  } else {
    mWorldBound.writeToStream(stream, getBoundReadFlag());
  }
  // Up to 5.0 come a zero count and a float pad, with no metadata keys. Version 5.11 has the zero
  // count and ten slots, 5.12 the ten slots alone, and 5.13 a count followed by that many keys.
  if (version < kMetadataCountVersion) stream.Write(std::uint32_t(0));
  if (version <= kFloatPadVersion) stream.Write(0.0f);
  if (version > kMetadataCountVersion) stream.Write(std::uint32_t(mMetadata.size()));
  if (version >= kMetadataKeysVersion) {
    if (version <= kMetadataCountVersion) {
      // The fixed slots: the first ten records, then null keys.
      for (int i = 0; i < kFixedMetadataSlots; ++i)
        stream.Write(static_cast<const qzRttiInterface*>(std::size_t(i) < mMetadata.size() ? mMetadata[i].get()
                                                                                             : nullptr));
    } else {
      for (const auto& entry : mMetadata) stream.Write(static_cast<const qzRttiInterface*>(entry.get()));
    }
  }
}

int qzSpatial::GetDiskUsed(const qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  // Two transforms and the culling mode take 2 * 63 + 4 = 130 bytes. At version 5.12 without
  // global states, 14 bytes for the legacy part and 80 for the ten slots follow, making 224 on top
  // of the qzObject part.
  int size = qzObject::GetDiskUsed(stream) + 2 * kTransformBytes + 4;
  if (version < kValueBoundVersion)
    // What Save writes: one key per global state this spatial reports.
    size += 2 + kKeyBytes + 4 + kKeyBytes * getGlobalStateQuantity();
  else
    size += mWorldBound.getDiskUsed(stream, getBoundReadFlag());
  if (version <= kFloatPadVersion) size += 4;
  if (version < kMetadataCountVersion) size += 4;
  if (version >= kMetadataKeysVersion && version <= kMetadataCountVersion) size += kKeyBytes * kFixedMetadataSlots;
  if (version > kMetadataCountVersion) size += 4 + kKeyBytes * int(mMetadata.size());
  return size;
}

void qzSpatial::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  const qzStreamVersion version = stream.GetVersion();
  stream.Read(mLocal);
  stream.Read(mWorld);
  std::uint32_t mode = 0;
  stream.Read(mode);
  // Masked so that a stray value in the file cannot disturb the other state bits.
  mState = (mState & ~kCullingBits) | (mode & kCullingBits);
  // Queues keys on the link in file order, null ones included, because Link tells them apart by
  // position only.
  const auto readKeys = [&stream, link](std::uint32_t count) {
    for (std::uint32_t i = 0; i < count && !stream.isStreamError(); ++i) {
      qzRttiInterface* key = nullptr;
      stream.Read(key);
      stream.addObjectReference(link, key);
    }
  };
  if (version < kValueBoundVersion) {
    qzRttiCustomSpatialInformation* scratch = scratchRecord(stream);
    stream.Skip(2);
    readKeys(1);
    std::uint32_t states = 0;
    stream.Read(states);
    // The count comes from the file, so it is checked against the bytes left, at 8 per key, before
    // it drives a loop.
    if (!stream.checkRemaining(states, kKeyBytes, "global state keys")) return;
    // The link holds one flat run of keys, so Link needs this number to know where the states end
    // and the metadata begins.
    if (scratch) scratch->mGlobalStateQuantity = std::int32_t(states);
    readKeys(states);
  } else {
    const bool flag = mWorldBound.readFromStream(stream);
    mState = flag ? (mState | kBoundFlagBit) : (mState & ~kBoundFlagBit);
  }
  if (version < kMetadataCountVersion) {
    std::uint32_t ignored = 0;
    stream.Read(ignored);
    if (!stream.checkRemaining(ignored, kKeyBytes, "ignored keys")) return;
    // Widened before multiplying: 536870912 keys of 8 bytes are 4294967296, which would wrap to 0
    // in 32 bits.
    stream.Skip(std::uint64_t(ignored) * kKeyBytes);
  }
  if (version <= kFloatPadVersion) stream.Skip(4);
  mMetadata.clear();
  std::uint32_t count = 0;
  if (version >= kMetadataKeysVersion && version <= kMetadataCountVersion) {
    count = kFixedMetadataSlots;
  } else if (version > kMetadataCountVersion) {
    stream.Read(count);
  }
  if (count == 0 || !stream.checkRemaining(count, kKeyBytes, "metadata keys")) return;
  // Fills the list with null placeholders whose number tells Link how many metadata keys to take.
  mMetadata.resize(count);
  readKeys(count);
}

void qzSpatial::Link(qzBaseStream& stream, qzLink* link) {
  // Keys must be taken in the order Load queued them: those of qzObject, the bound, the global
  // states, then the metadata.
  qzObject::Link(stream, link);
  const qzStreamVersion version = stream.GetVersion();
  if (version < kValueBoundVersion) {
    qzRttiInterface* bound = stream.getFromMapAndRemove(link->getLinkID());
    // A key may resolve to nothing or to an object of another class, so the type is checked before
    // the static cast.
    if (bound && bound->IsDerived(qzLegacyBoundingVolume::TYPE))
      mWorldBound.assign(*static_cast<qzLegacyBoundingVolume*>(bound));
    const auto* scratch = dynamic_cast<qzRttiCustomSpatialInformation*>(stream.getInformations(this));
    const std::int32_t states = scratch ? scratch->mGlobalStateQuantity : 0;
    for (std::int32_t i = 0; i < states; ++i) {
      qzRttiInterface* state = stream.getFromMapAndRemove(link->getLinkID());
      if (state && state->IsDerived(qzGlobalState::TYPE)) setGlobalState(static_cast<qzGlobalState*>(state));
    }
  }
  if (version < kMetadataKeysVersion) return;
  const std::size_t count = mMetadata.size();
  std::vector<qzMetadataInterface*> resolved;
  resolved.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    qzRttiInterface* key = link->getLinkID();
    // Unused fixed slots give null keys; taking the key has already moved past the slot.
    if (!key) continue;
    qzRttiInterface* object = stream.getFromMapAndRemove(key);
    if (object && object->IsDerived(qzMetadataInterface::TYPE))
      resolved.push_back(static_cast<qzMetadataInterface*>(object));
  }
  mMetadata.clear();
  // Inserted only after the placeholders are gone. setMetadata restores the order by type id, and
  // if the file holds two records of one id, the later one wins.
  for (qzMetadataInterface* metadata : resolved) setMetadata(metadata);
}

bool qzSpatial::PostLink() {
  // Loops over a copy, so an updateMetaData that changes this spatial's list cannot invalidate the
  // iteration.
  for (const auto& entry : std::vector<qzPointer<qzMetadataInterface>>(mMetadata))
    if (entry) entry->updateMetaData(this);
  return true;
}

bool qzSpatial::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzObject::Equals(other)) return false;
  const auto* spatial = static_cast<const qzSpatial*>(other);
  // The bound, the metadata and the state bits other than culling do not take part in the
  // comparison.
  return mLocal == spatial->mLocal && mWorld == spatial->mWorld && getCullingMode() == spatial->getCullingMode();
}

bool qzSpatial::Clone(qzRttiInterface*& target) const {
  if (!target || !target->IsDerived(TYPE) || !qzObject::Clone(target)) return false;
  auto* spatial = static_cast<qzSpatial*>(target);
  if (spatial == this) return true;
  spatial->mLocal = mLocal;
  spatial->mWorld = mWorld;
  // Just the culling bits are copied; the target keeps its own ignored, controlled and marked-down
  // bits.
  spatial->mState = (spatial->mState & ~kCullingBits) | (mState & kCullingBits);
  spatial->mWorldBound = mWorldBound;
  // The target keeps its own place: its parent still holds it, and a
  // cleared link would let the cycle check miss its ancestors.
  spatial->mMetadata = mMetadata;
  return true;
}

} // namespace qz
