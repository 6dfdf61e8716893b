// The document services against real databases of the test cluster: build
// databases holding "Metadata"."JsonDocuments" and project document stores
// made by the store library's own scripts.

#include "PgTestSupport.h"

#include <DaemonRelayCore/BuildDocumentsIteratorFile.h>
#include <DaemonRelayCore/BuildDocumentsIteratorPg.h>
#include <DaemonRelayCore/DocStoreServices.h>
#include <DaemonRelayCore/JsonDocumentPackDocumentsIterator.h>
#include <DaemonRelayCore/ProxyUtilities.h>

#include <JsonKit/Json2Variant.h>
#include <MigrationEngine/JsonDocumentPackReader.h>
#include <MigrationEngine/JsonDocumentPackWriter.h>
#include <PgRecordStore/DocStoreUploader.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSystem/qzDataStream.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzResourceRegistry.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <csignal>
#include <thread>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <tuple>

namespace {

using kv::proxy::DocType;
using tBatches = std::vector<std::pair<int, std::vector<std::string>>>;

// Only the single quote is doubled, as SQL asks inside a quoted text: it's becomes 'it''s'.
std::string Literal(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

/// Every batch an iterator hands out, until false.
tBatches Drain(kv::server::BuildDocumentsIteratorInterface& iterator, std::uint64_t maxCount) {
  // An empty batch is kept with its type, so callers can check that a type without documents was
  // still announced. The iterator sets type anew for each batch.
  tBatches batches;
  std::vector<std::string> batch;
  DocType type = kv::proxy::DT_Unknown;
  // The bound keeps a test from hanging on an iterator that never returns false. It is checked
  // after the fetch, so with 100000 batches held one more is fetched and dropped.
  while (iterator.getNextBatchOfDocuments(batch, maxCount, type) && batches.size() < 100000)
    batches.emplace_back(type, batch);
  return batches;
}

// Codes 1 to 7 are the known types and 0 is unknown. The match is exact: neither the capital in
// "Conf" nor the trailing blank in "conf " is forgiven.
TEST(DocTypeTest, NamesAndCodesConvertExactly) {
  const std::vector<std::pair<std::string, short>> cases = {
      {"projectdocument", 1}, {"attacheddocument", 2}, {"partmetadata", 3}, {"linkmetadata", 4},
      {"conf", 5},            {"instancemetadata", 6}, {"raster", 7},       {"Conf", 0},
      {"conf ", 0},           {"", 0},                 {"unknown", 0}};
  for (const auto& [name, code] : cases) {
    EXPECT_EQ(kv::proxy::DocTypeFromName(name), code) << name;
    // The way back is checked for known codes only, since several names share code 0 and could not
    // be told apart from it.
    if (code != 0) {
      EXPECT_EQ(kv::proxy::DocTypeToName(code), name);
    }
  }
  // 8 and -1 lie just outside the known range on either side, so a table lookup without a range
  // check would show up here.
  for (const short code : {0, 8, -1}) EXPECT_STREQ(kv::proxy::DocTypeToName(code), "unknown");
  EXPECT_EQ(kv::proxy::JoinStrings({}, ", "), "");
  // An empty element keeps its place between two separators instead of being skipped.
  EXPECT_EQ(kv::proxy::JoinStrings({"a", "", "c"}, ", "), "a, , c");
}

/// A list file in a private temporary folder.
class ListFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/listfileXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    mFolder = folder;
    mPath = mFolder + "/names.bin";
  }
  void TearDown() override { std::filesystem::remove_all(mFolder); }
  // Builds the bytes of a list file: for each record a little-endian 16-bit type, a 4-byte length
  // and the name. {1, "x"} takes 2 + 4 + 1 = 7 bytes. The type must stay std::int16_t, because its
  // width decides how many bytes the stream writes.
  static std::string Records(const std::vector<std::pair<std::int16_t, std::string>>& records) {
    std::ostringstream bytes;
    qz::qzIoDeviceStdStreamProxy device(nullptr, &bytes);
    qz::qzDataStream stream(&device, qz::qzDataStream::LittleEndian);
    for (const auto& [type, name] : records) stream << type << name;
    return bytes.str();
  }
  // The temporary stream is flushed and closed at the end of the statement, so an iterator opened
  // next sees all the bytes. Opening also truncates, which lets one test write shorter and longer
  // contents in turn.
  void write(const std::string& bytes) { std::ofstream(mPath, std::ios::binary) << bytes; }
  std::string mFolder;
  std::string mPath;
};

