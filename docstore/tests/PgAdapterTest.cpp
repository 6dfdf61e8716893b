// The document-store destination: its position row, its filter by what the
// destination holds, and a real river from one store into another.

#include "DocStoreTestSupport.h"

#include "DocStoreRiverClock.h"

#include <PgRecordStore/DocStoreRiverPgAdapter.h>

namespace docstoretest {
namespace {

using kv::proxy::DocStoreRiver;
using kv::proxy::DocStoreRiverPgAdapter;

// Adds a second store to the one of DocStoreTest. mDatabase plays the source where a test needs
// one, and mDestination is the store the adapter writes to, through a pool of its own.
class PgAdapter : public DocStoreTest {
protected:
  void SetUp() override {
    DocStoreTest::SetUp();
    mDestination = makeStore("dst");
  }
  // Reads the position row past the adapter, so the tests see what was really stored. A missing
  // row shows as an empty string, which the river test relies on.
  std::string lastSyncSeq(const std::string& description = "src-river") {
    return qzpgtest::RawQuery("SELECT lastsyncseq FROM \"DocStore\".\"PgRiver\" WHERE riverdescription = '" +
                                  description + "'",
                              mDestination);
  }
  DocStoreRiver::DocStoreEntryHeader header(const std::string& name, std::int64_t seq) {
    DocStoreRiver::DocStoreEntryHeader h;
    h.docname = name;
    h.seq = seq;
    h.type = 5;
    h.ts = 1;
    return h;
  }

  std::string mDestination;
  qz::pg::qzPostgreConnectionPool mDestinationPool{"PgAdapterTest"};
};

// The adapter keeps its position in a PgRiver row found by the river description. A missing row is
// created with 0 and the start answers 0; an existing row with 41 makes it answer 42, the first
// sequence not yet handled.
TEST_F(PgAdapter, StartCreatesThenReadsThePositionRow) {
  DocStoreRiverPgAdapter adapter(params(mDestination), "src-river", mDestinationPool, &TypeCode);
  EXPECT_STREQ(adapter.getDebugDisplayName(), "pg store");
  // Without a processing step the batches go straight to uploadDocuments, which is how the tests
  // below call it.
  EXPECT_FALSE(adapter.isNeedToProcessDocuments());
  EXPECT_EQ(adapter.getRiverDescription(), "src-river");
  const bool stop = false;
  // A value the adapter does not give, so the 0 checked below must have been written by the call.
  std::int64_t seq = -7;
  ASSERT_TRUE(adapter.onStartRiver(seq, true, stop));
  EXPECT_EQ(seq, 0);
  EXPECT_EQ(lastSyncSeq(), "0");
  ASSERT_EQ(RunScript("UPDATE \"DocStore\".\"PgRiver\" SET lastsyncseq = 41", mDestination), "");
  ASSERT_TRUE(adapter.onStartRiver(seq, false, stop));
  EXPECT_EQ(seq, 42);
  ASSERT_TRUE(adapter.onAllDocumentsRetrieved(77, stop));
  EXPECT_EQ(lastSyncSeq(), "77");
}

// With a database that does not exist, each call answers false instead of throwing.
TEST_F(PgAdapter, FailuresAnswerFalse) {
  qz::pg::qzPostgreConnectionParameters gone = params(mDestination);
  gone.mDbName = "no_such_database_here";
  DocStoreRiverPgAdapter adapter(gone, "r", mDestinationPool, &TypeCode);
  const bool stop = false;
  std::int64_t seq = 0;
  EXPECT_FALSE(adapter.onStartRiver(seq, false, stop));
  EXPECT_FALSE(adapter.onAllDocumentsRetrieved(1, stop));
  std::list<DocStoreRiver::DocStoreEntryHeader> headers{header("a", 1)};
  bool restart = false;
  EXPECT_FALSE(adapter.removeDocumentsThatAreNotNeeded(headers, restart, stop));
  // The header is still in the list: a failed lookup must not look like a document the destination
  // does not hold.
  EXPECT_EQ(headers.size(), 1u);
  std::int64_t max = 0;
  EXPECT_FALSE(DocStoreRiverPgAdapter::GetMaxDocumentSequence(max, gone, mDestinationPool));
}

// The adapter refreshes documents that the destination already has. The filter drops the header of
// b, which is not stored there, and the upload then replaces a and c and records the batch's last
// sequence.
TEST_F(PgAdapter, KeepsOnlyWhatTheDestinationHoldsAndRecordsTheBatch) {
  store(mDestination, {{"a", 1, R"({"old":1})"}, {"c", 1, R"({"old":1})"}});
  DocStoreRiverPgAdapter adapter(params(mDestination), "src-river", mDestinationPool, &TypeCode);
  const bool stop = false;
  std::int64_t seq = 0;
  // The start creates the position row that the upload below moves forward.
  ASSERT_TRUE(adapter.onStartRiver(seq, true, stop));

  std::list<DocStoreRiver::DocStoreEntryHeader> headers{header("a", 10), header("b", 11), header("c", 12)};
  bool restart = false;
  ASSERT_TRUE(adapter.removeDocumentsThatAreNotNeeded(headers, restart, stop));
  EXPECT_FALSE(restart);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers.front().docname, "a");
  EXPECT_EQ(headers.back().docname, "c");

