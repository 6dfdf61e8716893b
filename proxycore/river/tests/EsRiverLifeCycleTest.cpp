// The search river adapter over a store of the test cluster and the
// search-server stand-in: the slots and aliases through starts, restarts and
// a mapping change, the uploads and the commits into the index's "_meta".

#include "EsRiverTestSupport.h"

#include "DocStoreContentCodec.h"
#include "QzLogCapture.h"

#include <PgRecordStore/DocStoreRiver.h>

#include <chrono>
#include <thread>

namespace esrivertest {
namespace {

using kv::proxy::DT_Conf;
using kv::proxy::DT_LinkMetadata;
using kv::proxy::DT_PartMetadata;
using kv::proxy::DT_ProjectDocument;

// Drives the adapter once through a running river and otherwise by calling its steps in river
// order: onStartRiver picks a slot and the first sequence to read, processDocument inflates,
// uploadDocuments sends and at times commits, onAllDocumentsRetrieved ends the pass. Results are
// read back from the server as alias targets, slot existence, "_meta" values and journaled
// requests. During a rebuild the indexing alias moves to the other slot at the start, while the
// master alias stays on the old slot until the pass is complete.
constexpr const char* kMapping = "com.3davavi:indexmapping";

// Time in milliseconds as seen by an adapter whose clock was replaced. It is a global because
// SetClock receives the plain function TestNow, which can carry no state of its own.
std::atomic<std::int64_t> gNowMs{1000000};
std::int64_t TestNow() { return gNowMs.load(); }

TEST_F(EsRiverTest, FirstStartOverAFilledStoreCreatesSlotAAndCatchesUpThroughTheRiver) {
  store("p1", DT_PartMetadata, 1);
  store("p2", DT_PartMetadata, 1);
  const std::int64_t last = store("c1", DT_Conf, 1);

  kv::proxy::DocStoreRiver river(1, 1000, false);
  std::unique_ptr<DocStoreRiver::DstAdapter> owned = makeAdapter();
  // Taken before addRiver receives the owning pointer, and not used after removeRiver.
  auto* adapter = static_cast<DocStoreRiverEsAdapter*>(owned.get());
  ASSERT_TRUE(river.addRiver(qzpgtest::Params(mStore), owned));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The river works in the background, so the test polls; after 60 s it gives up and the assertion
  // below reports the sequence reached.
  while (adapter->getIndexInfoSequenceNumber() < last && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(adapter->getIndexInfoSequenceNumber(), last);
  river.removeRiver(qzpgtest::Params(mStore));

  EXPECT_EQ(aliasTarget(mProject), mProject + "_a");
  EXPECT_EQ(aliasTarget(mProject + "_indexing"), mProject + "_a");
  EXPECT_FALSE(exists(mProject + "_b"));
  const tMap m = meta(mProject + "_a");
  // The default -1 tells a missing key from a stored 0, which is the value for a store without a
  // mapping document.
  EXPECT_EQ(m.getValue("mappingseq", qz::qzVariant(-1)).toInteger(), 0);
  EXPECT_EQ(m.getValue("lastsyncseq", qz::qzVariant(-1)).toInteger(), last);
  tMap info;
  ASSERT_TRUE(esGet(mProject + "/_doc/com.3davavi:indexinfo", info));
  EXPECT_EQ(info.getValuePath("_source/version", qz::qzVariant(), '/').toInteger(), 1);
  EXPECT_EQ(info.getValuePath("_source/seq", qz::qzVariant(), '/').toInteger(), last);
  tMap doc;
  EXPECT_TRUE(esGet(mProject + "/_doc/p2", doc));
}

TEST_F(EsRiverTest, FirstStartReadsFromZeroAndARestartResumesAfterTheLastSyncDroppingAStraySlot) {
  store("p1", DT_PartMetadata, 1);
  const std::int64_t last = store("p2", DT_PartMetadata, 1);
  {
    auto adapter = makeAdapter();
    EXPECT_EQ(startSeq(*adapter), 0);
    // Starting alone does not write the information document, so its sequence is still -1; the
    // pass below sets it.
    EXPECT_EQ(adapter->getIndexInfoSequenceNumber(), -1);
    ASSERT_TRUE(pass(*adapter));
    EXPECT_EQ(adapter->getIndexInfoSequenceNumber(), last);
  }
  // An empty second slot that no alias points to; the restart must drop it and keep working on
  // slot a.
  esPut(mProject + "_b", "{}");
  auto again = makeAdapter();
  forget();
  // Reading resumes one past the last committed sequence, so the last document is not read twice.
  EXPECT_EQ(startSeq(*again), last + 1);
  EXPECT_FALSE(exists(mProject + "_b"));
  EXPECT_EQ(aliasTarget(mProject + "_indexing"), mProject + "_a");
  // The indexing alias was already on the master's slot: no alias update.
  EXPECT_EQ(count("POST", "_aliases"), 0);
  // At catch-up the information document is current: it is not written again.
  const bool stop = false;
  ASSERT_TRUE(again->onAllDocumentsRetrieved(last, stop));
  EXPECT_EQ(again->getIndexInfoSequenceNumber(), last);
  EXPECT_EQ(count("POST", "_bulk"), 0);
}

TEST_F(EsRiverTest, AMappingChangeRebuildsInTheOtherSlotThenMovesTheMasterAlias) {
  store("p1", DT_PartMetadata, 1);
  store("p2", DT_PartMetadata, 1);
  auto adapter = makeAdapter();
  ASSERT_TRUE(pass(*adapter));

  const std::int64_t mappingSeq = store(kMapping, DT_ProjectDocument, 2, ",\"metadatamapping\":{}");
  bool restarted = false;
  // Feeding the mapping document does not rebuild anything by itself; it asks for a restart, and
  // the rebuild begins when the next adapter starts.
  ASSERT_TRUE(feed(*adapter, mappingSeq, &restarted));
  EXPECT_TRUE(restarted);

  qztest::LogCapture log;
  auto rebuild = makeAdapter();
  // The new slot is empty, so the store is read again from the beginning.
  EXPECT_EQ(startSeq(*rebuild), 0);
  EXPECT_TRUE(log.has(qz::DEBUG, "esriver",
                      mProject + " => Mapping changed, start indexing in secondary index 'b', master 'a' will be "
                                 "kept as is"));
  // Searches through the master alias still reach the old, complete slot while the other one
  // fills.
  EXPECT_EQ(aliasTarget(mProject), mProject + "_a");
  EXPECT_EQ(aliasTarget(mProject + "_indexing"), mProject + "_b");
  // The mapping's sequence is recorded in the new slot at the start, so an interrupted rebuild is
  // recognised as belonging to this mapping.
  EXPECT_EQ(meta(mProject + "_b").getValue("mappingseq", qz::qzVariant()).toInteger(), mappingSeq);

  // Interrupted after its first batch, the rebuild resumes where it stopped.
  ASSERT_TRUE(pass(*rebuild, nullptr, 1, 1));
  const std::int64_t done = meta(mProject + "_b").getValue("lastsyncseq", qz::qzVariant()).toInteger();
  EXPECT_GT(done, 0);
  auto resumed = makeAdapter();
  // A new adapter continues in slot b after the committed sequence instead of starting over at 0.
  EXPECT_EQ(startSeq(*resumed), done + 1);
  EXPECT_EQ(aliasTarget(mProject), mProject + "_a");

  ASSERT_TRUE(pass(*resumed));
  // Reaching the end of the store moves the master alias, and the former slot is then removed.
  EXPECT_EQ(aliasTarget(mProject), mProject + "_b");
  EXPECT_EQ(aliasTarget(mProject + "_indexing"), mProject + "_b");
  EXPECT_FALSE(exists(mProject + "_a"));
  tMap doc;
  EXPECT_TRUE(esGet(mProject + "/_doc/p1", doc));
}

TEST_F(EsRiverTest, AMasterAliasGoneWhenTheRebuildEndsPointsAtTheRebuiltSlot) {
  store("p1", DT_PartMetadata, 1);
  auto adapter = makeAdapter();
  ASSERT_TRUE(pass(*adapter));
  store(kMapping, DT_ProjectDocument, 2);
  auto rebuild = makeAdapter();
  ASSERT_EQ(startSeq(*rebuild), 0);
  // Takes the master alias away in the middle of the rebuild, so at its end there is no old target
  // to move from.
  esPost("_aliases", R"({"actions":[{"remove":{"index":")" + mProject + R"(_a","alias":")" + mProject + "\"}}]}");
  std::list<DocStoreRiver::DocStoreEntry> entries = rows(0);
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  const bool stop = false;
  // Read before the upload, which empties the list.
  const std::int64_t last = entries.back().seq;
  ASSERT_TRUE(rebuild->processDocument(entries, stop, data));
  ASSERT_TRUE(rebuild->uploadDocuments(entries, last, stop, data));
  ASSERT_TRUE(rebuild->onAllDocumentsRetrieved(last, stop));
  EXPECT_EQ(aliasTarget(mProject), mProject + "_b");
}

TEST_F(EsRiverTest, OneBatchIsOneBulkBodyOfExactlyItsEntrySizesWithEscapedNames) {
  auto adapter = makeAdapter();
  ASSERT_EQ(startSeq(*adapter), 0);
  std::list<DocStoreRiver::DocStoreEntry> entries;
  std::uint64_t expected = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = i == 0 ? "a\"b" : "d" + std::to_string(i);
    const std::string json = "{\"id\":\"" + (i == 0 ? std::string("a\\\"b") : name) + "\",\"ts\":1}";
    entries.push_back(Entry(name, DT_PartMetadata, i + 1, json));
    // The action line is 17 bytes before the name and 4 after it, newline included; the content
    // and its newline follow. For "d1" that is 17 + 2 + 4 + 18 + 1 = 42. The first name counts 4,
    // not 3, because its quote is escaped.
    expected += 17 + (i == 0 ? 4 : name.size()) + 4 + json.size() + 1;
  }
  forget();
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  // A stop request ends the upload before its request goes out.
  const bool stopped = true;
  // A copy, so that the full list is left for the real upload below whatever the stopped one does
  // to it.
  std::list<DocStoreRiver::DocStoreEntry> copy = entries;
  EXPECT_FALSE(adapter->uploadDocuments(copy, 1000, stopped, data));
  EXPECT_EQ(count("POST", "_bulk"), 0);
  const bool stop = false;
  ASSERT_TRUE(adapter->uploadDocuments(entries, 1000, stop, data));
  EXPECT_TRUE(entries.empty());
  const std::vector<tMap> bulks = journal("_bulk");
  ASSERT_EQ(bulks.size(), 1u);
  // An exact match shows that the body holds neither padding nor a missing newline.
  EXPECT_EQ(static_cast<std::uint64_t>(bulks[0].getValue("size", qz::qzVariant()).toInteger()), expected);
  EXPECT_EQ(bulks[0].getValue("body", qz::qzVariant("")).toString().rfind("{\"index\":{\"_id\":\"a\\\"b\"}}\n", 0),
            0u);
  tMap doc;
  EXPECT_TRUE(esGet(mProject + "/_doc/a\"b", doc));
}

TEST_F(EsRiverTest, ABatchAboveTheCapIsSplitAndAnEntryThatFitsNoRequestLeavesTheBatch) {
  auto adapter = makeAdapter();
  ASSERT_EQ(startSeq(*adapter), 0);
  std::list<DocStoreRiver::DocStoreEntry> entries;
  // 40 MiB each: two contents make 83886080 bytes and fit under the cap of 94371840, three make
  // 125829120 and do not. The three therefore go out as two requests.
  const std::string pad(40u << 20, 'x');
  for (int i = 0; i < 3; ++i)
    entries.push_back(Entry("big" + std::to_string(i), DT_PartMetadata, i + 1,
                            "{\"id\":\"big" + std::to_string(i) + "\",\"pad\":\"" + pad + "\"}"));
  // The content alone equals the cap, so its action line pushes it over even in a request of its
  // own.
  entries.push_back(Entry("huge", DT_PartMetadata, 4, std::string(94371840, ' ')));
  forget();
  qztest::LogCapture log;
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  const bool stop = false;
  // The entry that cannot be sent is logged by name, and the upload still succeeds for the rest.
  ASSERT_TRUE(adapter->uploadDocuments(entries, 4, stop, data));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "'huge'"));
  const std::vector<tMap> bulks = journal("_bulk");
  ASSERT_EQ(bulks.size(), 2u);
  for (const tMap& bulk : bulks) EXPECT_LE(bulk.getValue("size", qz::qzVariant()).toInteger(), 94371840);
  tMap doc;
  EXPECT_TRUE(esGet(mProject + "/_doc/big2", doc));
}

