// The field-index destination on a real index database (the cluster of the
// extension stand-ins): start, rebuild and resume, the batch load with its
// dynamic fields, statistics and vacuum, and its failures.

#include "DocStoreTestSupport.h"
#include "PgIndexTestSupport.h"

#include "DocStoreRiverClock.h"
#include "QzLogCapture.h"

#include <PgRecordStore/DocStoreRiverPgAdapter.h>

#include <PgRecordStore/DocStoreRiverPgIndexCustomizer.h>

namespace docstoretest {
namespace {

using kv::proxy::DocStoreRiver;
using kv::proxy::DocStoreRiverPgIndexAdapter;

/// Gives a fixed definition and version, and filters nothing.
class FixedCustomizer : public DocStoreRiverPgIndexAdapter::IndexationCustomizerInterface {
public:
  FixedCustomizer(std::string definition, std::string version)
      : mDefinition(std::move(definition)), mVersion(std::move(version)) {}
  // Answering true tells the adapter to use this definition. The version is what tests vary to
  // make an existing index count as outdated.
  bool getIndexMappingDefinition(qz::qzVariant::qzVariantMapImpl& definition, std::string& version) override {
    definition = pgindextest::Json(mDefinition);
    version = mVersion;
    return true;
  }
  bool filterDocuments(std::list<DocStoreRiver::DocStoreEntryHeader>& headers, bool& needRestart, const bool&,
                       const std::string&) override {
    // Headers named "skip" are removed and the others stay. needRestart simply follows the public
    // member, so a test can ask for a restart at a moment of its choosing.
    headers.remove_if([](const DocStoreRiver::DocStoreEntryHeader& h) { return h.docname == "skip"; });
    needRestart = restart;
    return true;
  }
  // Public so that a test can still change it through a raw pointer once the adapter owns the
  // customizer.
  bool restart = false;

private:
  std::string mDefinition;
  std::string mVersion;
};

// Gives each test a database of its own with the extension installed, but without an index: the
// adapter makes that at its first start. Calling adapter() again replaces the adapter over the
// same database, which is how the tests play a restart; what survives is what was stored. batch()
// runs one batch as a worker would, and query() looks at the tables past the adapter.
class PgIndex : public ::testing::Test {
protected:
  void SetUp() override {
    mDatabase = qzpgtest::Unique("pgindex");
    // Removes a database of that name left by an earlier run; the result does not matter, as
    // usually there is none.
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mDatabase));
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(mDatabase)));
    ASSERT_EQ(RunScript("CREATE EXTENSION lumerispgfdw", mDatabase), "");
  }
  void TearDown() override {
    // The order matters: the adapter uses the pool, so it goes first, and PostgreSQL refuses to
    // drop a database that still has open connections.
    mAdapter.reset();
    mPool.closeAndClearAllConnections();
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mDatabase));
  }
  DocStoreRiverPgIndexAdapter& adapter(const std::string& definition = {}, const std::string& version = {}) {
    std::unique_ptr<DocStoreRiverPgIndexAdapter::IndexationCustomizerInterface> customizer;
    // Without a definition the adapter gets a null customizer and falls back to its default
    // mapping.
    if (!definition.empty()) customizer = std::make_unique<FixedCustomizer>(definition, version);
    mAdapter.reset();
    mAdapter = std::make_unique<DocStoreRiverPgIndexAdapter>(qzpgtest::Params(mDatabase), mPool, customizer);
    // The constructor takes the pointer by reference and must have moved the customizer out of it.
    EXPECT_EQ(customizer, nullptr);
    return *mAdapter;
  }
  std::string query(const std::string& sql) { return qzpgtest::RawQuery(sql, mDatabase); }
  static DocStoreRiver::DocStoreEntry entry(const std::string& name, const std::string& json) {
    DocStoreRiver::DocStoreEntry e;
    e.docname = name;
    e.ts = 1000;
    e.type = 5;
    e.doccontent = Content(json);
    return e;
  }
  /// processDocument then uploadDocuments, as a worker runs one batch.
  bool batch(std::list<DocStoreRiver::DocStoreEntry> entries, std::int64_t lastSeq) {
    std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
    // data carries the result of processDocument to the upload, which refuses to run without it.
    // The && keeps a batch that failed to process from being uploaded.
    return mAdapter->processDocument(entries, mStop, data) && mAdapter->uploadDocuments(entries, lastSeq, mStop, data);
  }
  std::int64_t start() {
    std::int64_t seq = -1;
    EXPECT_TRUE(mAdapter->onStartRiver(seq, false, mStop));
    return seq;
  }

  std::string mDatabase;
  qz::pg::qzPostgreConnectionPool mPool{"PgIndexTest"};
  // Declared after the pool, so it is destroyed before it even if TearDown did not reset it.
  std::unique_ptr<DocStoreRiverPgIndexAdapter> mAdapter;
  const bool mStop = false;
};