TEST_F(ListFileTest, BatchesComeByTypeThenNameEachOnce) {
  // Five records give three names: the second {3, "a"} is a duplicate and the empty name is
  // dropped. With one name per batch, type 3 is spread over two batches.
  write(Records({{3, "b"}, {1, "z"}, {3, "a"}, {1, ""}, {3, "a"}}));
  kv::server::BuildDocumentsIteratorFile iterator;
  ASSERT_TRUE(iterator.initialize(mPath));
  EXPECT_EQ(Drain(iterator, 1), (tBatches{{1, {"z"}}, {3, {"a"}}, {3, {"b"}}}));
  EXPECT_TRUE(iterator.isIteratorOk());
}

TEST_F(ListFileTest, MissingFileFailsTwice) {
  qzpgtest::LogCapture log;
  kv::server::BuildDocumentsIteratorFile iterator;
  // The failure shows in two places, the result of initialize and the later isIteratorOk, so a
  // caller that ignores the first can still tell a missing file from an empty list.
  EXPECT_FALSE(iterator.initialize(mFolder + "/absent"));
  EXPECT_TRUE(Drain(iterator, 10).empty());
  EXPECT_FALSE(iterator.isIteratorOk());
  EXPECT_NE(log.all().find("Fail to open file " + mFolder + "/absent"), std::string::npos);
}

TEST_F(ListFileTest, AFileCutAtEveryByteKeepsTheWholeRecordsBeforeTheCut) {
  const std::vector<std::pair<std::int16_t, std::string>> records = {{1, "alpha"}, {2, "be"}, {1, "gamma"}};
  const std::string full = Records(records);
  // Both ends are included: cut 0 is an empty file and the last cut is the complete one. The
  // records take 11, 8 and 11 bytes, 30 in all.
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    write(full.substr(0, cut));
    kv::server::BuildDocumentsIteratorFile iterator;
    // A truncated list still initializes, even when it has no bytes at all.
    EXPECT_TRUE(iterator.initialize(mPath));
    std::size_t whole = 0, at = 0;
    // Counts the records whose end offset lies within the cut. The ends are 11, 19 and 30, so a
    // cut at 18 leaves one whole record and a cut at 19 leaves two.
    for (const auto& [type, name] : records) {
      at += 2 + 4 + name.size();
      if (at <= cut) ++whole;
    }
    std::size_t names = 0;
    for (const auto& [type, batch] : Drain(iterator, 10)) names += batch.size();
    EXPECT_EQ(names, whole);
  }
  // A length far beyond the file allocates nothing of that size.
  std::string forged = Records({{1, "x"}});
  // Bytes 2 to 5 hold the length, after the two bytes of the type. Lowest byte first, they now
  // read 0x7fffffff, the largest positive 32-bit value, while a single name byte follows.
  forged[2] = '\xff', forged[3] = '\xff', forged[4] = '\xff', forged[5] = '\x7f';
  write(forged);
  kv::server::BuildDocumentsIteratorFile iterator;
  EXPECT_TRUE(iterator.initialize(mPath));
  EXPECT_TRUE(Drain(iterator, 10).empty());
}

