#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AnnotationViewInfo.h>
#include <TaskCore/TypedId.h>

#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzPointer.h>

#include <QByteArray>

#include <algorithm>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kv::client {

/// What the three annotation caches count per entry. A released entry has
/// a release time (seconds since the epoch) other than 0; an entry in use
/// has 0. State: 0 not requested, 1 requested, 2 received. Plain data of
/// the GUI thread.
class LUMERISPLUGIN_EXPORT CacheElement {
public:
  explicit CacheElement(std::int64_t now) : mReleaseTime(now) {}
  virtual ~CacheElement();
  CacheElement(const CacheElement&) = delete;
  CacheElement& operator=(const CacheElement&) = delete;

  enum : std::uint32_t { NotRequested = 0, Requested = 1, Received = 2 };

  /// One holder more: the entry is in use.
  void acquire() {
    ++mUseCount;
    mReleaseTime = 0;
  }
  /// One holder less; once none is left (or none was), released at `now`.
  void release(std::int64_t now) {
    if (mUseCount > 0) --mUseCount;
    if (mUseCount == 0) mReleaseTime = now;
  }

  std::int64_t mReleaseTime = 0;
  std::uint32_t mSize = 0;
  std::uint32_t mUseCount = 0;
  std::uint32_t mState = NotRequested;
};

/// A fetched annotation view, shared by every part instance showing it.
class LUMERISPLUGIN_EXPORT ViewData : public CacheElement {
public:
  using CacheElement::CacheElement;
  ~ViewData() override;
  qz::qzPointer<qz::qzAnnotationView> mView;
  std::uint32_t mViewId = 0;
};

/// One view attached to one part instance.
struct ViewNode {
  tAnnotationViewInfo info;
  /// The id under which the renderer shows the view here; 0 when not shown.
  std::uint32_t viewInstanceId = 0;
  /// Detach-all releases the locked views.
  bool locked = false;
  /// Given to the renderer, or its entry came without a view.
  bool added = false;
};

/// The views of one part instance and its placement.
class LUMERISPLUGIN_EXPORT InstanceData : public CacheElement {
public:
  using CacheElement::CacheElement;
  ~InstanceData() override;
  std::map<std::uint32_t, ViewNode> mNodes;
  tPartInstanceId mInstanceId;
  qz::qzGenericTransformation<float> mTransformation;
};

/// The bytes of one picture that raster annotations name.
class LUMERISPLUGIN_EXPORT RasterData : public CacheElement {
public:
  using CacheElement::CacheElement;
  ~RasterData() override;
  std::uint32_t mRasterId = 0;
  QByteArray mBytes;
  /// The image file extension, such as "png".
  std::string mFormat;
};

/// Entries of one kind by key, owned, and in a list that trimming orders.
template <typename Key, typename Entry> class ElementCache {
public:
  /// The entry of `key`, created (released at `now`, empty) when missing.
  Entry& findOrInsert(const Key& key, std::int64_t now) {
    auto found = mEntries.find(key);
    if (found != mEntries.end()) return *found->second;
    auto entry = std::make_unique<Entry>(now);
    Entry& result = *entry;
    mEntries.emplace(key, std::move(entry));
    mList.push_back({key, &result});
    return result;
  }
  Entry* find(const Key& key) const {
    auto found = mEntries.find(key);
    return found == mEntries.end() ? nullptr : found->second.get();
  }

  struct Item {
    Key key;
    Entry* entry;
  };
  const std::vector<Item>& list() const { return mList; }
  std::size_t size() const { return mList.size(); }

  /// Entries in use first, then the released ones, latest first. From the
  /// first entry at which the sum of the sizes (64 bits) exceeds `sizeLimit`
  /// and more than `keepCount` released entries have been seen, every entry
  /// is destroyed; without size limit the keep count alone decides. Entries
  /// in use always stay.
  void trim(std::uint64_t keepCount, std::optional<std::uint64_t> sizeLimit) {
    std::stable_sort(mList.begin(), mList.end(), [](const Item& a, const Item& b) {
      const std::int64_t first = a.entry->mReleaseTime;
      const std::int64_t second = b.entry->mReleaseTime;
      if ((first == 0) != (second == 0)) return first == 0;
      return first > second;
    });
    std::uint64_t sum = 0;
    std::uint64_t released = 0;
    std::size_t cut = mList.size();
    for (std::size_t index = 0; index < mList.size(); ++index) {
      sum += mList[index].entry->mSize;
      if (mList[index].entry->mReleaseTime != 0) ++released;
      if ((!sizeLimit || sum > *sizeLimit) && released > keepCount) {
        cut = index;
        break;
      }
    }
    for (std::size_t index = cut; index < mList.size(); ++index) mEntries.erase(mList[index].key);
    mList.resize(cut);
  }

private:
  std::map<Key, std::unique_ptr<Entry>> mEntries;
  std::vector<Item> mList;
};

/// View instance ids: the smallest free id first, else a new one; 0 is
/// never given. Freed ids at the top shrink the range again.
class LUMERISPLUGIN_EXPORT ViewInstanceIdAllocator {
public:
  std::uint32_t allocate();
  void release(std::uint32_t id);
  std::uint32_t nextId() const { return mNext; }
  const std::set<std::uint32_t>& freeIds() const { return mFree; }

private:
  std::set<std::uint32_t> mFree;
  std::uint32_t mNext = 1;
};

/// The view, instance and raster caches and their limits.
struct AnnotationCache {
  ElementCache<std::uint32_t, ViewData> views;
  ElementCache<tPartInstanceId, InstanceData> instances;
  ElementCache<std::uint32_t, RasterData> rasters;
  std::uint64_t viewKeepCount = 10;
  std::uint64_t instanceKeepCount = 20;
  std::uint64_t rasterKeepCount = 3;
  std::uint64_t viewSizeLimit = 10485760;
  std::uint64_t rasterSizeLimit = 5242880;
  // Instance entries count no bytes: beyond their keep count, released
  // instance entries go whatever their size.
};

} // namespace kv::client
