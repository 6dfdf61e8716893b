#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz {

class qzRttiInterface;

/// The stream's record of one object being loaded: the object (not owned),
/// the keys of the objects it references in the order Load read them, and a
/// cursor through which Link takes them back in the same order. The keys are
/// the saved addresses, never dereferenced; the first few are kept in the
/// link itself, since most objects refer to a handful and a load makes one
/// link per object. A plain value, used by the loading thread.
class QZSCENEGRAPH_EXPORT qzLink {
public:
  explicit qzLink(qzRttiInterface* object) : mObject(object) {}
  qzLink(const qzLink& other) = default;
  /// The source keeps its object and cursor and is left with no keys.
  qzLink(qzLink&& other) noexcept
      : mObject(other.mObject), mCursor(other.mCursor), mCount(other.mCount), mFirst(other.mFirst),
        mMore(std::move(other.mMore)) {
    other.dropKeys();
  }
  qzLink& operator=(const qzLink& other) = default;
  qzLink& operator=(qzLink&& other) noexcept {
    mObject = other.mObject;
    mCursor = other.mCursor;
    if (this != &other) {
      mCount = other.mCount;
      mFirst = other.mFirst;
      mMore = std::move(other.mMore);
      other.dropKeys();
    }
    return *this;
  }

  qzRttiInterface* getObject() const { return mObject; }
  void addInterface(qzRttiInterface* key) {
    if (mCount < kFirstKeys) mFirst[mCount] = key;
    else mMore.push_back(key);
    ++mCount;
  }
  /// The key at the cursor, then the cursor moves on; null once every key has
  /// been handed out.
  qzRttiInterface* getLinkID() {
    if (mCursor < 0 || std::size_t(mCursor) >= mCount) return nullptr;
    const std::size_t at = std::size_t(mCursor++);
    return at < kFirstKeys ? mFirst[at] : mMore[at - kFirstKeys];
  }
  std::size_t getKeyCount() const { return mCount; }

private:
  static constexpr std::size_t kFirstKeys = 4;

  void dropKeys() {
    mMore.clear();
    mCount = 0;
  }

  qzRttiInterface* mObject;
  std::int32_t mCursor = 0;
  std::size_t mCount = 0;
  std::array<qzRttiInterface*, kFirstKeys> mFirst{};
  std::vector<qzRttiInterface*> mMore;
};

} // namespace qz
