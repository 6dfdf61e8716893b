/*
 * Holds at most kMaxDecals decals. Once the list is full it serves as a ring, where a new decal
 * either overwrites the slot at the replacement position or is dropped, as the caller asks.
 * Equality and cloning take the list as a whole.
 */
#include <qzSceneGraph/qzDecalMetadata.h>

#include "../core/qzStreamFactory.h"

namespace qz {

bool Decal::operator==(const Decal& other) const {
  // Box and size must match exactly, with no tolerance.
  for (int i = 0; i < 6; ++i)
    if (!(mBox[i] == other.mBox[i])) return false;
  for (int i = 0; i < 2; ++i)
    if (!(mSize[i] == other.mSize[i])) return false;
  return mIndex == other.mIndex && mName == other.mName;
}

const qzRtti qzDecalMetadata::TYPE("qzCore.qzDecalMetadata", &qzMetadataInterface::TYPE);

qzDecalMetadata::qzDecalMetadata() : qzMetadataInterface(8) {}
qzDecalMetadata::~qzDecalMetadata() = default;
const qzRtti& qzDecalMetadata::GetType() const { return TYPE; }

void qzDecalMetadata::addDecal(const Decal& decal, bool replaceOldest) {
  if (mDecals.size() < std::size_t(kMaxDecals)) {
    mDecals.push_back(decal);
  } else if (replaceOldest) {
    mDecals[std::size_t(mNextReplacement)] = decal;
    // Steps to the next slot; after slot kMaxDecals - 1 it wraps to 0.
    mNextReplacement = (mNextReplacement + 1) % kMaxDecals;
  }
}

bool qzDecalMetadata::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzMetadataInterface::Equals(other)) return false;
  return mDecals == static_cast<const qzDecalMetadata*>(other)->mDecals;
}

bool qzDecalMetadata::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzDecalMetadata();
  if (!qzMetadataInterface::Clone(target)) return false;
  auto* decals = static_cast<qzDecalMetadata*>(target);
  if (decals != this) decals->mDecals = mDecals;
  return true;
}

qzRttiInterface* qzDecalMetadata::Factory(qzBaseStream& stream) { return loadFromStream<qzDecalMetadata>(stream); }
void qzDecalMetadata::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzDecalMetadata::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
