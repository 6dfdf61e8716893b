#pragma once

// The record of a list of counted references to stream objects (captures,
// annotation views): a count, then one key per entry.

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <vector>

namespace qz {

template <class T> void saveLinkedList(qzBaseStream& stream, const std::vector<qzPointer<T>>& list) {
  stream.Write(std::uint32_t(list.size()));
  for (const auto& entry : list) stream.Write(static_cast<const qzRttiInterface*>(entry.get()));
}

/// Empties the list, then reads the count (checked against the bytes left)
/// and hands every key to the stream; the entries stay null until linked.
template <class T>
void loadLinkedList(qzBaseStream& stream, qzLink* link, std::vector<qzPointer<T>>& list, const char* what) {
  list.clear();
  std::uint32_t count = 0;
  stream.Read(count);
  if (!stream.checkRemaining(std::int64_t(count), 8, what)) return;
  list.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    qzRttiInterface* key = nullptr;
    stream.Read(key);
    stream.addObjectReference(link, key);
  }
}

/// A key that resolves to nothing, or to an object of another type, leaves
/// a null entry.
template <class T> void linkLinkedList(qzBaseStream& stream, qzLink* link, std::vector<qzPointer<T>>& list) {
  for (auto& entry : list) {
    qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
    entry = object && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
  }
}

template <class T> void registerLinkedList(qzBaseStream& stream, const std::vector<qzPointer<T>>& list) {
  for (const auto& entry : list)
    if (entry) entry->Register(stream);
}

/// New objects made by the copy constructor, in order (null stays null).
template <class T> std::vector<qzPointer<T>> copyLinkedList(const std::vector<qzPointer<T>>& list) {
  std::vector<qzPointer<T>> copies;
  copies.reserve(list.size());
  for (const auto& entry : list) copies.emplace_back(entry ? new T(*entry) : nullptr);
  return copies;
}

/// New default objects into which each entry is cloned (Clone decides what
/// is carried over), in order.
template <class T> std::vector<qzPointer<T>> cloneLinkedList(const std::vector<qzPointer<T>>& list) {
  std::vector<qzPointer<T>> clones;
  clones.reserve(list.size());
  for (const auto& entry : list) {
    qzRttiInterface* clone = new T();
    if (entry) entry->Clone(clone);
    clones.emplace_back(static_cast<T*>(clone));
  }
  return clones;
}

} // namespace qz
