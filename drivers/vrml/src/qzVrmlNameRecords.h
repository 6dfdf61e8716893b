#pragma once

// The records of the unique-naming passes of qzVrmlMeshDriver: one per base
// name in the name map, and one per object seen by a load-time renaming.

#include <cstdint>
#include <functional>
#include <set>

namespace qz {

class qzObject;

/// What a base name has given out: the suffix numbers taken, the next free
/// one (never in the taken set) and whether the bare base is taken.
struct tItemSuffix {
  std::set<std::int64_t> mTaken;
  std::int64_t mNextFree = 0;
  bool mBaseTaken = false;

  /// Records number; false when it was taken already.
  bool take(std::int64_t number) {
    if (!mTaken.insert(number).second) return false;
    // Only the next free number moves on, past every number taken after it.
    if (number == mNextFree) {
      do {
        ++mNextFree;
      } while (mTaken.count(mNextFree));
    }
    return true;
  }
};

/// An object met by a load-time renaming pass, ordered by address; whether
/// its name is unique already changes while it sits in the set.
struct tItemToInsert {
  qzObject* mObject;
  mutable bool mUnique;

  bool operator<(const tItemToInsert& other) const {
    return std::less<qzObject*>()(mObject, other.mObject);
  }
};

} // namespace qz