TEST_F(EsRiverTest, FailedBulkItemsAreLoggedOnceEachWithoutFailingTheUpload) {
  auto adapter = makeAdapter();
  ASSERT_EQ(startSeq(*adapter), 0);
  // Two of the three items are answered with an error, while the request as a whole goes through.
  inject(mProject + "_a", "item", 2);
  std::list<DocStoreRiver::DocStoreEntry> entries;
  for (int i = 1; i <= 3; ++i) entries.push_back(Entry("d" + std::to_string(i), DT_PartMetadata, i, "{\"ts\":1}"));
  qztest::LogCapture log;
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  const bool stop = false;
  // Failed items do not fail the batch; they show up in the log alone.
  EXPECT_TRUE(adapter->uploadDocuments(entries, 3, stop, data));
  int failed = 0;
  for (const auto& line : log.lines())
    if (line.type == qz::CRITICAL && line.message.rfind("Error during bulk operation 'index' ", 0) == 0) ++failed;
  EXPECT_EQ(failed, 2);
}

TEST_F(EsRiverTest, ACommitAfterAConfUploadTellsLinksThenConfsAndAnEqualSequenceWritesNothing) {
  auto adapter = makeAdapter();
  kv::proxy::DocStoreRiverEsAdapterTestAccess::SetClock(*adapter, &TestNow);
  ASSERT_EQ(startSeq(*adapter), 0);
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  const bool stop = false;
  // A configuration document makes the upload commit at once, without waiting for the interval.
  std::list<DocStoreRiver::DocStoreEntry> entries{Entry("c1", DT_Conf, 5, "{\"ts\":1}")};
  mTold.clear();
  ASSERT_TRUE(adapter->uploadDocuments(entries, 5, stop, data));
  // The notices that follow the commit carry an empty name, links before configurations.
  EXPECT_EQ(mTold, (std::vector<Told>{{"", DT_LinkMetadata}, {"", DT_Conf}}));
  tMap m = meta(mProject + "_a");
  EXPECT_EQ(m.getValue("lastsyncseq", qz::qzVariant()).toInteger(), 5);
  EXPECT_EQ(m.getValue("lastconforlinkmdseq", qz::qzVariant()).toInteger(), 5);

  // Within 240 s of the last commit an upload commits nothing; past it, it does.
  entries.push_back(Entry("p1", DT_PartMetadata, 6, "{\"ts\":1}"));
  // Exactly 240000 ms is still within the interval; the extra millisecond below is what lets the
  // commit through.
  gNowMs += 240000;
  ASSERT_TRUE(adapter->uploadDocuments(entries, 6, stop, data));
  EXPECT_EQ(meta(mProject + "_a").getValue("lastsyncseq", qz::qzVariant()).toInteger(), 5);
  gNowMs += 1;
  // The previous call has already taken the entry, so this one commits sequence 6 with nothing
  // left to send.
  ASSERT_TRUE(adapter->uploadDocuments(entries, 6, stop, data));
  EXPECT_EQ(meta(mProject + "_a").getValue("lastsyncseq", qz::qzVariant()).toInteger(), 6);

  mTold.clear();
  forget();
  // The interval has passed again, so the unchanged sequence 6 is what holds the commit back.
  gNowMs += 241000;
  ASSERT_TRUE(adapter->uploadDocuments(entries, 6, stop, data));
  EXPECT_EQ(count("PUT", "_mapping"), 0);
  EXPECT_TRUE(mTold.empty());
}

