// The river registry and its workers, from a real source store into a
// recording destination, on a driven clock.

#include "DocStoreTestSupport.h"
#include "RecordingAdapter.h"

#include "DocStoreRiverClock.h"

#include "QzLogCapture.h"

#include <PgRecordStore/DocStoreRiver.h>

#include <chrono>
#include <future>
#include <thread>

namespace docstoretest {
namespace {

using kv::proxy::DocStoreRiver;

class River : public DocStoreTest {
protected:
  std::unique_ptr<DocStoreRiver> makeRegistry(int workers, int batch, bool verbose = false) {
    auto registry = std::make_unique<DocStoreRiver>(workers, batch, verbose);
    kv::proxy::DocStoreRiverTestAccess::SetClock(*registry, &mClock);
    return registry;
  }
  bool add(DocStoreRiver& registry, Journal& journal) {
    std::unique_ptr<DocStoreRiver::DstAdapter> adapter = std::make_unique<RecordingAdapter>(journal);
    const bool added = registry.addRiver(mParameters, adapter);
    EXPECT_EQ(adapter, nullptr);
    return added;
  }
  /// Lets idle rivers poll (1 s of driven time per step) until `done`.
  template <class Done> bool pump(Done&& done, int timeoutMs = 20000) {
    return qzpgtest::WaitFor(
        [&] {
          if (done()) return true;
          mClock.advanceMs(1001);
          return false;
        },
        timeoutMs);
  }
  void storeMany(int count) {
    std::vector<std::tuple<std::string, long long, std::string>> documents;
    for (int i = 0; i < count; ++i) documents.emplace_back("doc" + std::to_string(i), 1, "{}");
    store(mDatabase, documents);
  }

