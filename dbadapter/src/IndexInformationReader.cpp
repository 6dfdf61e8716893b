/*
 * Turns the JSON description of an index into attribute records, one for each map entry under
 * internal/metadata that is not an effectivity field. For each entry, readNestedPath builds the
 * nested path or files the field as an effectivity, and readType then sets the type, bounds and
 * date formats. A second pass in Read gives each nested attribute the effectivities found under
 * its path, which works only once the whole map has been read.
 */
#include "IndexInformationReader.h"

#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace kv::kvimpl {

namespace {

using tAttributeInfo = IndexInformationReader::tAttributeInfo;
using qz::qzVariant;

constexpr std::string_view kEffectivity = "effectivity";
// One above the smallest 32-bit integer, which makes the default range symmetric around zero.
constexpr std::int64_t kDefaultIntegerMin = -2147483647;
constexpr std::int64_t kDefaultIntegerMax = 2147483647;
constexpr std::int64_t kDefaultDateMax = 1902883967990000;

// Splits "a||b" at "||" into a and b. Text without the separator comes back as one part, and empty
// text gives one empty part, or none with skipEmpty. The separator must not be empty, or the
// search position would never advance.
std::vector<std::string> split(const std::string& text, std::string_view separator, bool skipEmpty) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(separator, from);
    const std::string part = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (!skipEmpty || !part.empty()) parts.push_back(part);
    if (at == std::string::npos) return parts;
    from = at + separator.size();
  }
}

// A missing key and a value of another type both give an empty list; a single value is not taken
// as a list of one.
qzVariant::qzVariantListImpl listAt(const qzVariant::qzVariantMapImpl& entry, const char* key) {
  const auto found = entry.find(key);
  if (found == entry.end() || found->second.getType() != qzVariant::LIST) return {};
  return found->second.getList();
}

/// The bound `key` of `entry` read as `Read` gives it, else `fallback`.
template <class Read> qzVariant bound(const qzVariant::qzVariantMapImpl& entry, const char* key, qzVariant fallback,
                                      Read read) {
  const auto found = entry.find(key);
  // Only a missing key uses the fallback. A key that is present goes through the reader, whatever
  // its value.
  if (found == entry.end()) return fallback;
  return qzVariant(read(found->second));
}

void readType(const std::string& key, const qzVariant::qzVariantMapImpl& entry, tAttributeInfo& record) {
  const std::string type = entry.getValue("type", qzVariant()).toString();
  // "long_range" is thus an INTEGER with mIsRange set. The flag is stored only in the numeric and
  // date branches, so an unlisted type ending in "_range" does not get it.
  const bool range = type.ends_with("_range");
  auto isOneOf = [&type](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), type) != names.end();
  };
  if (isOneOf({"string", "text", "keyword"})) {
    record.mType = qzVariant::STRING;
  } else if (isOneOf({"long", "int", "integer", "long_range", "integer_range"})) {
    record.mType = qzVariant::INTEGER;
    auto integer = [](const qzVariant& value) { return value.toInteger(); };
    record.mMin = bound(entry, "min", qzVariant(kDefaultIntegerMin), integer);
    record.mMax = bound(entry, "max", qzVariant(kDefaultIntegerMax), integer);
    record.mIsRange = range;
  } else if (isOneOf({"float", "double", "float_range", "double_range"})) {
    record.mType = qzVariant::REAL;
    auto real = [](const qzVariant& value) { return value.toReal(); };
    // The default has to be lowest(), since min() of a double is the smallest positive value and
    // would exclude zero and negatives.
    record.mMin = bound(entry, "min", qzVariant(std::numeric_limits<double>::lowest()), real);
    record.mMax = bound(entry, "max", qzVariant(std::numeric_limits<double>::max()), real);
    record.mIsRange = range;
  } else if (isOneOf({"date", "date_range"})) {
    record.mType = qzVariant::DATETIME;
    // A format text "A||B" gives two entries. Empty parts are skipped, so an empty text adds none.
    for (const std::string& format : split(entry.getValue("format", qzVariant()).toString(), "||", true))
      record.mDateFormats.append(QString::fromStdString(format));
    // Date bounds are kept as reals, unlike those of integer attributes, and the default maximum
    // is converted to match.
    auto real = [](const qzVariant& value) { return value.toReal(); };
    record.mMin = bound(entry, "min", qzVariant(0.0), real);
    record.mMax = bound(entry, "max", qzVariant(double(kDefaultDateMax)), real);
    record.mIsRange = range;
  } else if (type == "boolean") {
    record.mType = qzVariant::BOOL;
  } else if (!isOneOf({"binary", "object"})) {
    // Reached only by a type none of the lists know. "binary" and "object" are recognized but
    // leave the record's type as it was, without a warning.
    record.mType = qzVariant::UNKNOWN;
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr())
        << "Unknown index type " << type << " for attribute " << key;
  }
}

