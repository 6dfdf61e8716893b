/*
 * Decides which parts fit a set of configurations, either in memory on a decoded field or by
 * writing Elasticsearch conditions. `buildConfFragment` writes the clauses of one configuration;
 * `ComputeEsQuery` wraps them into a standalone query and `ComputeConfMatchQuery` into a condition
 * inside a caller's nested query. Several configurations are alternatives, so one that accepts the
 * part is enough. `UpdateConfDefinition` stores a definition together with its generated query.
 */
#include <TaskCore/ConfQueries.h>

#include <TaskCore/QueryMapPath.h>

#include <JsonKit/Json2Variant.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <iterator>

namespace kv::conf {

namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;
using tList = qz::qzVariant::qzVariantListImpl;
using tValues = std::set<std::string>;

tList textList(const tValues& values) {
  tList list;
  list.reserve(values.size());
  for (const std::string& value : values) list.push_back(qz::qzVariant(value));
  return list;
}

// The clauses of one configuration under the field prefix, written into
// `query`. A part passes a key when it has no value for it or one of the
// accepted values, and none of the rejected ones. Without any clause the
// fragment matches everything and says so through `matchesAll`.
void buildConfFragment(const tConfEffectivityAndExclusions& conf, const std::string& prefix, tMap& query,
                       const std::set<std::string>* keys, bool* matchesAll) {
  tList& clauses = kv::client::EditListAtPath(query, "bool/must");
  clauses.reserve(conf.effectivity.size() + conf.exclusion.size());
  static const tValues kNone;
  auto accepted = conf.effectivity.begin();
  auto rejected = conf.exclusion.begin();
  // Walks the two sorted maps side by side, so a key present in both yields one clause:
  // effectivity keys a, c with exclusion keys b, c are visited as a, b, c.
  while (accepted != conf.effectivity.end() || rejected != conf.exclusion.end()) {
    const std::string* key;
    const tValues* acceptedValues = &kNone;
    const tValues* rejectedValues = &kNone;
    if (rejected == conf.exclusion.end() ||
        (accepted != conf.effectivity.end() && accepted->first <= rejected->first)) {
      key = &accepted->first;
      acceptedValues = &accepted->second;
      // The same key on the other side is consumed here as well; otherwise it would come round
      // again as a second clause.
      if (rejected != conf.exclusion.end() && rejected->first == *key) rejectedValues = &(rejected++)->second;
      ++accepted;
    } else {
      key = &rejected->first;
      rejectedValues = &rejected->second;
      ++rejected;
    }
    // Both iterators have moved on already, so skipping a key cannot stall the loop.
    if (keys != nullptr && keys->count(*key) == 0) continue;
    const std::string field = prefix + "." + *key;
    tMap clause;
    if (!acceptedValues->empty()) {
      tList& either = kv::client::EditListAtPath(clause, "bool/should");
      tMap absent;
      kv::client::EditMapAtPath(absent, "bool/must_not/exists")["field"] = field;
      tMap terms;
      kv::client::EditMapAtPath(terms, "terms")[field] = textList(*acceptedValues);
      either.push_back(std::move(absent));
      either.push_back(std::move(terms));
      // At least one of the two alternatives, field absent or accepted value, must hold. Rejected
      // values go into the same bool below, so both conditions apply to the key together.
      kv::client::EditMapAtPath(clause, "bool")["minimum_should_match"] = 1;
    }
    if (!rejectedValues->empty())
      kv::client::EditMapAtPath(clause, "bool/must_not/terms")[field] = textList(*rejectedValues);
    if (!clause.empty()) clauses.push_back(std::move(clause));
  }
  // `clauses` refers into `query`, so its emptiness is read before the clear below destroys it.
  const bool all = clauses.empty();
  if (all) {
    query.clear();
    query["match_all"] = tMap();
  }
  if (matchesAll != nullptr) *matchesAll = all;
}

// Merge walk over two sorted sets up to the first common value: {a, d} and {b, d} step past a,
// then b, and meet at d. An empty set shares nothing.
bool sharesValue(const tValues& first, const tValues& second) {
  auto a = first.begin();
  auto b = second.begin();
  while (a != first.end() && b != second.end()) {
    if (*a < *b) ++a;
    else if (*b < *a) ++b;
    else return true;
  }
  return false;
}

// An empty field or an empty configuration list restricts nothing. Otherwise one configuration
// must accept all keys of the field by itself; keys accepted by different configurations do not
// add up.
bool acceptsMap(const tMap& field, const tConfEffectivityList& confs) {
  if (confs.empty() || field.empty()) return true;
  std::map<std::string, tValues> values;
  for (const auto& [key, value] : field) {
    std::vector<std::string> texts = value.toStringList();
    // A key without values counts as absent, and an absent key is not tested.
    if (texts.empty()) continue;
    values[key] = tValues(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  }
  for (const tConfEffectivityAndExclusions* conf : confs) {
    // With field values k = {1, 2}, an effectivity k = {2, 3} passes because 2 is shared, while an
    // exclusion k = {1} refuses the field although 2 is not excluded.
    const bool accepts = std::all_of(values.begin(), values.end(), [conf](const auto& entry) {
      const auto accepted = conf->effectivity.find(entry.first);
      if (accepted != conf->effectivity.end() && !accepted->second.empty() &&
          !sharesValue(accepted->second, entry.second))
        return false;
      const auto rejected = conf->exclusion.find(entry.first);
      return rejected == conf->exclusion.end() ||
             (!rejected->second.empty() && !sharesValue(rejected->second, entry.second));
    });
    if (accepts) return true;
  }
  return false;
}

} // namespace

// A map is one effectivity; a list holds alternatives of which one must be accepted, and items
// that are not maps never match. An empty list or a field of another type means no restriction and
// passes.
bool IsEffectivityFieldMatchConfs(const qz::qzVariant& field, const tConfEffectivityList& confs) {
  if (field.getType() == qz::qzVariant::MAP) return acceptsMap(field.getMap(), confs);
  if (field.getType() != qz::qzVariant::LIST) return true;
  const tList& list = field.getList();
  if (list.empty()) return true;
  return std::any_of(list.begin(), list.end(), [&confs](const qz::qzVariant& item) {
    return item.getType() == qz::qzVariant::MAP && acceptsMap(item.getMap(), confs);
  });
}

bool ComputeEsQuery(const tConfEffectivityAndExclusions& conf, std::string& json) {
  tMap query;
  // Conditions under filter do not score, so this gives every hit the same score.
  kv::client::EditMapAtPath(query, "bool/must/match_all");
  tList& filters = kv::client::EditListAtPath(query, "bool/filter/bool/must");
  tMap exists;
  kv::client::EditMapAtPath(exists, "exists")["field"] = "effectivity";
  tMap nested;
  tMap& inner = kv::client::EditMapAtPath(nested, "nested");
  inner["path"] = "effectivity";
  // For a configuration without values the fragment is match_all, so any part with a nested
  // effectivity then matches.
  buildConfFragment(conf, "effectivity", kv::client::EditMapAtPath(inner, "query"), nullptr, nullptr);
  filters.push_back(std::move(exists));
  filters.push_back(std::move(nested));
  // Our own maps of texts and integers always write.
  qz::json::Json2Variant::Convert(query, json, false);
  return true;
}

// Gives back in `insertion` the map inside `query` where the caller must write its own conditions.
// Without a restriction that is `query` itself; otherwise it is the must beside the effectivity
// alternatives, so both apply. The pointer is valid only as long as `query` and that entry are.
void ComputeConfMatchQuery(const tConfEffectivityList* confs, const std::string& nestedPath, tMap& query,
                           tMap*& insertion, const std::set<std::string>* keys) {
  insertion = &query;
  if (confs == nullptr || confs->empty()) return;
  const std::string prefix = nestedPath + ".effectivity";
  tList fragments;
  fragments.reserve(confs->size());
  for (const tConfEffectivityAndExclusions* conf : *confs) {
    bool matchesAll = false;
    buildConfFragment(*conf, prefix, fragments.push_back(tMap()).editMap(), keys, &matchesAll);
    // This configuration accepts everything, which makes the other alternatives pointless. The
    // fragments are still local, so `query` is untouched and `insertion` still points at it.
    if (matchesAll) return;
  }
  kv::client::EditMapAtPath(query, "bool")["minimum_should_match"] = 1;
  tList& either = kv::client::EditListAtPath(query, "bool/should");
  either.clear();
  // Two alternatives: the part has no effectivity at all, or a nested effectivity object satisfies
  // at least one fragment.
  tMap absent;
  kv::client::EditMapAtPath(absent, "bool/must_not/exists")["field"] = prefix;
  tMap nested;
  tMap& inner = kv::client::EditMapAtPath(nested, "nested");
  inner["path"] = prefix;
  tMap& innerBool = kv::client::EditMapAtPath(inner, "query/bool");
  innerBool["minimum_should_match"] = 1;
  innerBool["should"] = std::move(fragments);
  either.push_back(std::move(absent));
  either.push_back(std::move(nested));
  insertion = &kv::client::EditMapAtPath(query, "bool/must");
}

// Returns false when the text is not a definition, before touching the database, or when the
// statement fails, which is logged with the id.
bool UpdateConfDefinition(qz::pg::qzPostgreConnection& connection, bool flag, const std::string& json,
                          std::int64_t a, std::int64_t b) {
  ConfInformation definition;
  if (!definition.fromJson(json)) return false;
  std::string esQuery;
  ComputeEsQuery(definition.conf, esQuery);
  qz::pg::qzPostgreSynchronousBinaryQuery query(connection);
  // The placeholders, the type list and the setter indexes, which count from 1, describe the same
  // six parameters in the same order; a change to one needs the others.
  query.setStatement("SELECT \"Metadata\".confs_createOrUpdateDefinition($1,$2,$3,$4,$5,$6);",
                     {qz::pg::PG_BOOL, qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_INT8,
                      qz::pg::PG_INT8},
                     true);
  query.setParameterValueAsBoolean(1, flag);
  query.setParameterValueAsText(2, definition.id);
  query.setParameterValueAsText(3, esQuery);
  // The definition is passed on as received, next to the query derived from it.
  query.setParameterValueAsText(4, json);
  query.setParameterValueAsInt64(5, a);
  query.setParameterValueAsInt64(6, b);
  if (query.exec()) return true;
  qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
      << "Fail to create conf : '" << definition.id << "' " << query.getLastErrorMsg();
  return false;
}

} // namespace kv::conf