// k is defined and takes field id 1, so the first field found in a document gets 2; that is where
// the _Integer_2 table in the tests below comes from.
constexpr const char* kDynamic = R"({"dynamic":true,"properties":{"k":{"type":"keyword"}}})";

// The first start creates the schema and answers 1, the first sequence to read. A later start
// answers one more than the stored lastseq, here 42 after 41.
TEST_F(PgIndex, FirstStartCreatesTheIndexThenResumes) {
  DocStoreRiverPgIndexAdapter& a = adapter();
  EXPECT_STREQ(a.getDebugDisplayName(), "pg index");
  EXPECT_TRUE(a.isNeedToProcessDocuments());
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(query("SELECT mapping->>'mappingdefinitionversion' FROM \"DocIndex\".\"IndexInfo\""),
            "__default__3.2.18.237");
  // The single entry is the root, as the default mapping defines no field of its own.
  EXPECT_EQ(query("SELECT json_array_length(mapping->'mapping'->'entries') FROM \"DocIndex\".\"IndexInfo\""), "1");
  EXPECT_EQ(query("SELECT major || '.' || minor FROM \"DocIndex\".\"Version\""), "7.0");
  ASSERT_EQ(RunScript("UPDATE \"DocIndex\".\"IndexInfo\" SET lastseq = 41", mDatabase), "");
  // A new adapter has nothing in memory, so the 42 below can only come from the table.
  adapter();
  EXPECT_EQ(start(), 42);
}

// A changed definition version does not touch the index in use. The new one is built from sequence
// 1 in the schema DocIndexTmp, while DocIndex keeps its documents and its position 41.
TEST_F(PgIndex, ANewDefinitionVersionBuildsBesideAValidIndex) {
  adapter(kDynamic, "v1");
  EXPECT_EQ(start(), 1);
  ASSERT_TRUE(batch({entry("a", R"({"k":"x"})")}, 41));
  ASSERT_TRUE(mAdapter->onAllDocumentsRetrieved(41, mStop));
  adapter(kDynamic, "v2");
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(query("SELECT mapping->>'mappingdefinitionversion' FROM \"DocIndexTmp\".\"IndexInfo\""), "v2");
  EXPECT_EQ(query("SELECT lastseq FROM \"DocIndex\".\"IndexInfo\""), "41");
  EXPECT_EQ(query("SELECT value FROM \"DocIndex\".\"_Keyword_1\""), "x");
  // Batches now go to the schema under construction: b appears there, and DocIndex still has its
  // one document.
  ASSERT_TRUE(batch({entry("b", R"({"k":"y"})")}, 7));
  EXPECT_EQ(query("SELECT value FROM \"DocIndexTmp\".\"_Keyword_1\""), "y");
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"DocId\""), "1");
}

// Two states that must not be mixed up. An index known to be outdated is dropped and built again
// in place, but one whose state cannot be read is kept, since an error is no proof that its
// content is stale.
TEST_F(PgIndex, AnOutdatedOrUnreadableIndexIsRebuiltOrLeftAlone) {
  adapter(kDynamic, "v1");
  EXPECT_EQ(start(), 1);
  ASSERT_TRUE(batch({entry("a", R"({"k":"x"})")}, 41));
  // Without "indexversion" the index is outdated: dropped and made again.
  ASSERT_EQ(RunScript("UPDATE \"DocIndex\".\"IndexInfo\" SET mapping = '{\"mappingdefinitionversion\":\"v1\"}'",
                      mDatabase), "");
  adapter(kDynamic, "v1");
  // The definition version is still v1, so it is the lost "indexversion" that sends the river back
  // to 1.
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"DocId\""), "0");
  // The table of k exists again before any batch has run, so the start carries out the statements
  // of the new mapping too.
  EXPECT_EQ(query("SELECT to_regclass('\"DocIndex\".\"_Keyword_1\"') IS NULL"), "f");

  // A state that cannot be read fails the start and keeps the index.
  ASSERT_TRUE(batch({entry("a", R"({"k":"x"})")}, 5));
  // With IndexInfo renamed the schema is still present but the query for its state fails.
  ASSERT_EQ(RunScript("ALTER TABLE \"DocIndex\".\"IndexInfo\" RENAME TO \"Hidden\"",
                      mDatabase), "");
  qztest::LogCapture log;
  adapter(kDynamic, "v1");
  std::int64_t seq = -1;
  EXPECT_FALSE(mAdapter->onStartRiver(seq, false, mStop));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "DocStoreRiverPgIndexAdapter: fail to retrieve index informations "));
  // The document is still there, so the failed start has removed nothing.
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"DocId\""), "1");
}

