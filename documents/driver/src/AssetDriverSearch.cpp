// The search and aggregation requests: the bodies posted to the index's
// "_search" (filled templates, so that their layout is the one the index
// administrators know), and the reading of its answers. Answers are outside
// input: every member is checked for its kind before it is used, and an
// answer of another shape is reported with its body.

#include <TaskCore/AssetDriver.h>

#include "AssetDriverTasks.h"

#include <TaskCore/Container.h>
#include <TaskCore/CqlToElastic.h>

#include <HttpKit/HttpHelpers.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzLogObject.h>

#include <QFile>

#include <algorithm>
#include <limits>

namespace kv::asset {

namespace {

using qz::qzVariant;
using tMap = qzVariant::qzVariantMapImpl;
using tList = qzVariant::qzVariantListImpl;
using tStatus = AssetDriver::RequestResultStatus;

/// The template's text, read at each use; null when it cannot be opened.
QString ReadTemplate(const char* name) {
  // The ":/" prefix makes this a path in Qt's resource system, so the template comes from the
  // resources registered with the program, not from the disk.
  QFile file(QStringLiteral(":/es_search/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

QString ToJson(const tList& list) {
  std::string text;
  qz::json::Json2Variant::Convert(list, text, false);
  return QString::fromStdString(text);
}

QString ToJson(const tMap& map) {
  std::string text;
  qz::json::Json2Variant::Convert(map, text, false);
  return QString::fromStdString(text);
}

/// One clause: a bool query whose "must" (all of) or "should" (any of)
/// lists one term query per value. Field names may hold dots: only "/"
/// separates path levels.
void AppendTermsClause(tList& clauses, const std::string& field, const QStringList& values,
                       bool allOf) {
  // An empty selection means no restriction. A clause with an empty list is therefore not written
  // at all.
  if (values.isEmpty()) return;
  tMap clause;
  // For the field "tags", the values a and b and allOf set, the finished clause is
  // {"bool":{"must":[{"term":{"tags":"a"}},{"term":{"tags":"b"}}]}}. `terms` refers into `clause`,
  // so it must not be used after the move below.
  qzVariant& terms = clause.editValuePath(allOf ? "bool/must" : "bool/should",
                                          qzVariant(qzVariant::LIST), '/');
  const std::string path = "term/" + field;
  for (const QString& value : values) {
    tMap term;
    term.editValuePath(path.c_str(), qzVariant(), '/') = value.toStdString();
    terms.editList().push_back(std::move(term));
  }
  clauses.push_back(std::move(clause));
}

// Both pointers refer to string literals, so nothing here is owned or freed.
struct SortOrder {
  const char* mField;
  const char* mOrder;
};

// The fields are names in the index and must match its mapping; the template receives field and
// order as two separate values.
SortOrder SortOf(AssetDriver::QuerySortBy sortBy) {
  switch (sortBy) {
  case AssetDriver::QSB_SaveUser:
    return {"revinfo.saveuser", "asc"};
  case AssetDriver::QSB_SaveDateDescending:
    return {"revinfo.savedate", "desc"};
  case AssetDriver::QSB_SaveDateAscending:
    return {"revinfo.savedate", "asc"};
  case AssetDriver::QSB_AppType:
    return {"apptype", "desc"};
  case AssetDriver::QSB_Name:
    return {"name._raw", "asc"};
  }
  // Reached by a value that none of the cases names; the field is then empty. Since the switch has
  // no default, compilers that check enum switches can point out a missing enumerator.
  return {"", "desc"};
}

/// The text as one quoted phrase of the search language, whatever it holds:
/// its scanner reads `\"` as a quote and keeps any other backslash pair as
/// it stands, so each quote is escaped, and a run of backslashes before a
/// quote of the text or the closing one is made even (one more when it is
/// odd), so that it escapes nothing.
QString QuotedPhrase(const QString& text) {
  // The text a"b becomes "a\"b" with its surrounding quotes. The text a\"b, which has an odd run
  // before its quote, becomes "a\\\"b": one backslash to complete the pair, one to escape the
  // quote.
  QString phrase;
  phrase.reserve(text.size() + 2);
  phrase += QLatin1Char('"');
  int backslashes = 0;
  for (const QChar c : text) {
    if (c == QLatin1Char('"')) {
      if (backslashes % 2 != 0) phrase += QLatin1Char('\\');
      phrase += QLatin1Char('\\');
    }
    // Counts the backslashes of the text itself, not those added here, and starts again at zero
    // after any other character. Only the run directly before a quote matters.
    backslashes = c == QLatin1Char('\\') ? backslashes + 1 : 0;
    phrase += c;
  }
  if (backslashes % 2 != 0) phrase += QLatin1Char('\\');
  phrase += QLatin1Char('"');
  return phrase;
}

// The position is the bit number in AggregationTerm: bit 0 tags, bit 1 creator, bit 2 modifier.
// The names return in the answer, where ReadAggregationReply looks for the same three. Each
// fragment must keep its trailing comma, because the caller joins them directly and cuts off one
// character at the end.
const char* const kAggregationFragments[] = {
    "\"tags\" : { \"terms\" : { \"field\" : \"tags\" }},",
    "\"creator\" : { \"terms\" : { \"field\" : \"creationuser\" }},",
    "\"modifier\" : { \"terms\" : { \"field\" : \"revinfo.revisionhistory.saveuser\" }},",
};

tStatus ParseFailure(const std::string& body) {
  return tStatus(AssetDriver::RRST_CriticalError, "Fail to parse POST result " + body);
}

/// Posts the body to the index's "_search"; false with the status set when
/// the request failed. `body` receives the answer whenever there is one.
bool PostSearch(AssetDriver::ThreadCtx& context, const QByteArray& query, tStatus& status,
                std::string& body) {
  const qz::Url url =
      context.mSession.mESParameters.toUrl(context.mSession.mDatabaseName, "_search", {});
  qz::http::HttpHelpers::HttpResult http;
  http.mBody = &body;
  if (!qz::http::HttpHelpers::HttpPostJson(context.mConnection, url, query.constData(),
                                           static_cast<std::uint64_t>(query.size()), 200, &http,
                                           &context.mParameters, nullptr, context.mCancel)) {
    // A cancel also makes the request fail, so it is told apart here. `status` is left untouched
    // on success; the reader of the answer sets it.
    if (context.isCanceled())
      status = tStatus(AssetDriver::RRST_Canceled, QString());
    else
      status = tStatus(AssetDriver::RRST_CriticalError,
                       "Fail to search " + context.mConnection.getLastErrorMsg() +
                           " response was " + body);
    return false;
  }
  return true;
}

// An empty body counts as parsed and yields an empty map. Both readers then miss their first
// member and report the parse failure themselves.
bool ParseReply(const std::string& body, tMap& reply, tStatus& status) {
  reply.clear();
  if (!body.empty() && !qz::json::Json2Variant::Convert(body.data(), body.size(), reply)) {
    status = ParseFailure(body);
    return false;
  }
  return true;
}

// Null stands for an absent member as well as for one of another kind, so a non-null result can go
// straight to getMap() or getList(). The pointer refers into `map` and lasts no longer than it.
const qzVariant* Member(const tMap& map, const char* key, qzVariant::Type type) {
  const auto found = map.find(key);
  if (found == map.end() || found->second.getType() != type) return nullptr;
  return &found->second;
}

// The clamp comes before the cast, which would otherwise wrap: with a 32-bit unsigned int,
// 5000000000 becomes 4294967295 instead of 705032704, and -1 becomes 0.
unsigned int HitCount(const qzVariant& total) {
  const std::int64_t value = total.toInteger();
  return static_cast<unsigned int>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<unsigned int>::max()));
}

/// Appends the key of every bucket that has one; false without a bucket
/// list.
bool ReadBucketKeys(const qzVariant& aggregation, std::list<std::string>& keys) {
  // Both refusals happen before the first key is appended, so `keys` is unchanged when the result
  // is false. An empty bucket list is a valid answer and gives true.
  if (aggregation.getType() != qzVariant::MAP) return false;
  const qzVariant* buckets = Member(aggregation.getMap(), "buckets", qzVariant::LIST);
  if (buckets == nullptr) return false;
  for (const qzVariant& bucket : buckets->getList()) {
    if (bucket.getType() != qzVariant::MAP) continue;
    const auto key = bucket.getMap().find("key");
    // The key is taken as text whatever its kind, so a numeric key appears as its digits.
    if (key != bucket.getMap().end()) keys.push_back(key->second.toString());
  }
  return true;
}

} // namespace

bool AssetDriver::searchContainers(const QByteArray& query, tSearchCallback callback,
                                   void* userData) {
  return startTask(new SearchTask(query, callback, userData));
}

// The query text is built here, before the task exists. The task receives the finished bytes and
// not the filter, which therefore need not outlive this call.
bool AssetDriver::getAggregation(AggregationTerm terms, const FilterInformations& filter,
                                 tAggregationCallback callback, void* userData) {
  return startTask(new AggregationTask(createESAggregationQuery(terms, filter), callback, userData));
}

// Returns the clauses as a JSON list and tells through `hasClauses` whether there are any, which
// the text alone would not show conveniently. App types and save users match any of their values,
// tags must all be present.
QString AssetDriver::createESFilter(const FilterInformations& filter, bool& hasClauses) const {
  tList clauses;
  AppendTermsClause(clauses, "apptype", filter.mAppTypes, false);
  AppendTermsClause(clauses, "tags", filter.mTags, true);
  AppendTermsClause(clauses, "revinfo.revisionhistory.saveuser", filter.mSaveUsers, false);
  if (!filter.mIgnoreAccessRights) {
    // Access is granted by any one of three ways, gathered here and joined in one "should" below:
    // a matching team, a read right, or a read-write right.
    tList access;
    AppendTermsClause(access, "teams", filter.mTeams, false);
    // Teams and the user are looked up in the same rights fields, so the prefixes keep a team and
    // a user of the same name apart. The "teams" field above takes the bare names.
    QStringList principals;
    principals.reserve(filter.mTeams.size() + 1);
    for (const QString& team : filter.mTeams)
      principals.push_back(Container::SecurityDescriptor::cTeamPrefix + team);
    // The user is added even when there are no teams, so `principals` is never empty. Unless
    // access rights are ignored, the filter thus has at least the access clause.
    principals.push_back(Container::SecurityDescriptor::cUserPrefix + filter.mUserId);
    const std::string rights = Container::SecurityDescriptor::cSDTag.toStdString();
    AppendTermsClause(access, rights + ".r", principals, false);
    AppendTermsClause(access, rights + ".rw", principals, false);
    if (!access.empty()) {
      tMap either;
      either.editValuePath("bool/should", qzVariant(), '/') = qzVariant(std::move(access));
      clauses.push_back(std::move(either));
    }
  }
  hasClauses = !clauses.empty();
  return ToJson(clauses);
}

// An empty text matches everything, even when nameCheck is set; a name check looks for the name
// and leaves out one id; any other text goes through the CQL translator as a phrase. The result is
// an empty array when the translation fails or the template cannot be opened, so callers can tell
// that no query was made.
QByteArray AssetDriver::createESQuery(const QString& text, const FilterInformations& filter,
                                      std::uint64_t maxHits, QuerySortBy sortBy, bool nameCheck,
                                      const QString& excludedId) const {
  bool filtered = false;
  const QString filterText = createESFilter(filter, filtered);

  tMap query;
  if (text.isEmpty()) {
    query["match_all"] = qzVariant(tMap());
  } else if (nameCheck) {
    // The name is lowered before it is compared with "name._lc". The path is split at "/", so the
    // dots stay part of the field name.
    query.editValuePath("bool/must/match/name._lc", qzVariant(), '/') =
        text.toLower().toStdString();
    // Keeps the container with this id out of the hits, so that its own name does not count as a
    // match.
    query.editValuePath("bool/must_not/match/revinfo.id", qzVariant(), '/') =
        excludedId.toStdString();
  } else {
    // Quoting makes the translator read the user's words as one phrase, so operators and quotes
    // typed in the text do not act as search syntax.
    if (!mCqlToElastic->fromCQLQuery(QuotedPhrase(text), kv::client::CqlToElastic::SearchQuery,
                                     query)) {
      qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
          << "Fail to build asset FTS query";
      return QByteArray();
    }
    // The id is added as a further alternative beside the translated phrase, so a text that is a
    // container's id can find that container.
    qzVariant& should = query.editValuePath("bool/should", qzVariant(qzVariant::LIST), '/');
    // editList() below needs a list; a value of another kind at this place gives way to a new,
    // empty one.
    if (should.getType() != qzVariant::LIST) should = qzVariant(qzVariant::LIST);
    tMap byId;
    byId.editValuePath("match/revinfo.id", qzVariant(), '/') = text.toStdString();
    should.editList().push_back(std::move(byId));
  }

  const SortOrder sort = SortOf(sortBy);
  // The two templates take different numbers of values, so this choice and the arg() calls below
  // must agree.
  const QString body = ReadTemplate(filtered ? "elastic.tpl" : "elastic_unfiltered.tpl");
  if (body.isNull()) return QByteArray();
  const QString hits = QString::number(maxHits);
  const QString field = QString::fromUtf8(sort.mField);
  const QString order = QString::fromUtf8(sort.mOrder);
  // One pass: a value that holds "%1" is never taken for a placeholder.
  if (filtered) return body.arg(hits, field, order, filterText, ToJson(query)).toUtf8();
  // Here %4 is the query. In the filtered template %4 is the filter and %5 the query, while %1 to
  // %3 are hits, field and order in both.
  return body.arg(hits, field, order, ToJson(query)).toUtf8();
}

QByteArray AssetDriver::createESAggregationQuery(AggregationTerm terms,
                                                 const FilterInformations& filter) {
  bool filtered = false;
  const QString filterText = createESFilter(filter, filtered);
  QString aggregations;
  // With terms equal to 5, bits 0 and 2 are set and the tags and modifier fragments are joined.
  // Bits beyond the table are ignored.
  for (unsigned bit = 0; bit < std::size(kAggregationFragments); ++bit)
    if ((static_cast<std::uint32_t>(terms) & (1u << bit)) != 0)
      aggregations += QLatin1String(kAggregationFragments[bit]);
  if (aggregations.isEmpty()) return QByteArray();
  // Cuts the comma of the last fragment, since JSON allows none before a closing brace. The test
  // above ensures that there is something to cut.
  aggregations.chop(1);
  const QString body = ReadTemplate("elastic_aggregate.tpl");
  if (body.isNull()) return QByteArray();
  // This template takes the filter in every case, also when it has no clauses, so `filtered` does
  // not choose between two templates here.
  return body.arg(filterText, aggregations).toUtf8();
}

// Appends to `results` and sets the status on every way out. `total` is written before the list of
// hits is checked, so it counts only when the status is RRST_Ok.
void AssetDriver::ReadSearchReply(const std::string& body, tSearchResults& results,
                                  unsigned int& total, RequestResultStatus& status) {
  tMap reply;
  if (!ParseReply(body, reply, status)) return;
  const qzVariant* hits = Member(reply, "hits", qzVariant::MAP);
  if (hits == nullptr) {
    status = ParseFailure(body);
    return;
  }
  const auto count = hits->getMap().find("total");
  if (count == hits->getMap().end()) {
    status = ParseFailure(body);
    return;
  }
  // This is the index's own count of matches. It can exceed the number of containers returned,
  // which the query limits through maxHits.
  total = HitCount(count->second);
  const qzVariant* list = Member(hits->getMap(), "hits", qzVariant::LIST);
  if (list == nullptr) {
    status = ParseFailure(body);
    return;
  }
  for (const qzVariant& hit : list->getList()) {
    if (hit.getType() != qzVariant::MAP) continue;
    const tMap& fields = hit.getMap();
    const qzVariant* source = Member(fields, "_source", qzVariant::MAP);
    // A hit without a string "_id" or without a "_source" object is passed over, and the remaining
    // hits are still read.
    if (Member(fields, "_id", qzVariant::STRING) == nullptr || source == nullptr) continue;
    // A copy, because `source` points into the const reply and the next lines replace members.
    tMap document = source->getMap();
    // Contents and resources are replaced by empty ones, whatever the index holds, so a container
    // from a search carries its description but no contents.
    document["contents"] = qzVariant(tList());
    document["resources"] = qzVariant(tMap());
    PrivateContainer& container = results.emplace_back();
    container.fromVariantMap(document);
    const auto revision = document.find("_rev");
    container.setCommitRevision(revision == document.end()
                                    ? QByteArray()
                                    : QByteArray::fromStdString(revision->second.toString()));
  }
  status = tStatus(RRST_Ok, QString());
}

// One aggregation without a bucket list fails the whole answer. Entries stored before it stay in
// `results`, so the status has to be looked at first.
void AssetDriver::ReadAggregationReply(const std::string& body, tAggregationResults& results,
                                       RequestResultStatus& status) {
  tMap reply;
  if (!ParseReply(body, reply, status)) return;
  const qzVariant* aggregations = Member(reply, "aggregations", qzVariant::MAP);
  // "myAggs" is the name the request gives the enclosing aggregation, so it must agree with the
  // template. A missing outer object and a missing inner one both end in the null test below.
  const qzVariant* mine =
      aggregations ? Member(aggregations->getMap(), "myAggs", qzVariant::MAP) : nullptr;
  if (mine == nullptr) {
    status = ParseFailure(body);
    return;
  }
  for (const auto& [name, aggregation] : mine->getMap()) {
    // Elasticsearch puts this number beside the named aggregations. It has no buckets, and
    // ReadBucketKeys would refuse it and fail the answer.
    if (name == "doc_count") continue;
    std::list<std::string> keys;
    if (!ReadBucketKeys(aggregation, keys)) {
      status = ParseFailure(body);
      return;
    }
    if (name == "tags")
      results[AT_Tags] = std::move(keys);
    else if (name == "creator")
      results[AT_Creator] = std::move(keys);
    else if (name == "modifier")
      results[AT_Modifier] = std::move(keys);
  }
  status = tStatus(RRST_Ok, QString());
}

// PostSearch has already set the status when it fails, so returning is enough. The cast relies on
// this function being given SearchTask objects only.
void AssetDriver::ProcessSearchTask(ThreadTask& base, ThreadCtx& context) {
  auto& task = static_cast<SearchTask&>(base);
  std::string body;
  if (!PostSearch(context, task.mQuery, task.mStatus, body)) return;
  ReadSearchReply(body, task.mResults, task.mCount, task.mStatus);
}

// Same course as for a search, with the cast relying on an AggregationTask.
void AssetDriver::ProcessAggregationTask(ThreadTask& base, ThreadCtx& context) {
  auto& task = static_cast<AggregationTask&>(base);
  std::string body;
  if (!PostSearch(context, task.mQuery, task.mStatus, body)) return;
  ReadAggregationReply(body, task.mResults, task.mStatus);
}

} // namespace kv::asset
