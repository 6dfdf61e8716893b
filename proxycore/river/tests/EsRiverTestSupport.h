#pragma once

// A project's document store on the test cluster and its index in the
// search-server stand-in, with the steps of a river pass run by hand so that
// each adapter call can be checked between two steps. The stand-in's
// journal shows which requests a step sent.

#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>

#include "CouchTestSupport.h"
#include "PgTestSupport.h"

#include <HttpKit/HttpConnectionPool.h>

#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace kv::proxy {
/// Reaches the adapter's commit clock (friend of the class).
struct DocStoreRiverEsAdapterTestAccess {
  static void SetClock(DocStoreRiverEsAdapter& adapter, std::int64_t (*clock)()) { adapter.mClock = clock; }
};
} // namespace kv::proxy

namespace esrivertest {

using tMap = qz::qzVariant::qzVariantMapImpl;
using kv::proxy::DocStoreRiver;
using kv::proxy::DocStoreRiverEsAdapter;

/// One callback call: document name and type.
struct Told {
  std::string name;
  int type;
  bool operator==(const Told& other) const { return name == other.name && type == other.type; }
};

class EsRiverTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<DocStoreRiverEsAdapter> makeAdapter(bool verbose = false);
  /// Stores a document (its JSON gets "id", "type" and "ts"); returns its seq.
  std::int64_t store(const std::string& name, int type, std::int64_t ts, const std::string& extra = "");
  /// Stores raw content bytes for a document.
  std::int64_t storeRaw(const std::string& name, int type, std::int64_t ts, const std::vector<char>& content);
  /// One pass as the river runs it: start, batches of `batchSize` from the
  /// start sequence, catch-up. False at the first false answer; `restarted`
  /// tells that the adapter asked to start over.
  bool pass(DocStoreRiverEsAdapter& adapter, bool* restarted = nullptr, std::size_t batchSize = 1000,
            std::size_t maxBatches = SIZE_MAX);
  /// The batches of a running river from `seq` on, without a start.
  bool feed(DocStoreRiverEsAdapter& adapter, std::int64_t seq, bool* restarted = nullptr,
            std::size_t batchSize = 1000, std::size_t maxBatches = SIZE_MAX);
  std::int64_t startSeq(DocStoreRiverEsAdapter& adapter);

  /// Entries of stored rows with seq >= from, in seq order.
  std::list<DocStoreRiver::DocStoreEntry> rows(std::int64_t from, std::size_t limit = SIZE_MAX);
  static DocStoreRiver::DocStoreEntry Entry(const std::string& name, int type, std::int64_t seq,
                                            const std::string& json);

  // The stand-in.
  qz::Url es(const std::string& path) const;
  bool esGet(const std::string& path, tMap& out);
  bool exists(const std::string& index);
  /// The one index that carries `alias`; empty when none.
  std::string aliasTarget(const std::string& alias);
  tMap meta(const std::string& index);
  void esPut(const std::string& path, const std::string& json);
  void esPost(const std::string& path, const std::string& json);
  void inject(const std::string& index, const std::string& action, int count);
  /// Requests whose path holds `part` since the last forget (method, path, size, body).
  std::vector<tMap> journal(const std::string& part);
  void forget();
  int count(const std::string& method, const std::string& part);

  std::string mProject;
  std::string mStore;
  std::vector<Told> mTold;
  qz::http::HttpConnection mConnection;
  qz::http::HttpConnectionPool mHttpPool;
  qz::pg::qzPostgreConnectionPool mPgPool{"EsRiverTest"};
};

} // namespace esrivertest
