#pragma once

#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <string>

// The driver's small shared jobs: reading load options, copying kit texts.

namespace qz::cao {

/// How deep the walks of a kit tree and of a scene saved through the kit
/// go: deeper objects would exhaust the stack of the recursive walks (and
/// the kit's own), and no real assembly nests that deep.
constexpr int kMaxTreeDepth = 512;

/// A load option by its exact key: a BOOL as it is, any other value through
/// the variant's conversion, the default when the key is missing.
inline bool boolOption(const qzVariant::qzVariantMapImpl& options, const std::string& key, bool byDefault) {
  const auto found = options.find(key);
  if (found == options.end()) return byDefault;
  return found->second.toBool();
}

/// A STRING option as it is, any other value as its text, "" when missing.
inline std::string textOption(const qzVariant::qzVariantMapImpl& options, const std::string& key) {
  const auto found = options.find(key);
  if (found == options.end()) return std::string();
  return found->second.getType() == qzVariant::STRING ? found->second.getString() : found->second.toString();
}

/// A text of the kit (null for none) copied out of its buffer; none empties.
inline void assignText(const char* text, std::string& out) {
  if (text)
    out = text;
  else
    out.clear();
}

} // namespace qz::cao
