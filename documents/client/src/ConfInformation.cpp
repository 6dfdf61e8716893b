/*
 * Reads a configuration definition from JSON: the whole object is kept in `raw`, and the id, texts
 * and the two key-to-values maps are taken from it. A definition needs an id and at least one of
 * the two maps.
 */
#include <TaskCore/ConfInformation.h>

#include <JsonKit/Json2Variant.h>

#include <utility>

namespace kv::conf {

namespace {

using tKeyValues = std::map<std::string, std::set<std::string>>;

// Fills `target` with one set of texts per key; a missing value or one that is not a map leaves it
// empty. A single value counts as a list of one, so {"k": "x"} and {"k": ["x"]} read alike, and an
// empty list keeps its key with an empty set.
void readKeyValues(const qz::qzVariant* value, tKeyValues& target) {
  target.clear();
  if (value == nullptr || value->getType() != qz::qzVariant::MAP) return;
  for (const auto& [key, values] : value->getMap()) {
    std::set<std::string>& entry = target[key];
    const qz::qzVariant::Type type = values.getType();
    if (type == qz::qzVariant::LIST || type == qz::qzVariant::STRINGLIST) {
      for (std::string& text : values.toStringList()) entry.insert(std::move(text));
    } else {
      entry.insert(values.toString());
    }
  }
}


} // namespace

ConfInformation::ConfInformation(ConfInformation&& other) noexcept
    : id(std::move(other.id)), name(std::move(other.name)), description(std::move(other.description)),
      conf(std::move(other.conf)), raw(other.raw) {}

// `raw` is copied, not moved, so the source still holds it afterwards.
ConfInformation& ConfInformation::operator=(ConfInformation&& other) noexcept {
  if (this != &other) {
    id = std::move(other.id);
    name = std::move(other.name);
    description = std::move(other.description);
    conf = std::move(other.conf);
    raw = other.raw;
  }
  return *this;
}

bool ConfInformation::fromJson(const std::string& json) {
  *this = ConfInformation();
  // Text that does not parse leaves `raw` empty, which makes the key test below fail.
  if (!json.empty() && !qz::json::Json2Variant::Convert(json.data(), json.size(), raw)) raw.clear();
  if ((!raw.contains("effectivity") && !raw.contains("exclusion")) || !raw.contains("id")) {
    *this = ConfInformation();
    return false;
  }
  id = raw.getValue("id", qz::qzVariant()).toString();
  if (id.empty()) return false;
  name = raw.getValue("name", qz::qzVariant()).toString();
  description = raw.getValue("description", qz::qzVariant()).toString();
  readKeyValues(raw.findPath("effectivity", '/'), conf.effectivity);
  readKeyValues(raw.findPath("exclusion", '/'), conf.exclusion);
  return true;
}

} // namespace kv::conf
