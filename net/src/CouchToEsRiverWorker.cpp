/*
 * Moves batches of queued CouchDB changes into a database's Elasticsearch indexes, on worker
 * threads that share the manager's lock and database records. run picks a batch with takeJob, then
 * processJob fetches the documents through OnDocumentFetched, cuts the batch to the byte limit,
 * posts one bulk body per index and advances the checkpoint. Two phase bits order the workers:
 * kFetching is kept until kWriting is free, so one worker can fetch a database's next batch while
 * another still writes the previous one. Each return from processJob goes through releaseJob,
 * which clears the held bit and wakes waiting threads.
 */
#include "CouchToEsRiverWorker.h"

#include "FormatDuration.h"
#include "FormatQuantity.h"

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <HttpKit/HttpMultiConnection.h>
#include <JsonKit/Json2Variant.h>
#include <JsonKit/JsonStreamer.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzTimer.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

namespace qz::couch {

namespace {

using http::HttpHelpers;
using tMap = qzVariant::qzVariantMapImpl;

// A Skipped change counts as handled and the checkpoint moves past it, while a NotFetched one ends
// the batch at its place and goes back to the queue.
enum class EntryState : std::uint8_t { NotFetched = 0, ToIndex = 1, Skipped = 2, ToDelete = 3 };

struct JobEntry {
  impl::ChangeRecord mChange;
  EntryState mState = EntryState::NotFetched;
  // Exact number of bytes the entry adds to one index's bulk body, zero when skipped. The size
  // check before the post relies on it matching what processJob appends.
  std::uint64_t mSize = 0;
  std::string mText;
  std::string mEscapedId;
};

// {"index":{"_id":" and {"delete":{"_id":" before the id, "}}\n after it.
constexpr std::uint64_t kIndexHead = 17;
// Deleting the id abc takes 18 + 3 + 4 = 25 bytes. These lengths must change together with the
// literals appended in processJob.
constexpr std::uint64_t kDeleteHead = 18;
constexpr std::uint64_t kLineTail = 4;

bool IsSet(const bool& flag) { return qz::qzCancelFlag::IsRaised(&flag); }

/// What the fetch callbacks of one job share.
struct FetchContext {
  const bool* mCancel = nullptr;
  const std::string* mDb = nullptr;
  const CouchConnectionParameters* mCouch = nullptr;
  std::uint64_t mLimit = 0;
  // Grows in the order the transfers finish, which need not be the order of the queue.
  std::uint64_t mPlanned = 0;
  bool mError = false;
};

// A time of 0 ms counts as 1 ms, so 20 documents in 0 ms give 20000 per second instead of a
// division by zero.
std::string PerSecond(double count, std::int64_t ms) {
  return http::impl::formatQuantity(count * 1000.0 / double(std::max<std::int64_t>(ms, 1)), 3, 1,
                                    false, true, true);
}

std::string Bytes(double count) {
  return http::impl::formatQuantity(count, 3, 1, true, true, false);
}

// Settles one entry from its finished GET. A reply that can't be handled sets mError and aborts
// the other transfers, and processJob then releases the whole job as failed.
void OnDocumentFetched(http::HttpMultiConnection& driver, long status, const std::string&,
                       const tMap& headers, std::vector<char>& body, void* callbackData,
                       void* userData) {
  auto& context = *static_cast<FetchContext*>(callbackData);
  auto& entry = *static_cast<JobEntry*>(userData);
  // Once the job has failed, the transfers it aborted have nothing to say.
  if (context.mError) return;
  const std::string& id = entry.mChange.mId;
  const auto fail = [&] {
    context.mError = true;
    driver.cancelRequests(false);
  };
  if (status == 200) {
    // The header value carries its double quotes: a quoted 3-ab has 6 characters, of which the
    // middle 4 are kept. Fewer than 3 characters leave no revision between the quotes.
    const std::string etag = headers.getValue("etag", std::string()).toString();
    if (etag.size() < 3) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Unexpected document revision " << etag << " for document " << id << " in db "
          << *context.mDb;
      return fail();
    }
    const std::string revision = etag.substr(1, etag.size() - 2);
    // Searches backwards for the last closing brace and keeps the text up to it. A body of 8
    // bytes, {"a":1} and a newline, gives 7; without a brace the length is 0. A trailing newline
    // would add an extra line to the bulk body, where each line has a meaning.
    const auto close = std::find(body.rbegin(), body.rend(), '}');
    const std::size_t length = static_cast<std::size_t>(body.rend() - close);
    if (length == 0) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Unexpected document size " << length << " for document " << id << " in db "
          << *context.mDb;
      return fail();
    }
    // The text is used only if it is of the very revision the change names. A document that has
    // moved on, or that exists again after a deletion, is skipped here.
    if (!entry.mChange.deleted() && impl::ParseCdbRev(revision) == entry.mChange.mRev) {
      entry.mText.assign(body.data(), length);
      entry.mState = EntryState::ToIndex;
      entry.mSize = kIndexHead + entry.mEscapedId.size() + kLineTail + length + 1;
    } else {
      entry.mState = EntryState::Skipped;
      entry.mSize = 0;
    }
  } else if (status == 404) {
    // A missing document confirms a deletion. For a change that is not a deletion there is nothing
    // left to index, so it is skipped without failing the job.
    if (entry.mChange.deleted()) {
      entry.mState = EntryState::ToDelete;
      entry.mSize = kDeleteHead + entry.mEscapedId.size() + kLineTail;
    } else {
      entry.mState = EntryState::Skipped;
      entry.mSize = 0;
    }
  } else {
    if (!IsSet(*context.mCancel))
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Error while running HEAD request for document " << id << " got " << status << " "
          << context.mCouch->toDocumentUrl(*context.mDb, id, {}).toDisplayableUrl() << " in db "
          << *context.mDb;
    return fail();
  }
  // An entry that reaches the limit on its own could not fit any batch, so it is skipped with an
  // error; putting it back would block the queue at that change.
  if (entry.mSize < context.mLimit) {
    if (context.mPlanned + entry.mSize > context.mLimit) {
      // The batch is full: what is not started yet goes back to the queue
      // with this one, through the batch cut.
      driver.cancelRequests(true);
      entry.mState = EntryState::NotFetched;
      entry.mSize = 0;
      entry.mText.clear();
      entry.mText.shrink_to_fit();
    } else {
      context.mPlanned += entry.mSize;
    }
  } else {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "Fail to index document '" << id << "' this document is too heavy "
        << Bytes(double(entry.mSize)) << "B in db " << *context.mDb;
    entry.mState = EntryState::Skipped;
    entry.mSize = 0;
    entry.mText.clear();
    entry.mText.shrink_to_fit();
  }
}

