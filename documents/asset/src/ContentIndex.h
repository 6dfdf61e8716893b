#pragma once

#include <TaskCore/ContainerInterface.h>


#include <cstddef>
#include <list>
#include <unordered_map>

namespace kv::asset {

/// Hashes ids as Qt does, for the standard unordered containers.
struct ContentIdHash {
  std::size_t operator()(const QByteArray& id) const noexcept { return qHash(id); }
};

/// The contents of a document in insertion order, with their revision
/// records, found by content id and by address. Owns nothing: the document
/// deletes the contents. The lookups are hashed: documents hold up to
/// hundreds of thousands of contents, and a tree's every lookup would miss
/// the cache there.
class ContentIndex {
public:
  struct Entry {
    ContainerInterface::ContentRevisionInformation mRevision;
    Content* mContent;
  };
  using tEntries = std::list<Entry>;
  using iterator = tEntries::iterator;
  using const_iterator = tEntries::const_iterator;

  /// Appends the entry unless its id or its content is already indexed.
  bool append(const ContainerInterface::ContentRevisionInformation& revision, Content* content) {
    if (mById.count(revision.mContentId) || mByContent.count(content)) return false;
    const iterator entry = mEntries.insert(mEntries.end(), Entry{revision, content});
    mById.emplace(revision.mContentId, entry);
    mByContent.emplace(content, entry);
    return true;
  }

  iterator find(const tContentId& id) {
    const auto found = mById.find(id);
    return found == mById.end() ? mEntries.end() : found->second;
  }
  const_iterator find(const tContentId& id) const {
    const auto found = mById.find(id);
    return found == mById.end() ? mEntries.cend() : const_iterator(found->second);
  }
  iterator find(const Content* content) {
    const auto found = mByContent.find(content);
    return found == mByContent.end() ? mEntries.end() : found->second;
  }
  const_iterator find(const Content* content) const {
    const auto found = mByContent.find(content);
    return found == mByContent.end() ? mEntries.cend() : const_iterator(found->second);
  }

  void erase(iterator entry) {
    mById.erase(entry->mRevision.mContentId);
    mByContent.erase(entry->mContent);
    mEntries.erase(entry);
  }
  /// Indexes every entry again by the id its record now holds (after the
  /// records' ids were changed in place); the order stays.
  void reindexIds() {
    mById.clear();
    mById.reserve(mEntries.size());
    for (iterator entry = mEntries.begin(); entry != mEntries.end(); ++entry)
      mById.emplace(entry->mRevision.mContentId, entry);
  }
  void clear() {
    mById.clear();
    mByContent.clear();
    mEntries.clear();
  }

  std::size_t size() const { return mEntries.size(); }
  bool empty() const { return mEntries.empty(); }
  iterator begin() { return mEntries.begin(); }
  iterator end() { return mEntries.end(); }
  const_iterator begin() const { return mEntries.begin(); }
  const_iterator end() const { return mEntries.end(); }

private:
  tEntries mEntries;
  std::unordered_map<tContentId, iterator, ContentIdHash> mById;
  std::unordered_map<const Content*, iterator> mByContent;
};

} // namespace kv::asset