/// Build databases and a project store of this process, dropped at the end.
class DocServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    mProject = qzpgtest::Unique("docservices");
    // The services are given the project name alone and reach the store under this derived name,
    // so the suffix must match theirs. The database itself is created only by tests that call
    // makeStore.
    mStore = mProject + "_docstore";
    char folder[] = "/tmp/docservicesXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    mFolder = folder;
    mPack = mFolder + "/data.cdb";
  }
  void TearDown() override {
    for (const std::string& database : mDatabases) {
      // The database goes before the role, because PostgreSQL refuses to drop a role that objects
      // still depend on. IF EXISTS covers databases that have no such role, such as the document
      // stores.
      qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(database));
      qzpgtest::RawQuery("DROP ROLE IF EXISTS " + std::string("\"build_usr_") + database + "\"");
    }
    std::filesystem::remove_all(mFolder);
  }

  /// A build database with documents (name, type, ts or -1 for NULL).
  std::string makeBuild(const std::string& suffix,
                        const std::vector<std::tuple<std::string, int, long long>>& documents) {
    const std::string database = qzpgtest::Unique("build" + suffix);
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(database));
    // EXPECT is used here because the ASSERT macros return without a value and so cannot stand in
    // a function that returns a string.
    EXPECT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(database)));
    // Registered before the tables are filled, so TearDown drops the database even if the SQL
    // below fails.
    mDatabases.push_back(database);
    std::string sql = "CREATE SCHEMA \"Metadata\"; CREATE TABLE \"Metadata\".\"JsonDocuments\" (docname TEXT "
                      "NOT NULL, doctypeid INT2 NOT NULL, ts INT8);";
    // A negative ts becomes NULL: {"n", 1, -1} is inserted as ('n', 1, NULL).
    for (const auto& [name, type, ts] : documents)
      sql += "INSERT INTO \"Metadata\".\"JsonDocuments\" VALUES (" + Literal(name) + ", " + std::to_string(type) +
             ", " + (ts < 0 ? std::string("NULL") : std::to_string(ts)) + ");";
    EXPECT_EQ(qzpgtest::RawQuery(sql, database), "");
    return database;
  }

  /// A document store made by the store library's scripts.
  void makeStore(const std::string& database) {
    // Roles belong to the whole cluster, not to one database, so an earlier test may have left
    // this one behind. The second exception covers two sessions creating it at the same moment.
    qzpgtest::RawQuery("DO $$ BEGIN CREATE ROLE directoryusers NOLOGIN; EXCEPTION WHEN duplicate_object OR "
                       "unique_violation THEN NULL; END $$;");
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(database));
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(database)));
    mDatabases.push_back(database);
    // A failing ASSERT leaves only this helper; the calling test carries on and fails at its later
    // checks.
    for (const char* name : {"#/server/pg_proxy_docstore_init.sql", "#/server/pg_project_docstore_version_init.sql"}) {
      std::string script;
      ASSERT_TRUE(qz::rc::GetResource(name, script)) << name;
      ASSERT_EQ(qzpgtest::RawQuery(script, database), "") << name;
    }
  }

  // Nothing is escaped, so name and type must be free of quotes and backslashes. extra is pasted
  // in as raw text and has to bring its own leading comma, as in ,"pad":"aaa".
  static std::string Json(const std::string& name, const std::string& type, long long ts,
                          const std::string& extra = "") {
    return "{\"id\":\"" + name + "\",\"type\":\"" + type + "\",\"ts\":" + std::to_string(ts) + extra + "}";
  }

  /// Stores documents given as JSON texts.
  void store(const std::string& database, const std::vector<std::string>& documents) {
    // Declared before the uploader so that it outlives it, and read only after the final upload,
    // when the outcome of all documents is known.
    bool failed = false;
    kv::server::DocStoreUploader uploader(failed, mPool, qzpgtest::Params(database), &kv::proxy::DocTypeFromName,
                                          {}, false, "test", 100000, 1ull << 30);
    for (const std::string& json : documents) {
      qz::qzVariant::qzVariantMapImpl document;
      ASSERT_TRUE(qz::json::Json2Variant::Convert(json.data(), json.size(), document)) << json;
      uploader.addDocument(document);
    }
    uploader.uploadDocuments(true);
    ASSERT_FALSE(failed);
  }

  /// "name:ts" of every stored document, by name.
  std::string stored(const std::string& database) {
    // string_agg over no rows is NULL, which coalesce turns into an empty text, so an empty store
    // compares equal to "". The "C" collation orders by bytes, which keeps the expected texts
    // independent of the cluster's locale. Two rows give for example "a:1,b:2".
    return qzpgtest::RawQuery("SELECT coalesce(string_agg(docname || ':' || ts, ',' ORDER BY docname COLLATE "
                              "\"C\"), '') FROM \"DocStore\".\"Documents\"",
                              database);
  }

  /// The records of a pack, read back with the engine's reader.
  static std::vector<std::string> PackRecords(const std::string& path, bool* whole = nullptr) {
    struct Reader : kv::JsonDocumentPackReader {
      void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType) override {}
      bool onDocument(const char* bytes, std::uint64_t count) override {
        // Copies the bytes, so the records stay valid after the reader has moved on.
        mRecords.emplace_back(bytes, count);
        return true;
      }
      void onEndReadPack() override {}
      std::vector<std::string> mRecords;
    } reader;
    // Records read before a break are still returned; only whole tells whether the pack was read
    // to its end.
    const bool ok = reader.readJsonDocumentPack(path);
    if (whole != nullptr) *whole = ok;
    return reader.mRecords;
  }

  // Records are written in the order given, without sorting, so a test decides where the types
  // change. The pack is closed here, before a restore opens the same path.
  void writePack(const std::vector<std::string>& documents) {
    kv::JsonDocumentPackWriter writer;
    ASSERT_TRUE(writer.initJsonDocumentPack(mPack, 259, 5));
    for (const std::string& json : documents) ASSERT_TRUE(writer.addDocument(json.data(), json.size()));
    ASSERT_TRUE(writer.closeJsonDocumentPack());
  }

  // A null cancel means that the restore cannot be cancelled. A small maxDocs lets a test force
  // many small uploads from a short pack.
  bool restore(bool compareTimestamps, const bool* cancel = nullptr, std::uint32_t maxDocs = 2048) {
    return kv::server::RestoreDocStore(mPack, mPool, qzpgtest::Params(), mProject, compareTimestamps, false, 2097152,
                                       maxDocs, cancel);
  }

  // cancel is a copy local to this call, so its value stays fixed while the dump runs: a test can
  // cancel before the start but not halfway.
  bool dump(const std::string& build, bool cancel = false, int batchSize = 1000) {
    return kv::server::DumpBuildDocStoreUtf8(qzpgtest::Params(build), mPool, mProject, mPack, batchSize, cancel,
                                             259, 5);
  }

  std::string mProject;
  std::string mStore;
  std::string mFolder;
  std::string mPack;
  qz::pg::qzPostgreConnectionPool mPool{"DocServicesTest"};
  std::vector<std::string> mDatabases;
};