TEST_F(EsRiverTest, ProcessingInflatesEveryContentAndTellsEachDocument) {
  auto adapter = makeAdapter();
  // An empty content is valid: it has no length prefix to read and stays empty.
  std::list<DocStoreRiver::DocStoreEntry> entries{Entry("e", DT_PartMetadata, 1, "")};
  const std::string json = "{\"id\":\"z\"}";
  DocStoreRiver::DocStoreEntry stored = Entry("z", DT_Conf, 2, "");
  ASSERT_TRUE(kv::proxy::impl::EncodeDocStoreContent(json.data(), json.size(), stored.doccontent));
  entries.push_back(stored);
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  bool stop = false;
  ASSERT_TRUE(adapter->processDocument(entries, stop, data));
  EXPECT_TRUE(entries.front().doccontent.empty());
  EXPECT_EQ(std::string(entries.back().doccontent.begin(), entries.back().doccontent.end()), json);
  EXPECT_EQ(mTold, (std::vector<Told>{{"e", DT_PartMetadata}, {"z", DT_Conf}}));

  // Every cut of a stored content fails cleanly, as does a length that the
  // compressed bytes cannot hold.
  for (std::size_t length = 1; length < stored.doccontent.size(); ++length) {
    std::list<DocStoreRiver::DocStoreEntry> cut{stored};
    cut.front().doccontent.resize(length);
    EXPECT_FALSE(adapter->processDocument(cut, stop, data)) << length;
  }
  std::list<DocStoreRiver::DocStoreEntry> inflated{stored};
  // Byte 3 is the highest byte of the length prefix, so the claimed size becomes at least
  // 0x7F000000, about 2.1 billion bytes, for a few bytes of data.
  inflated.front().doccontent[3] = 0x7F;
  EXPECT_FALSE(adapter->processDocument(inflated, stop, data));
  stop = true;
  // The content is valid here, so the failure comes from the stop flag.
  std::list<DocStoreRiver::DocStoreEntry> one{stored};
  EXPECT_FALSE(adapter->processDocument(one, stop, data));
}