/// The document as the index stores it: its own "_id" member renamed "-id"
/// (the search server keeps that name for itself), without the bulky
/// "contents" and "resources" members. False when the text is not JSON.
bool IndexedText(const std::string& text, std::string& out) {
  out = text;
  static const char kId[] = "\"_id\"";
  const auto found = std::search(out.begin(), out.end(), kId, kId + 5);
  if (found != out.end()) *(found + 1) = '-';
  tMap map;
  if (!json::Json2Variant::Convert(out.data(), out.size(), map)) return false;
  map.remove("contents");
  map.remove("resources");
  out.clear();
  return json::Json2Variant::Convert(map, out, false);
}

} // namespace

struct CouchToEsRiverManager::Worker::Connections {
  // Raises the number of parallel transfers to at least 1, whatever the parameter says.
  explicit Connections(int parallel) : mEs(true), mCouch(std::max(parallel, 1)), mIdle(true) {
    auto& es = mEs.editConnectionParameters();
    es.mLowSpeedLimit = 1;
    es.mLowSpeedTimeSec = 60;
    auto& couch = mCouch.editConnectionParameters();
    couch.mLowSpeedLimit = 5;
    couch.mLowSpeedTimeSec = 45;
  }
  http::HttpConnection mEs;
  http::HttpMultiConnection mCouch;
  // Restarted after each job; run closes the connections once it has passed 60 seconds.
  qzTimer mIdle;
  // One bulk body per index, kept between jobs so that the allocated memory is reused.
  std::vector<std::string> mBuffers;
};