TEST_F(DocServicesTest, BuildsMergeIntoOneSortedStreamPerType) {
  // "c" is in both builds and must come out once. "n" has no time stamp and is left out by the
  // filter, the last argument of initialize.
  const std::string one = makeBuild("1", {{"a", 1, 1}, {"c", 1, 1}, {"n", 1, -1}});
  const std::string two = makeBuild("2", {{"b", 1, 1}, {"c", 1, 2}, {"x", 3, 1}});
  kv::server::BuildDocumentsIteratorPg iterator(mPool, 150000);
  iterator.initialize(qzpgtest::Params(), {one, two}, true);
  const tBatches batches = Drain(iterator, 10);
  // Each of the seven types is announced once even if it has no documents, so a consumer sees the
  // types in a fixed sequence.
  EXPECT_EQ(batches, (tBatches{{1, {"a", "b", "c"}}, {2, {}}, {3, {"x"}}, {4, {}}, {5, {}}, {6, {}}, {7, {}}}));
  EXPECT_TRUE(iterator.isIteratorOk());

  // Without the filter the NULL time stamp counts; maxCount 0 gives empty batches.
  iterator.initialize(qzpgtest::Params(), {one}, false);
  // The old content shows that the call clears the caller's vector rather than appending to it.
  std::vector<std::string> batch{"stale"};
  DocType type = kv::proxy::DT_Unknown;
  EXPECT_TRUE(iterator.getNextBatchOfDocuments(batch, 0, type));
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(type, kv::proxy::DT_ProjectDocument);
  // The call with maxCount 0 consumed nothing: the iterator is still at the start of type 1 and
  // hands out all three names.
  EXPECT_EQ(Drain(iterator, 10).front(), (tBatches::value_type{1, {"a", "c", "n"}}));

  // No builds at all is a valid input and no error: the seven types still come, all empty.
  iterator.initialize(qzpgtest::Params(), {}, true);
  EXPECT_EQ(Drain(iterator, 10), (tBatches{{1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}, {6, {}}, {7, {}}}));
}