TEST_F(EsRiverTest, IndexStateReadsMissingAlteredAndDropsMissingSlotsQuietly) {
  DocStoreRiverEsAdapter::IndexInfo info;
  // A leftover value, to show that reading a missing index resets the structure rather than
  // keeping old fields.
  info.lastSyncSeq = 9;
  ASSERT_TRUE(DocStoreRiverEsAdapter::RetrieveIndexInfo(mProject, info, mHttpPool, qztest::Es()));
  EXPECT_TRUE(info.isMissing);
  EXPECT_EQ(info.lastSyncSeq, 0);
  EXPECT_TRUE(info.indexName.empty());

  // "_meta" holds one of the keys the adapter writes and lacks the others, which is read as an
  // altered index: the stored 4 is discarded and 0 reported.
  esPut(mProject + "_a", R"({"mappings":{"_doc":{"_meta":{"lastsyncseq":4}}}})");
  {
    qztest::LogCapture log;
    ASSERT_TRUE(DocStoreRiverEsAdapter::RetrieveIndexInfo(mProject + "_a", info, mHttpPool, qztest::Es()));
    EXPECT_TRUE(info.shouldBeRecreated);
    EXPECT_EQ(info.lastSyncSeq, 0);
    EXPECT_EQ(log.count("Detect index alteration"), 1);
  }
  qztest::LogCapture log;
  // Slot b was never created here; removing it must succeed without a CRITICAL line.
  EXPECT_TRUE(DocStoreRiverEsAdapter::RemoveEsMetadataIndex(mProject, mConnection, qztest::Es()));
  EXPECT_FALSE(exists(mProject + "_a"));
  for (const auto& line : log.lines()) EXPECT_NE(line.type, qz::CRITICAL) << line.message;
}