struct CouchToEsRiverManager::Worker::Job {
  // A list, because each request holds a pointer to its entry and the entries must not move while
  // transfers run.
  std::list<JobEntry> mEntries;
  std::vector<std::string> mIndexes;
  bool mRefresh = false;
  /// The phase bit the worker holds.
  std::uint8_t mPhase = 0;
};

CouchToEsRiverManager::Worker::Worker(CouchToEsRiverManager* manager, int number)
    : mNumber(number), mManager(manager) {}

// Both flags are set under the lock, so a worker about to wait can't miss the wake-up. The lock
// must be released before waiting for the thread, which needs it to finish its job and leave run.
CouchToEsRiverManager::Worker::~Worker() {
  mManager->mMutex.lock();
  __atomic_store_n(&mCancel, true, __ATOMIC_RELAXED);
  mStop = true;
  mManager->mCondition.wakeAll();
  mManager->mMutex.unlock();
  waitThread(kInfinite);
}

// Call with the manager's lock held, and don't keep the pointer after unlocking: the record is
// looked up by name each time because it may have been removed or replaced meanwhile.
impl::SourceDb* CouchToEsRiverManager::Worker::jobDb() const {
  const auto found = mManager->mSourceDbs->find(mJobDb);
  return found == mManager->mSourceDbs->end() ? nullptr : &found->second;
}

// Needs the manager's lock. The generation check catches a database that was removed and defined
// again under the same name, and one that another worker's failed job has reset to 0.
bool CouchToEsRiverManager::Worker::jobValid() const {
  const impl::SourceDb* db = jobDb();
  return db != nullptr && !mCancel && db->mGeneration == mJobGeneration;
}

void CouchToEsRiverManager::Worker::run() {
  for (;;) {
    mManager->mMutex.lock();
    // Clears a cancel aimed at the previous job. mStop is separate and is never cleared here, so a
    // stop request survives this reset.
    __atomic_store_n(&mCancel, false, __ATOMIC_RELAXED);
    if (mStop) {
      mManager->mMutex.unlock();
      break;
    }
    Job job;
    if (!takeJob(job)) {
      if (mConnections && mConnections->mIdle.isElapsedSec(60)) mConnections.reset();
      // The lock is held from the search to the wait, so work queued under it in between is not
      // missed. With open connections the wait is bounded, to come back and close them; otherwise
      // the thread sleeps until woken.
      mManager->mCondition.wait(&mManager->mMutex, mConnections ? 60000 : qzWaitCondition::kInfinite);
      mManager->mMutex.unlock();
      continue;
    }
    mManager->mMutex.unlock();
    processJob(job);
    if (mConnections) mConnections->mIdle.snapTime();
  }
  mConnections.reset();
}

// Call with the manager's lock held. Picks the database left waiting longest and marks it
// kFetching, which keeps other workers off its queue until this job starts writing or is released.
bool CouchToEsRiverManager::Worker::takeJob(Job& job) {
  impl::SourceDb* chosen = nullptr;
  for (auto& [name, db] : *mManager->mSourceDbs) {
    // A database in its kWriting phase is not passed over: its next batch may be fetched during
    // the write.
    if ((db.mPhase & impl::SourceDb::kFetching) != 0 || db.mQueue.empty() ||
        db.mGeneration != db.mFedGeneration)
      continue;
    // Between equal times the later name wins.
    if (chosen == nullptr || db.mLastTakenSec <= chosen->mLastTakenSec) chosen = &db;
  }
  if (chosen == nullptr) return false;
  chosen->mLastTakenSec = qzSystemUtils::GetTimeBaseSec();
  mJobDb = chosen->mName;
  mJobGeneration = chosen->mGeneration;
  chosen->mPhase |= impl::SourceDb::kFetching;
  job.mPhase = impl::SourceDb::kFetching;
  for (const auto& index : chosen->mIndexes) job.mIndexes.push_back(index.first);
  const auto most = static_cast<std::size_t>(std::max(mManager->mParameters.mMaxChangesPerJob, 1));
  while (job.mEntries.size() < most && !chosen->mQueue.empty()) {
    JobEntry entry;
    entry.mChange = chosen->mQueue.takeFront();
    job.mEntries.push_back(std::move(entry));
  }
  // A refresh is due when the queue has been drained, or when the interval has run out under
  // steady load. It is decided here, so it stays due even if the batch is cut later.
  if (chosen->mQueue.empty()) {
    job.mRefresh = true;
    chosen->mRefreshTimer.snapTime();
  } else if (chosen->mRefreshTimer.isElapsedSec(mManager->mParameters.mRefreshIntervalSec)) {
    job.mRefresh = true;
    chosen->mRefreshTimer.snapTime();
  }
  return true;
}