TEST_F(DocServicesTest, ManyBuildsInSlicesLoseAndRepeatNothing) {
  // 8 builds under a budget of 1,000 fetch 250 names each per slice: 260
  // names each, half shared, take two slices per build.
  std::vector<std::string> builds;
  std::set<std::string> expected;
  for (int b = 0; b < 8; ++b) {
    std::vector<std::tuple<std::string, int, long long>> documents;
    for (int i = 0; i < 260; ++i) {
      // Even numbers give a name common to all builds, odd ones a name with the build's number,
      // like own3_1001. That makes 130 shared and 8 * 130 own names, 1170 different ones. Starting
      // at 1000 keeps the numbers at four digits, so text order and number order agree.
      const std::string name = (i % 2 == 0 ? "shared" : "own" + std::to_string(b) + "_") + std::to_string(1000 + i);
      documents.emplace_back(name, 2, 1);
      expected.insert(name);
    }
    builds.push_back(makeBuild(std::to_string(b), documents));
  }
  kv::server::BuildDocumentsIteratorPg iterator(mPool, 1000);
  iterator.initialize(qzpgtest::Params(), builds, true);
  std::vector<std::string> all;
  // 97 divides neither 250 nor 1170, so batches end inside slices and the last one is only partly
  // filled.
  for (const auto& [type, batch] : Drain(iterator, 97)) {
    if (type == 2) all.insert(all.end(), batch.begin(), batch.end());
    else EXPECT_TRUE(batch.empty());
  }
  EXPECT_TRUE(iterator.isIteratorOk());
  // std::set holds the names once each in byte order, so this one comparison finds a lost name, a
  // repeated name and a wrong order.
  EXPECT_EQ(all, std::vector<std::string>(expected.begin(), expected.end()));
}

TEST_F(DocServicesTest, AMissingBuildDatabaseEndsWithAnError) {
  qzpgtest::LogCapture log;
  kv::server::BuildDocumentsIteratorPg iterator(mPool, 1000);
  iterator.initialize(qzpgtest::Params(), {qzpgtest::Unique("nosuchbuild")}, true);
  // Unlike an empty list of builds, which yields seven empty batches, a failed connection yields
  // none, and isIteratorOk reports the error.
  EXPECT_TRUE(Drain(iterator, 10).empty());
  EXPECT_FALSE(iterator.isIteratorOk());
  EXPECT_NE(log.all().find("BuildDocumentsIterator : Fail to open pg connection "), std::string::npos);
}

TEST_F(DocServicesTest, DumpWritesTheBuildsDocumentsByTypeThenName) {
  makeStore(mStore);
  // "other" is in the store but not in the build, so it must not reach the pack.
  store(mStore, {Json("b", "partmetadata", 1), Json("a", "partmetadata", 2), Json("p", "projectdocument", 3),
                 Json("other", "partmetadata", 4)});
  // Inserted by SQL instead of through the uploader, to get a row whose content has no bytes.
  qzpgtest::RawQuery("INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type, doccontent) VALUES "
                     "('empty', 1, 3, ''::bytea)",
                     mStore);
  const std::string build = makeBuild("d", {{"b", 3, 1}, {"a", 3, 2}, {"p", 1, 3}, {"empty", 3, 1}, {"n", 3, -1}});
  qzpgtest::LogCapture log;
  // With two names per batch, the type 3 names a, b and empty need two batches, so the order must
  // hold across a batch border.
  ASSERT_TRUE(dump(build, false, 2));
  bool whole = false;
  const std::vector<std::string> records = PackRecords(mPack, &whole);
  EXPECT_TRUE(whole);
  // ASSERT, since the lines below index the vector. Of the five names in the build, "empty" is
  // skipped for its content and "n" for its NULL time stamp.
  ASSERT_EQ(records.size(), 3u);
  // The quotes are part of the search: a bare p would also match inside "type" or "partmetadata".
  EXPECT_NE(records[0].find("\"p\""), std::string::npos);
  EXPECT_NE(records[1].find("\"a\""), std::string::npos);
  EXPECT_NE(records[2].find("\"b\""), std::string::npos);
  EXPECT_NE(log.all().find("skips document empty"), std::string::npos);

  // A build without documents gives a pack of a header alone.
  const std::string none = makeBuild("e", {});
  ASSERT_TRUE(dump(none));
  EXPECT_TRUE(PackRecords(mPack, &whole).empty());
  EXPECT_TRUE(whole);

  // A pack that cannot be written to its end is a failed dump.
  bool notCancelled = false;
  // On Linux /dev/full can be opened, but writes to it fail with a full-disk error, so the failure
  // comes up while writing and not at the open.
  EXPECT_FALSE(kv::server::DumpBuildDocStoreUtf8(qzpgtest::Params(build), mPool, mProject, "/dev/full", 1000,
                                                 notCancelled, 259, 5));

  // Cancelled before the call: the header is written, then nothing.
  std::filesystem::remove(mPack);
  EXPECT_FALSE(dump(build, true));
  EXPECT_TRUE(std::filesystem::exists(mPack));
}

