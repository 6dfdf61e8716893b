// What the search river removes: the documents of the index that the store
// no longer holds (paged under the store's cleanup fence), and the headers
// of a batch that the index already holds at least as new.

#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>

#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "DaemonRelayCoreLog.h"
#include "EsAdapterRequests.h"
#include "EsBulkBody.h"
#include "FormatDuration.h"

#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpConnectionPool.h>
#include <JsonKit/Json2Variant.h>
#include <JsonKit/JsonStreamer.h>

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzVariantListImpl.h>

#include <chrono>

namespace kv::proxy {
namespace {

using impl::tEsMap;
using qz::qzVariant;
using Functor = DocStoreRiverEsAdapter::RetrieveDocsFromIndexFunctorInterface;

constexpr const char* kIndexInfo = "com.3davavi:indexinfo";
constexpr const char* kIndexMapping = "com.3davavi:indexmapping";
// Elasticsearch 6 refuses a query of more than 1,024 clauses; a group stays
// below that whatever the time-stamp condition.
constexpr std::size_t kMaxHeadersPerSearch = 1019;

// Gives the Elasticsearch range operator for a policy. A policy outside these four yields null,
// which requestDocuments takes as a search by id alone, whatever the time stamp.
const char* TsOperator(Functor::TsPolicy policy) {
  switch (policy) {
  case Functor::TsLower: return "lt";
  case Functor::TsLowerOrEqual: return "lte";
  case Functor::TsGreaterOrEqual: return "gte";
  case Functor::TsGreater: return "gt";
  default: return nullptr;
  }
}

std::string Joined(const qz::qzVariant::qzVariantListImpl& values) {
  std::string text;
  for (const qzVariant& value : values) {
    if (!text.empty()) text += ' ';
    text += value.toString();
  }
  return text;
}

/// One page's (or the tail's) query: ids in (after, upTo] (no upper bound
/// when `upTo` is null) that `keep` does not list.
tEsMap RangeQuery(const std::string& after, const std::string* upTo, qz::qzVariant::qzVariantListImpl keep) {
  // The lower bound is excluded and the upper one included, so successive pages join without gap
  // or overlap. With after "a" and upTo "d", the ids "b" and "d" are in range and "a" is not;
  // those listed in keep are then spared.
  tEsMap query;
  query.editValuePath("query/bool/filter/range/id/gt", qzVariant(after), '/');
  if (upTo != nullptr) query.editValuePath("query/bool/filter/range/id/lte", qzVariant(*upTo), '/');
  query.editValuePath("query/bool/must_not/ids/type", qzVariant("_doc"), '/');
  query.editValuePath("query/bool/must_not/ids/values", qzVariant(std::move(keep)), '/');
  return query;
}

// Deletes what the query matches and returns the number in count, which is 0 if the request fails.
// With listFirst the same query is first run as a search, only to log the ids.
bool RunDeleteByQuery(qz::http::HttpConnection& connection, const qz::Url& url, const tEsMap& query, int& count,
                      bool listFirst) {
  count = 0;
  if (listFirst) {
    qz::Url search = url;
    // Swapping the last path segment turns the delete address into the search address of the same
    // index, so the log shows what this query matches.
    if (!search.editPath().empty()) search.editPath().back() = "_search";
    // The list is for the log only, so sources are left out and at most 10,000 ids are asked for;
    // the logged total can be larger than the number of ids.
    search.setUrlParameters({{"size", "10000"}, {"_source", "false"}});
    std::string answer;
    qz::http::HttpHelpers::HttpResult result;
    result.mBody = &answer;
    if (HttpPostJsonFromVariantMap(connection, search, query, 200, &result)) {
      tEsMap hits;
      qz::json::ParseJsonMap(answer, hits);
      const std::int64_t total = hits.getValuePath("hits/total", qzVariant(0), '/').toInteger();
      if (total != 0) {
        qz::qzVariant::qzVariantListImpl ids;
        const qzVariant list = hits.getValuePath("hits/hits", qzVariant(), '/');
        if (list.getType() == qzVariant::LIST)
          for (const qzVariant& hit : list.getList())
            if (hit.getType() == qzVariant::MAP) ids.push_back(hit.getMap().getValue("_id", qzVariant("")));
        impl::Debug("esriver") << "About to delete " << total << " documents " << Joined(ids);
      }
    } else {
      // A failed listing is only logged; the deletion below runs all the same.
      impl::Debug("esriver") << "Fail to retrieve documents that will be deleted " << connection.getLastErrorMsg()
                             << " response was " << answer;
    }
  }
  std::string answer;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &answer;
  if (!HttpPostJsonFromVariantMap(connection, url, query, 200, &result)) {
    impl::Critical() << "Fail to remove docs from index " << connection.getLastErrorMsg() << " response was "
                     << answer;
    return false;
  }
  return impl::ReadDeleteByQueryAnswer(answer, count);
}

} // namespace

// Reads the store's cleanup fence as text, so it can be compared with, and stored as, a plain
// string. A table with no row or with several counts as a failure, since no single fence could
// then be chosen.
bool DocStoreRiverEsAdapter::getCleanupFence(std::string& fence) {
  qz::pg::qzPostgreConnectionLocker pg(mPgPool, mPgParameters, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!pg.isConnectionValid()) {
    impl::Critical() << "Fail to open doc store " << pg.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(pg);
  if (!query.execSynchronous("SELECT endts::text FROM \"DocStore\".\"CleanupFence\"") ||
      query.getResult().getRowCount() != 1) {
    impl::Critical() << "Fail to retrieve cleanup fence " << query.getLastErrorMsg();
    return false;
  }
  fence = query.getResult().getValueAsText(0, 0);
  return true;
}

// Walks through the store's names in order, page by page, and deletes from the index the ids that
// lie between two names of the store without being one of them. A last query handles the ids after
// the final name. The fence is stored only when all of this has succeeded, so an aborted run is
// repeated at a later start.
bool DocStoreRiverEsAdapter::runIndexCleanup(IndexInfo& info, const bool& stop) {
  const auto start = std::chrono::steady_clock::now();
  std::string fence;
  if (!getCleanupFence(fence)) return false;
  // An unchanged fence means that this cleanup was already done, so the whole walk is spared.
  if (fence == info.cleanupFence) return true;

  qz::pg::qzPostgreConnectionLocker pg(mPgPool, mPgParameters, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!pg.isConnectionValid()) {
    impl::Critical() << "Fail to open doc store " << pg.getLastError();
    return false;
  }
  qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
  if (http == nullptr) {
    impl::Critical() << "Fail to refresh index no connection to " << mEsParameters.toDisplayableUrl();
    return false;
  }
  qz::http::HttpConnection& connection = *http;
  // Delete by query works on what a search can see, so without this refresh recently indexed
  // documents could be missed.
  if (!kv::deployment::MetadataSwissKnife::RefreshESIndex(connection, mEsParameters.toUrl(mIndexingAliasName, {}))) {
    impl::Critical() << "Fail to refresh index " << connection.getLastErrorMsg();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery page(pg);
  // Each page starts after the last name of the one before, so no offset has to be counted. The
  // "C" collation sorts by bytes, as the std::string comparisons below do; a language-dependent
  // order would put names on the wrong side of a page bound.
  if (!page.setStatement("SELECT docname FROM \"DocStore\".\"Documents\" WHERE docname COLLATE \"C\" > $1 ORDER BY "
                         "docname COLLATE \"C\" ASC LIMIT 10000",
                         {qz::pg::PG_TEXT}, true)) {
    impl::Critical() << "Fail to list doc from source store " << page.getLastErrorMsg();
    return false;
  }
  const qz::Url deleteUrl = indexingUrl("_delete_by_query");
  const std::string indexInfo = kIndexInfo;
  std::string last;
  std::int64_t total = 0;
  for (;;) {
    if (isStopRequested(stop)) return false;
    if (!page.setParameterValueAsText(1, last) || !page.exec()) {
      impl::Critical() << "Fail to list doc from source store " << page.getLastErrorMsg();
      return false;
    }
    const qz::pg::qzPostgreResult& rows = page.getResult();
    const int count = rows.getRowCount();
    // No name is left after last. An empty store ends here on the first pass, and the query after
    // the loop then covers the whole range.
    if (count == 0) break;
    qz::qzVariant::qzVariantListImpl names;
    // One place more than the rows, for the index info id that may be added below.
    names.reserve(static_cast<std::size_t>(count) + 1);
    for (int row = 0; row < count; ++row) names.push_back(qzVariant(rows.getValueAsText(row, 0)));
    // The rows are sorted, so the last name is the upper bound of the page. It has to be taken
    // before the index info id is appended, which would otherwise become the bound.
    const std::string upTo = names.back().getString();
    // The index info document is written by the river itself and need not be in the store, so it
    // must be spared in the range it falls into. For last "a" and upTo "d" it is added, because
    // its id starts with "c"; for the next page, from "d" on, it is not.
    if (last < indexInfo && indexInfo <= upTo) names.push_back(qzVariant(indexInfo));
    const tEsMap query = RangeQuery(last, &upTo, names);
    int deleted = 0;
    if (!RunDeleteByQuery(connection, deleteUrl, query, deleted, mVerbose)) return false;
    total += deleted;
    if (mVerbose && deleted != 0)
      impl::Debug("esriver") << "Delete " << deleted << " documents from '" << mIndexingAliasName << "' whose id is > '"
                             << last << "' && <= '" << upTo << "' && != " << Joined(names);
    last = upTo;
  }
  qz::qzVariant::qzVariantListImpl keep;
  // If no page reached the index info id, it lies in this open range and has to be spared here
  // instead.
  if (last < indexInfo) keep.push_back(qzVariant(indexInfo));
  int deleted = 0;
  if (!RunDeleteByQuery(connection, deleteUrl, RangeQuery(last, nullptr, keep), deleted, mVerbose)) return false;
  total += deleted;
  if (mVerbose && deleted != 0)
    impl::Debug("esriver") << "Delete " << deleted << " documents from '" << mIndexingAliasName << "' whose id is > '"
                           << last << "'";

  // The mapping is read again so that the fence is added to the current _meta, and the other
  // entries, such as the last sequence number, are sent back with it.
  tEsMap mapping;
  long status = 0;
  if (!impl::GetJson(connection, indexingUrl("_mapping"), mapping, status) || mapping.empty()) {
    impl::Critical() << "Fail to retrieve mapping " << connection.getLastErrorMsg();
    return false;
  }
  tEsMap meta = impl::MappingPart(mapping, "_meta");
  // This is the value read at the start, not a new one. If the store's fence moved during the run,
  // the two differ at the next start and the cleanup runs again.
  meta["cleanupfence"] = fence;
  if (!impl::PutMeta(connection, indexingUrl("_mapping", "_doc"), meta)) {
    impl::Critical() << "Fail to update mapping (after cleanup) " << connection.getLastErrorMsg();
    return false;
  }
  if (mVerbose) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    impl::Debug("esriver") << mProjectName << " => run index cleanup in "
                           << impl::formatDuration(std::max<std::int64_t>(1, ms.count()), 1, false) << ", remove "
                           << total << " docs, write fence " << fence;
  }
  return true;
}

// Shortens a batch before its contents are needed, by dropping the headers whose document the
// index already holds with the same or a later time stamp. If the batch carries an index mapping
// other than the one in use, it asks for a restart instead and leaves the headers untouched.
bool DocStoreRiverEsAdapter::removeDocumentsThatAreNotNeeded(std::list<DocStoreRiver::DocStoreEntryHeader>& headers,
                                                             bool& needRestart, const bool& stop) {
  const DocStoreRiver::DocStoreEntryHeader* mappingHeader = nullptr;
  for (const DocStoreRiver::DocStoreEntryHeader& header : headers)
    if (header.type == DT_ProjectDocument && header.docname == kIndexMapping) mappingHeader = &header;
  if (mappingHeader != nullptr) {
    IndexInfo indexing;
    if (!RetrieveIndexInfo(mIndexingAliasName, indexing, mHttpPool, mEsParameters)) return false;
    // Only a mapping with a new sequence number calls for a restart; meeting again the one the
    // index was built from lets the batch go on.
    if (indexing.isMissingOrShouldBeRecreated() || indexing.mappingSeq != mappingHeader->seq) {
      needRestart = true;
      return true;
    }
  }
  qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
  if (http == nullptr) {
    impl::Critical() << "Fail to fetch documents from es index no connection to " << mEsParameters.toDisplayableUrl();
    return false;
  }
  std::set<std::string> found;
  RetrieveDocsFromIndexFunctor functor(stop, found);
  // Greater or equal is the right test here: a header with ts 50 is dropped if the index holds 50
  // or 60, and kept if it holds 40 or nothing. Only ids are needed, so no source is fetched.
  if (!functor.requestDocuments(headers, RetrieveDocsFromIndexFunctorInterface::TsGreaterOrEqual, false, *http,
                                indexingUrl("_search")))
    return false;
  // The walk can stop as soon as every found id has been used up, as no later header can match.
  for (auto header = headers.begin(); header != headers.end() && !found.empty();) {
    const auto hit = found.find(header->docname);
    if (hit == found.end()) {
      ++header;
      continue;
    }
    found.erase(hit);
    header = headers.erase(header);
  }
  return true;
}

DocStoreRiverEsAdapter::RetrieveDocsFromIndexFunctorInterface::~RetrieveDocsFromIndexFunctorInterface() = default;

// Searches the index for the given headers in groups and hands every hit to onDocument. It returns
// false at the first failure or when onDocument refuses to go on, so earlier hits may already have
// been delivered by then.
bool DocStoreRiverEsAdapter::RetrieveDocsFromIndexFunctorInterface::requestDocuments(
    const std::list<DocStoreRiver::DocStoreEntryHeader>& headers, TsPolicy policy, bool withSource,
    qz::http::HttpConnection& connection, const qz::Url& searchUrl) {
  // Both sizes are estimates that avoid repeated growth, not limits: 1,000 headers reserve 128,000
  // bytes for the request, and the vectors still grow if names are long.
  mRequestBuffer.reserve(128 * headers.size());
  mResponseBuffer.reserve((withSource ? 1000 : 256) * headers.size());
  static const char* const kSourceFields[] = {
      "category", "datab64", "description", "dynamic_templates", "effectivity", "exclusion", "id",
      "metadata", "metadatamapping", "mime-type", "name", "profiles", "scriptbase64", "settings",
      "subtype", "taskscripts", "tasksettings", "type", "ts", "url", "version"};
  const char* const op = TsOperator(policy);
  qz::http::HttpConnection::ConnectionParameters parameters;
  parameters.mLowSpeedLimit = 1;
  parameters.mLowSpeedTimeSec = 120;

  auto next = headers.begin();
  while (next != headers.end()) {
    mRequestBuffer.clear();
    std::size_t k = 0;
    {
      qz::qzIoDeviceByteContainer<std::vector<char>> device(mRequestBuffer);
      qz::json::JsonStreamer writer(&device, false);
      writer.begin(qz::json::LEVEL_OBJECT);
      writer.fieldObjectBegin("query");
      writer.fieldObjectBegin("bool");
      // One matching header is enough for a document to be a hit.
      writer.fieldVariant("minimum_should_match", qzVariant(1));
      writer.arrayBegin("should");
      // The iterator is shared by all rounds, so each group goes on where the last one ended:
      // 2,500 headers give groups of 1,019, 1,019 and 462.
      for (; next != headers.end() && k < kMaxHeadersPerSearch; ++next, ++k) {
        writer.arrayObjectBegin();
        if (op == nullptr) {
          writer.fieldObjectBegin("term");
          writer.fieldString("id", next->docname);
          writer.fieldObjectEnd();
        } else {
          writer.fieldObjectBegin("bool");
          // Both conditions must hold for the same document. The time stamp belongs to this header
          // alone, so it cannot be moved out into one filter for the whole group.
          writer.arrayBegin("must");
          writer.arrayObjectBegin();
          writer.fieldObjectBegin("range");
          writer.fieldObjectBegin("ts");
          writer.fieldVariant(op, qzVariant(next->ts));
          writer.fieldObjectEnd();
          writer.fieldObjectEnd();
          writer.arrayObjectEnd();
          writer.arrayObjectBegin();
          writer.fieldObjectBegin("term");
          writer.fieldString("id", next->docname);
          writer.fieldObjectEnd();
          writer.arrayObjectEnd();
          writer.arrayEnd();
          writer.fieldObjectEnd();
        }
        writer.arrayObjectEnd();
      }
      writer.arrayEnd();
      writer.fieldObjectEnd();
      writer.fieldObjectEnd();
      if (withSource) {
        writer.fieldObjectBegin("_source");
        writer.arrayBegin("includes");
        for (const char* field : kSourceFields) writer.arrayString(field);
        writer.arrayEnd();
        writer.fieldObjectEnd();
      } else {
        writer.fieldBool("_source", false);
      }
      // Elasticsearch returns only ten hits by default. Asking for as many as there are headers in
      // the group leaves room for one hit for each id.
      writer.fieldVariant("size", qzVariant(static_cast<std::int64_t>(k)));
      // The writer and its device live only in this block, so the request is complete in
      // mRequestBuffer before it is posted.
      if (!writer.end()) {
        impl::Critical() << "Fail to generate es query";
        return false;
      }
    }
    std::string answer;
    qz::http::HttpHelpers::HttpResult result;
    result.mBody = &answer;
    if (!qz::http::HttpHelpers::HttpPostJson(connection, searchUrl, mRequestBuffer.data(), mRequestBuffer.size(), 200,
                                             &result, &parameters)) {
      impl::Critical() << "Fail to fetch documents from es index " << connection.getLastErrorMsg();
      // With status 400 Elasticsearch explains in the body what it disliked in the query, so that
      // answer is logged as well.
      if (result.mHttpCode == 400) impl::Critical() << answer;
      return false;
    }
    mResponseBuffer.assign(answer.begin(), answer.end());
    tEsMap parsed;
    if (!qz::json::ParseJsonMap(mResponseBuffer, parsed)) {
      impl::Critical() << "Fail to parse es result";
      return false;
    }
    const qz::qzVariant* hits = parsed.findPath("hits/hits", '/');
    // An answer without a hit list counts as no hits for this group. The iterator has already
    // moved on, so the loop takes up the next group.
    if (hits == nullptr || hits->getType() != qzVariant::LIST) continue;
    for (const qzVariant& hit : hits->getList()) {
      if (hit.getType() != qzVariant::MAP) {
        impl::Critical() << "Fail to parse es result";
        return false;
      }
      const tEsMap& entry = hit.getMap();
      tEsMap source;
      const auto found = entry.find("_source");
      // Without a source in the hit, the map stays empty, which is the normal case when withSource
      // is false.
      if (found != entry.end() && found->second.getType() == qzVariant::MAP) source = found->second.getMap();
      if (!kv::deployment::MetadataSwissKnife::IsElasticSearchCompliant(source)) {
        impl::Critical() << "This document could not be indexed, invalid key detected " << impl::CompactJson(source);
        return false;
      }
      const auto id = entry.find("_id");
      std::string name = id != entry.end() && id->second.getType() == qzVariant::STRING ? id->second.getString()
                                                                                         : std::string();
      // The id and the source are passed as references to local copies, valid only during the
      // call; an implementation that wants to keep them has to copy or move them.
      if (!onDocument(name, source)) return false;
    }
  }
  return true;
}

// Both arguments are kept as references, so the flag and the set must outlive the functor. In
// removeDocumentsThatAreNotNeeded the set is a local declared just before it.
DocStoreRiverEsAdapter::RetrieveDocsFromIndexFunctor::RetrieveDocsFromIndexFunctor(const bool& stop,
                                                                                   std::set<std::string>& foundIds)
    : mStop(stop), mFoundIds(foundIds) {}

bool DocStoreRiverEsAdapter::RetrieveDocsFromIndexFunctor::onDocument(std::string& id,
                                                                       qz::qzVariant::qzVariantMapImpl& /*source*/) {
  // The id is recorded before the stop is tested. On a stop the false return ends
  // requestDocuments, and the caller gives up the batch without using the incomplete set.
  mFoundIds.insert(id);
  return !isStopRequested(mStop);
}

} // namespace kv::proxy
