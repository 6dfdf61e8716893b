/*
 * Gives typed access to values and records read from a file. Accessors convert between integers
 * and reals where they can and return zero or an empty result for other kinds, so callers that
 * care must test the kind first.
 */
#include "FbxRecord.h"

#include <cmath>
#include <limits>

namespace fbxsdk_impl {

std::int64_t FbxRecordValue::asInteger() const {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* real = std::get_if<double>(&value)) {
    if (std::isnan(*real)) return 0;
    // The limits are 2^63 in size; values at or beyond them are clamped because casting them could
    // be undefined. Anything between loses its fraction, so -2.7 gives -2.
    if (*real <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    if (*real >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(*real);
  }
  return 0;
}

double FbxRecordValue::asReal() const {
  if (const auto* real = std::get_if<double>(&value)) return *real;
  // Integers beyond 2^53 may be rounded.
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return static_cast<double>(*integer);
  return 0.0;
}

const std::string& FbxRecordValue::asString() const {
  // Static, so the returned reference stays valid when there is no string.
  static const std::string kEmpty;
  const auto* text = std::get_if<std::string>(&value);
  return text ? *text : kEmpty;
}

const std::vector<std::int64_t>& FbxRecordValue::integers() const {
  static const std::vector<std::int64_t> kEmpty;
  const auto* items = std::get_if<std::vector<std::int64_t>>(&value);
  return items ? *items : kEmpty;
}

// Returns a copy, since an integer array has to be converted element by element.
std::vector<double> FbxRecordValue::reals() const {
  if (const auto* items = std::get_if<std::vector<double>>(&value)) return *items;
  const auto& whole = integers();
  return std::vector<double>(whole.begin(), whole.end());
}

// Looks at direct children only and returns the first of that name, or null.
const FbxRecord* FbxRecord::child(const std::string& childName) const {
  for (const FbxRecord& record : children)
    if (record.name == childName) return &record;
  return nullptr;
}

const FbxRecord* FbxRecordDocument::record(const std::string& name) const {
  for (const FbxRecord& found : records)
    if (found.name == name) return &found;
  return nullptr;
}

} // namespace fbxsdk_impl
