#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzRttiInterface;

/// The stream's record of one object being loaded: the object (not owned),
/// the keys of the objects it references in the order Load read them, and a
/// cursor through which Link takes them back in the same order. The keys are
/// the saved addresses, never dereferenced. A plain value, used by the
/// loading thread.
class QZSCENEGRAPH_EXPORT qzLink {
public:
  explicit qzLink(qzRttiInterface* object) : mObject(object) {}
  qzLink(const qzLink& other) = default;
  /// The source keeps its object and cursor and is left with no keys.
  qzLink(qzLink&& other) noexcept
      : mObject(other.mObject), mCursor(other.mCursor), mKeys(std::move(other.mKeys)) {
    other.mKeys.clear();
  }
  qzLink& operator=(const qzLink& other) = default;
  qzLink& operator=(qzLink&& other) noexcept {
    mObject = other.mObject;
    mCursor = other.mCursor;
    if (this != &other) {
      mKeys = std::move(other.mKeys);
      other.mKeys.clear();
    }
    return *this;
  }

  qzRttiInterface* getObject() const { return mObject; }
  void addInterface(qzRttiInterface* key) { mKeys.push_back(key); }
  /// The key at the cursor, then the cursor moves on; null once every key has
  /// been handed out.
  qzRttiInterface* getLinkID() {
    if (mCursor < 0 || std::size_t(mCursor) >= mKeys.size()) return nullptr;
    return mKeys[std::size_t(mCursor++)];
  }
  std::size_t getKeyCount() const { return mKeys.size(); }

private:
  qzRttiInterface* mObject;
  std::int32_t mCursor = 0;
  std::vector<qzRttiInterface*> mKeys;
};

} // namespace qz