TEST_F(DocServicesTest, RestoreAddsWhatTheStoreLacksAndNewerVersions) {
  makeStore(mStore);
  store(mStore, {Json("kept", "conf", 5), Json("newer", "conf", 5)});
  writePack({Json("added", "conf", 1), Json("kept", "conf", 5), Json("newer", "conf", 6),
             Json("p1", "projectdocument", 1), Json("r1", "raster", 1), Json("p2", "projectdocument", 1)});

  // Without the time stamp test a stored name is never sent again.
  qzpgtest::LogCapture log;
  // Six documents are in the pack and two names are already stored, which leaves four to upload.
  // "newer" stays at 5 although the pack holds 6.
  ASSERT_TRUE(restore(false));
  EXPECT_EQ(stored(mStore), "added:1,kept:5,newer:5,p1:1,p2:1,r1:1");
  EXPECT_NE(log.all().find("Restore Docstore metadata '" + mStore + "' : upload 4 documents in "),
            std::string::npos);
  EXPECT_NE(log.all().find(" doc/sec)"), std::string::npos);

  // All six names are stored by now, and only "newer" has a higher time stamp in the pack, 6
  // against 5. Equal time stamps are not sent again.
  ASSERT_TRUE(restore(true));
  EXPECT_EQ(stored(mStore), "added:1,kept:5,newer:6,p1:1,p2:1,r1:1");
  // The capture still holds the earlier runs' lines. Each run here has a different count, 4, 1 and
  // 0, so a match cannot come from an earlier one.
  EXPECT_NE(log.all().find("' : upload 1 documents in "), std::string::npos);
  ASSERT_TRUE(restore(true, nullptr, 1));
  EXPECT_NE(log.all().find("' : upload 0 documents in "), std::string::npos);
}

// A pack whose types change at every document and whose names are in no
// order: each document is looked up under its own type (a stored raster is
// not sent again, a name stored under another type is), each type change
// flushing the documents before it.
TEST_F(DocServicesTest, RestoreLooksEachDocumentUpUnderItsOwnType) {
  makeStore(mStore);
  store(mStore, {Json("r1", "raster", 1), Json("k1", "conf", 1)});
  // "r1" carries time stamp 2 here but 1 in the store. As time stamps are not compared, it must
  // stay at 1; with "k1" also stored, four of the six are uploaded.
  writePack({Json("k9", "conf", 1), Json("r1", "raster", 2), Json("k0", "conf", 1), Json("r3", "raster", 1),
             Json("k1", "conf", 1), Json("a5", "raster", 1)});
  qzpgtest::LogCapture log;
  ASSERT_TRUE(restore(false));
  EXPECT_EQ(stored(mStore), "a5:1,k0:1,k1:1,k9:1,r1:1,r3:1");
  EXPECT_NE(log.all().find("' : upload 4 documents in "), std::string::npos) << log.all();
  // The stored type is checked as well, since a flush that came too late after a type change could
  // file documents under the wrong type without changing their names.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT string_agg(docname || ':' || type, ',' ORDER BY docname COLLATE \"C\") "
                               "FROM \"DocStore\".\"Documents\"",
                               mStore),
            "a5:" + std::to_string(kv::proxy::DT_Raster) + ",k0:" + std::to_string(kv::proxy::DT_Conf) +
                ",k1:" + std::to_string(kv::proxy::DT_Conf) + ",k9:" + std::to_string(kv::proxy::DT_Conf) +
                ",r1:" + std::to_string(kv::proxy::DT_Raster) + ",r3:" + std::to_string(kv::proxy::DT_Raster));
}

