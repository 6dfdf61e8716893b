// The index information document: the enumerable metadata fields of the
// mapping with their types and, from one aggregation search, their sorted
// distinct values or their range.

#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>

#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "DaemonRelayCoreLog.h"
#include "EsAdapterRequests.h"
#include "EsBulkBody.h"
#include "FormatDuration.h"

#include <JsonKit/JsonStreamer.h>

#include <qzSystem/qzVariantListImpl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <set>

namespace kv::proxy {
namespace {

using impl::tEsMap;
using qz::qzVariant;
using tPath = std::vector<std::string>;

constexpr const char* kIndexInfo = "com.3davavi:indexinfo";

std::string Join(const tPath& path) {
  std::string text;
  for (const std::string& name : path) text += (text.empty() ? "" : ".") + name;
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

/// Walks the mapping's properties with an explicit stack (a mapping answer
/// may nest deeper than the thread's stack would allow a recursion).
void collectEnumerableFields(const tEsMap& properties, const tPath& path, const tPath& nestedPath,
                             const std::set<std::string>& topLevel, tEsMap& fields) {
  struct Level {
    const tEsMap* properties;
    tPath path;
    tPath nested;
  };
  std::vector<Level> pending{{&properties, path, nestedPath}};
  while (!pending.empty()) {
    Level level = std::move(pending.back());
    pending.pop_back();
    const bool top = level.path.empty();
    for (const auto& [name, definition] : *level.properties) {
      if (top && topLevel.count(name) == 0) continue;
      if (name.rfind("_all_strings", 0) == 0 || definition.getType() != qzVariant::MAP) continue;
      const tEsMap& def = definition.getMap();
      tPath childPath = level.path;
      childPath.push_back(name);
      const auto sub = def.find("properties");
      if (sub != def.end() && sub->second.getType() == qzVariant::MAP) {
        tPath nested = level.nested;
        if (def.getValue("type", qzVariant("")).toString() == "nested") {
          if (nested.empty() || name == "effectivity") {
            nested = childPath;
          } else {
            impl::Warning() << "Nested object '" << Join(childPath) << "' could not be child of a nested object '"
                            << Join(nested) << "'";
            continue;
          }
        }
        pending.push_back({&sub->second.getMap(), std::move(childPath), std::move(nested)});
        continue;
      }
      if (top) continue;
      const std::string type = Lower(def.getValue("type", qzVariant("")).toString());
      const bool enabled = def.getValue("enabled", qzVariant(true)).toBool();
      const bool indexed = def.getValue("index", qzVariant(true)).toBool();
      if (!enabled || !(indexed || ((type == "text" || type == "string") && def.contains("fields")))) continue;
      tEsMap entry;
      entry["type"] = type;
      if (!level.nested.empty()) {
        qz::qzVariant::qzVariantListImpl nested;
        for (const std::string& part : level.nested) nested.push_back(qzVariant(part));
        entry["nested"] = std::move(nested);
      }
      const std::string format = def.getValue("format", qzVariant("")).toString();
      if (!format.empty()) entry["format"] = format;
      fields[Join(childPath)] = std::move(entry);
    }
  }
}

bool IsNumeric(const std::string& type) {
  static const std::set<std::string> kTypes{"long", "integer", "short", "byte", "double", "float", "date"};
  return kTypes.count(type) != 0;
}

bool HasNoAggregation(const std::string& type) {
  return type == "boolean" || type == "nested" || type == "object" ||
         (type.size() >= 6 && type.compare(type.size() - 6, 6, "_range") == 0);
}

std::int64_t SizeLimit(const std::string& field) { return field.rfind("metadata.", 0) == 0 ? 1025 : 10000; }

tEsMap FieldAgg(const char* kind, const std::string& field, std::int64_t size) {
  tEsMap body;
  body["field"] = field;
  if (size > 0) body["size"] = size;
  tEsMap agg;
  agg[kind] = std::move(body);
  return agg;
}

} // namespace

bool DocStoreRiverEsAdapter::updateIndexInfoDocument(const tEsMap& mappingAnswer, std::int64_t seq,
                                                     qz::http::HttpConnection& connection, const bool& stop) {
  const auto start = std::chrono::steady_clock::now();
  const qzVariant* properties = nullptr;
  if (!mappingAnswer.empty() && mappingAnswer.begin()->second.getType() == qzVariant::MAP)
    properties = mappingAnswer.begin()->second.getMap().findPath("mappings/_doc/properties", '/');
  if (properties == nullptr) {
    impl::Critical() << "Fail to retrieve properties in _mapping";
    return false;
  }
  if (properties->getType() != qzVariant::MAP) {
    impl::Critical() << "Invalid 'properties' field in _mapping";
    return false;
  }
  tEsMap fields;
  collectEnumerableFields(properties->getMap(), {}, {}, {"metadata", "effectivity", "exclusion"}, fields);

  tEsMap aggs;
  for (const auto& [field, value] : fields) {
    const tEsMap& entry = value.getMap();
    const std::string type = entry.getValue("type", qzVariant("")).toString();
    tEsMap* target = &aggs;
    const auto nested = entry.find("nested");
    if (nested != entry.end()) {
      std::string path;
      for (const qzVariant& part : nested->second.getList()) path += (path.empty() ? "" : ".") + part.getString();
      qzVariant& holder = aggs[path + "_nst"];
      if (holder.getType() != qzVariant::MAP) {
        tEsMap nst;
        nst.editValuePath("nested/path", qzVariant(path), '/');
        nst["aggs"] = tEsMap();
        holder = std::move(nst);
      }
      target = &holder.editMap()["aggs"].editMap();
    }
    if (type == "text" || type == "string") {
      (*target)[field + "_agg"] = FieldAgg("terms", field + "._raw", SizeLimit(field));
    } else if (type == "keyword") {
      (*target)[field + "_agg"] = FieldAgg("terms", field, SizeLimit(field));
    } else if (IsNumeric(type)) {
      (*target)[field + "_min"] = FieldAgg("min", field, 0);
      (*target)[field + "_max"] = FieldAgg("max", field, 0);
    } else if (!HasNoAggregation(type)) {
      impl::Debug("esriver") << "'" << mProjectName << "' type '" << type << "' of field '" << field
                             << "' is not supported for enumeration ";
    }
  }
  tEsMap search;
  search["size"] = std::int64_t(0);
  search["_source"] = false;
  qz::qzVariant::qzVariantListImpl types;
  for (const char* type : {"partmetadata", "linkmetadata", "instancemetadata"}) types.push_back(qzVariant(type));
  search.editValuePath("query/terms/type", qzVariant(std::move(types)), '/');
  search["aggs"] = std::move(aggs);

  qz::http::HttpConnection::ConnectionParameters slow;
  slow.mLowSpeedLimit = 10;
  slow.mLowSpeedTimeSec = 600;
  std::string answer;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &answer;
  if (!HttpPostJsonFromVariantMap(connection, indexingUrl("_search"), search, 200, &result, &slow, nullptr, &stop)) {
    if (isStopRequested(stop)) return false;
    impl::Warning() << "'" << mProjectName << "' fail to enumerate field values " << connection.getLastErrorMsg();
  } else {
    tEsMap parsed;
    qz::json::ParseJsonMap(answer, parsed);
    tEsMap notes;
    bool warning = false;
    const auto note = [&](const std::string& field, const std::string& text, bool isWarning) {
      notes[field] = text;
      warning = warning || isWarning;
    };
    std::deque<const tEsMap*> walk;
    const auto root = parsed.find("aggregations");
    if (root != parsed.end() && root->second.getType() == qzVariant::MAP) walk.push_back(&root->second.getMap());
    while (!walk.empty()) {
      const tEsMap& level = *walk.front();
      walk.pop_front();
      for (const auto& [key, value] : level) {
        if (value.getType() != qzVariant::MAP || key.size() < 4) continue;
        const std::string suffix = key.substr(key.size() - 4);
        const std::string field = key.substr(0, key.size() - 4);
        const tEsMap& v = value.getMap();
        if (suffix == "_nst") {
          walk.push_back(&v);
          continue;
        }
        const auto entry = fields.find(field);
        if (entry == fields.end() || entry->second.getType() != qzVariant::MAP) continue;
        tEsMap& out = entry->second.editMap();
        if (suffix == "_min" || suffix == "_max") {
          out[suffix == "_min" ? "min" : "max"] = v.getValue("value", qzVariant());
          continue;
        }
        if (suffix != "_agg") continue;
        const auto buckets = v.find("buckets");
        if (buckets == v.end() || buckets->second.getType() != qzVariant::LIST) {
          note(field, "Invalid 'buckets' field", true);
          continue;
        }
        const std::int64_t limit = SizeLimit(field);
        const auto& list = buckets->second.getList();
        if (static_cast<std::int64_t>(list.size()) >= limit) {
          note(field, "too many values (>" + std::to_string(limit - 1) + ")", false);
          continue;
        }
        if (v.getValue("sum_other_doc_count", qzVariant(0)).toInteger() != 0) {
          note(field, "sum_other_doc_count is not equal to 0", true);
          continue;
        }
        std::vector<std::string> values;
        values.reserve(list.size());
        for (const qzVariant& bucket : list) {
          if (bucket.getType() != qzVariant::MAP) {
            values.clear();
            note(field, "Invalid 'bucket' entry", true);
            break;
          }
          std::string text = bucket.getMap().getValue("key", qzVariant("")).toString();
          if (text.size() > 100) {
            values.clear();
            note(field, "a value is too long", false);
            break;
          }
          values.push_back(std::move(text));
        }
        if (values.empty()) {
          out.remove("values");
          continue;
        }
        std::sort(values.begin(), values.end());
        qz::qzVariant::qzVariantListImpl sorted;
        sorted.reserve(values.size());
        for (std::string& text : values) sorted.push_back(qzVariant(std::move(text)));
        out["values"] = std::move(sorted);
      }
    }
    if (!notes.empty()) {
      qz::qzLogObject line = warning ? impl::Warning("esriver") : impl::Debug("esriver");
      line << "'" << mProjectName << "' some fields were not enumerated " << impl::CompactJson(notes);
    }
  }

  tEsMap document;
  document["id"] = kIndexInfo;
  document["type"] = "indexdocument";
  document["subtype"] = "indexinfo";
  document["version"] = std::int64_t(1);
  document["seq"] = seq;
  tEsMap internal;
  for (auto& [field, value] : fields) {
    const std::size_t dot = field.find('.');
    if (dot == std::string::npos) continue;
    qzVariant& group = internal[field.substr(0, dot)];
    if (group.getType() != qzVariant::MAP) group = tEsMap();
    group.editMap()[field.substr(dot + 1)] = std::move(value);
  }
  document["internal"] = std::move(internal);

  std::vector<char> body;
  const std::string json = impl::CompactJson(document);
  impl::AppendBulkEntry(body, qz::json::JsonStreamer::ConvertToJsonString(kIndexInfo), json.data(), json.size());
  const std::list<std::string> headers{"Content-Type:application/x-ndjson"};
  answer.clear();
  qz::http::HttpHelpers::HttpResult bulkResult;
  bulkResult.mBody = &answer;
  if (!qz::http::HttpHelpers::HttpPost(body.data(), body.size(), connection, indexingUrl("_doc", "_bulk"), 200,
                                       &bulkResult, &mBulkCallParameters, &headers, &stop)) {
    if (!isStopRequested(stop))
      impl::Critical() << "'" << mProjectName << "' fail to index documents " << connection.getLastErrorMsg() << " "
                       << answer;
    return false;
  }
  tEsMap bulkAnswer;
  qz::json::ParseJsonMap(answer, bulkAnswer);
  if (bulkAnswer.getValue("errors", qzVariant(true)).toBool()) {
    impl::Critical() << "'" << mProjectName << "' fail to index document " << answer;
    return false;
  }
  if (!kv::deployment::MetadataSwissKnife::RefreshESIndex(connection, mEsParameters.toUrl(mIndexingAliasName, {}))) {
    impl::Critical() << "'" << mProjectName << "' Fail to refresh index " << connection.getLastErrorMsg();
    return false;
  }
  mIndexInfoSequenceNumber = seq;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  impl::Debug("esriver") << "Update " << mProjectName << " com.3davavi:indexinfo in "
                         << impl::formatDuration(ms.count(), 1, false);
  return true;
}

} // namespace kv::proxy