/// False for an effectivity field, which it files under its nested path.
bool readNestedPath(const std::string& key, const qzVariant::qzVariantMapImpl& entry, tAttributeInfo& record,
                    IndexInformationReader::tEffectivities& effectivities) {
  const qzVariant::qzVariantListImpl nested = listAt(entry, "nested");
  for (std::size_t i = 0; i < nested.size(); ++i) {
    const std::string item = nested[i].toString();
    if (item == kEffectivity) {
      // With key "a.effectivity.x" and nested items "metadata", "a", "effectivity", the path is
      // "metadata.a" with 2 parts and the full key has 4. The last but one is "effectivity", so x
      // is filed under "metadata.a".
      const std::vector<std::string> keyItems = split("metadata." + key, ".", false);
      const std::vector<std::string> pathItems = split(record.mNestedPath, ".", false);
      if (keyItems.size() == pathItems.size() + 2 && keyItems[keyItems.size() - 2] == kEffectivity)
        effectivities[record.mNestedPath].insert(keyItems.back());
      else
        qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "Unexpected effectivity field " << key;
      // Also returned after the error above, so a malformed effectivity field does not become an
      // attribute. Items after "effectivity" are not looked at.
      return false;
    }
    // The items "metadata" and "a" build up "metadata.a"; the test keeps a leading dot out.
    if (!record.mNestedPath.empty()) record.mNestedPath += '.';
    record.mNestedPath += item;
  }
  return true;
}

} // namespace

void IndexInformationReader::Read(const char* json, std::size_t length, std::vector<tAttributeInfo>& records,
                                  tEffectivities& effectivities) {
  qzVariant::qzVariantMapImpl document;
  qz::json::Json2Variant::Convert(json, length, document);
  const qzVariant* metadata = document.findPath("internal/metadata", '/');
  // A document without this map leaves both outputs untouched and logs nothing here.
  if (!metadata || metadata->getType() != qzVariant::MAP) return;
  // Records are appended, so the second pass starts here and leaves those of an earlier call
  // alone. The effectivities map is not reset either, and entries already in it count for the new
  // records.
  const std::size_t first = records.size();
  for (const auto& [key, value] : metadata->getMap()) {
    if (value.getType() != qzVariant::MAP) continue;
    const qzVariant::qzVariantMapImpl& entry = value.getMap();
    tAttributeInfo record;
    record.mName = QString::fromStdString(key);
    if (!readNestedPath(key, entry, record, effectivities)) continue;
    const qzVariant::qzVariantListImpl values = listAt(entry, "values");
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) texts.push_back(values[i].toString());
    // Sorted while still std::string, the form the comparison function works on, and converted to
    // QString afterwards.
    std::sort(texts.begin(), texts.end(), qz::qzStringUtils::UTF8NaturalSortFunction);
    for (const std::string& text : texts) record.mValues.append(QString::fromStdString(text));
    readType(key, entry, record);
    records.push_back(std::move(record));
  }
  // Cannot be merged into the loop above: an effectivity field may come after the attributes that
  // share its path.
  for (std::size_t i = first; i < records.size(); ++i) {
    tAttributeInfo& record = records[i];
    // Attributes outside a nested path take no effectivities.
    if (record.mNestedPath.empty()) continue;
    const auto found = effectivities.find(record.mNestedPath);
    if (found != effectivities.end()) record.mApplicableEffectivities = found->second;
  }
}

} // namespace kv::kvimpl
