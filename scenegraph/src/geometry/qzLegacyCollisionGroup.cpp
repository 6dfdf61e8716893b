/*
 * Owns a list of collision records and runs pairwise intersection queries over it. The four query
 * methods each pass a lambda to forEachPair, which visits every unordered pair of records once,
 * the earlier added one first. The variants taking tmax leave out pairs in which neither record
 * has a velocity.
 */
#include <qzSceneGraph/qzLegacyCollisionGroup.h>

#include <qzSceneGraph/qzCollisionRecord.h>

#include <algorithm>

namespace qz {

qzLegacyCollisionGroup::qzLegacyCollisionGroup() = default;

qzLegacyCollisionGroup::~qzLegacyCollisionGroup() {
  for (qzCollisionRecord* record : mRecords) delete record;
}

// Refusing duplicates keeps the destructor from deleting one record twice. On true the group owns
// the record.
bool qzLegacyCollisionGroup::Add(qzCollisionRecord* record) {
  if (!record || std::find(mRecords.begin(), mRecords.end(), record) != mRecords.end()) return false;
  mRecords.push_back(record);
  return true;
}

// Also destroys the record, so the caller's pointer dangles after true.
bool qzLegacyCollisionGroup::Remove(qzCollisionRecord* record) {
  const auto found = std::find(mRecords.begin(), mRecords.end(), record);
  if (found == mRecords.end()) return false;
  mRecords.erase(found);
  delete record;
  return true;
}

template <class Query> void qzLegacyCollisionGroup::forEachPair(bool movingOnly, Query&& query) {
  for (std::size_t i = 0; i < mRecords.size(); ++i)
    for (std::size_t j = i + 1; j < mRecords.size(); ++j) {
      qzCollisionRecord& first = *mRecords[i];
      qzCollisionRecord& second = *mRecords[j];
      // One moving record is enough to keep the pair.
      if (movingOnly && !first.GetVelocity() && !second.GetVelocity()) continue;
      query(first, second);
    }
}

void qzLegacyCollisionGroup::TestIntersection() {
  forEachPair(false, [](qzCollisionRecord& a, qzCollisionRecord& b) { a.TestIntersection(b); });
}

void qzLegacyCollisionGroup::FindIntersection() {
  forEachPair(false, [](qzCollisionRecord& a, qzCollisionRecord& b) { a.FindIntersection(b); });
}

void qzLegacyCollisionGroup::TestIntersection(float tmax) {
  forEachPair(true, [tmax](qzCollisionRecord& a, qzCollisionRecord& b) { a.TestIntersection(tmax, b); });
}

void qzLegacyCollisionGroup::FindIntersection(float tmax) {
  forEachPair(true, [tmax](qzCollisionRecord& a, qzCollisionRecord& b) { a.FindIntersection(tmax, b); });
}

} // namespace qz