// Follows the index over three batches and a restart: dynamic fields get tables on the way,
// document ids keep counting, and a document that comes again replaces its old rows. The empty
// content of c still gives it a DocId row, just without fields.
TEST_F(PgIndex, BatchesStoreDocumentsFieldsAndReplacements) {
  adapter(kDynamic, "v1");
  ASSERT_EQ(start(), 1);
  qztest::LogCapture log;
  ASSERT_TRUE(batch({entry("a", R"({"k":"x","n":1})"), entry("b", R"({"n":[2,3],"t":"hello world"})"),
                     entry("c", "")},
                    10));
  EXPECT_TRUE(log.has(qz::DEBUG, "pgindex", mDatabase + " Index 3 docs @"));
  EXPECT_TRUE(log.has(qz::DEBUG, "pgindex", "values/s (3 fields) in "));
  EXPECT_EQ(query("SELECT string_agg(docid || ':' || docname || ':' || ts, ',' ORDER BY docid) FROM \"DocIndex\".\"DocId\""),
            "1:a:1000,2:b:1000,3:c:1000");
  // The list [2,3] of b is stored as the single run 2-3.
  EXPECT_EQ(query("SELECT string_agg(docid || ':' || valuemin || '-' || valuemax, ',' ORDER BY docid) "
                  "FROM \"DocIndex\".\"FieldInteger\""),
            "1:1-1,2:2-3");
  EXPECT_EQ(query("SELECT lastseq FROM \"DocIndex\".\"IndexInfo\""), "10");
  // The stored text is lowered and split at white space into a word list, which is then searched
  // for one word.
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"FieldText\" WHERE "
                  "kv_text_create_word_list_descriptor(regexp_split_to_array(lower(value),'[\\s]+','')) @@ 'world'"),
            "1");
  // The next batch adds another field and replaces "a"; its tables and the
  // mapping were stored with the first one, so a restart in between finds them.
  adapter(kDynamic, "v1");
  // One more than the 10 stored with the first batch, so the new adapter goes on from the
  // database.
  ASSERT_EQ(start(), 11);
  ASSERT_TRUE(batch({entry("a", R"({"k":"z","f":1.5})"), entry("d", R"({"n":9,"b":true})")}, 12));
  // f is already known from the batch before and g is new, so this batch uses one existing table
  // and adds one.
  ASSERT_TRUE(batch({entry("e", R"({"f":2.5,"g":"new"})")}, 13));
  // The second version of a gets the new id 4 and its row with id 1 is gone. Ids go on from 3
  // after the restart instead of starting over.
  EXPECT_EQ(query("SELECT string_agg(docid || docname, ',' ORDER BY docid) FROM \"DocIndex\".\"DocId\""),
            "2b,3c,4a,5d,6e");
  EXPECT_EQ(query("SELECT string_agg(value, ',' ORDER BY docid) FROM \"DocIndex\".\"FieldKeyword\""), "z");
  // Replacing a document has to clear its values from the field tables as well, or a search would
  // still find the old "x" and 1.
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"FieldAll\" WHERE docid = 1"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"DocData\""), "5");
  // The root and six fields: k, n, t, f, b and g.
  EXPECT_EQ(query("SELECT json_array_length(mapping->'mapping'->'entries') FROM \"DocIndex\".\"IndexInfo\""), "7");
  ASSERT_TRUE(mAdapter->onAllDocumentsRetrieved(13, mStop));
  // Sorted by field id, the list shows the order in which the fields were added. The root comes
  // first with id 0 and an empty name.
  EXPECT_EQ(query("SELECT string_agg(name || ':' || type, ',' ORDER BY fieldid) FROM \"DocIndex\".\"FieldStats\""),
            ":object,k:keyword,n:integer,t:text,f:real,b:boolean,g:text");
}

