#include <TaskCore/QueryMapPath.h>

#include <string_view>

namespace kv::client {

namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;
using tList = qz::qzVariant::qzVariantListImpl;

// The entry of the last key, with every level before it made a map.
qz::qzVariant& editLastEntry(tMap& map, std::string_view path) {
  tMap* level = &map;
  for (;;) {
    const std::size_t slash = path.find('/');
    qz::qzVariant& entry = (*level)[std::string(path.substr(0, slash))];
    if (slash == std::string_view::npos) return entry;
    if (entry.getType() != qz::qzVariant::MAP) entry = tMap();
    level = &entry.editMap();
    path.remove_prefix(slash + 1);
  }
}

} // namespace

tMap& EditMapAtPath(tMap& map, const char* path) {
  qz::qzVariant& entry = editLastEntry(map, path);
  if (entry.getType() != qz::qzVariant::MAP) entry = tMap();
  return entry.editMap();
}

tList& EditListAtPath(tMap& map, const char* path) {
  qz::qzVariant& entry = editLastEntry(map, path);
  if (entry.getType() != qz::qzVariant::LIST) entry = tList();
  return entry.editList();
}

} // namespace kv::client
