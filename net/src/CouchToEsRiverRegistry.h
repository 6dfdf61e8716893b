#pragma once

// The records the river's manager thread, its workers and the index
// administration share under the manager's lock: revisions, change records,
// per-database change queues and the registry of source databases.

#include <HttpKit/CouchToEsRiver.h>
#include <qzSystem/qzTimer.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <string>

namespace qz::couch::impl {

/// A CouchDB revision: "N-" followed by 32 hexadecimal digits.
struct CdbRev {
  std::int64_t mGeneration = 0;
  unsigned char mHash[16] = {};
  bool operator==(const CdbRev& other) const;
  bool operator!=(const CdbRev& other) const { return !(*this == other); }
};

/// An empty text gives the zero revision silently; a malformed one logs
/// "CdbRev fail to parse rev " and gives what could be read.
CdbRev ParseCdbRev(const std::string& text);

struct ChangeRecord {
  static constexpr std::uint64_t kDeleted = std::uint64_t(1) << 63;

  std::string mId;
  CdbRev mRev;
  /// The sequence in the low 63 bits, the deleted flag in the top bit.
  std::uint64_t mSeqAndDeleted = 0;

  std::uint64_t seq() const { return mSeqAndDeleted & ~kDeleted; }
  bool deleted() const { return (mSeqAndDeleted & kDeleted) != 0; }
  void setSeq(std::uint64_t seq, bool deleted) {
    mSeqAndDeleted = (seq & ~kDeleted) | (deleted ? kDeleted : 0);
  }
};

/// The pending changes of one database, in queue order, at most one per
/// document id; found by id, moved and taken in constant time.
class ChangeQueue {
public:
  using tList = std::list<ChangeRecord>;
  using iterator = tList::iterator;

  enum Mode { AppendOrMove, InsertIfAbsent };

  // The index holds iterators into the list: a copy would point into the
  // original. Moving a list keeps its iterators valid.
  ChangeQueue() = default;
  ChangeQueue(const ChangeQueue&) = delete;
  ChangeQueue& operator=(const ChangeQueue&) = delete;
  ChangeQueue(ChangeQueue&&) = default;
  ChangeQueue& operator=(ChangeQueue&&) = default;

  /// Inserts the change before `before` (end() for the end). A document
  /// already queued is moved there and returned in AppendOrMove mode (the
  /// caller overwrites it), left alone with null in InsertIfAbsent mode.
  ChangeRecord* insert(const ChangeRecord& change, iterator before, Mode mode) {
    const auto found = mById.find(change.mId);
    if (found == mById.end()) {
      const iterator record = mList.insert(before, change);
      mById.emplace(record->mId, record);
      return &*record;
    }
    if (mode == InsertIfAbsent) return nullptr;
    const iterator record = found->second;
    if (std::next(record) != before && record != before) mList.splice(before, mList, record);
    return &*record;
  }
  /// The first change, out of the queue.
  ChangeRecord takeFront() {
    ChangeRecord front = std::move(mList.front());
    mById.erase(front.mId);
    mList.pop_front();
    return front;
  }
  void clear() {
    mById.clear();
    mList.clear();
  }
  bool empty() const { return mList.empty(); }
  std::size_t size() const { return mList.size(); }
  iterator begin() { return mList.begin(); }
  iterator end() { return mList.end(); }

private:
  tList mList;
  // std::string orders bytes as unsigned values, as the ids are compared.
  std::map<std::string, iterator> mById;
};

struct IndexState {
  CouchToEsRiverManager::IndexDefinition mDefinition;
  /// The creation descriptor the index meta records.
  std::string mCreationDescriptor;
  /// The last sequence written to the index.
  std::uint64_t mLastSeq = 0;
};

/// One source database of the river and the indexes it feeds.
/// Guarded by the manager's lock, like everything it holds.
struct SourceDb {
  /// The phase bits: one worker at a time fetches, one at a time writes.
  static constexpr std::uint8_t kFetching = 1;
  static constexpr std::uint8_t kWriting = 2;

  std::string mName;
  std::map<std::string, IndexState> mIndexes;
  ChangeQueue mQueue;
  CouchToEsRiverManager* mOwner = nullptr;
  /// A new value of the manager's at every registration change; 0 asks the
  /// manager thread for a restart.
  std::uint64_t mGeneration = 0;
  /// The generation the manager thread prepared and follows the feed for:
  /// workers take changes only while it is the current one, so no job runs
  /// for an index not prepared yet, nor after a failed job, whose restart
  /// must find the checkpoint where the failed changes begin.
  std::uint64_t mFedGeneration = 0;
  /// When a worker last took a job from it (seconds of the time base).
  std::int64_t mLastTakenSec = 0;
  qz::qzTimer mRefreshTimer{true};
  std::uint8_t mPhase = 0;
};

} // namespace qz::couch::impl