  kv::proxy::impl::DrivenRiverClock mClock;
};

TEST(RiverRegistry, WorkerCountAndBatchSizeAreClamped) {
  struct Case {
    int workers, batch, expectWorkers, expectBatch;
  };
  for (const Case c : {Case{0, 0, 1, 1}, Case{-3, -5, 1, 1}, Case{100, 1000, 32, 1000}, Case{4, 7, 4, 7}}) {
    DocStoreRiver registry(c.workers, c.batch, false);
    EXPECT_EQ(kv::proxy::DocStoreRiverTestAccess::WorkerCount(registry), c.expectWorkers) << c.workers;
    EXPECT_EQ(kv::proxy::DocStoreRiverTestAccess::BatchSize(registry), c.expectBatch) << c.batch;
  }
}

TEST(RiverRegistry, DescriptorNamesHostPortAndDatabaseOnly) {
  qz::pg::qzPostgreConnectionParameters a;
  a.mHost = "127.0.0.1";
  a.mPort = 5432;
  a.mDbName = "metadata";
  a.mUser = "one";
  qz::pg::qzPostgreConnectionParameters b = a;
  b.mUser = "two";
  b.mPassword = "secret";
  b.mConnectTimeoutSec = 3;
  EXPECT_EQ(DocStoreRiver::ComputeRiverDescriptor(a), "127.0.0.1:5432/metadata");
  EXPECT_EQ(DocStoreRiver::ComputeRiverDescriptor(b), "127.0.0.1:5432/metadata");
}

TEST_F(River, CarriesEveryDocumentInBatchesThenTellsTheEnd) {
  storeMany(2500);
  const std::int64_t lastSeq = Rows(mDatabase).back().seq;
  Journal journal;
  auto registry = makeRegistry(3, 1000);
  ASSERT_TRUE(add(*registry, journal));
  ASSERT_TRUE(pump([&] { return journal.count("all") > 0; }));
  const auto uploads = journal.all("upload");
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[0].count, 1000u);
  EXPECT_EQ(uploads[1].count, 1000u);
  EXPECT_EQ(uploads[2].count, 500u);
  EXPECT_EQ(uploads[2].seq, lastSeq);
  EXPECT_EQ(journal.all("all")[0].seq, lastSeq);
  // Uploads came in sequence order: each batch's last sequence above the one before.
  EXPECT_LT(uploads[0].seq, uploads[1].seq);
  EXPECT_LT(uploads[1].seq, uploads[2].seq);
  // Later idle polls do not tell the end again.
  for (int i = 0; i < 5; ++i) {
    mClock.advanceMs(1001);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(journal.count("all"), 1u);
  EXPECT_EQ(journal.count("start@registration"), 1u);
  EXPECT_EQ(journal.count("start"), 1u);
  EXPECT_EQ(journal.count("process"), 0u);
}

TEST_F(River, SecondRiverOfTheSameSourceIsRefused) {
  Journal first, second;
  auto registry = makeRegistry(1, 10);
  ASSERT_TRUE(add(*registry, first));
  qz::pg::qzPostgreConnectionParameters otherUser = mParameters;
  otherUser.mUser = "someone_else";
  std::unique_ptr<DocStoreRiver::DstAdapter> adapter = std::make_unique<RecordingAdapter>(second);
  EXPECT_FALSE(registry->addRiver(otherUser, adapter));
  EXPECT_EQ(adapter, nullptr);
  {
    std::lock_guard<std::mutex> lock(second.mutex);
    ASSERT_EQ(second.calls.size(), 2u);
    EXPECT_EQ(second.calls[0].op, "need");
    EXPECT_EQ(second.calls[1].op, "destroyed");
  }
  EXPECT_TRUE(registry->isRiverRegistered(otherUser));
  EXPECT_NE(registry->getDstAdapter(otherUser), nullptr);
  EXPECT_EQ(first.count("destroyed"), 0u);

  qz::pg::qzPostgreConnectionParameters unknown = mParameters;
  unknown.mDbName = "unknown";
  EXPECT_FALSE(registry->restartRiver(unknown));
  EXPECT_FALSE(registry->isRiverRegistered(unknown));
  EXPECT_EQ(registry->getDstAdapter(unknown), nullptr);
  registry->removeRiver(unknown);
  EXPECT_TRUE(registry->isRiverRegistered(mParameters));
}

TEST_F(River, ProcessingFollowsTheRegistrationAnswer) {
  storeMany(3);
  for (const bool need : {false, true}) {
    SCOPED_TRACE(need);
    Journal journal;
    journal.needProcess = need;
    auto registry = makeRegistry(2, 10);
    ASSERT_TRUE(add(*registry, journal));
    {
      // A later change of mind is not asked.
      std::lock_guard<std::mutex> lock(journal.mutex);
      journal.needProcess = !need;
    }
    ASSERT_TRUE(pump([&] { return journal.count("all") > 0; }));
    EXPECT_EQ(journal.count("process"), need ? 1u : 0u);
    const auto uploads = journal.all("upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].names.back() == "<data>", need) << "the process step's data reaches the upload";
    std::lock_guard<std::mutex> lock(journal.mutex);
    EXPECT_EQ(journal.dataAlive, 0) << "the batch's data is destroyed after it";
  }
}

TEST_F(River, BatchWithEveryHeaderDroppedStillUploads) {
  storeMany(4);
  const std::int64_t lastSeq = Rows(mDatabase).back().seq;
  Journal journal;
  journal.eraseAll = true;
  auto registry = makeRegistry(1, 10);
  ASSERT_TRUE(add(*registry, journal));
  ASSERT_TRUE(pump([&] { return journal.count("all") > 0; }));
  const auto uploads = journal.all("upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].count, 0u);
  EXPECT_EQ(uploads[0].seq, lastSeq);
  EXPECT_EQ(journal.all("filter")[0].count, 4u);
}

TEST_F(River, FailedUploadWaitsThirtySecondsThenStartsAgain) {
  storeMany(2);
  Journal journal;
  journal.failUploads = 1;
  journal.startSeq = 0;
  auto registry = makeRegistry(2, 10);
  ASSERT_TRUE(add(*registry, journal));
  ASSERT_TRUE(qzpgtest::WaitFor([&] { return journal.count("upload-returned") == 1; }));
  ASSERT_EQ(journal.count("start"), 1u);
  // 29 s of driven time pass with polls in between: no new pass.
  for (int i = 0; i < 29; ++i) {
    mClock.advanceMs(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(journal.count("start"), 1u);
  EXPECT_EQ(journal.count("upload"), 1u);
  mClock.advanceMs(1001);
  ASSERT_TRUE(pump([&] { return journal.count("all") == 1; }));
  EXPECT_EQ(journal.count("start"), 2u);
  const auto uploads = journal.all("upload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[1].names, uploads[0].names) << "the failed batch is fetched again";
}

TEST_F(River, BatchesBehindAFailedUploadAreNotUploadedBeforeTheRestart) {
  storeMany(20);
  Journal journal;
  journal.failUploads = 1;
  journal.holdUpload = true;
  auto registry = makeRegistry(3, 10);
  ASSERT_TRUE(add(*registry, journal));
  // The first batch is held in its upload while the second one is filtered
  // behind it; then the first upload fails.
  ASSERT_TRUE(qzpgtest::WaitFor([&] { return journal.count("filter") == 2 && journal.count("upload") == 1; }));
  journal.release();
  ASSERT_TRUE(qzpgtest::WaitFor([&] { return journal.count("upload-returned") >= 1; }));
  ASSERT_TRUE(pump([&] { return journal.count("all") == 1; }));

  // Had the second batch been uploaded, the destination would have recorded
  // its last sequence and never seen the first batch again.
  std::vector<Journal::Call> calls;
  {
    std::lock_guard<std::mutex> lock(journal.mutex);
    calls = journal.calls;
  }
  bool failed = false;
  bool restarted = false;
  for (const Journal::Call& call : calls) {
    if (call.op == "upload-returned" && !failed) {
      failed = true;
    } else if (failed && call.op == "start") {
      restarted = true;
    } else if (failed && call.op == "upload") {
      EXPECT_TRUE(restarted) << "batch up to " << call.seq << " uploaded before the river started again";
    }
  }
  const auto uploads = journal.all("upload");
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[1].names, uploads[0].names) << "the failed batch comes first after the restart";
  EXPECT_EQ(journal.all("all")[0].seq, Rows(mDatabase).back().seq);
}

TEST_F(River, CleanupRestartsTheRiverOnlyOnceItHasEnded) {
  Journal journal;
  auto registry = makeRegistry(1, 10);
  ASSERT_TRUE(add(*registry, journal));
  ASSERT_TRUE(pump([&] { return journal.count("start") == 1; }));
  // The fence opens in the same transaction as a write, so the pass that
  // carries the document has read the cleanup notification too.
  ASSERT_EQ(RunScript("UPDATE \"DocStore\".\"CleanupFence\" SET startts = now() + interval '1 day';"
                      "INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type) VALUES ('one', 1, 5);",
                      mDatabase),
            "");
  ASSERT_TRUE(pump([&] { return journal.count("upload") == 1; }));
  ASSERT_TRUE(pump([&] { return journal.count("all") == 1; }));
  EXPECT_EQ(journal.count("start"), 1u) << "a cleanup in progress changes nothing";

  ASSERT_EQ(RunScript("UPDATE \"DocStore\".\"CleanupFence\" SET endts = startts + interval '1 second';", mDatabase),
            "");
  ASSERT_TRUE(pump([&] { return journal.count("start") == 2; }));
}

TEST_F(River, RemovalWaitsForTheUploadInProgress) {
  storeMany(2);
  Journal journal;
  journal.holdUpload = true;
  auto registry = makeRegistry(2, 10);
  ASSERT_TRUE(add(*registry, journal));
  ASSERT_TRUE(qzpgtest::WaitFor([&] { return journal.count("upload") == 1; }));
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    registry->removeRiver(mParameters);
    removed = true;
  });
  // The removal is under way (it set the stop flag) but cannot finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(removed.load());
  EXPECT_EQ(journal.count("destroyed"), 0u);
  journal.release();
  remover.join();
  EXPECT_TRUE(removed.load());
  EXPECT_FALSE(registry->isRiverRegistered(mParameters));
  std::lock_guard<std::mutex> lock(journal.mutex);
  EXPECT_TRUE(journal.stopSeen) << "the upload saw the removal";
  ASSERT_GE(journal.calls.size(), 2u);
  EXPECT_EQ(journal.calls.back().op, "destroyed");
  EXPECT_EQ(journal.calls[journal.calls.size() - 2].op, "upload-returned");
}

TEST_F(River, QuietRiverWritesOnlyItsTwoProgressLines) {
  storeMany(3);
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    qztest::LogCapture log;
    Journal journal;
    {
      auto registry = makeRegistry(2, 2, verbose);
      ASSERT_TRUE(add(*registry, journal));
      ASSERT_TRUE(pump([&] { return journal.count("all") > 0; }));
    }
    std::vector<std::string> lines;
    for (const qztest::CapturedLine& line : log.lines())
      if (line.qualifier == "docstoreriver" || line.qualifier == "esriver") lines.push_back(line.message);
    const std::string start = mDatabase + " => start indexing from 0 to recorder";
    const std::string end = mDatabase + " to recorder => process all docs until " + std::to_string(Rows(mDatabase).back().seq);
    if (!verbose) {
      EXPECT_EQ(lines, (std::vector<std::string>{start, end}));
    } else {
      EXPECT_EQ(std::count(lines.begin(), lines.end(), start), 1);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), end), 1);
      const auto rows = Rows(mDatabase);
      EXPECT_TRUE(log.has(qz::DEBUG, "esriver",
                          "About to upload doc from '" + mDatabase + "' to recorder 2 docs : "));
      EXPECT_TRUE(log.has(qz::DEBUG, "esriver",
                          "About to check which doc should be updated from '" + mDatabase + "' to recorder 2 docs : \"doc0\"@1-" +
                              std::to_string(rows[0].seq) + " \"doc1\"@1-" + std::to_string(rows[1].seq) + " "));
    }
  }
}

TEST_F(River, DestroyingTheRegistryDestroysItsAdapters) {
  storeMany(5);
  Journal journal;
  {
    auto registry = makeRegistry(4, 1);
    ASSERT_TRUE(add(*registry, journal));
    ASSERT_TRUE(qzpgtest::WaitFor([&] { return journal.count("upload") >= 2; }));
  }
  std::lock_guard<std::mutex> lock(journal.mutex);
  EXPECT_EQ(journal.calls.back().op, "destroyed");
}

} // namespace
} // namespace docstoretest