  std::list<DocStoreRiver::DocStoreEntry> entries;
  for (const auto& h : headers) {
    DocStoreRiver::DocStoreEntry& e = entries.emplace_back();
    e.docname = h.docname;
    e.type = 5;
    e.ts = 2;
    e.seq = h.seq;
    e.doccontent = Content(R"({"new":1})");
  }
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  // 12 is the last sequence of the whole batch, passed separately from the entries because
  // filtering may have removed the document that carried it.
  ASSERT_TRUE(adapter.uploadDocuments(entries, 12, stop, data));
  const auto rows = Rows(mDestination);
  // Still two rows: the upload replaced the old ones and added none.
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_EQ(Decoded(row.content), R"({"new":1})") << row.docname;
  EXPECT_EQ(lastSyncSeq(), "12");

  // A batch of which nothing is held still moves the position.
  std::list<DocStoreRiver::DocStoreEntryHeader> absent{header("x", 13), header("y", 14)};
  ASSERT_TRUE(adapter.removeDocumentsThatAreNotNeeded(absent, restart, stop));
  EXPECT_TRUE(absent.empty());
  std::list<DocStoreRiver::DocStoreEntry> none;
  // An empty upload must still record 14; otherwise a restarted river would read the same unwanted
  // documents again.
  ASSERT_TRUE(adapter.uploadDocuments(none, 14, stop, data));
  EXPECT_EQ(lastSyncSeq(), "14");
  EXPECT_EQ(Rows(mDestination).size(), 2u);
}

// Two entries of one name in a batch make the upload fail. The position must then stay at 0, or
// the documents of the failed batch would be passed over at the next start.
TEST_F(PgAdapter, FailedUploadKeepsThePositionAndRecovers) {
  DocStoreRiverPgAdapter adapter(params(mDestination), "src-river", mDestinationPool, &TypeCode);
  const bool stop = false;
  std::int64_t seq = 0;
  ASSERT_TRUE(adapter.onStartRiver(seq, true, stop));
  std::list<DocStoreRiver::DocStoreEntry> twice(2);
  for (auto& e : twice) {
    e.docname = "same";
    e.type = 5;
    e.ts = 1;
  }
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  EXPECT_FALSE(adapter.uploadDocuments(twice, 9, stop, data));
  EXPECT_EQ(lastSyncSeq(), "0");
  twice.pop_back();
  // The same adapter and pool are used again, which shows that the failed attempt has left them
  // fit for use.
  EXPECT_TRUE(adapter.uploadDocuments(twice, 9, stop, data));
  EXPECT_EQ(lastSyncSeq(), "9");
}

// An empty store answers 0 and still overwrites the -5. Otherwise the answer is the sequence of
// the last row, as Rows lists them in sequence order.
TEST_F(PgAdapter, MaxDocumentSequence) {
  std::int64_t seq = -5;
  ASSERT_TRUE(DocStoreRiverPgAdapter::GetMaxDocumentSequence(seq, mParameters, mPool));
  EXPECT_EQ(seq, 0);
  store(mDatabase, {{"a", 1, "{}"}, {"b", 1, "{}"}});
  ASSERT_TRUE(DocStoreRiverPgAdapter::GetMaxDocumentSequence(seq, mParameters, mPool));
  EXPECT_EQ(seq, Rows(mDatabase).back().seq);
}

// A river copies from mDatabase to mDestination, is removed, and a second one carries on. At the
// start the source has a, b and c at timestamp 5; the destination has an older a (1), a newer c
// (9) and no b, so a is the one document that should change.
TEST_F(PgAdapter, RiverKeepsTheSecondStoreInStepAndResumes) {
  // Both rivers use this description, and that is how the second finds the position row left by
  // the first.
  const std::string description = DocStoreRiver::ComputeRiverDescriptor(mParameters);
  store(mDatabase, {{"a", 5, R"({"v":"a5"})"}, {"b", 5, R"({"v":"b5"})"}, {"c", 5, R"({"v":"c5"})"}});
  store(mDestination, {{"a", 1, R"({"v":"a1"})"}, {"c", 9, R"({"v":"c9"})"}});
  kv::proxy::impl::DrivenRiverClock clock;
  // The rivers run on the driven clock, so time has to be pushed on for their waits to end. Each
  // poll that finds the work undone moves it by 1001 ms.
  auto pump = [&](auto done) {
    return qzpgtest::WaitFor([&] {
      if (done()) return true;
      clock.advanceMs(1001);
      return false;
    }, 20000);
  };
  std::int64_t sourceMax = 0;
  ASSERT_TRUE(DocStoreRiverPgAdapter::GetMaxDocumentSequence(sourceMax, mParameters, mPool));
  {
    DocStoreRiver registry(2, 2, false);
    // Set before addRiver, which already starts the river. The clock is declared outside the block
    // so that it outlives both registries.
    kv::proxy::DocStoreRiverTestAccess::SetClock(registry, &clock);
    std::unique_ptr<DocStoreRiver::DstAdapter> adapter =
        std::make_unique<DocStoreRiverPgAdapter>(params(mDestination), description, mDestinationPool, &TypeCode);
    ASSERT_TRUE(registry.addRiver(mParameters, adapter));
    EXPECT_NE(lastSyncSeq(description), "") << "the registration-time start made the row";
    // The recorded position reaching the source's highest sequence is the sign that the river has
    // caught up.
    ASSERT_TRUE(pump([&] { return lastSyncSeq(description) == std::to_string(sourceMax); }));
    const auto rows = Rows(mDestination);
    ASSERT_EQ(rows.size(), 2u) << "b is not held by the destination";
    // a comes second because its replacement gave it a later sequence than c.
    EXPECT_EQ(Decoded(rows[0].content), R"({"v":"c9"})") << "the destination's newer c stays";
    EXPECT_EQ(Decoded(rows[1].content), R"({"v":"a5"})");
    registry.removeRiver(mParameters);
  }
  // Later writes reach the destination through a new river, which resumes
  // after the recorded position.
  store(mDatabase, {{"a", 7, R"({"v":"a7"})"}});
  // The rewritten a has a new sequence, so the position to wait for is read again.
  ASSERT_TRUE(DocStoreRiverPgAdapter::GetMaxDocumentSequence(sourceMax, mParameters, mPool));
  // With timestamp 0 the destination's c is older than the source's, so reading c again would
  // overwrite it. If the 0 is still there at the end, the second river did not go back over
  // documents before its position.
  ASSERT_EQ(RunScript("UPDATE \"DocStore\".\"Documents\" SET ts = 0 WHERE docname = 'c'", mDestination), "");
  DocStoreRiver registry(1, 10, false);
  kv::proxy::DocStoreRiverTestAccess::SetClock(registry, &clock);
  std::unique_ptr<DocStoreRiver::DstAdapter> adapter =
      std::make_unique<DocStoreRiverPgAdapter>(params(mDestination), description, mDestinationPool, &TypeCode);
  ASSERT_TRUE(registry.addRiver(mParameters, adapter));
  ASSERT_TRUE(pump([&] { return lastSyncSeq(description) == std::to_string(sourceMax); }));
  const auto rows = Rows(mDestination);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Decoded(rows[1].content), R"({"v":"a7"})");
  EXPECT_EQ(rows[0].ts, 0) << "c, older in the source, is not fetched again";
}

} // namespace
} // namespace docstoretest