// Walks through batches that are empty, unreadable, stopped or refused by the database. In each
// case the stored position and documents must stay as they were, and the next good batch must
// succeed.
TEST_F(PgIndex, EmptyAndBrokenBatches) {
  adapter(kDynamic, "v1");
  ASSERT_EQ(start(), 1);
  std::list<DocStoreRiver::DocStoreEntry> none;
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  // Refused because data is still null: the upload needs what processDocument puts there, even for
  // an empty batch.
  EXPECT_FALSE(mAdapter->uploadDocuments(none, 5, mStop, data));
  ASSERT_TRUE(mAdapter->processDocument(none, mStop, data));
  EXPECT_TRUE(mAdapter->uploadDocuments(none, 5, mStop, data));
  // Unlike the document-store destination, an empty batch leaves the position where it was.
  EXPECT_EQ(query("SELECT lastseq FROM \"DocIndex\".\"IndexInfo\""), "0");

  std::list<DocStoreRiver::DocStoreEntry> entries{entry("a", R"({"n":1})"), entry("b", "{}"), entry("c", "{}")};
  // The middle entry gets content that cannot be read, between two good ones. One such document
  // fails the processing of the whole batch.
  std::next(entries.begin())->doccontent = {'\x02', '\x00'};
  EXPECT_FALSE(mAdapter->processDocument(entries, mStop, data));
  // The river restarts after the failure, from the stored state.
  adapter(kDynamic, "v1");
  // Still 1, because the failed batch never reached the database.
  ASSERT_EQ(start(), 1);
  ASSERT_TRUE(batch({entry("c", R"({"n":1})")}, 3));
  // c gets id 1: the ids handed out in the failed batch were not stored, so the new adapter does
  // not skip them.
  EXPECT_EQ(query("SELECT string_agg(docid || docname, ',') FROM \"DocIndex\".\"DocId\""), "1c");
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"_Integer_2\""), "1");

  const bool stop = true;
  std::list<DocStoreRiver::DocStoreEntry> one{entry("x", "{}")};
  // A stop already set makes processDocument answer false, though the entry itself is fine.
  EXPECT_FALSE(mAdapter->processDocument(one, stop, data));
  // A stop during the upload cancels it: nothing of the batch is stored.
  ASSERT_TRUE(mAdapter->processDocument(one, mStop, data));
  EXPECT_FALSE(mAdapter->uploadDocuments(one, 9, stop, data));
  EXPECT_EQ(query("SELECT lastseq FROM \"DocIndex\".\"IndexInfo\""), "3");
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"DocId\""), "1");
  // A statement that fails rolls the whole batch back; the pooled connection
  // serves the next batch either way.
  ASSERT_EQ(RunScript("DROP TABLE \"DocIndex\".\"_Integer_2\"", mDatabase), "");
  {
    qztest::LogCapture log;
    // The value of n has to go into the table just dropped, so the database refuses the statement.
    EXPECT_FALSE(batch({entry("y", R"({"n":2})")}, 11));
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "DocStoreRiverPgIndexAdapter: query error "));
  }
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"DocId\""), "1");
  // z has no fields and so does not need the missing table. Its success shows that the rolled back
  // connection can be used again.
  ASSERT_TRUE(batch({entry("z", "{}")}, 12));
  EXPECT_EQ(query("SELECT lastseq FROM \"DocIndex\".\"IndexInfo\""), "12");
}

