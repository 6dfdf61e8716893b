#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <vector>

namespace qz {

class qzCollisionRecord;

/// An ordered set of collision records, owned by the group, with the
/// pairwise queries between all of them: for every pair (i, j) with i before
/// j, record i's query against record j. The time-span forms skip pairs of
/// two records at rest (no velocity). Not copyable; one thread at a time.
class QZSCENEGRAPH_EXPORT qzLegacyCollisionGroup {
public:
  qzLegacyCollisionGroup();
  /// Destroys every record.
  ~qzLegacyCollisionGroup();
  qzLegacyCollisionGroup(const qzLegacyCollisionGroup&) = delete;
  qzLegacyCollisionGroup& operator=(const qzLegacyCollisionGroup&) = delete;

  /// False when the same pointer is listed already; else the group takes it.
  bool Add(qzCollisionRecord* record);
  /// False when not listed; else removes it (the order of the others kept)
  /// and destroys it.
  bool Remove(qzCollisionRecord* record);

  void TestIntersection();
  void FindIntersection();
  void TestIntersection(float tmax);
  void FindIntersection(float tmax);

  /// In insertion order; the group owns them.
  const std::vector<qzCollisionRecord*>& getRecords() const { return mRecords; }

private:
  template <class Query> void forEachPair(bool movingOnly, Query&& query);

  std::vector<qzCollisionRecord*> mRecords;
};

} // namespace qz
