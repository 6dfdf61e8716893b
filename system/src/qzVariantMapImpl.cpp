#include <qzSystem/qzVariantMapImpl.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <string_view>

namespace qz {

using Map = qzVariant::qzVariantMapImpl;
using List = qzVariant::qzVariantListImpl;

namespace {

// One segment of a value path and whether more follow it.
struct PathSegment {
  std::string_view key;
  bool last;
};

PathSegment cutSegment(const char*& cursor, char separator) {
  const char* end = std::strchr(cursor, separator);
  if (!end || separator == '\0') {
    PathSegment segment{std::string_view(cursor), true};
    cursor += segment.key.size();
    return segment;
  }
  PathSegment segment{std::string_view(cursor, static_cast<std::size_t>(end - cursor)), false};
  cursor = end + 1;
  return segment;
}

void flattenList(const List& list, const std::string& prefix, Map& out, char separator);

void flattenMap(const Map& map, const std::string& prefix, Map& out, char separator) {
  for (const auto& [key, value] : map) {
    if (value.getType() == qzVariant::MAP) {
      flattenMap(value.getMap(), prefix + key + separator, out, separator);
    } else if (value.getType() == qzVariant::LIST) {
      flattenList(value.getList(), prefix + key + separator, out, separator);
    } else {
      out.multiInsert(prefix + key, value, false);
    }
  }
}

// List elements add no segment: their leaves go under the list's own prefix.
void flattenList(const List& list, const std::string& prefix, Map& out, char separator) {
  for (const qzVariant& item : list) {
    if (item.getType() == qzVariant::MAP) {
      flattenMap(item.getMap(), prefix, out, separator);
    } else if (item.getType() == qzVariant::LIST) {
      flattenList(item.getList(), prefix, out, separator);
    } else {
      out.multiInsert(prefix, item, false);
    }
  }
}

} // namespace

Map& Map::operator=(const qzVariantMapImpl& other) {
  if (this != &other) {
    // Copied before the old entries go: other may be a map held inside them.
    tContainer copy(other.mEntries);
    mEntries.swap(copy);
  }
  return *this;
}

Map& Map::operator=(qzVariantMapImpl&& other) noexcept {
  if (this != &other) {
    tContainer taken(std::move(other.mEntries));
    other.mEntries.clear();
    mEntries.swap(taken);
  }
  return *this;
}

bool Map::remove(const std::string& key) { return mEntries.erase(key) != 0; }

void Map::getKeys(std::vector<std::string>& keys) const {
  keys.clear();
  keys.reserve(mEntries.size());
  for (const auto& entry : mEntries) keys.push_back(entry.first);
}

qzVariant Map::getValue(const std::string& key, const qzVariant& defaultValue) const {
  const auto found = mEntries.find(key);
  return found == mEntries.end() ? defaultValue : found->second;
}

qzVariant& Map::editValue(const std::string& key, const qzVariant& defaultValue) {
  return mEntries.try_emplace(key, defaultValue).first->second;
}

std::vector<std::string>& Map::editStringList(const std::string& key,
                                              const std::vector<std::string>& defaultValue) {
  qzVariant& value = mEntries[key];
  if (value.getType() != qzVariant::STRINGLIST) {
    qzVariant list(qzVariant::STRINGLIST);
    list.editStringList() = defaultValue;
    value = std::move(list);
  }
  return value.editStringList();
}

qzVariant* Map::findPath(const char* path, char separator) {
  if (!path) return nullptr;
  Map* current = this;
  for (;;) {
    const PathSegment segment = cutSegment(path, separator);
    const auto found = current->mEntries.find(segment.key);
    if (found == current->mEntries.end()) return nullptr;
    if (segment.last) return &found->second;
    if (found->second.getType() != qzVariant::MAP) return nullptr;
    current = &found->second.editMap();
  }
}

const qzVariant* Map::findPath(const char* path, char separator) const {
  // The walk changes nothing; one implementation serves both.
  return const_cast<Map*>(this)->findPath(path, separator);
}

qzVariant Map::getValuePath(const char* path, const qzVariant& defaultValue, char separator) const {
  const qzVariant* found = findPath(path, separator);
  return found ? *found : defaultValue;
}

qzVariant& Map::editValuePath(const char* path, const qzVariant& defaultValue, char separator) {
  if (!path) return mEntries["avoidcrashkey"];
  Map* current = this;
  const qzVariant* fallback = &defaultValue;
  std::optional<qzVariant> heldFallback;
  for (;;) {
    const PathSegment segment = cutSegment(path, separator);
    auto found = current->mEntries.lower_bound(segment.key);
    const bool inserted = found == current->mEntries.end() || found->first != segment.key;
    if (inserted) found = current->mEntries.emplace_hint(found, segment.key, qzVariant());
    qzVariant& value = found->second;
    if (segment.last) {
      if (inserted) value = *fallback;
      return value;
    }
    if (value.getType() != qzVariant::MAP) {
      // The default may live inside the value about to be dropped.
      if (!heldFallback) fallback = &heldFallback.emplace(defaultValue);
      value.setType(qzVariant::MAP);
    }
    current = &value.editMap();
  }
}

void Map::multiInsert(const std::string& key, const qzVariant& value, bool forceList) {
  qzVariant copy(value);
  multiInsertAndDestroy(key, copy, forceList);
}

void Map::multiInsertAndDestroy(const std::string& key, qzVariant& value, bool forceList) {
  auto [found, inserted] = mEntries.try_emplace(key);
  qzVariant& existing = found->second;
  if (inserted) {
    existing = std::move(value);
    return;
  }
  const qzVariant::Type had = existing.getType();
  const qzVariant::Type comes = value.getType();
  if (forceList) {
    if (had == qzVariant::LIST) {
      existing.editList().push_back(std::move(value));
      return;
    }
  } else if (had == qzVariant::MAP && comes == qzVariant::MAP) {
    Map& into = existing.editMap();
    for (auto& [innerKey, innerValue] : value.editMap())
      into.multiInsertAndDestroy(innerKey, innerValue, false);
    return;
  } else if (had == qzVariant::STRING && comes == qzVariant::STRING) {
    qzVariant strings(qzVariant::STRINGLIST);
    strings.editStringList().push_back(std::move(existing.editString()));
    strings.editStringList().push_back(std::move(value.editString()));
    existing = std::move(strings);
    return;
  } else if (had == qzVariant::STRINGLIST && comes == qzVariant::STRING) {
    existing.editStringList().push_back(std::move(value.editString()));
    return;
  } else if (had == qzVariant::LIST) {
    existing.editList().push_back(std::move(value));
    return;
  }
  List pair;
  pair.reserve(2);
  pair.push_back(std::move(existing));
  pair.push_back(std::move(value));
  existing = qzVariant(std::move(pair));
}

void Map::mergeWith(const qzVariantMapImpl& other, bool forceList) {
  for (const auto& [key, value] : other) multiInsert(key, value, forceList);
}

void Map::toFlattenMap(qzVariantMapImpl& out, char separator) const {
  assert(&out != this && "flattening into the map being walked");
  flattenMap(*this, std::string(), out, separator);
}

std::string Map::toString() const {
  std::string text;
  for (const auto& [key, value] : mEntries) {
    if (!text.empty()) text += ',';
    text += '(';
    text += key;
    text += '=';
    text += value.toString();
    text += ')';
  }
  return text;
}

bool Map::operator==(const qzVariantMapImpl& other) const {
  return mEntries.size() == other.mEntries.size() &&
         std::equal(mEntries.begin(), mEntries.end(), other.mEntries.begin(),
                    [](const value_type& a, const value_type& b) {
                      return a.first == b.first && a.second == b.second;
                    });
}

bool Map::operator<(const qzVariantMapImpl& other) const {
  return std::lexicographical_compare(mEntries.begin(), mEntries.end(), other.mEntries.begin(),
                                      other.mEntries.end(),
                                      [](const value_type& a, const value_type& b) {
                                        if (a.first != b.first) return a.first < b.first;
                                        return a.second < b.second;
                                      });
}

} // namespace qz
