#pragma once

// The merge rules the use cases share.

#include <map>
#include <utility>

namespace kv::client::usecasemerge {

// The key and value of a Qt or a standard map iterator.
template <class It> auto MapKey(const It& it) -> decltype(it.key()) { return it.key(); }
template <class It> auto MapKey(const It& it) -> decltype(it->first) { return it->first; }
template <class It> auto MapValue(const It& it) -> decltype(it.value()) { return it.value(); }
template <class It> auto MapValue(const It& it) -> decltype(it->second) { return it->second; }

/// Swaps into an empty map; otherwise adds only the keys absent here, so
/// that the first answer for a key stays.
template <class Map> void KeepFirst(Map& here, Map& other) {
  if (&here == &other) return;
  if (here.empty()) {
    here.swap(other);
    return;
  }
  for (auto it = other.begin(); it != other.end(); ++it)
    if (here.find(MapKey(it)) == here.end()) here.insert(MapKey(it), MapValue(it));
}

/// The same for standard maps.
template <class K, class V, class C, class A> void KeepFirst(std::map<K, V, C, A>& here, std::map<K, V, C, A>& other) {
  if (&here == &other) return;
  if (here.empty()) {
    here.swap(other);
    return;
  }
  for (const auto& entry : other) here.insert(entry);
}

/// Swaps into an empty vector; otherwise appends copies of the other's
/// records.
template <class Vector> void Append(Vector& here, Vector& other) {
  if (&here == &other) return;
  if (here.empty()) here.swap(other);
  else here.insert(here.end(), other.begin(), other.end());
}

/// The map that had fewer entries wins on a shared key (the other's when
/// both had as many): it is swapped in first when smaller, and every entry
/// of the other then replaces its namesake.
template <class Map> void SmallerWins(Map& here, Map& other) {
  if (&here == &other) return;
  if (here.size() < other.size()) here.swap(other);
  for (auto it = other.begin(); it != other.end(); ++it) here[MapKey(it)] = MapValue(it);
}


} // namespace kv::client::usecasemerge
