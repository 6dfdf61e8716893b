/*
 * Gives equal description keys equal small numbers through a table shared by all instances.
 * CreateHashes must run before buildIdentifier, and ClearHashes drops the table.
 */
#include <qzSceneGraph/qzDescriptionInterface.h>

#include <cassert>

namespace qz {

std::map<std::string, std::uint32_t>* qzDescriptionInterface::mHashDescription = nullptr;
// ClearHashes does not reset this, so numbers are not handed out again: keys "a", "b", "a" get 0,
// 1, 0, and after clearing and recreating the table "a" gets 2.
std::uint32_t qzDescriptionInterface::mCurrentIndex = 0;

qzDescriptionInterface::~qzDescriptionInterface() = default;

void qzDescriptionInterface::updateObjectDescription() {}

void qzDescriptionInterface::CreateHashes() {
  if (!mHashDescription) mHashDescription = new std::map<std::string, std::uint32_t>();
}

void qzDescriptionInterface::ClearHashes() {
  delete mHashDescription;
  mHashDescription = nullptr;
}

void qzDescriptionInterface::buildIdentifier(const std::string& key) {
  assert(mHashDescription && "CreateHashes first");
  const auto inserted = mHashDescription->emplace(key, mCurrentIndex);
  if (inserted.second) ++mCurrentIndex;
  mHashId = inserted.first->second;
}

// Copies the number directly, so no table is needed; a null target is refused.
bool qzDescriptionInterface::Clone(qzDescriptionInterface*& target) const {
  if (target == nullptr) return false;
  target->mCustomDefines = mCustomDefines;
  target->mCustomName = mCustomName;
  target->mDescription = mDescription;
  target->mHashId = mHashId;
  return true;
}

} // namespace qz