TEST_F(EsRiverTest, AnIndexingAliasOnTheOtherSlotIsMovedByOneRemoveThenAdd) {
  store("p1", DT_PartMetadata, 1);
  auto adapter = makeAdapter();
  ASSERT_TRUE(pass(*adapter));
  esPut(mProject + "_b", "{}");
  // Puts the indexing alias on slot b by hand while the master alias stays on a, a state the next
  // start has to put right.
  esPost("_aliases", R"({"actions":[{"remove":{"index":")" + mProject + R"(_a","alias":")" + mProject +
                         R"(_indexing"}},{"add":{"index":")" + mProject + R"(_b","alias":")" + mProject +
                         "_indexing\"}}]}");
  forget();
  auto again = makeAdapter();
  std::int64_t seq = 0;
  const bool stop = false;
  ASSERT_TRUE(again->onStartRiver(seq, true, stop));
  const std::vector<tMap> posts = journal("_aliases");
  ASSERT_EQ(posts.size(), 1u);
  // Both actions travel in one request, which the server applies as a unit, so the alias is at no
  // moment missing. The comparison is on exact text, so the key order counts too.
  EXPECT_EQ(posts[0].getValue("body", qz::qzVariant("")).toString(),
            R"({"actions":[{"remove":{"alias":")" + mProject + R"(_indexing","index":")" + mProject +
                R"(_b"}},{"add":{"alias":")" + mProject + R"(_indexing","index":")" + mProject + R"(_a"}}]})");
}

TEST_F(EsRiverTest, AnUndecodableMappingDocumentFailsTheStart) {
  // Two bytes are fewer than the four of the length prefix, so the content cannot be decoded.
  storeRaw(kMapping, DT_ProjectDocument, 1, {'\x01', '\x02'});
  auto adapter = makeAdapter();
  qztest::LogCapture log;
  std::int64_t seq = 0;
  const bool stop = false;
  EXPECT_FALSE(adapter->onStartRiver(seq, false, stop));
  EXPECT_EQ(log.count("Fail to unzip document"), 1);
  // The mapping is read before a slot is created, so a failed start leaves no index behind.
  EXPECT_FALSE(exists(mProject + "_a"));
}

} // namespace
} // namespace esrivertest
