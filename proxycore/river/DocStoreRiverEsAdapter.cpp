/*
 * Feeds one project's documents from the document store into Elasticsearch, using two index slots,
 * "_a" and "_b", and two aliases: the project name and a separate one that indexing writes
 * through. onStartRiver picks the slot and the first sequence number. processDocument decodes
 * contents in place, uploadDocuments sends them in bulk requests, and commitAndSync refreshes the
 * index and records the sequence number reached. After a mapping change the other slot is filled
 * while the old master stays in place, and onAllDocumentsRetrieved then moves the project alias.
 * mIndexingInSecondary carries that state between the calls.
 */
#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>

#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "DaemonRelayCoreLog.h"
#include "DocStoreContentCodec.h"
#include "EsAdapterRequests.h"
#include "EsBulkBody.h"
#include "FormatDuration.h"

#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpConnectionPool.h>
#include <JsonKit/JsonStreamer.h>

#include <qzSystem/qzLog.h>

#include <algorithm>
#include <chrono>

namespace kv::proxy {
namespace {

using impl::tEsMap;
using qz::qzVariant;

constexpr const char* kIndexMapping = "com.3davavi:indexmapping";
// Four minutes (240,000 ms) between periodic commits. uploadDocuments compares with a strict
// "greater than", so exactly 240,000 ms elapsed does not yet commit.
constexpr std::int64_t kCommitPeriodMs = 240 * 1000;

// A steady clock keeps the commit period and the measured rates correct when the system time is
// changed.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool EndsWithA(const std::string& name) { return name.size() >= 2 && name.compare(name.size() - 2, 2, "_a") == 0; }

} // namespace

DocStoreRiverEsAdapter::DocStoreRiverEsAdapter(const qz::elasticsearch::ESConnectionParameters& esParameters,
                                               const std::string& projectName, qz::http::HttpConnectionPool& httpPool,
                                               qz::pg::qzPostgreConnectionPool& pgPool,
                                               const qz::pg::qzPostgreConnectionParameters& pgParameters,
                                               tDocumentCallback callback, void* callbackUserData, bool verbose)
    : mHttpPool(httpPool), mEsParameters(esParameters), mPgPool(pgPool), mPgParameters(pgParameters),
      mProjectName(projectName),
      mIndexingAliasName(kv::deployment::MetadataSwissKnife::ComputeIndexIndexingName(projectName)),
      mClock(&SteadyMs), mDocumentCallback(callback), mCallbackUserData(callbackUserData), mVerbose(verbose) {
  mBulkCallParameters.mLowSpeedLimit = 1;
  mBulkCallParameters.mLowSpeedTimeSec = 120;
}

DocStoreRiverEsAdapter::~DocStoreRiverEsAdapter() = default;

const char* DocStoreRiverEsAdapter::getDebugDisplayName() const { return "es index"; }

bool DocStoreRiverEsAdapter::isNeedToProcessDocuments() { return true; }

// Builds the path on the indexing alias, not on a slot name, so callers follow the alias wherever
// it points. ("_doc", "_bulk") gives alias/_doc/_bulk, while an empty s2 adds no segment, as in
// alias/_mapping.
qz::Url DocStoreRiverEsAdapter::indexingUrl(const std::string& s1, const std::string& s2) const {
  qz::Url::tPath path{mIndexingAliasName, s1};
  if (!s2.empty()) path.push_back(s2);
  return mEsParameters.toUrl(path, {});
}

// Returns in seq the first sequence number to fetch. There are three outcomes: a missing or
// unusable master is recreated from 0, an unchanged mapping resumes on the master, and a changed
// mapping builds or resumes the other slot. A false return means that the river could not be
// prepared.
bool DocStoreRiverEsAdapter::onStartRiver(std::int64_t& seq, bool skipCleanup, const bool& stop) {
  mIndexingInSecondary = false;
  seq = 0;
  mIndexInfoSequenceNumber = -1;
  const std::string& p = mProjectName;

  tEsMap mapping;
  std::int64_t mappingSeq = 0;
  if (!retrieveIndexMapping(mapping, mappingSeq)) return false;
  IndexInfo master;
  if (!RetrieveIndexInfo(p, master, mHttpPool, mEsParameters)) return false;

  if (master.isMissingOrShouldBeRecreated()) {
    impl::Debug("esriver") << p << " => Recreate project index";
    {
      qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
      if (http == nullptr || !RemoveEsMetadataIndex(p, *http, mEsParameters)) return false;
    }
    // The new slot gets both aliases at once, so searches by project name and indexing meet in the
    // same index from the start.
    if (!createIndex('a', mapping, mappingSeq, {p, mIndexingAliasName})) return false;
    qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
    // A leftover "_b" index does not stop the start: without a connection the drop is skipped, and
    // its result is not tested.
    if (http != nullptr) DropIndex(*http, mEsParameters, p, 'b');
    seq = 0;
    return true;
  }

  const char m = EndsWithA(master.indexName) ? 'a' : 'b';
  const char o = m == 'a' ? 'b' : 'a';
  if (mappingSeq == master.mappingSeq) {
    // Resumes just after the last recorded number: with lastSyncSeq 41 the river starts at 42.
    seq = master.lastSyncSeq + 1;
    // The indexing alias may still point at the other slot after an unfinished rebuild. It has to
    // be moved to the master before that slot is dropped, or later writes would lose their target.
    if (!setAliasTarget(mIndexingAliasName, master.indexName)) return false;
    {
      qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
      if (http != nullptr) DropIndex(*http, mEsParameters, p, o);
    }
    return skipCleanup || runIndexCleanup(master, stop);
  }

  mIndexingInSecondary = true;
  impl::Debug("esriver") << p << " => Mapping changed, start indexing in secondary index '" << o << "', master '" << m
                         << "' will be kept as is";
  IndexInfo indexing;
  if (!RetrieveIndexInfo(mIndexingAliasName, indexing, mHttpPool, mEsParameters)) return false;
  // A rebuild that was interrupted is continued only if the alias leads to an index other than the
  // master, that index is usable, and it was built from this same mapping. Otherwise the slot is
  // dropped and filled again from 0.
  if (indexing.indexName == master.indexName || indexing.isMissingOrShouldBeRecreated() ||
      mappingSeq != indexing.mappingSeq) {
    {
      qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
      if (http == nullptr || !DropIndex(*http, mEsParameters, p, o)) return false;
    }
    if (!createIndex(o, mapping, mappingSeq, {mIndexingAliasName})) return false;
    seq = 0;
    return true;
  }
  seq = indexing.lastSyncSeq + 1;
  return skipCleanup || runIndexCleanup(master, stop);
}

// Replaces each compressed content by its decoded text inside the entry. sendBulk measures and
// sends doccontent as it stands, so the decoding has to come first. Entries with empty content are
// announced to the callback too, but stay as they are.
bool DocStoreRiverEsAdapter::processDocument(std::list<DocStoreRiver::DocStoreEntry>& entries, const bool& stop,
                                             std::unique_ptr<AdapterDataInterface>& /*data*/) {
  std::string text;
  for (DocStoreRiver::DocStoreEntry& entry : entries) {
    if (isStopRequested(stop)) return false;
    if (mDocumentCallback != nullptr)
      mDocumentCallback(mProjectName, entry.docname, static_cast<DocType>(entry.type), mCallbackUserData);
    if (entry.doccontent.empty()) continue;
    // The codec refuses an announced length that the compressed bytes cannot
    // hold, so a damaged row never sizes a buffer of its own choosing.
    if (!impl::DecodeDocStoreContent(entry.doccontent.data(), entry.doccontent.size(), text)) return false;
    entry.doccontent.assign(text.begin(), text.end());
  }
  return !isStopRequested(stop);
}

// Sends the batch in as many bulk requests as the size cap demands. The first pass escapes the
// names, drops entries that are too large and adds up the sizes; the second fills and posts one
// body after another. A failed post or a stop returns false with the batch possibly sent in part.
bool DocStoreRiverEsAdapter::sendBulk(std::list<DocStoreRiver::DocStoreEntry>& entries, const bool& stop) {
  const std::size_t count = entries.size();
  const std::int64_t startMs = mClock();
  std::vector<std::string> escaped;
  escaped.reserve(count);
  // Starting at 1 leaves room for one byte beyond the entries: the largest accepted entry,
  // kMaxBulkBodyBytes - 1, brings the total exactly to the cap.
  std::uint64_t total = 1;
  for (auto entry = entries.begin(); entry != entries.end();) {
    std::string name = qz::json::JsonStreamer::ConvertToJsonString(entry->docname);
    const std::uint64_t size = impl::BulkEntrySize(name.size(), entry->doccontent.size());
    // An entry that alone reaches the cap fits in no request: sending the
    // rest without it is the only way the river can go on.
    if (size >= impl::kMaxBulkBodyBytes) {
      impl::Critical() << "'" << mProjectName << "' document '" << entry->docname << "' is too large to be indexed ("
                       << size << " bytes)";
      entry = entries.erase(entry);
      continue;
    }
    total += size;
    // Remembers across batches that a link, a conf or the index mapping document went by;
    // commitAndSync uses the flag to update "lastconforlinkmdseq" and notify the callback.
    if (!mConfOrLinkChanged &&
        (entry->type == DT_LinkMetadata || entry->type == DT_Conf ||
         (entry->type == DT_ProjectDocument && entry->docname == kIndexMapping)))
      mConfOrLinkChanged = true;
    // Names are stored only for entries that stay, so escaped keeps the same order as the list and
    // next can walk through it.
    escaped.push_back(std::move(name));
    ++entry;
  }
  // A batch below the limit reserves only its own size; a larger one reserves the limit and is
  // split. The buffer keeps its memory from batch to batch until onAllDocumentsRetrieved releases
  // it.
  const std::uint64_t cap = std::min<std::uint64_t>(total, impl::kMaxBulkBodyBytes);
  if (mBulkBuffer.capacity() < cap) mBulkBuffer.reserve(cap);

  qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
  if (http == nullptr) {
    impl::Critical() << "Fail to index documents no connection to " << mEsParameters.toDisplayableUrl();
    return false;
  }
  const qz::Url url = indexingUrl("_doc", "_bulk");
  const std::list<std::string> headers{"Content-Type:application/x-ndjson"};
  std::size_t next = 0;
  while (!entries.empty()) {
    // The loop ends only when the list is empty, so it relies on this call to take the entries it
    // has written out of the list and to advance next.
    impl::FillBulkBody(entries, escaped, next, cap, mBulkBuffer);
    if (isStopRequested(stop)) return false;
    std::string answer;
    qz::http::HttpHelpers::HttpResult result;
    result.mBody = &answer;
    if (!qz::http::HttpHelpers::HttpPost(mBulkBuffer.data(), mBulkBuffer.size(), *http, url, 200, &result,
                                         &mBulkCallParameters, &headers, &stop)) {
      // The post also watches stop, so a failure during a stop is expected and is not logged as an
      // error.
      if (!isStopRequested(stop))
        impl::Critical() << "Fail to index documents " << http->getLastErrorMsg() << " " << answer;
      return false;
    }
    if (mVerbose) impl::Debug("esriver") << "es _bulk result " << answer;
    impl::ReportBulkAnswer(answer);
  }
  impl::Debug("esriver") << mProjectName << " => index @" << impl::FormatRate(count, mClock() - startMs) << "cmd/s";
  return true;
}

bool DocStoreRiverEsAdapter::uploadDocuments(std::list<DocStoreRiver::DocStoreEntry>& entries, std::int64_t lastSeq,
                                             const bool& stop, std::unique_ptr<AdapterDataInterface>& /*data*/) {
  if (!entries.empty() && !sendBulk(entries, stop)) return false;
  // The first call always commits, because the timer has not started yet. Later calls commit only
  // once the period has passed, even when the batch itself is empty.
  if (!mCommitTimerStarted || mClock() - mCommitSnapMs > kCommitPeriodMs) return commitAndSync(lastSeq, false);
  return true;
}

// Makes what was sent searchable, then records seq in the mapping's _meta. The order matters: a
// failure in an earlier step returns before the number is written, so a later start reads from the
// older number again instead of skipping documents.
bool DocStoreRiverEsAdapter::commitAndSync(std::int64_t seq, bool checkIndexInfo) {
  mCommitSnapMs = mClock();
  mCommitTimerStarted = true;
  const std::int64_t startMs = mCommitSnapMs;
  qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
  if (http == nullptr) {
    impl::Critical() << "Fail to refresh index no connection to " << mEsParameters.toDisplayableUrl();
    return false;
  }
  qz::http::HttpConnection& connection = *http;
  if (!kv::deployment::MetadataSwissKnife::RefreshESIndex(connection, mEsParameters.toUrl(mIndexingAliasName, {}))) {
    impl::Critical() << "Fail to refresh index " << connection.getLastErrorMsg();
    return false;
  }
  tEsMap mapping;
  long status = 0;
  if (!impl::GetJson(connection, indexingUrl("_mapping"), mapping, status) || mapping.empty()) {
    impl::Critical() << "Fail to retrieve mapping " << connection.getLastErrorMsg();
    return false;
  }
  if (checkIndexInfo) {
    tEsMap info;
    qz::Url url = indexingUrl("_doc", "com.3davavi:indexinfo");
    url.editUrlParameters().push_back({"_source", "seq,version"});
    // A failed read counts as an empty answer, so the comparison below fails and the index info
    // document is written again.
    if (!impl::GetJson(connection, url, info, status)) info.clear();
    const qzVariant docSeq = info.getValuePath("_source/seq", qzVariant(), '/');
    const qzVariant version = info.getValuePath("_source/version", qzVariant(), '/');
    if (docSeq.getType() == qzVariant::INTEGER && docSeq.toInteger() == seq &&
        version.getType() == qzVariant::INTEGER && version.toInteger() == 1) {
      mIndexInfoSequenceNumber = seq;
    } else {
      const bool never = false;
      if (!updateIndexInfoDocument(mapping, seq, connection, never)) return false;
    }
  }
  tEsMap meta = impl::MappingPart(mapping, "_meta");
  const std::int64_t last = meta.getValue("lastsyncseq", qzVariant(0)).toInteger();
  // When the number is already recorded, there is no need to write the mapping again.
  if (last == seq) return true;
  // The recorded number never goes back: with 120 stored and a seq of 100, 120 stays.
  meta["lastsyncseq"] = std::max(seq, last);
  meta["lastsyncdate"] = qz::qzLog::GetTime();
  if (mConfOrLinkChanged) {
    mConfOrLinkChanged = false;
    meta["lastconforlinkmdseq"] = std::max(seq, meta.getValue("lastconforlinkmdseq", qzVariant(0)).toInteger());
    if (mDocumentCallback != nullptr) {
      // The refresh above has already run, so the documents sent earlier can be found through the
      // indexing alias when the callback fires. The empty name tells of a change of the kind, not
      // of one document.
      mDocumentCallback(mProjectName, std::string(), DT_LinkMetadata, mCallbackUserData);
      mDocumentCallback(mProjectName, std::string(), DT_Conf, mCallbackUserData);
    }
  }
  if (!impl::PutMeta(connection, indexingUrl("_mapping", "_doc"), meta)) {
    impl::Critical() << "Fail to update mapping (after commit&sync) target seq was " << seq
                     << ", error  : " << connection.getLastErrorMsg();
    return false;
  }
  impl::Debug("esriver") << mProjectName << " => refresh in "
                         << impl::formatDuration(std::max<std::int64_t>(1, mClock() - startMs), 1, false)
                         << ", write seq " << seq;
  return true;
}

// Makes the final commit and, after a rebuild, puts the new slot in the master's place. A seq of 0
// skips the commit.
bool DocStoreRiverEsAdapter::onAllDocumentsRetrieved(std::int64_t seq, const bool& /*stop*/) {
  if (seq != 0 && !commitAndSync(seq, true)) return false;
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<char>().swap(mBulkBuffer);
  if (!mIndexingInSecondary) return true;

  IndexInfo master;
  if (!RetrieveIndexInfo(mProjectName, master, mHttpPool, mEsParameters)) return false;
  if (master.isMissing) {
    // The master alias vanished while the rebuild ran: the rebuilt slot is
    // complete, so it becomes the master instead of leaving P unanswered.
    IndexInfo indexing;
    if (!RetrieveIndexInfo(mIndexingAliasName, indexing, mHttpPool, mEsParameters) || indexing.isMissing) return false;
    impl::Warning() << "'" << mProjectName << "' master alias missing at the end of the rebuild, point it at '"
                    << indexing.indexName << "'";
    if (!setAliasTarget(mProjectName, indexing.indexName)) return false;
    mIndexingInSecondary = false;
    return true;
  }
  const bool wasA = EndsWithA(master.indexName);
  // The project alias moves to the finished slot before the old one is dropped, so searches by
  // project name always have an index behind them. If "_a" was the master, the alias goes to "_b"
  // and then "_a" is removed.
  if (!setAliasTarget(mProjectName, mProjectName + (wasA ? "_b" : "_a"))) return false;
  {
    qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
    if (http != nullptr) DropIndex(*http, mEsParameters, mProjectName, wasA ? 'a' : 'b');
  }
  mIndexingInSecondary = false;
  return true;
}

} // namespace kv::proxy
