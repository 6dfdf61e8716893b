// The river end to end: documents of about 2 KB in a CouchDB stand-in
// database, indexed into the search-server stand-in by a river with its
// default parameters; the figure is documents per second from the
// registration of the index to its checkpoint at the last change. Both
// stand-ins are single-threaded scripts, so this measures the river against
// them, not against real servers.

#include "BenchServers.h"

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/CouchToEsRiver.h>
#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <HttpKit/HttpMultiConnection.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzVariantListImpl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;
using River = qz::couch::CouchToEsRiverManager;

// QZ_RIVER_BENCH_DOCS changes the number of documents.
const int kDocuments = std::getenv("QZ_RIVER_BENCH_DOCS") != nullptr
                           ? std::atoi(std::getenv("QZ_RIVER_BENCH_DOCS"))
                           : 50000;

qz::Url At(std::uint16_t port, const std::string& path) {
  qz::Url url(qz::Url::CS_Empty);
  url.setSchema("http");
  url.setHost("127.0.0.1");
  url.setPort(port);
  url.setNonEncodedPath(path);
  return url;
}

qz::Url Couch(const std::string& path) { return At(qzbench::TheCouchStandin().port, path); }
qz::Url Es(const std::string& path) { return At(qzbench::TheServer().es, path); }

// Deletes any database of this name first and ignores the result, since normally there is none.
// Creation and each bulk post must answer 201; the first that doesn't ends the filling with false.
bool Fill(const std::string& db) {
  qz::http::HttpConnection connection;
  qz::http::HttpHelpers::HttpDelete(connection, Couch(db));
  if (!qz::http::HttpHelpers::HttpPut(connection, Couch(db), "", 201)) return false;
  const std::string filler(1900, 'x');
  for (int start = 0; start < kDocuments; start += 1000) {
    qz::qzVariant::qzVariantListImpl docs;
    // The bound cuts the last batch short: 2500 documents go out as 1000, 1000 and 500.
    for (int i = start; i < std::min(kDocuments, start + 1000); ++i) {
      tMap doc;
      doc["_id"] = "doc" + std::to_string(i);
      doc["kind"] = "bench";
      doc["n"] = std::int64_t(i);
      doc["text"] = filler;
      docs.push_back(doc);
    }
    tMap body;
    body["docs"] = docs;
    if (!qz::http::HttpPostJsonMap(connection, Couch(db + "/_bulk_docs"), body, 201)) return false;
  }
  return true;
}

// Reads the sequence that is kept in the index's mapping under _meta. A failed request gives -1,
// as does a mapping that has no checkpoint yet, so a caller can keep polling while the index is
// still being created.
std::int64_t Checkpoint(qz::http::HttpConnection& connection, const std::string& index) {
  tMap answer;
  if (!qz::http::HttpGetJsonMap(connection, Es(index + "/_mapping"), answer)) return -1;
  return answer
      .getValuePath((index + "/mappings/_doc/_meta/lastrefreshseq").c_str(), -1, '/')
      .toInteger();
}

/// One database for both benchmarks, filled at first use.
const std::string& FilledDb() {
  // The lambda runs once per process, and a failure is remembered as an empty name rather than
  // tried again. The process id keeps the databases of two simultaneous runs apart.
  static const std::string db = [] {
    std::string name = "riverbench" + std::to_string(getpid());
    return Fill(name) ? name : std::string();
  }();
  return db;
}

// What the stand-in gives at most: the same document GETs, 16 at a time, as
// a worker sends them, without the river around them.
void BM_CouchStandinDocumentGets(benchmark::State& state) {
  const std::string& db = FilledDb();
  if (db.empty()) return state.SkipWithError("cannot fill the CouchDB stand-in");
  const qz::couch::CouchConnectionParameters couch(Couch(""));
  int done = 0;
  for (auto _ : state) {
    // A new driver for each pass, so opening its connections is part of the measured time.
    qz::http::HttpMultiConnection driver(16);
    driver.setCallback(
        [](qz::http::HttpMultiConnection&, long status, const std::string&, const tMap&,
           std::vector<char>&, void* count, void*) {
          // Only status 200 counts; any other outcome leaves the total short and is reported after
          // the loop.
          if (status == 200) ++*static_cast<int*>(count);
        },
        &done);
    for (int i = 0; i < kDocuments; ++i) {
      auto request = std::make_unique<qz::http::HttpMultiConnection::Request>();
      request->mUrl = couch.toDocumentUrl(db, "doc" + std::to_string(i), {});
      driver.addRequest(request);
    }
    while (!driver.isAllRequestsDone()) driver.updateConnection(50);
  }
  if (done != kDocuments * int(state.iterations())) state.SkipWithError("lost documents");
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_RiverIndexesDatabase(benchmark::State& state) {
  const std::string& db = FilledDb();
  if (db.empty()) return state.SkipWithError("cannot fill the CouchDB stand-in");
  qz::http::HttpConnection connection;
  tMap info;
  qz::http::HttpGetJsonMap(connection, Couch(db), info);
  // Nothing writes to the database after it is filled, so this sequence stays the last one and can
  // serve as the target for each pass.
  const std::int64_t last = info.getValue("update_seq", -1).toInteger();
  River::Parameters parameters;
  parameters.mCouchParameters = qz::couch::CouchConnectionParameters(Couch(""));
  parameters.mESParameters = qz::elasticsearch::ESConnectionParameters(Es(""));
  for (auto _ : state) {
    // The index has the same name in each pass. Without this deletion the checkpoint of the
    // previous pass would already equal the target and the wait would end at once.
    River::DeleteIndex(db, connection, parameters.mESParameters, 5000);
    River river(parameters);
    River::IndexDefinition definition;
    definition.mSourceDbName = db;
    definition.mIndexName = db;
    // With "dynamic" false only "kind" is indexed; "n" and "text" travel in the source but get no
    // mapping of their own.
    qz::json::ParseJsonMap(R"({"dynamic":false,"properties":{"kind":{"type":"keyword"}}})",
                           definition.mMapping);
    // The clock starts after the old index is deleted and the river is built, so neither is in the
    // figure.
    const auto start = std::chrono::steady_clock::now();
    river.addIndex(definition);
    while (Checkpoint(connection, db) != last) {
      if (std::chrono::steady_clock::now() - start > std::chrono::minutes(10))
        return state.SkipWithError("the river did not reach the last change");
      qz::qzThread::msleep(20);
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Done after the iteration time is set, so the removal isn't counted.
    river.removeIndex(db, true);
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
  // The rate divides all documents by the summed manual times: two passes over 50000 documents
  // that take 10 s each give 5000 docs/s.
  state.counters["docs/s"] =
      benchmark::Counter(double(kDocuments) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Real time, because a client waiting on sockets uses little CPU time and a CPU-based rate would
// look far too high.
BENCHMARK(BM_CouchStandinDocumentGets)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Manual time makes the library use the values from SetIterationTime; otherwise the index deletion
// and removal would count too.
BENCHMARK(BM_RiverIndexesDatabase)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
