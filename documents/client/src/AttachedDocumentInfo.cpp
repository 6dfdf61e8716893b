/*
 * Writes an attachment's descriptive fields as one JSON object and gives attachments a descending
 * order.
 */
#include <TaskCore/AttachedDocumentInfo.h>

#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzVariantMapImpl.h>

namespace kv::client {

std::string AttachedDocumentInfo::toJson() const {
  qz::qzVariant::qzVariantMapImpl map;
  map["name"] = qz::qzVariant(name);
  map["desc"] = qz::qzVariant(description);
  map["mime-type"] = qz::qzVariant(mimeType);
  map["url"] = qz::qzVariant(url);
  map["ts"] = qz::qzVariant(timestamp);
  std::string text;
  qz::json::Json2Variant::Convert(map, text, false);
  return text;
}

// Both comparisons put the other side first, so sorting runs from high to low: name "b" comes
// before "a", and equal names fall back to the url, also descending.
bool AttachedDocumentInfo::operator<(const AttachedDocumentInfo& other) const {
  if (other.name != name) return other.name < name;
  return other.url < url;
}

} // namespace kv::client
