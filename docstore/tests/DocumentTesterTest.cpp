// The two testers against a real store.

#include "DocStoreTestSupport.h"

#include <PgRecordStore/DocStoreDocumentTester.h>
#include <PgRecordStore/DocStoreUploader.h>

namespace docstoretest {
namespace {

using DocumentTester = DocStoreTest;
using Names = std::vector<std::string>;

// getMissingDocuments edits the list it is given: names the store holds are taken out and the rest
// keep their order. Matching is exact, so "bb" counts as missing beside a stored "b", and "B" and
// "b" are two different names.
TEST_F(DocumentTester, KeepsOnlyTheMissingNames) {
  store(mDatabase, {{"b", 1, "{}"}, {"d", 1, "{}"}, {"f", 1, "{}"}, {"B", 1, "{}"}});
  kv::server::DocStoreDocumentTester tester(mPool, mParameters);
  struct Case {
    Names names;
    Names missing;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"b", "d", "f"}, {}},
      {{"a", "c", "e", "g"}, {"a", "c", "e", "g"}},
      {{"a", "b", "c", "d", "e", "f", "g"}, {"a", "c", "e", "g"}},
      {{"d"}, {}},
      {{"e"}, {"e"}},
      {{"A", "B", "b"}, {"A"}},
      {{"b", "bb", "d"}, {"bb"}},
  };
  for (const Case& c : cases) {
    // The call changes its argument and the case is const, so it works on a copy.
    Names names = c.names;
    ASSERT_TRUE(tester.getMissingDocuments(names));
    EXPECT_EQ(names, c.missing) << ::testing::PrintToString(c.names);
  }
}

// Two failures are covered: a database that cannot be opened, and one that opens but has lost its
// table. In both the answer is false and the list stays whole, so a caller must look at the result
// before reading the list as missing names.
TEST_F(DocumentTester, FailureLeavesTheListAsItWas) {
  qz::pg::qzPostgreConnectionParameters gone = mParameters;
  gone.mDbName = "no_such_database_here";
  kv::server::DocStoreDocumentTester tester(mPool, gone);
  Names names = {"a", "b"};
  EXPECT_FALSE(tester.getMissingDocuments(names));
  EXPECT_EQ(names, (Names{"a", "b"}));
  ASSERT_EQ(RunScript("DROP TABLE \"DocStore\".\"Documents\" CASCADE", mDatabase), "");
  kv::server::DocStoreDocumentTester broken(mPool, mParameters);
  EXPECT_FALSE(broken.getMissingDocuments(names));
  EXPECT_EQ(names, (Names{"a", "b"}));
}

// The reader hands stored rows to an uploader, which holds them until uploadDocuments is called.
// The rows must arrive with name, timestamp, type and content unchanged.
TEST_F(DocumentTester, CopiesStoredRowsIntoAnotherStore) {
  store(mDatabase, {{"a", 4, R"({"a":1})"}, {"c", 6, R"({"c":1})"}});
  const std::string copy = makeStore("copy");
  kv::server::DocStoreDocumentTesterWithoutTimestamp reader(mPool, mParameters);
  // Declared before the uploader so that it outlives it; the test reads it after the upload to
  // learn the outcome.
  bool failed = false;
  kv::server::DocStoreUploader uploader(failed, mPool, params(copy), &TypeCode, {}, false, "", 100, 1ull << 30);

  std::int64_t count = 0;
  // Names that are not stored are no error: the call succeeds, counts 0 and hands nothing to the
  // uploader.
  ASSERT_TRUE(reader.getDocumentContent({"x", "y"}, uploader, count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(uploader.getUpdatedDocCount(), 0u);

  // "b" is not stored, so three names give a count of 2.
  ASSERT_TRUE(reader.getDocumentContent({"a", "b", "c"}, uploader, count));
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(Rows(copy).empty()) << "the tester does not send";
  uploader.uploadDocuments(true);
  ASSERT_FALSE(failed);
  const std::vector<StoredRow> source = Rows(mDatabase);
  const std::vector<StoredRow> copied = Rows(copy);
  ASSERT_EQ(copied.size(), 2u);
  // Rows are paired by position, so this also checks that the copy keeps the order a, c.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(copied[i].docname, source[i].docname);
    EXPECT_EQ(copied[i].ts, source[i].ts);
    EXPECT_EQ(copied[i].type, source[i].type);
    EXPECT_EQ(copied[i].content, source[i].content);
  }
}

} // namespace
} // namespace docstoretest
