/*
 * Keeps Elasticsearch indexes in step with CouchDB databases. The manager thread in run() aligns
 * its private ListenerState map with the shared registry mSourceDbs, prepares the indexes, follows
 * the change feeds and moves received changes into the per-database queues that the workers draw
 * from. addIndex and removeIndex stamp a database with a new generation under mMutex; the manager
 * thread notices that it differs from the one it prepared and starts that database over. Failed
 * feeds, preparations and health checks take a similar way through mRestart, slowed by a back-off
 * timer.
 */
#include "CouchToEsRiverWorker.h"
#include "EsIndexAdmin.h"

#include <HttpKit/CouchToEsRiver.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzTimer.h>

#include <algorithm>
#include <set>
#include <vector>

namespace qz::couch {

CouchToEsRiverManager::Parameters::Parameters() = default;
CouchToEsRiverManager::Parameters::Parameters(const Parameters& other) = default;
CouchToEsRiverManager::Parameters::Parameters(Parameters&& other) noexcept = default;
CouchToEsRiverManager::Parameters& CouchToEsRiverManager::Parameters::operator=(
    const Parameters& other) = default;
CouchToEsRiverManager::Parameters& CouchToEsRiverManager::Parameters::operator=(
    Parameters&& other) noexcept = default;
CouchToEsRiverManager::Parameters::~Parameters() = default;

CouchToEsRiverManager::IndexDefinition::IndexDefinition() = default;
CouchToEsRiverManager::IndexDefinition::IndexDefinition(const IndexDefinition& other) = default;
CouchToEsRiverManager::IndexDefinition::IndexDefinition(IndexDefinition&& other) noexcept =
    default;
CouchToEsRiverManager::IndexDefinition& CouchToEsRiverManager::IndexDefinition::operator=(
    const IndexDefinition& other) = default;
CouchToEsRiverManager::IndexDefinition& CouchToEsRiverManager::IndexDefinition::operator=(
    IndexDefinition&& other) noexcept = default;
CouchToEsRiverManager::IndexDefinition::~IndexDefinition() = default;

namespace {

using qz::http::HttpHelpers;
using tMap = qzVariant::qzVariantMapImpl;

std::string PathText(const tMap& map, const std::string& path) {
  return map.getValuePath(path.c_str(), qzVariant(), '/').toString();
}

/// What the manager thread alone knows of one source database.
struct ListenerState {
  const CouchToEsRiverManager::Parameters* mParameters = nullptr;
  qzTimer mHealth{true};
  qzTimer mBackOff{false};
  /// Changes received and not yet queued, in arrival order.
  std::list<impl::ChangeRecord> mReceived;
  std::string mName;
  /// The creation descriptor of each index, as the river saw it.
  std::map<std::string, std::string> mDescriptors;
  /// The database generation last prepared; 0 before and after a stop.
  std::uint64_t mGeneration = 0;
  // Set by a feed error, a failed preparation or a failed health check; the next pass of run()
  // turns it into a stop and a new preparation.
  bool mRestart = false;
  bool mArmBackOff = false;
};

// Takes no lock and touches only the ListenerState passed as userData. It merely notes what
// happened: stopping the feed or queueing the change is left to run(), which does it under mMutex.
void OnChangeFeedMessage(ChangesListener::CallbackMsg message,
                         const ChangesListener::CallbackParam& param, void* userData) {
  auto& state = *static_cast<ListenerState*>(userData);
  if (state.mParameters->mChangeObserver != nullptr)
    state.mParameters->mChangeObserver(message, param, state.mParameters->mChangeObserverData);
  switch (message) {
  case ChangesListener::CM_ListenStopedDueToError:
  case ChangesListener::CM_ListenStopedDbMissing:
  case ChangesListener::CM_FailToStartListening:
    state.mRestart = true;
    break;
  case ChangesListener::CM_NewChange: {
    impl::ChangeRecord change;
    change.mId = param.docId;
    change.mRev = impl::ParseCdbRev(param.revisions.empty() ? std::string() : param.revisions[0]);
    change.setSeq(static_cast<std::uint64_t>(param.sequence), param.deleted);
    state.mReceived.push_back(std::move(change));
    break;
  }
  default:
    break;
  }
}

} // namespace

// The registry exists before the first thread starts, since the threads read it. A worker count of
// 0 or less still gives one worker.
CouchToEsRiverManager::CouchToEsRiverManager(Parameters parameters)
    : mParameters(std::move(parameters)), mSourceDbs(std::make_unique<tSourceDbs>()) {
  const int count = std::max(1, mParameters.mWorkerCount);
  for (int i = 1; i <= count; ++i) {
    mWorkers.push_back(std::make_unique<Worker>(this, i));
    mWorkers.back()->startThread();
  }
  startThread();
}

// The order matters: closeManager sets mStop, the manager thread is joined, and only then do the
// workers go, because cancelJobAndWait walks mWorkers from the manager thread.
CouchToEsRiverManager::~CouchToEsRiverManager() {
  closeManager();
  waitThread(kInfinite);
  while (!mWorkers.empty()) mWorkers.pop_back();
}

// Registering a name again under the same database replaces its definition and resets its last
// sequence to 0. The new generation no longer equals mFedGeneration, so workers take nothing from
// this database until the manager thread has prepared it again.
void CouchToEsRiverManager::addIndex(const IndexDefinition& definition) {
  mMutex.lock();
  impl::SourceDb& db = (*mSourceDbs)[definition.mSourceDbName];
  db.mName = definition.mSourceDbName;
  db.mOwner = this;
  impl::IndexState& index = db.mIndexes[definition.mIndexName];
  index.mDefinition = definition;
  index.mLastSeq = 0;
  db.mGeneration = ++mLastGeneration;
  mCondition.wakeAll();
  mMutex.unlock();
}

// Call with mMutex held. With the database at generation 7, a job taken at 6 counts and one taken
// at 7 does not; once the database has left the registry, each job on it counts.
bool CouchToEsRiverManager::holdsOlderJob(const std::string& sourceDb) const {
  const auto db = mSourceDbs->find(sourceDb);
  return std::any_of(mWorkers.begin(), mWorkers.end(), [&](const auto& worker) {
    return worker->mJobDb == sourceDb &&
           (db == mSourceDbs->end() || worker->mJobGeneration != db->second.mGeneration);
  });
}

// Returns only when no job from before the removal is left, so nothing writes to the index
// afterwards. With drop, the index is also deleted on the server, even if it was not registered
// here; mMutex stays held meanwhile, so addIndex cannot register it again halfway.
bool CouchToEsRiverManager::removeIndex(const std::string& indexName, bool drop) {
  mMutex.lock();
  bool found = false;
  for (auto db = mSourceDbs->begin(); db != mSourceDbs->end() && !found; ++db) {
    const auto index = db->second.mIndexes.find(indexName);
    if (index == db->second.mIndexes.end()) continue;
    found = true;
    db->second.mIndexes.erase(index);
    db->second.mGeneration = ++mLastGeneration;
    // Copied because erasing the entry below destroys the key it comes from.
    const std::string name = db->first;
    if (db->second.mIndexes.empty()) mSourceDbs->erase(db);
    mCondition.wakeAll();
    // Every job taken before now may still write the removed index, also one
    // taken before an earlier redefinition that nobody has cancelled yet.
    while (holdsOlderJob(name)) {
      // The lock is released while sleeping so that the manager thread can cancel the jobs and the
      // workers can finish them.
      mMutex.unlock();
      qzThread::msleep(30);
      mMutex.lock();
    }
    break;
  }
  if (!found) mCondition.wakeAll();
  bool result = true;
  if (drop) {
    http::HttpConnection connection(false);
    result = DeleteIndex(indexName, connection, mParameters.mESParameters, 5000);
  }
  mMutex.unlock();
  return result;
}

// Null output pointers are skipped, and the outputs stay untouched when the index is not
// registered.
bool CouchToEsRiverManager::getIndexInfo(const std::string& indexName,
                                         std::string* mappingRevision, std::uint64_t* lastSeq,
                                         std::string* creationDescriptor) {
  mMutex.lock();
  bool found = false;
  for (const auto& db : *mSourceDbs) {
    const auto index = db.second.mIndexes.find(indexName);
    if (index == db.second.mIndexes.end()) continue;
    if (mappingRevision != nullptr) *mappingRevision = index->second.mDefinition.mMappingRevision;
    if (lastSeq != nullptr) *lastSeq = index->second.mLastSeq;
    if (creationDescriptor != nullptr) *creationDescriptor = index->second.mCreationDescriptor;
    found = true;
    break;
  }
  mMutex.unlock();
  return found;
}

// Removes the indexes one by one without dropping them on the server. The lock is released before
// removeIndex, which takes it itself, and the registry is read afresh each time. mStop is set only
// under the lock with the registry empty, so an index added meanwhile is removed too.
void CouchToEsRiverManager::closeManager() {
  for (;;) {
    mMutex.lock();
    std::string first;
    if (!mSourceDbs->empty() && !mSourceDbs->begin()->second.mIndexes.empty())
      first = mSourceDbs->begin()->second.mIndexes.begin()->first;
    const bool none = mSourceDbs->empty();
    if (none) {
      __atomic_store_n(&mStop, true, __ATOMIC_RELAXED); // the health requests read it unlocked
      mCondition.wakeAll();
    }
    mMutex.unlock();
    if (none) return;
    removeIndex(first, false);
  }
}

void CouchToEsRiverManager::setDelays(std::int64_t restartBackOffMs, std::int64_t healthCheckMs) {
  mMutex.lock();
  mBackOffMs = restartBackOffMs;
  mHealthCheckMs = healthCheckMs;
  mMutex.unlock();
}

// Call without mMutex: the lock is taken on each round and released for the sleep, which lets the
// workers leave their jobs. Returns once no worker holds a job of this database.
void CouchToEsRiverManager::cancelJobAndWait(const std::string& sourceDb) {
  for (;;) {
    mMutex.lock();
    bool any = false;
    for (auto& worker : mWorkers) {
      if (worker->mJobDb != sourceDb) continue;
      __atomic_store_n(&worker->mCancel, true, __ATOMIC_RELAXED);
      any = true;
    }
    mMutex.unlock();
    if (!any) return;
    qzThread::msleep(30);
  }
}

void CouchToEsRiverManager::run() {
  http::HttpConnection connection(true);
  connection.editConnectionParameters().mLowSpeedLimit = 1;
  connection.editConnectionParameters().mLowSpeedTimeSec = 45;
  ChangesListener listener(mParameters.mCouchParameters);
  // The listener keeps pointers to these states. A std::map does not move its elements, so they
  // stay valid while other databases come and go; a feed is stopped before its state is erased.
  std::map<std::string, ListenerState> states;
  const auto& es = mParameters.mESParameters;
  bool idle = true;
  mMutex.lock();
  while (!mStop) {
    // Step in line with the registry: new databases get a state, gone ones
    // lose it, redefined or failed ones are stopped and cleaned.
    std::vector<std::string> cancel;
    for (auto state = states.begin(); state != states.end();) {
      if (mSourceDbs->count(state->first) != 0) {
        ++state;
        continue;
      }
      listener.stopListeningDb(state->first);
      cancel.push_back(state->first);
      state = states.erase(state);
    }
    for (auto& [name, db] : *mSourceDbs) {
      ListenerState& state = states[name];
      if (state.mName.empty()) {
        state.mName = name;
        state.mParameters = &mParameters;
      }
      for (auto d = state.mDescriptors.begin(); d != state.mDescriptors.end();)
        d = db.mIndexes.count(d->first) == 0 ? state.mDescriptors.erase(d) : std::next(d);
      // The new number makes jobs taken before the restart request count as older ones.
      if (db.mGeneration == 0) {
        db.mGeneration = ++mLastGeneration;
        state.mRestart = true;
      }
      // A generation change needs a stop only if a feed or changes of the former generation
      // remain; otherwise the preparation below handles it directly.
      const bool redefined = state.mGeneration != 0 && state.mGeneration != db.mGeneration &&
                             (!state.mReceived.empty() || !db.mQueue.empty() ||
                              listener.isListeningDb(name));
      if (!state.mRestart && !redefined) continue;
      if (state.mRestart) {
        state.mRestart = false;
        state.mArmBackOff = true;
      } else {
        // A redefinition is not a failure, so it drops any running back-off and is prepared
        // without delay.
        state.mBackOff.clearTime();
        state.mArmBackOff = false;
      }
      state.mReceived.clear();
      db.mQueue.clear();
      state.mGeneration = 0;
      listener.stopListeningDb(name);
      cancel.push_back(name);
    }
    if (!cancel.empty()) {
      idle = false;
      mMutex.unlock();
      std::sort(cancel.begin(), cancel.end());
      for (const auto& name : cancel) cancelJobAndWait(name);
      mMutex.lock();
      // The registry may have changed while the lock was released, so the whole comparison starts
      // again before anything is prepared.
      continue;
    }

    // Prepare what needs it, queue what arrived, pause what is too far ahead.
    for (auto& [name, db] : *mSourceDbs) {
      ListenerState& state = states[name];
      // The first retry after a failure is immediate and starts the timer; the next one has to
      // wait for it. With mBackOffMs at 1000, a failure at 0 ms is retried at once, but if that
      // fails at 200 ms, the following try comes after 1000 ms. While the timer runs, received
      // changes stay in mReceived.
      if (state.mBackOff.isTimeSnapped()) {
        if (state.mBackOff.isElapsedMs(mBackOffMs)) state.mBackOff.clearTime();
        continue;
      }
      if (state.mArmBackOff) {
        state.mBackOff.snapTime();
        state.mArmBackOff = false;
      }
      if (state.mGeneration != db.mGeneration) {
        idle = false;
        state.mReceived.clear();
        db.mQueue.clear();
        std::uint64_t seq = 0;
        if (!impl::CreateOrUpdateIndexes(connection, db, mParameters, seq, state.mDescriptors)) {
          qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Fail to create/update index " << name;
          state.mRestart = true;
          continue;
        }
        qzLogObject(DEBUG, "esriver", qzLog::editPtr())
            << name << " => Start listening changefeed from " << seq;
        listener.startListeningDb(name, static_cast<std::int64_t>(seq), &OnChangeFeedMessage,
                                  &state, ChangesListener::RC_ChangesOnly, 10, 30, 1);
        state.mGeneration = db.mGeneration;
        // Opens the queue to the workers, after the indexes are prepared and the feed is started.
        db.mFedGeneration = db.mGeneration;
        state.mHealth.snapTime();
      } else if (!state.mReceived.empty()) {
        idle = false;
        for (const impl::ChangeRecord& change : state.mReceived) {
          // For a document already queued, insert moves the old record to the end without updating
          // it, hence the two assignments below. With A and B queued, a new change of A gives B,
          // A, and A carries the newer revision and sequence.
          impl::ChangeRecord* record =
              db.mQueue.insert(change, db.mQueue.end(), impl::ChangeQueue::AppendOrMove);
          record->mRev = change.mRev;
          record->mSeqAndDeleted = change.mSeqAndDeleted;
        }
        state.mReceived.clear();
      }
      // Evaluated on each pass, so the feed resumes once the queue has shrunk. With a limit of
      // 1000, 1001 queued changes pause it and 1000 do not. The max keeps a negative limit from
      // becoming a huge unsigned one.
      listener.pauseListeningDb(
          name, db.mQueue.size() > static_cast<std::size_t>(std::max(mParameters.mMaxQueuedChanges, 0)));
    }
    // Read under the lock because setDelays may change it; the checks below run unlocked, as their
    // requests can take long.
    const std::int64_t healthCheckMs = mHealthCheckMs;
    mMutex.unlock();

    // Health: every index of a followed database, every 30 seconds.
    for (auto& [name, state] : states) {
      if (!state.mHealth.isElapsedMs(healthCheckMs) || state.mGeneration == 0) continue;
      for (const auto& [index, descriptor] : state.mDescriptors) {
        bool healthy = true;
        HttpHelpers::HttpResult head;
        HttpHelpers::HttpHead(connection, es.toUrl(index, {}), &head, nullptr, nullptr, &mStop);
        if (head.mHttpCode == 404) {
          qzLogObject(WARNING, "", qzLog::editPtr()) << "Index " << index << " is missing !";
          healthy = false;
        } else if (head.mHttpCode != 200) {
          qzLogObject(WARNING, "", qzLog::editPtr())
              << "Fail to check index " << index << " " << connection.getLastErrorMsg();
          healthy = false;
        } else {
          tMap health;
          if (!http::HttpGetJsonMap(connection, es.toUrl("_cluster", "health", index, {}), health,
                                    nullptr, nullptr, nullptr, &mStop)) {
            qzLogObject(CRITICAL, "", qzLog::editPtr())
                << "Fail to retrieve health of index " << index << " "
                << connection.getLastErrorMsg();
            healthy = false;
          } else {
            const std::string status = health.getValue("status", std::string()).toString();
            // A reply without a status reads as empty text and counts as sick too.
            if (status != "yellow" && status != "green") {
              qzLogObject(CRITICAL, "", qzLog::editPtr())
                  << "index " << index << " is sick, status is " << status;
              healthy = false;
            }
          }
          if (healthy) {
            tMap settings;
            HttpHelpers::HttpResult result;
            if (http::HttpGetJsonMap(connection, es.toUrl(index, "_settings", {}), settings,
                                     &result, nullptr, nullptr, &mStop)) {
              // A different descriptor means the index no longer has the settings it was prepared
              // with, for instance after being recreated elsewhere.
              if (impl::ComputeCreationDescriptor(index, settings) != descriptor) {
                qzLogObject(WARNING, "", qzLog::editPtr()) << "creationdescriptor missmatch";
                healthy = false;
              }
            } else if (result.mHttpCode != 404) {
              qzLogObject(WARNING, "", qzLog::editPtr())
                  << "Error while retrieving current index settings "
                  << connection.getLastErrorMsg();
            }
          }
        }
        if (!healthy) {
          // One unhealthy index restarts its whole source database, since all its indexes share
          // one feed.
          state.mRestart = true;
          idle = false;
        }
      }
      state.mHealth.snapTime();
    }

    mMutex.lock();
    // Only a pass that found nothing to do waits here; the others wake the waiting threads and go
    // on.
    if (idle) {
      mCondition.wait(&mMutex, 200);
    } else {
      idle = true;
      mCondition.wakeAll();
    }
    mMutex.unlock();
    listener.updateListener(100);
    mMutex.lock();
  }
  mMutex.unlock();
  // The listener goes before the states its feeds point to.
  for (const auto& state : states) listener.stopListeningDb(state.first);
}

// A 404 on the delete counts as success. The HEAD requests then repeat until the index is really
// gone, so a true result means its name was free at that moment.
bool CouchToEsRiverManager::DeleteIndex(const std::string& indexName,
                                        http::HttpConnection& connection,
                                        const elasticsearch::ESConnectionParameters& es,
                                        int timeoutMs) {
  const Url url = es.toUrl(indexName, {});
  std::string response;
  HttpHelpers::HttpResult result;
  result.mBody = &response;
  HttpHelpers::HttpDelete(connection, url, &result);
  if (result.mHttpCode == 404) {
    qzLogObject(DEBUG, "esriver", qzLog::editPtr()) << "drop index " << indexName;
  } else if (result.mHttpCode != 200) {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "Cannot delete index: " << result.mHttpCode << " " << response << " "
        << connection.getLastErrorMsg();
    return false;
  }
  const qzTimer timer(true);
  for (;;) {
    HttpHelpers::HttpResult head;
    HttpHelpers::HttpHead(connection, url, &head);
    if (head.mHttpCode == 404) return true;
    if (head.mHttpCode != 200) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Error while waiting for index destruction, head return " << head.mHttpCode;
      return false;
    }
    // Tested after the HEAD request, so even a timeout of 0 allows one check.
    if (timer.isElapsedMs(timeoutMs)) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Error while waiting for index destruction, timeout";
      return false;
    }
    qzThread::msleep(100);
  }
}

// Groups the server's indexes by the source database named in their mapping meta: an index "a"
// whose sourcedbname is "crm" is listed under "crm". Indexes without that entry are left out, and
// a failed request leaves the map empty.
bool CouchToEsRiverManager::GetIndexList(
    http::HttpConnection& connection, const elasticsearch::ESConnectionParameters& es,
    std::map<std::string, std::list<std::string>>& indexesBySourceDb) {
  indexesBySourceDb.clear();
  tMap answer;
  HttpHelpers::HttpResult result;
  http::HttpGetJsonMap(connection, es.toUrl("_mapping", {}), answer, &result);
  if (result.mHttpCode != 200) {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "Fail to retrieve index list " << connection.getLastErrorMsg();
    return false;
  }
  for (const auto& entry : answer) {
    const std::string source = PathText(answer, entry.first + "/mappings/_doc/_meta/sourcedbname");
    if (!source.empty()) indexesBySourceDb[source].push_back(entry.first);
  }
  return true;
}

} // namespace qz::couch