TEST_F(DocServicesTest, RestoreFailsOnABrokenPackAndOnCancel) {
  makeStore(mStore);
  std::vector<std::string> documents;
  for (int i = 0; i < 50; ++i) documents.push_back(Json("d" + std::to_string(100 + i), "conf", 1, ",\"pad\":\"" + std::string(200, 'a' + i % 26) + "\""));
  writePack(documents);
  // Set before the call, so the restore must answer false and leave the store empty.
  const bool cancel = true;
  EXPECT_FALSE(restore(false, &cancel));
  EXPECT_EQ(stored(mStore), "");

  // A pack cut short: what came before the cut is stored, the answer is false.
  std::filesystem::resize_file(mPack, std::filesystem::file_size(mPack) * 2 / 3);
  qzpgtest::LogCapture log;
  EXPECT_FALSE(restore(false, nullptr, 10));
  EXPECT_NE(log.all().find("could not be read to its end"), std::string::npos);

  // A record without a known type stops it too.
  writePack({Json("x", "conf", 1), Json("y", "nosuchtype", 1)});
  EXPECT_FALSE(restore(false));
  EXPECT_NE(stored(mStore).find("x:1"), std::string::npos);
}

/// A second cluster of the script's, for a source server that is not the
/// destination; stopped and removed with the object. A test program that
/// dies first (a crash, a sanitizer abort, a time-out's kill) runs no
/// destructor: the cluster's guardian stops it then.
class SecondCluster {
public:
  // A constructor cannot use ASSERT, so each failure just returns early and leaves the port
  // unread. Tests therefore have to check isUp before they use the cluster.
  SecondCluster() {
    char pattern[] = "/tmp/qzpgsecond.env.XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return;
    // Only the unique file name is needed; the settings are read back from that file once the
    // cluster has started.
    close(fd);
    mEnvFile = pattern;
    mGuard = qzpgtest::StartGuardedCluster("start", mEnvFile);
    if (mGuard < 0) return;
    std::ifstream env(mEnvFile);
    std::string line;
    while (std::getline(env, line)) {
      // Splits at the first equal sign only, so a value may contain further ones. Lines without
      // one are passed over.
      const auto equal = line.find('=');
      if (equal == std::string::npos) continue;
      const std::string key = line.substr(0, equal);
      const std::string value = line.substr(equal + 1);
      if (key == "PGTMP_DIR") mFolder = value;
      if (key == "PGHOST") mParameters.mHost = value;
      // atoi gives 0 for text that is no number, which isUp then reports as not running.
      if (key == "PGPORT") mParameters.mPort = static_cast<std::uint32_t>(std::atoi(value.c_str()));
      if (key == "PGUSER") mParameters.mUser = value;
    }
    mParameters.mDbName = "postgres";
  }
  ~SecondCluster() {
    // An empty name means that no file was created and no cluster was started. After a failed
    // start the file exists, and the stop below still runs.
    if (mEnvFile.empty()) return;
    if (std::system(("bash '" QZ_PG_TEST_CLUSTER_SCRIPT "' stop '" + mEnvFile + "' >/dev/null").c_str()) != 0)
      ADD_FAILURE() << "the second cluster did not stop";
    // Removed only after the stop, because the script is given this file to find its cluster.
    unlink(mEnvFile.c_str());
    // The guardian wakes up and finds nothing left to stop.
    if (mGuard >= 0) close(mGuard);
  }
  // A copy would stop the same cluster twice and close the same descriptor twice.
  SecondCluster(const SecondCluster&) = delete;
  SecondCluster& operator=(const SecondCluster&) = delete;
  bool isUp() const { return mParameters.mPort != 0; }
  /// The cluster's private folder, removed when it stops.
  const std::string& folder() const { return mFolder; }
  /// A whole SQL text on one database; the error text or empty.
  std::string run(const std::string& sql, const std::string& database) const {
    const std::string conninfo = "host=" + mParameters.mHost + " port=" + std::to_string(mParameters.mPort) +
                                 " user=" + mParameters.mUser + " dbname=" + database;
    // If the connection fails, the query fails too and its status is neither of the two good ones,
    // so the connection error comes back through the same path.
    PGconn* pg = PQconnectdb(conninfo.c_str());
    PGresult* result = PQexec(pg, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    // The message belongs to the connection, so it is copied into the string before PQfinish frees
    // it.
    std::string error = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "" : PQerrorMessage(pg);
    PQclear(result);
    PQfinish(pg);
    return error;
  }
  qz::pg::qzPostgreConnectionParameters mParameters;

private:
  std::string mEnvFile;
  std::string mFolder;
  // The descriptor the guardian watches. The system closes it when the process dies, however that
  // happens, and so the guardian wakes even without a destructor call.
  int mGuard = -1;
};

TEST(SecondClusterTest, StoppedWhenTheTestProgramDies) {
  // In this style the child starts the program again and runs the test up to the death statement,
  // instead of going on from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying program is a fresh run of this one, in the same folder.
  const std::string record = (std::filesystem::current_path() / "qzpgsecond-folder.txt").string();
  // The folder is written before the signal, since nothing runs after SIGKILL, and the temporary
  // stream is already closed by then. If the cluster did not start, the exit with 1 fails the
  // expectation.
  EXPECT_EXIT(
      {
        SecondCluster cluster;
        std::ofstream(record) << cluster.folder();
        if (cluster.isUp()) std::raise(SIGKILL);
        std::exit(1);
      },
      testing::KilledBySignal(SIGKILL), "");
  std::string folder;
  std::getline(std::ifstream(record), folder);
  std::filesystem::remove(record);
  ASSERT_FALSE(folder.empty());
  // The guardian's stop runs once the killed program's pipe end is closed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::filesystem::exists(folder) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the second cluster outlived its test program";
}

TEST_F(DocServicesTest, ReplicationCopiesOnlyMissingDocuments) {
  SecondCluster source;
  ASSERT_TRUE(source.isUp());
  // The cluster is new, so the role cannot exist yet and a plain CREATE ROLE is enough.
  ASSERT_EQ(source.run("CREATE ROLE directoryusers NOLOGIN", "postgres"), "");
  qz::pg::qzPostgreConnectionParameters sourceStore = source.mParameters;
  // The store has the same name on both servers, because the replication is given one project name
  // for source and destination.
  sourceStore.mDbName = mStore;
  ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(sourceStore));
  for (const char* name : {"#/server/pg_proxy_docstore_init.sql", "#/server/pg_project_docstore_version_init.sql"}) {
    std::string script;
    ASSERT_TRUE(qz::rc::GetResource(name, script));
    ASSERT_EQ(source.run(script, mStore), "") << name;
  }
  qz::pg::qzPostgreConnectionPool sourcePool{"DocServicesSource"};
  {
    bool failed = false;
    kv::server::DocStoreUploader uploader(failed, sourcePool, sourceStore, &kv::proxy::DocTypeFromName, {}, false,
                                          "test", 1000, 1ull << 30);
    // "a" is newer here, 9 against 1 in the destination, to show that replication looks at
    // presence and not at time stamps.
    for (const std::string& json : {Json("a", "conf", 9), Json("b", "conf", 2), Json("c", "projectdocument", 3)}) {
      qz::qzVariant::qzVariantMapImpl document;
      ASSERT_TRUE(qz::json::Json2Variant::Convert(json.data(), json.size(), document));
      uploader.addDocument(document);
    }
    uploader.uploadDocuments(true);
    ASSERT_FALSE(failed);
  }
  makeStore(mStore);
  store(mStore, {Json("a", "conf", 1)});
  // The type codes must agree with the stored types: 5 is conf and 1 is projectdocument.
  const std::string build = makeBuild("r", {{"a", 5, 1}, {"b", 5, 1}, {"c", 1, 1}});

  qzpgtest::LogCapture log;
  bool cancel = false;
  ASSERT_TRUE(kv::server::ReplicateMissingDocFromDocStore(sourcePool, mPool, source.mParameters, qzpgtest::Params(),
                                                          build, mProject, cancel, false, 67108864, 2000));
  // "a" keeps its own version 1; only "b" and "c" were missing, hence the two uploads.
  EXPECT_EQ(stored(mStore), "a:1,b:2,c:3");
  EXPECT_NE(log.all().find("Replicate Docstore metadata '" + mProject + "' : upload 2 documents in "),
            std::string::npos);

  // Cancelled before the call: the first batch is still handled.
  qzpgtest::RawQuery("DELETE FROM \"DocStore\".\"Documents\" WHERE docname <> 'a'", mStore);
  cancel = true;
  EXPECT_FALSE(kv::server::ReplicateMissingDocFromDocStore(sourcePool, mPool, source.mParameters, qzpgtest::Params(),
                                                           build, mProject, cancel, false, 67108864, 2000));
  // Types come in ascending order, so the first batch is type 1 with "c". "b" has type 5 and would
  // come in a later batch, which the cancel prevents.
  EXPECT_EQ(stored(mStore), "a:1,c:3");
}

} // namespace
