/*
 * Turns the JSON text of a search answer into a map from document name to time stamp and type
 * code. The text is parsed once, then each hit is checked and stored in turn, with nested values
 * reached through one two-level lookup. The first bad hit ends the reading with a reason, and the
 * hits before it stay in the map, so the map is complete only when the result is true.
 */
#include "EsSearchHits.h"

#include <DaemonRelayCore/ProxyUtilities.h>

#include <HttpKit/HttpJson.h>

#include <qzSystem/qzVariantListImpl.h>

namespace kv::proxy::impl {
namespace {

using qz::qzVariant;

// Gives null when the outer key is absent, is not a map or lacks the inner key, so callers need a
// single test. The pointer refers into the given map and must not outlive it.
const qzVariant* Find(const qzVariant::qzVariantMapImpl& map, const char* first, const char* second) {
  const auto outer = map.find(first);
  if (outer == map.end() || outer->second.getType() != qzVariant::MAP) return nullptr;
  const auto inner = outer->second.getMap().find(second);
  return inner == outer->second.getMap().end() ? nullptr : &inner->second;
}

} // namespace

bool ReadSearchHits(const std::string& answer, tIndexedDocuments& found, std::string& reason) {
  found.clear();
  qzVariant::qzVariantMapImpl parsed;
  const std::string invalid = "Es search result is not a valid json " + answer;
  if (!qz::json::ParseJsonMap(answer, parsed)) {
    reason = invalid;
    return false;
  }
  const qzVariant* hits = Find(parsed, "hits", "hits");
  // Valid JSON without a list at hits/hits counts as an answer with no hits, not as an error.
  if (hits == nullptr || hits->getType() != qzVariant::LIST) return true;
  const auto& list = hits->getList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].getType() != qzVariant::MAP) {
      reason = invalid;
      return false;
    }
    const auto& hit = list[i].getMap();
    const qzVariant* ts = Find(hit, "_source", "ts");
    std::int64_t version = ts == nullptr ? -1 : ts->toInteger();
    if (version < 0) version = 0;
    const std::string id = hit.getValue("_id", qzVariant()).toString();
    const qzVariant* type = Find(hit, "_source", "type");
    const std::string typeName = type == nullptr ? std::string() : type->toString();
    if (typeName.empty()) {
      reason = "Empty or missing 'type' for document '" + id + "'";
      return false;
    }
    const short code = DocTypeFromName(typeName);
    if (code == DT_Unknown) {
      reason = "Invalid 'type' for document '" + id + "' got '" + typeName + "'";
      return false;
    }
    // An id that comes twice keeps the values of its last hit.
    found[id] = {version, code};
  }
  return true;
}

} // namespace kv::proxy::impl