// Clears only the bit this job holds, since another worker may hold the other one on the same
// database. Takes the lock itself, so call it unlocked.
void CouchToEsRiverManager::Worker::releaseJob(Job& job, bool failed) {
  const bool cancelled = IsSet(mCancel);
  if (cancelled)
    qzLogObject(DEBUG, "esriver", qzLog::editPtr())
        << mJobDb << " w" << mNumber << " => job canceled";
  mManager->mMutex.lock();
  if (impl::SourceDb* db = jobDb()) {
    db->mPhase &= static_cast<std::uint8_t>(~job.mPhase);
    // A transfer stopped by the cancel is also reported as failed by some callers, so a cancel
    // takes precedence. For a real failure, generation 0 invalidates the other jobs of this
    // database too.
    if (failed && !cancelled) db->mGeneration = 0;
  }
  mJobDb.clear();
  mJobGeneration = 0;
  mManager->mCondition.wakeAll();
  mManager->mMutex.unlock();
  job.mEntries.clear();
}

// Runs without the manager's lock, which is taken only for the short steps on the database record;
// after each such gap jobValid must be asked again before the record is used.
void CouchToEsRiverManager::Worker::processJob(Job& job) {
  const Parameters& parameters = mManager->mParameters;
  const std::string db = mJobDb;
  if (!mConnections) mConnections = std::make_unique<Connections>(parameters.mParallelFetches);
  Connections& c = *mConnections;
  c.mBuffers.resize(job.mIndexes.size());
  qzLogObject(DEBUG, "esriver", qzLog::editPtr())
      << db << " w" << mNumber << " => process " << job.mEntries.size() << " docs from seq "
      << job.mEntries.front().mChange.seq() << " to " << job.mEntries.back().mChange.seq();

  // Fetch.
  qzTimer fetchTimer(true);
  FetchContext context;
  context.mCancel = &mCancel;
  context.mDb = &db;
  context.mCouch = &parameters.mCouchParameters;
  context.mLimit = parameters.mMaxBatchBytes;
  c.mCouch.setCallback(&OnDocumentFetched, &context);
  const std::size_t taken = job.mEntries.size();
  for (JobEntry& entry : job.mEntries) {
    // Needed before the fetch, because the callback adds its length to the entry's size.
    entry.mEscapedId = json::JsonStreamer::ConvertToJsonString(entry.mChange.mId);
    if (entry.mChange.mId.compare(0, 8, "_design/") == 0) {
      entry.mState = EntryState::Skipped;
      continue;
    }
    auto request = std::make_unique<http::HttpMultiConnection::Request>();
    request->mUrl = parameters.mCouchParameters.toDocumentUrl(db, entry.mChange.mId, {});
    request->mUserData = &entry;
    c.mCouch.addRequest(request);
  }
  bool cancelling = false;
  // A cancel is passed on once, but the loop still runs until all requests are done, as they point
  // into job.mEntries and the callback uses the local context.
  while (!c.mCouch.isAllRequestsDone()) {
    if (!cancelling && IsSet(mCancel)) {
      c.mCouch.cancelRequests(false);
      cancelling = true;
    }
    c.mCouch.updateConnection(50);
  }
  // The connections outlive this call, the context does not.
  c.mCouch.setCallback(nullptr, nullptr);
  // Asked before mError, because transfers aborted by a cancel can set that flag as well.
  if (IsSet(mCancel)) return releaseJob(job, false);
  if (context.mError) return releaseJob(job, true);
  const std::int64_t fetchMs = fetchTimer.getElapsedMs();

  // Cut the batch at the first change not fetched or not fitting.
  std::uint64_t planned = 0;
  // The checkpoint is a single sequence number, so the batch must stay an unbroken run from the
  // front. With a limit of 1000, sizes A 400, B 500, C 300 and B finishing last, B would make 1200
  // and is not kept; the cut falls at B and C goes back too, although it was fetched.
  auto cut = job.mEntries.begin();
  for (; cut != job.mEntries.end(); ++cut) {
    if (cut->mState == EntryState::NotFetched || planned + cut->mSize >= parameters.mMaxBatchBytes)
      break;
    planned += cut->mSize;
  }
  if (cut != job.mEntries.end()) {
    mManager->mMutex.lock();
    const bool valid = jobValid();
    if (valid) {
      // Last first, each before the queue's first record: they come back in
      // their order, and a newer change queued meanwhile is kept instead.
      impl::ChangeQueue& queue = jobDb()->mQueue;
      // This job still holds kFetching, so no other worker can have taken later changes from the
      // queue before these are back.
      for (auto entry = job.mEntries.end(); entry != cut;) {
        --entry;
        queue.insert(entry->mChange, queue.begin(), impl::ChangeQueue::InsertIfAbsent);
      }
    }
    mManager->mMutex.unlock();
    job.mEntries.erase(cut, job.mEntries.end());
    if (!valid) return releaseJob(job, false);
  }
  // Nothing fitted: the changes are back in the queue, the checkpoint stays.
  if (job.mEntries.empty()) return releaseJob(job, false);
  qzLogObject(DEBUG, "esriver", qzLog::editPtr())
      << db << " w" << mNumber << " => run " << taken << " GET @"
      << PerSecond(double(taken), fetchMs) << "doc/s";

  // Take the writing phase: the batches of a database are written in order.
  mManager->mMutex.lock();
  bool valid = jobValid();
  // Waits with kFetching still held, so at most one worker queues behind the writer and batches
  // can't overtake each other. The timeout makes it look again for a cancel or a removed database.
  while (valid && (jobDb()->mPhase & impl::SourceDb::kWriting) != 0) {
    mManager->mCondition.wait(&mManager->mMutex, 250);
    valid = jobValid();
  }
  if (valid) {
    impl::SourceDb* source = jobDb();
    // Both bits change under one lock, so no other worker sees the database without a holder. From
    // here another worker may start fetching the next batch.
    source->mPhase = static_cast<std::uint8_t>((source->mPhase | impl::SourceDb::kWriting) &
                                               ~impl::SourceDb::kFetching);
    job.mPhase = impl::SourceDb::kWriting;
    mManager->mCondition.wakeAll();
  }
  mManager->mMutex.unlock();
  if (!valid) return releaseJob(job, false);

  // Generate the commands. Each document is rewritten once, whatever the
  // number of indexes.
  qzTimer generateTimer(true);
  for (auto& buffer : c.mBuffers) {
    buffer.clear();
    buffer.reserve(planned);
  }
  std::uint64_t commands = 0;
  std::uint64_t bytes = 0;
  std::string indexed;
  for (JobEntry& entry : job.mEntries) {
    if (IsSet(mCancel)) return releaseJob(job, false);
    if (entry.mState == EntryState::ToIndex) {
      // Parsed before the text is rewritten, so the filter gets the document as CouchDB sent it,
      // with its "_id", "contents" and "resources".
      tMap document;
      if (!json::Json2Variant::Convert(entry.mText.data(), entry.mText.size(), document)) {
        qzLogObject(CRITICAL, "", qzLog::editPtr())
            << "Fail to parse document " << entry.mChange.mId;
        return releaseJob(job, true);
      }
      if (IndexedText(entry.mText, indexed) && indexed.size() <= planned) {
        // A rewritten text may come out longer (escapes, number forms): the
        // plan follows it, or the size check below would fail the job at
        // every restart.
        const std::uint64_t size = entry.mSize - entry.mText.size() + indexed.size();
        planned = planned - entry.mSize + size;
        entry.mSize = size;
        entry.mText.swap(indexed);
      }
      for (std::size_t i = 0; i < job.mIndexes.size(); ++i) {
        if (parameters.mDocumentFilter != nullptr) {
          // Only the copy can change: the target stays job.mIndexes[i], and the next documents see
          // the original name.
          std::string name = job.mIndexes[i]; // the filter may write into it
          if (!parameters.mDocumentFilter(document, name)) continue;
        }
        std::string& out = c.mBuffers[i];
        out += "{\"index\":{\"_id\":\"";
        out += entry.mEscapedId;
        out += "\"}}\n";
        out += entry.mText;
        out += '\n';
        ++commands;
        bytes += entry.mSize;
      }
    } else if (entry.mState == EntryState::ToDelete) {
      // Deletions bypass the filter and go to each index.
      for (std::string& out : c.mBuffers) {
        out += "{\"delete\":{\"_id\":\"";
        out += entry.mEscapedId;
        out += "\"}}\n";
        ++commands;
        bytes += entry.mSize;
      }
    }
  }
  const std::int64_t generateMs = generateTimer.getElapsedMs();
  qzLogObject(DEBUG, "esriver", qzLog::editPtr())
      << db << " w" << mNumber << " => generate " << commands << " cmds @"
      << PerSecond(double(commands), generateMs) << "cmd/s, " << Bytes(double(bytes)) << "B @"
      << http::impl::formatQuantity(double(bytes) * 1000.0 /
                                        double(std::max<std::int64_t>(generateMs, 1)),
                                    3, 1, true, true, false)
      << "B/s";

  // Post, index by index.
  const auto& es = parameters.mESParameters;
  const HttpHelpers::tHeaders ndjson = {"Content-Type:application/x-ndjson"};
  qzTimer postTimer(true);
  std::string response;
  for (std::size_t i = 0; i < job.mIndexes.size(); ++i) {
    const std::string& buffer = c.mBuffers[i];
    // Happens when all entries were skipped or filtered out for this index; the checkpoint still
    // advances.
    if (buffer.empty()) continue;
    // planned equals the length of an unfiltered body, so a longer one means the sizes and the
    // appended text no longer agree.
    if (buffer.size() > planned) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Fail to index document, because document is too large";
      return releaseJob(job, true);
    }
    HttpHelpers::HttpResult result;
    result.mBody = &response;
    if (!HttpHelpers::HttpPost(buffer.data(), buffer.size(), c.mEs,
                               es.toUrl(job.mIndexes[i], "_doc", "_bulk", {}), 200, &result,
                               nullptr, &ndjson, &mCancel)) {
      if (!IsSet(mCancel))
        qzLogObject(CRITICAL, "", qzLog::editPtr())
            << "Fail to index documents " << c.mEs.getLastErrorMsg() << " " << response;
      return releaseJob(job, true);
    }
    tMap answer;
    json::ParseJsonMap(response, answer);
    // A reply without "errors", or one that is not JSON, counts as failed because the default is
    // true.
    if (!answer.getValue("errors", true).toBool()) continue;
    const qzVariant items = answer.getValue("items", qzVariant());
    if (items.getType() == qzVariant::LIST) {
      for (const qzVariant& item : items.getList()) {
        if (IsSet(mCancel)) return releaseJob(job, false);
        if (item.getType() != qzVariant::MAP || item.getMap().size() != 1) {
          qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Unexpected bulk result " << response;
          break;
        }
        const auto& [action, value] = *item.getMap().begin();
        const bool map = value.getType() == qzVariant::MAP;
        const std::int64_t status = map ? value.getMap().getValue("status", 0).toInteger() : 0;
        // The items are read only to log what went wrong. Status 404 is accepted, as deleting a
        // document the index doesn't hold gives it.
        if (!map || value.getMap().contains("error") ||
            (status != 200 && status != 201 && status != 404)) {
          std::string text;
          if (map) json::Json2Variant::Convert(value.getMap(), text, false);
          qzLogObject(CRITICAL, "", qzLog::editPtr())
              << "Error during bulk operation '" << action << "' " << text;
        }
      }
    }
    return releaseJob(job, true);
  }
  qzLogObject(DEBUG, "esriver", qzLog::editPtr())
      << db << " w" << mNumber << " => index @"
      << PerSecond(double(commands), postTimer.getElapsedMs()) << "cmd/s";

  // Refresh and move the checkpoint, never backwards.
  const std::uint64_t lastSeq = job.mEntries.back().mChange.seq();
  if (job.mRefresh) {
    qzTimer refreshTimer(true);
    for (const std::string& index : job.mIndexes) {
      const bool quiet = IsSet(mCancel);
      HttpHelpers::HttpResult result;
      result.mBody = &response;
      if (!HttpHelpers::HttpPost(c.mEs, es.toUrl(index, "_refresh", {}), std::string(), 200,
                                 &result, nullptr, nullptr, &mCancel)) {
        if (!quiet && !IsSet(mCancel))
          qzLogObject(CRITICAL, "", qzLog::editPtr())
              << "Fail to refresh index " << c.mEs.getLastErrorMsg();
        return releaseJob(job, true);
      }
      tMap answer;
      json::ParseJsonMap(response, answer);
      // The defaults make a reply without shard counts a failure: failed reads as -1 and
      // successful as 0.
      if (answer.getValuePath("_shards/failed", -1, '/').toInteger() != 0 ||
          answer.getValuePath("_shards/successful", 0, '/').toInteger() == 0) {
        if (!IsSet(mCancel))
          qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Fail to refresh index " << response;
        return releaseJob(job, true);
      }
      tMap mapping;
      if (!http::HttpGetJsonMap(c.mEs, es.toUrl(index, "_mapping", {}), mapping, nullptr,
                                nullptr, nullptr, &mCancel)) {
        if (!IsSet(mCancel))
          qzLogObject(CRITICAL, "", qzLog::editPtr())
              << "Fail to retrieve mapping " << c.mEs.getLastErrorMsg();
        return releaseJob(job, true);
      }
      const qzVariant stored =
          mapping.getValuePath((index + "/mappings/_doc/_meta").c_str(), qzVariant(), '/');
      // Starts from the stored members so that the update sends them back along with the two set
      // here.
      tMap meta = stored.getType() == qzVariant::MAP ? stored.getMap() : tMap();
      const std::int64_t previous = meta.getValue("lastrefreshseq", std::int64_t(0)).toInteger();
      // With 120 stored and a batch ending at 100, 120 stays.
      meta["lastrefreshseq"] =
          std::max(previous, static_cast<std::int64_t>(lastSeq));
      meta["lastrefreshdate"] = qzLog::GetTime();
      tMap update;
      update["_meta"] = meta;
      if (!http::HttpPutJsonMap(c.mEs, es.toUrl(index, "_mapping", "_doc", {}), update, 200,
                                nullptr, nullptr, nullptr, &mCancel)) {
        if (!IsSet(mCancel))
          qzLogObject(CRITICAL, "", qzLog::editPtr())
              << "Fail to update mapping " << c.mEs.getLastErrorMsg();
        return releaseJob(job, true);
      }
    }
    qzLogObject(DEBUG, "esriver", qzLog::editPtr())
        << db << " w" << mNumber << " => refresh in "
        << http::impl::formatDuration(refreshTimer.getElapsedMs(), 1, false) << ", write seq "
        << lastSeq;
  }
  mManager->mMutex.lock();
  // The sequence in memory moves after each written batch, the one in the index mapping only after
  // a refresh.
  if (jobValid())
    for (auto& index : jobDb()->mIndexes) index.second.mLastSeq = lastSeq;
  mManager->mMutex.unlock();
  releaseJob(job, false);
}

} // namespace qz::couch