// One value PostgreSQL cannot store would fail the COPY for the whole batch. Strings that are not
// valid UTF-8 and keywords that are too long are therefore left out, while their documents and
// remaining fields are stored.
TEST_F(PgIndex, ValuesTheDatabaseRefusesAreLeftOutOfTheBatch) {
  // Each of these once failed the batch's COPY, and so every retry of it.
  adapter(kDynamic, "v1");
  ASSERT_EQ(start(), 1);
  // Makes letters without a pattern, because PostgreSQL may compress a repetitive string, which
  // would then fit at a length where this one does not. The unsigned arithmetic wraps around by
  // definition, so each run gives the same letters.
  const auto incompressible = [](std::size_t n) {
    std::string s;
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < n; ++i) {
      x = x * 1103515245u + 12345u;
      // Uses the upper bits, as the low bits of such a generator repeat after a short period.
      s += static_cast<char>('a' + (x >> 16) % 26);
    }
    return s;
  };
  // The longest keyword accepted; document d below has one letter more and is refused. The limit
  // is much lower than the 10240 characters of a text field.
  const std::string longest = incompressible(2692);
  qztest::LogCapture log;
  // In a the bad bytes are in values: u loses its only one, v keeps "x". In b they are in field
  // names, so those fields are left out, while n beside them is stored.
  ASSERT_TRUE(batch({entry("a", std::string("{\"t\":\"ok\",\"u\":\"bad\xff\",\"v\":[\"x\",\"\xc3\"]}")),
                     entry("b", std::string("{\"w\xfe\":1,\"o\":{\"p\xc0\":true},\"n\":2}")),
                     entry("c", "{\"k\":\"" + longest + "\"}"),
                     entry("d", "{\"k\":\"" + incompressible(2693) + "\"}")},
                    4));
  EXPECT_TRUE(log.has(qz::WARNING, "", "'a' [Could not convert data of field 'u', Could not convert data of field 'v']"));
  EXPECT_TRUE(log.has(qz::WARNING, "", "'d' [string too long for field 'k' ignore it]"));
  // Each of the four documents has its row, including d, which lost its only field.
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"DocId\""), "4");
  EXPECT_EQ(query("SELECT string_agg(value, ',') FROM \"DocIndex\".\"FieldText\""), "ok,x");
  EXPECT_EQ(query("SELECT length(value) FROM \"DocIndex\".\"FieldKeyword\""), "2692");
  EXPECT_EQ(query("SELECT count(*) FROM \"DocIndex\".\"FieldInteger\""), "1");
  ASSERT_TRUE(mAdapter->onAllDocumentsRetrieved(4, mStop));
  // u is listed although its value was refused, since the entry was made from the type. The two
  // names with bad bytes are absent; of the second, the enclosing object o remains.
  EXPECT_EQ(query("SELECT string_agg(name, ',' ORDER BY name) FROM \"DocIndex\".\"FieldStats\""), ",k,n,o,t,u,v");
}

// Statistics and vacuum are each measured against a stored sequence. At 100 the statistics run and
// at 100 again they do not, as nothing has been added. The vacuum needs a distance above 25000:
// from 100 it is not due at 25100, but it is at 25101.
TEST_F(PgIndex, StatisticsAndVacuumRunOnlyWhenDue) {
  adapter();
  ASSERT_EQ(start(), 1);
  // Tells from the debug line whether the step ran. The capture is new for each call, so a line of
  // an earlier call cannot count.
  const auto ran = [&](std::int64_t seq, const char* what) {
    qztest::LogCapture log;
    EXPECT_TRUE(mAdapter->onAllDocumentsRetrieved(seq, mStop));
    return log.has(qz::DEBUG, "pgindex", mDatabase + what);
  };
  EXPECT_TRUE(ran(100, " Update stats in "));
  EXPECT_FALSE(ran(100, " Update stats in "));
  EXPECT_EQ(query("SELECT lastseq || ',' || laststatupdateseq || ',' || lastvacuumseq FROM \"DocIndex\".\"IndexInfo\""),
            "100,100,0");
  // Sets the starting point for the distance; the adapter made next reads it at its start.
  ASSERT_EQ(RunScript("UPDATE \"DocIndex\".\"IndexInfo\" SET lastvacuumseq = 100", mDatabase), "");
  adapter();
  ASSERT_EQ(start(), 101);
  EXPECT_FALSE(ran(25100, " Vacuum in "));
  EXPECT_TRUE(ran(25101, " Vacuum in "));
  EXPECT_EQ(query("SELECT lastvacuumseq FROM \"DocIndex\".\"IndexInfo\""), "25101");
}

// The adapter asks its customizer to filter the headers, and this works before any start.
TEST_F(PgIndex, TheCustomizerFiltersAndRestarts) {
  auto customizer = std::make_unique<FixedCustomizer>(kDynamic, "v1");
  // Taken before the pointer is moved; it stays valid as long as the adapter that owns the
  // customizer.
  FixedCustomizer* raw = customizer.get();
  std::unique_ptr<DocStoreRiverPgIndexAdapter::IndexationCustomizerInterface> given = std::move(customizer);
  DocStoreRiverPgIndexAdapter a(qzpgtest::Params(mDatabase), mPool, given);
  std::list<DocStoreRiver::DocStoreEntryHeader> headers(2);
  headers.front().docname = "skip";
  headers.back().docname = "keep";
  bool needRestart = false;
  ASSERT_TRUE(a.removeDocumentsThatAreNotNeeded(headers, needRestart, mStop));
  ASSERT_EQ(headers.size(), 1u);
  raw->restart = true;
  ASSERT_TRUE(a.removeDocumentsThatAreNotNeeded(headers, needRestart, mStop));
  EXPECT_TRUE(needRestart);
  // The customizer itself removes only "skip", so it is the adapter that empties the list on a
  // restart: "keep" must not be handled by a river that is about to begin again.
  EXPECT_TRUE(headers.empty());
}

// Without a connection the start answers false and logs a critical line, so the failure can be
// told from an empty index.
TEST_F(PgIndex, NoConnectionFailsTheStart) {
  qztest::LogCapture log;
  qz::pg::qzPostgreConnectionParameters gone = qzpgtest::Params(mDatabase);
  gone.mDbName = "no_such_index_database";
  std::unique_ptr<DocStoreRiverPgIndexAdapter::IndexationCustomizerInterface> none;
  DocStoreRiverPgIndexAdapter a(gone, mPool, none);
  std::int64_t seq = -1;
  EXPECT_FALSE(a.onStartRiver(seq, true, mStop));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "DocStoreRiverPgIndexAdapter: fail to open pool connection "));
}

/// A real river from a document store into the index: two workers, batches
/// of two, new fields in several batches and a document replaced later.
class PgIndexRiver : public DocStoreTest {};

// Runs the whole path: the river reads the source store, two workers process batches, and the
// adapter writes the index. The final content must not depend on how the documents were split
// between the workers.
TEST_F(PgIndexRiver, KeepsTheIndexOfAStore) {
  const std::string index = qzpgtest::Unique("pgindex_river");
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(index));
  ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(index)));
  ASSERT_EQ(RunScript("CREATE EXTENSION lumerispgfdw", index), "");
  store(mDatabase, {{"a", 1, R"({"n":1})"}, {"b", 1, R"({"n":2,"t":"x"})"}, {"c", 1, R"({"f":1.5})"},
                    {"d", 1, R"({"g":true,"n":[4,5,6]})"}, {"e", 1, R"({"h":"k"})"}});
  // Replaces a before the river begins, so a gets the highest sequence and its first value, 1,
  // must not be in the index at the end.
  store(mDatabase, {{"a", 2, R"({"n":10,"i":"last"})"}});
  std::int64_t sourceMax = 0;
  ASSERT_TRUE(kv::proxy::DocStoreRiverPgAdapter::GetMaxDocumentSequence(sourceMax, mParameters, mPool));
  kv::proxy::impl::DrivenRiverClock clock;
  qz::pg::qzPostgreConnectionPool indexPool("PgIndexRiverTest");
  {
    DocStoreRiver registry(2, 2, false);
    kv::proxy::DocStoreRiverTestAccess::SetClock(registry, &clock);
    std::unique_ptr<DocStoreRiverPgIndexAdapter::IndexationCustomizerInterface> customizer =
        std::make_unique<FixedCustomizer>(R"({"dynamic":true})", "v1");
    std::unique_ptr<DocStoreRiver::DstAdapter> adapter =
        std::make_unique<DocStoreRiverPgIndexAdapter>(qzpgtest::Params(index), indexPool, customizer);
    ASSERT_TRUE(registry.addRiver(mParameters, adapter));
    // Each poll moves the driven clock on until the index has recorded the last sequence of the
    // source.
    ASSERT_TRUE(qzpgtest::WaitFor([&] {
      if (qzpgtest::RawQuery("SELECT lastseq FROM \"DocIndex\".\"IndexInfo\"", index) == std::to_string(sourceMax))
        return true;
      clock.advanceMs(1001);
      return false;
    }, 20000));
    // Ends the river before the results are read, so nothing more is written during the checks.
    registry.removeRiver(mParameters);
  }
  EXPECT_EQ(qzpgtest::RawQuery("SELECT string_agg(docname, ',' ORDER BY docname) FROM \"DocIndex\".\"DocId\"", index),
            "a,b,c,d,e");
  // 2 from b, the run 4-6 from d and 10 from the replaced a.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT string_agg(valuemin || '-' || valuemax, ',' ORDER BY valuemin) "
                               "FROM \"DocIndex\".\"FieldInteger\"", index),
            "2-2,4-6,10-10");
  // a, b and d have two field rows each, c and e one each: 8. The list of d counts once, being a
  // single run.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM \"DocIndex\".\"FieldAll\"", index), "8");
  // Connections are closed first, because PostgreSQL does not drop a database that is in use.
  indexPool.closeAndClearAllConnections();
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(index));
}

} // namespace
} // namespace docstoretest
