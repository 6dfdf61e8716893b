// The filter-content, geometry-instance, part information, identity-card,
// part-instance listing and search use cases: their statements, and their
// reading of replies of SQL over HTTP built byte by byte.
#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/UseCaseGetFilterContentImpl.h>
#include <KevraneDBAdapter/UseCaseGetGeometryInstancesImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInfoImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInstanceInfoImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInstancesImpl.h>
#include <KevraneDBAdapter/UseCaseSearchPartsImpl.h>
#include <KevraneDBAdapter/kvGenericResult.h>
#include <KevraneDBAdapter/kvHttpResult.h>

#include "HttpReply.h"
#include "InstanceIdTableFile.h"
#include "QzLogCapture.h"
#include "kvHttpResultAccess.h"

#include <TaskCore/UseCaseGetFilterContent.h>
#include <TaskCore/UseCaseGetGeometryInstances.h>
#include <TaskCore/UseCaseGetPartInfo.h>
#include <TaskCore/UseCaseGetPartInstanceInfo.h>
#include <TaskCore/UseCaseGetPartInstances.h>
#include <TaskCore/UseCaseSearchParts.h>

#include <LiveGenCore/ofGeometricDbCache.h>
#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qz::pg;
// The top bit, which in a mix array marks the start of a range; as a signed number it is negative.
// The array {3, kRange | 10, 12} means three ids, from 10 to 12.
constexpr std::int32_t kRange = std::int32_t(0x80000000u);

// Part instance i (1 to 40) carries geometry instance 100 + i.
class UseCaseReaders : public testing::Test {
protected:
  // Writes the id table and loads it once for the whole suite. Entry 0 of the list is 101, for
  // instance 1, and the last is 140, for instance 40, so expected geometry ids can be worked out
  // by adding 100.
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/usecasereadersXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    sFolder = folder;
    std::vector<std::uint32_t> geometry;
    for (std::uint32_t i = 1; i <= 40; ++i) geometry.push_back(100 + i);
    ASSERT_TRUE(adaptertest::WriteInstanceIdTable(sFolder + "/table", 200, geometry));
    sCache = new kv::client::InstanceIdToGeomIdCache;
    ASSERT_TRUE(sCache->loadCache(sFolder + "/table", adaptertest::BuildProperties()));
  }
  // The file goes first, because a folder can be removed only when it is empty.
  static void TearDownTestSuite() {
    delete sCache;
    std::remove((sFolder + "/table").c_str());
    std::remove(sFolder.c_str());
  }

  // One reading of `body` by `impl`; the client use case it filled.
  template <class Client, class Impl>
  std::unique_ptr<Client> read(Impl& impl, const std::vector<char>& body, std::string& error, bool cancel = false) {
    // The result of processResult is not checked here on purpose of the tests: a body that is no
    // table at all must still reach readResult, whose error text is then compared. The error
    // string belongs to the caller, who clears it between readings when it is used again.
    auto http = kv::kvimpl::kvHttpResultAccess::Make();
    http->editRawResult() = body;
    http->processResult();
    kv::kvimpl::kvGenericResult result(*http);
    // Built on the shared table, so instances 1 to 40 can be turned into geometry instances.
    kv::client::InstanceIdToGeomIdConverter converter(sCache);
    of::ofGeometricDbCache cache;
    std::atomic<bool> canceled(cancel);
    impl.readResult(result, converter, cache, canceled, error);
    // The caller owns the answer and must name the Client type that goes with Impl, as the cast
    // does not check it.
    return std::unique_ptr<Client>(static_cast<Client*>(impl.takeResult()));
  }

  // Gives the ids of the one source that these tests use; ids of another source would not show up
  // here.
  static std::vector<std::uint32_t> Ids(const kv::client::IdList& list) { return list.getList(kv::BuildSource); }

  static std::string sFolder;
  static kv::client::InstanceIdToGeomIdCache* sCache;
};
std::string UseCaseReaders::sFolder;
// Null until the table is loaded, so the cleanup may delete it even when the setup stopped early.
kv::client::InstanceIdToGeomIdCache* UseCaseReaders::sCache = nullptr;

// The int4[] parameter in PostgreSQL's binary array form: a 20-byte
// header, then each element as a big-endian length and value.
std::vector<std::int32_t> Int32Array(const qzPostgreBinaryQueryInterface& query, int index) {
  const char* value = query.getParameterValue(index);
  const int length = query.getParameterLength(index);
  std::vector<std::int32_t> out;
  // Testing the pointer in the loop condition makes a parameter without a value come out as an
  // empty list. Elements are 8 bytes apart, and the value follows its 4-byte length.
  for (int at = 20; value && at + 8 <= length; at += 8) {
    std::uint32_t word;
    std::memcpy(&word, value + at + 4, 4);
    out.push_back(std::int32_t(__builtin_bswap32(word)));
  }
  return out;
}

// Reads 8 bytes without looking at the length, so it may be used only on a parameter bound as a
// 64-bit integer with a value.
std::int64_t Int64(const qzPostgreBinaryQueryInterface& query, int index) {
  std::uint64_t word = 0;
  std::memcpy(&word, query.getParameterValue(index), 8);
  return std::int64_t(__builtin_bswap64(word));
}

// The rows are copies of each other, which is enough for testing how the readers treat a row count
// other than one.
adaptertest::Reply OneArray(const std::vector<std::int32_t>& array, int rows = 1) {
  adaptertest::Reply reply;
  reply.header(rows, {PG_INT4_ARRAY});
  for (int row = 0; row < rows; ++row) reply.i32(0).array(array);
  return reply;
}

// The instance ids are trusted only if the count at the front matches. In the second case it says
// 4 while the range 10 to 12 holds 3, so the instances come out empty, yet the geometry is still
// found from the range. An empty array is a valid answer with nothing in it.
TEST_F(UseCaseReaders, FilterContentDecodesTheMixArrayAndConvertsIt) {
  struct Case {
    std::vector<std::int32_t> array;
    std::vector<std::uint32_t> instances, geometry;
  };
  const Case cases[] = {
      {{3, kRange | 10, 12}, {10, 11, 12}, {110, 111, 112}},
      {{4, kRange | 10, 12}, {}, {110, 111, 112}}, // the count does not hold
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    kv::kvimpl::UseCaseGetFilterContentImpl impl;
    std::string error;
    const auto answer = read<kv::client::UseCaseGetFilterContent>(impl, OneArray(c.array).bytes, error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(Ids(answer->getResult().piids), c.instances) << testing::PrintToString(c.array);
    EXPECT_EQ(Ids(answer->getResult().giids), c.geometry) << testing::PrintToString(c.array);
  }
}

// Both readers want exactly one row with one integer array. Two rows, no row and a text column are
// each refused, and each reader has its own wording, so a case carries both messages.
TEST_F(UseCaseReaders, OneRowOfAnArrayOrAnError) {
  adaptertest::Reply text;
  text.header(1, {PG_TEXT}).i32(0).text("x");
  struct Case {
    std::vector<char> body;
    const char* filterContent;
    const char* geometry;
  };
  const Case cases[] = {
      {OneArray({1, 5}, 2).bytes, "UseCaseGetFilterContentImpl invalid row count", "Invalid row count"},
      {OneArray({1, 5}, 0).bytes, "UseCaseGetFilterContentImpl invalid row count", "Invalid row count"},
      {text.bytes, "Fail to retrieve mix array", "Fail to retrieve range array"},
  };
  for (const Case& c : cases) {
    kv::kvimpl::UseCaseGetFilterContentImpl filterContent;
    std::string error;
    EXPECT_TRUE(Ids(read<kv::client::UseCaseGetFilterContent>(filterContent, c.body, error)->getResult().piids).empty());
    EXPECT_EQ(error, c.filterContent);
    kv::kvimpl::UseCaseGetGeometryInstancesImpl geometry;
    // The same string served the reading before; without this a leftover message could be taken
    // for the result of this one.
    error.clear();
    EXPECT_TRUE(Ids(read<kv::client::UseCaseGetGeometryInstances>(geometry, c.body, error)->getGiidResult()).empty());
    EXPECT_EQ(error, c.geometry);
  }
  // The geometry reader takes pairs of first and last id without a count: 3 to 4 and 9 to 9 are
  // the instances 3, 4 and 9, hence geometry 103, 104 and 109.
  kv::kvimpl::UseCaseGetGeometryInstancesImpl geometry;
  std::string error;
  EXPECT_EQ(Ids(read<kv::client::UseCaseGetGeometryInstances>(geometry, OneArray({3, 4, 9, 9}).bytes, error)
                    ->getGiidResult()),
            (std::vector<std::uint32_t>{103, 104, 109}));
}

// A question without a filter still binds all four parameters. The text has length 0 and the array
// has no element, so the statement is the same as with a filter and only the values differ.
TEST_F(UseCaseReaders, FilterContentWithoutFilterBindsAnEmptyFunction) {
  kv::client::UseCaseGetFilterContent question;
  kv::kvimpl::UseCaseGetFilterContentImpl impl;
  ASSERT_TRUE(impl.prepare(&question));
  qzPostgreBinaryQueryInterface query;
  bool rowByRow = true;
  kv::kvimpl::UseCaseServerIds ids;
  ids.visibilityContextId = 5;
  ids.confContextId = 6;
  ASSERT_TRUE(impl.buildStatement(query, rowByRow, ids, "S1"));
  EXPECT_FALSE(rowByRow);
  EXPECT_EQ(query.getStatement(), "SELECT \"UserData_S1\".filters_getfiltercontent($1,$2,$3,$4)");
  EXPECT_EQ(query.getParameterTypes(), (std::vector<PgType>{PG_INT8, PG_INT8, PG_TEXT, PG_BYTEA_ARRAY}));
  // The visibility context goes first and the configuration context second; the two different
  // numbers would reveal a swap.
  EXPECT_EQ(Int64(query, 1), 5);
  EXPECT_EQ(Int64(query, 2), 6);
  EXPECT_EQ(query.getParameterLength(3), 0);
  EXPECT_TRUE(Int32Array(query, 4).empty());
}

// One instance is compared directly, any other number goes through a mix array, and a part has its
// own condition. The parameter is therefore either a single integer or an array, depending on the
// statement.
TEST_F(UseCaseReaders, GeometryInstanceStatements) {
  const std::string single = "SELECT kv_int4_agg(subleafmin,subleafmax,'r') AS instanceid FROM "
                             "\"Metadata\".\"PartInstances\" WHERE instanceid=$1;";
  const std::string mix = "WITH instanceranges AS ( SELECT kv_int4setconv_int4('m',$1,'r') as r )SELECT "
                          "kv_int4_agg(subleafmin, subleafmax,'r') AS instanceid FROM \"Metadata\".\"PartInstances\" "
                          "WHERE instanceid ^@> (SELECT r FROM instanceranges)";
  const std::string byPart = "SELECT kv_int4_agg(subleafmin,subleafmax,'r') AS instanceid FROM "
                             "\"Metadata\".\"PartInstances\" WHERE partid=$1;";
  struct Case {
    const char* name;
    std::vector<std::uint32_t> instances; // none: by part
    std::uint32_t part;
    std::string statement;
    std::vector<std::int32_t> parameter;
  };
  // The list 3, 1, 2 is sorted into one range, giving the count 3, the marked 1 and the end 3. No
  // instance binds an empty array, not a count of zero. A part id of 0x40000000 is bound as 0.
  const Case cases[] = {
      {"one instance", {7}, 0, single, {7}},
      {"no instance", {}, 0, mix, {}},
      {"unordered", {3, 1, 2}, 0, mix, {3, kRange | 1, 3}},
      {"by part", {}, 9, byPart, {9}},
      {"part id beyond the id space", {}, 0x40000000u, byPart, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kv::tPIIDVector instances;
    instances.editList(kv::BuildSource) = c.instances;
    kv::client::UseCaseGetGeometryInstances question;
    // The expected statement decides which kind of question is asked, because an empty instance
    // list alone could also mean the case without instances.
    if (c.statement == byPart) question.setUseCaseData(kv::tPartId(c.part, kv::BuildSource));
    else question.setUseCaseData(instances);
    kv::kvimpl::UseCaseGetGeometryInstancesImpl impl;
    ASSERT_TRUE(impl.prepare(&question));
    qzPostgreBinaryQueryInterface query;
    bool rowByRow = true;
    ASSERT_TRUE(impl.buildStatement(query, rowByRow, {}, "S"));
    EXPECT_FALSE(rowByRow);
    EXPECT_EQ(query.getStatement(), c.statement);
    // An array is compared entry by entry; otherwise the value is one big-endian 32-bit integer,
    // read without an array header.
    if (c.statement == mix) {
      EXPECT_EQ(Int32Array(query, 1), c.parameter);
    } else {
      std::uint32_t word;
      std::memcpy(&word, query.getParameterValue(1), 4);
      EXPECT_EQ(std::int32_t(__builtin_bswap32(word)), c.parameter[0]);
    }
  }
}

// Part information rows: id, document, document id, type.
struct DocumentRow {
  std::int32_t id;
  const char* document; // null for NULL
  std::string documentId;
  // 3 for a part, 4 for a link and 6 for instance metadata, as in the statement that asks for
  // them.
  std::int32_t type;
};
// Passing no types gives the four columns the reader expects. The values are written in that
// layout in either case.
std::vector<char> DocumentRows(const std::vector<DocumentRow>& rows, std::vector<PgType> types = {}) {
  if (types.empty()) types = {PG_INT4, PG_BYTEA, PG_TEXT, PG_INT4};
  adaptertest::Reply reply;
  reply.header(std::int32_t(rows.size()), types);
  for (const DocumentRow& row : rows) {
    // Bit 1 marks the document, the second column, as NULL, and its bytes are then left out. An
    // empty document is something else: it is written with length 0.
    reply.i32(row.document ? 0 : 0b10).i32(row.id);
    if (row.document) reply.text(row.document);
    reply.text(row.documentId).i32(row.type);
  }
  return reply.bytes;
}

// Each kind of document goes to its own map. A document keeps its own "id", and one without it
// gets the document id of the row. For id 7 the later row replaces the earlier one as a whole, so
// "a" is gone and not merged with "b". Text that is no JSON still leaves an entry holding the id.
TEST_F(UseCaseReaders, PartInformationKeepsTheLaterDocumentOfAnId) {
  kv::kvimpl::UseCaseGetPartInfoImpl impl;
  std::string error;
  const auto answer = read<kv::client::UseCaseGetPartInfo>(
      impl,
      DocumentRows({{5, R"({"id":"own","a":1})", "p5", 3},
                    {6, "", "p6", 3},
                    {7, R"({"a":1})", "l7", 4},
                    {7, R"({"b":2})", "l7bis", 4},
                    {8, "not json", "m8", 6},
                    {9, nullptr, "m9", 6},
                    {10, "{}", "p10", 3}}),
      error);
  // The NULL document of row 9 ends the reading with an error; what was read before it stays in
  // the answer.
  EXPECT_EQ(error, "Fail to retrieve metadata doc content of m9");
  auto& parts = answer->getPartInfoResult();
  ASSERT_EQ(parts.size(), 2u); // reading stopped before 10
  EXPECT_EQ(parts.at(kv::tPartId(5, kv::BuildSource)).value("id").toString(), "own");
  // An empty document gives an entry without any field, not even the id.
  EXPECT_TRUE(parts.at(kv::tPartId(6, kv::BuildSource)).isEmpty());
  const auto& link = answer->getPartInfoResultLinkMd().at(kv::tLinkId(7, kv::BuildSource));
  EXPECT_EQ(link.value("id").toString(), "l7bis");
  EXPECT_FALSE(link.contains("a"));
  EXPECT_EQ(link.value("b").toInt(), 2);
  const auto& instance = answer->getPartInfoResultInstanceMd().at(kv::tInstanceMetadataId(8, kv::BuildSource));
  EXPECT_EQ(instance, (QMap<QString, QVariant>{{"id", "m8"}}));

  // An unknown type fails with the same message as a NULL document, naming the document id. A
  // missing column is found from the header, before any row.
  kv::kvimpl::UseCaseGetPartInfoImpl unknownType, threeColumns;
  error.clear();
  read<kv::client::UseCaseGetPartInfo>(unknownType, DocumentRows({{1, "{}", "x1", 5}}), error);
  EXPECT_EQ(error, "Fail to retrieve metadata doc content of x1");
  error.clear();
  adaptertest::Reply three;
  three.header(0, {PG_INT4, PG_BYTEA, PG_TEXT});
  read<kv::client::UseCaseGetPartInfo>(threeColumns, three.bytes, error);
  EXPECT_EQ(error, "Unexpected query result");
}

// Parts, links and instance metadata are bound as $1, $2 and $3 in the mix form, also when a list
// is empty. The quote in the session id must be doubled in all three places where the schema is
// named.
TEST_F(UseCaseReaders, PartInformationStatementBindsThreeSortedArrays) {
  kv::tPIDVector parts;
  parts.editList(kv::BuildSource) = {4, 2, 3};
  kv::tIMDIDVector none;
  kv::client::UseCaseGetPartInfo question;
  const std::vector<kv::tLinkId> links = {kv::tLinkId(9, kv::BuildSource)};
  question.setUseCaseData(parts, links, none);
  kv::kvimpl::UseCaseGetPartInfoImpl impl;
  ASSERT_TRUE(impl.prepare(&question));
  qzPostgreBinaryQueryInterface query;
  bool rowByRow = true;
  ASSERT_TRUE(impl.buildStatement(query, rowByRow, {}, "S\"2"));
  EXPECT_EQ(query.getStatement(),
            "SELECT rids, rmd, rmddocid, 3 as doctype FROM \"UserData_S\"\"2\".getidcardsfromids(kv_int4setconv_int4("
            "'m',$1,'s'), 3, 'partmetadata')UNION ALL SELECT rids, rmd, rmddocid, 4 as doctype FROM "
            "\"UserData_S\"\"2\".getidcardsfromids(kv_int4setconv_int4('m',$2,'s'), 4, 'linkmetadata')UNION ALL "
            "SELECT rids, rmd, rmddocid, 6 as doctype FROM \"UserData_S\"\"2\".getidcardsfromids(kv_int4setconv_int4("
            "'m',$3,'s'), 6, 'instancemetadata')");
  // The parts 4, 2, 3 are sorted into the range 2 to 4, written as count 3, marked 2, end 4. A
  // single link is its count 1 and the id itself.
  EXPECT_EQ(Int32Array(query, 1), (std::vector<std::int32_t>{3, kRange | 2, 4}));
  EXPECT_EQ(Int32Array(query, 2), (std::vector<std::int32_t>{1, 9}));
  EXPECT_TRUE(Int32Array(query, 3).empty());
}

// The identity-card and search statements, pasted with a quoted session id,
// their parameter types and whether rows come one by one.
TEST_F(UseCaseReaders, IdentityCardAndSearchStatements) {
  // Neither object is prepared: the text and the parameter types do not depend on the question
  // here, so building has to work without one.
  kv::kvimpl::UseCaseGetPartInstanceInfoImpl card;
  kv::kvimpl::UseCaseSearchPartsImpl search;
  const struct Case {
    kv::kvimpl::UseCaseImplInterface* impl;
    std::string statement;
    std::vector<PgType> types;
    bool rowByRow;
  } cases[] = {
      {&card,
       "SELECT rInstanceGrpId, rPartMd,rLinkMd,rInstanceId,rPartMdId,rLinkMdId,rStatusBitField, rAnnotViewIds, "
       "rAnnoViewNames, rAnnotsCount, rAnnotsType, rAnnotsRasters, rIsInstanceLeaf, rAttachedDocs, rInstanceClassId, "
       "rInstanceMd, rInstanceMdId, rXForm, rSubLeafMinId, rSubLeafMaxId FROM \"UserData_S\"\"2\"."
       "getCompleteIdCardFromPartInstanceIds(kv_int4setconv_int4('m',$1,'s'),$2)",
       {PG_INT4_ARRAY, PG_BOOL},
       false},
      {&search,
       "SELECT * FROM \"UserData_S\"\"2\".searchInMetadata($1,$2,$3,$4,$5,$6)",
       {PG_TEXT, PG_TEXT_ARRAY, PG_INT4, PG_INT8, PG_INT8, PG_BOOL},
       true},
  };
  for (const Case& c : cases) {
    qzPostgreBinaryQueryInterface query;
    // Starts at the opposite of what is expected, so a statement that leaves the flag alone fails.
    bool rowByRow = !c.rowByRow;
    ASSERT_TRUE(c.impl->buildStatement(query, rowByRow, {}, "S\"2"));
    EXPECT_EQ(query.getStatement(), c.statement);
    EXPECT_EQ(query.getParameterTypes(), c.types) << c.statement;
    EXPECT_EQ(rowByRow, c.rowByRow) << c.statement;
  }
}

// Identity-card rows: twenty columns, NULL where a field is null.
struct CardRow {
  // Rows with the same group form one card, each row being one level of it.
  std::int32_t group, instance;
  const char* partDocument = "{}";
  std::vector<std::int32_t> viewIds = {};
  std::vector<std::string> rasters = {};
  std::vector<std::string> attached = {};
  std::vector<float> placement = {}; // 13 bytes, flag 1: a translation
  std::int32_t subLeafMin = 0, subLeafMax = 0;
  bool leaf = false;
  // When false, the five view columns are NULL and viewIds and rasters are not written.
  bool views = false;
};
// The twenty columns in the order of the identity-card statement. The bit numbers in CardRows
// count along this list, so a change here has to be carried over there.
const std::vector<PgType> kCardColumns = {PG_INT4,       PG_BYTEA,      PG_BYTEA,      PG_INT4,       PG_TEXT,
                                          PG_TEXT,       PG_INT2,       PG_INT4_ARRAY, PG_TEXT_ARRAY, PG_INT4_ARRAY,
                                          PG_INT4_ARRAY, PG_TEXT_ARRAY, PG_BOOL,       PG_BYTEA_ARRAY, PG_INT4,
                                          PG_BYTEA,      PG_TEXT,       PG_BYTEA,      PG_INT4,       PG_INT4};
std::vector<char> CardRows(const std::vector<CardRow>& rows, std::vector<PgType> types = kCardColumns) {
  adaptertest::Reply reply;
  reply.header(std::int32_t(rows.size()), types);
  for (const CardRow& row : rows) {
    // Bit 2 is the link document and bit 15 the instance document, both NULL in each row made
    // here. Their columns are skipped when the values are written.
    std::int32_t nulls = 1 << 2 | 1 << 15; // no link or instance document
    // Sets bits 7 to 11, for view ids, names, annotation counts, types and rasters.
    if (!row.views) nulls |= 0b11111 << 7; // the five view columns
    if (row.placement.empty()) nulls |= 1 << 17;
    reply.i32(nulls).i32(row.group).text(row.partDocument).i32(row.instance).text("pd").text("ld");
    reply.put(std::int16_t(-2));
    // The arrays for names, counts and types are made as long as viewIds, so they line up by
    // index. The rasters are written as given, and the caller has to supply one string for each
    // view.
    if (row.views) {
      reply.array(row.viewIds).texts(std::vector<std::string>(row.viewIds.size(), "view"));
      reply.array(std::vector<std::int32_t>(row.viewIds.size(), 4)).array(std::vector<std::int32_t>(row.viewIds.size(), 1));
      reply.texts(row.rasters);
    }
    // The class id is 50 plus the instance id, so it can be predicted: instance 4 has class 54.
    reply.put(std::uint8_t(row.leaf)).texts(row.attached).i32(50 + row.instance).text("imd");
    // Without a placement nothing is written, to agree with bit 17. Otherwise the flag byte 1 and
    // three floats make 13 bytes.
    if (!row.placement.empty()) {
      adaptertest::Reply packed;
      packed.put(std::uint8_t(1));
      for (float value : row.placement) packed.put(value);
      reply.text(std::string(packed.bytes.begin(), packed.bytes.end()));
    }
    reply.i32(row.subLeafMin).i32(row.subLeafMax);
  }
  return reply.bytes;
}

// Three rows of group 9 make one card with three levels, from the root to the instance, and the
// row of group 12 makes a second card. Per-level lists must all have three entries, including
// those for which the row had NULL, so that an index means the same level in each of them.
TEST_F(UseCaseReaders, IdentityCardOfThreeLevels) {
  std::vector<CardRow> rows(3);
  rows[0] = {9, 1, R"({"name":"root","ts":5,"type":"p"})"};
  rows[0].placement = {1, 0, 0};
  rows[1] = {9, 4, "{}"};
  rows[1].placement = {0, 2, 0};
  rows[2] = {9, 9, R"({"id":"own","metadata":[{"effectivity":{"k":["v"]},"x":1},{"y":2}]})"};
  rows[2].placement = {0, 0, 3};
  // Equal bounds name a single instance, 9, which the table turns into geometry instance 109.
  rows[2].subLeafMin = rows[2].subLeafMax = 9;
  rows.push_back({12, 12});
  rows.back().subLeafMin = rows.back().subLeafMax = 12;
  rows.back().leaf = true;
  kv::kvimpl::UseCaseGetPartInstanceInfoImpl impl;
  std::string error;
  auto answer = read<kv::client::UseCaseGetPartInstanceInfo>(impl, CardRows(rows), error);
  EXPECT_TRUE(error.empty()) << error;
  const auto& cards = answer->getPartInstanceInfoResult();
  ASSERT_EQ(cards.size(), 2u);
  const auto& card = cards[0];
  EXPECT_EQ(card.instanceId, kv::tPartInstanceId(9, kv::BuildSource));
  for (std::size_t size : {card.instanceIds.size(), card.instanceClassIds.size(), card.statusBits.size(),
                           card.subLeafMinIds.size(), card.subLeafMaxIds.size(), card.annotationViews.size(),
                           card.attachedDocuments.size(), card.transformations.size()})
    EXPECT_EQ(size, 3u);
  for (const char* key : {"partmd", "linkmd", "instancemd", "hasannotations", "hasattacheddocuments"})
    EXPECT_EQ(card.metadata.value(key).toList().size(), 3) << key;
  // The status -2 is 16 bits wide in the row and is extended with its sign before it becomes
  // unsigned, giving 0xFFFFFFFE and not 0xFFFE.
  EXPECT_EQ(card.statusBits[0], std::uint32_t(-2));
  EXPECT_EQ(card.instanceClassIds[1], kv::tPartInstanceClassId(54, kv::BuildSource));
  // Each level holds the placement accumulated from the root: (1,0,0), then (1,2,0), then (1,2,3).
  // The root entry stays as it was stored.
  EXPECT_EQ(card.transformations[2].GetTranslate(), (Wm4::Vector3<float>(1, 2, 3)));
  EXPECT_EQ(card.transformations[0].GetTranslate(), (Wm4::Vector3<float>(1, 0, 0)));
  const QVariantList parts = card.metadata.value("partmd").toList();
  const QVariantMap root = parts[0].toMap();
  // The root document has no id of its own and gets "pd" from the row, while "ts" and "type" are
  // removed.
  EXPECT_EQ(root.value("id").toString(), "pd");
  EXPECT_FALSE(root.contains("ts"));
  EXPECT_FALSE(root.contains("type"));
  // With no configuration the effectivity passes and only its key goes.
  const QVariantMap leaf = parts[2].toMap();
  EXPECT_EQ(leaf.value("id").toString(), "own");
  const QVariantList metadata = leaf.value("metadata").toList();
  ASSERT_EQ(metadata.size(), 2);
  EXPECT_EQ(metadata[0].toMap(), (QVariantMap{{"x", qlonglong(1)}}));
  // The link document is NULL, yet its level still has a map, holding just the document id of the
  // row.
  EXPECT_EQ(card.metadata.value("linkmd").toList()[0].toMap(), (QVariantMap{{"id", "ld"}}));
  // One geometry instance: a box; the diagonal only for a leaf (the second card).
  EXPECT_EQ(card.obbDiagonalSquared, -1.0f);
  EXPECT_EQ(cards[1].instanceIds.size(), 1u);
}

TEST_F(UseCaseReaders, RowsAnnouncedButNotHeldAreNotRead) {
  std::vector<char> body = CardRows({CardRow{4, 4}});
  const std::int32_t announced = 0x7fffffff;
  // Replaces the row count at byte 4 by 2^31 - 1 while the body still holds one row. The reader
  // must go by the bytes that are there, both for the cards and for the levels of the card.
  std::memcpy(body.data() + 4, &announced, 4);
  kv::kvimpl::UseCaseGetPartInstanceInfoImpl impl;
  std::string error;
  auto answer = read<kv::client::UseCaseGetPartInstanceInfo>(impl, body, error);
  ASSERT_EQ(answer->getPartInstanceInfoResult().size(), 1u);
  EXPECT_EQ(answer->getPartInstanceInfoResult()[0].instanceIds.size(), 1u);
}

// Covers the two columns that hold text to be parsed further. Entries that cannot be used are
// dropped one by one and the rest of the card is kept.
TEST_F(UseCaseReaders, IdentityCardRastersAndAttachedDocuments) {
  struct Case {
    std::string raster;
    std::vector<std::uint32_t> ids;
  };
  // The prefixes 0x and 0 select base 16 and 8, so 0x10 is 16 and 010 is 8. Zero, signed numbers,
  // empty entries, a bare 0x and text are dropped, as is 4294967296, which is 2^32 and does not
  // fit 32 bits. In the second case 5 and 12 survive around two bad entries.
  const Case cases[] = {{"{}", {}}, {"{5,0,x7,12}", {5, 12}}, {"{0x10}", {16}}, {"{-5}", {}},
                        {"{010,,7}", {8, 7}}, {"{4294967296}", {}}, {"{+5}", {}}, {"{0x}", {}}};
  for (const Case& c : cases) {
    CardRow row{3, 3};
    row.views = true;
    row.viewIds = {7};
    // The single string belongs to the single view, number 7.
    row.rasters = {c.raster};
    kv::kvimpl::UseCaseGetPartInstanceInfoImpl impl;
    std::string error;
    auto answer = read<kv::client::UseCaseGetPartInstanceInfo>(impl, CardRows({row}), error);
    ASSERT_EQ(answer->getPartInstanceInfoResult().size(), 1u);
    const auto& views = answer->getPartInstanceInfoResult()[0].annotationViews[0];
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].rasterIds, c.ids) << c.raster;
    EXPECT_EQ(views[0].viewId, 7u);
  }
  CardRow row{3, 3};
  // Only the first of the four documents is complete. Its mime type is put in lower case, the text
  // "12" becomes the number 12, and the number 5 becomes the text "5".
  row.attached = {R"({"id":"d1","name":"N","mime-type":"Text/PLAIN","ts":"12","url":5})", R"({"id":"d2"})",
                  "not json", ""};
  qztest::LogCapture log;
  kv::kvimpl::UseCaseGetPartInstanceInfoImpl impl;
  std::string error;
  auto answer = read<kv::client::UseCaseGetPartInstanceInfo>(impl, CardRows({row}), error);
  const auto& documents = answer->getPartInstanceInfoResult().at(0).attachedDocuments.at(0);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].mimeType, "text/plain");
  EXPECT_EQ(documents[0].timestamp, 12);
  EXPECT_EQ(documents[0].url, "5");
  // The three rejected documents give three messages, two of one kind and one of the other.
  EXPECT_EQ(log.count("Invalid attached document, instance 3"), 2);
  EXPECT_EQ(log.count("Fail to parse attached document, instance 3"), 1);

  // One column short, with no rows, so the refusal comes from the header.
  std::vector<PgType> nineteen(kCardColumns.begin(), kCardColumns.end() - 1);
  adaptertest::Reply short_;
  short_.header(0, nineteen);
  kv::kvimpl::UseCaseGetPartInstanceInfoImpl shortImpl;
  read<kv::client::UseCaseGetPartInstanceInfo>(shortImpl, short_.bytes, error);
  EXPECT_EQ(error, "Unexpected query result");
}

// Three classes of part 7 arrive as three rows and must end up in one entry. Their geometry is the
// union of the sub-leaf ranges 3 to 4, 2 to 2 and 1 to 4, without duplicates, so 101 to 104.
TEST_F(UseCaseReaders, ListingByIdsGathersTheClassesOfAPart) {
  adaptertest::Reply reply;
  reply.header(3, {PG_INT4, PG_INT4, PG_INT4_ARRAY, PG_INT4, PG_INT4});
  reply.i32(0).i32(1).i32(7).array(std::vector<std::int32_t>{2, kRange | 3, 4}).i32(3).i32(4);
  reply.i32(0).i32(2).i32(7).array(std::vector<std::int32_t>{1, 2}).i32(2).i32(2);
  // The count 5 does not match the four ids from 1 to 4, so this class gets no instances. Its
  // sub-leaf range is a separate pair of columns and still counts.
  reply.i32(0).i32(3).i32(7).array(std::vector<std::int32_t>{5, kRange | 1, 4}).i32(1).i32(4);
  kv::kvimpl::UseCaseGetPartInstancesImpl impl;
  kv::tPIDVector parts;
  parts.insert(kv::BuildSource, 7);
  kv::client::UseCaseGetPartInstances question;
  question.setUseCaseDataPidAndLid(parts, nullptr, nullptr);
  // Preparing with parts is what tells the reader to expect five columns; the question by geometry
  // is answered with a single array.
  ASSERT_TRUE(impl.prepare(&question));
  std::string error;
  auto answer = read<kv::client::UseCaseGetPartInstances>(impl, reply.bytes, error);
  EXPECT_TRUE(error.empty());
  ASSERT_EQ(answer->getPartInstanceResult().size(), 1u);
  const auto& entry = answer->getPartInstanceResult().begin()->second;
  ASSERT_EQ(entry.instanceClasses.size(), 3u);
  EXPECT_EQ(Ids(entry.instanceClasses[0].partInstances), (std::vector<std::uint32_t>{3, 4}));
  EXPECT_TRUE(Ids(entry.instanceClasses[2].partInstances).empty()); // the count does not hold
  EXPECT_EQ(Ids(entry.geometryInstances), (std::vector<std::uint32_t>{101, 102, 103, 104}));

  adaptertest::Reply four;
  four.header(0, {PG_INT4, PG_INT4, PG_INT4_ARRAY, PG_INT4});
  kv::kvimpl::UseCaseGetPartInstancesImpl shortImpl;
  ASSERT_TRUE(shortImpl.prepare(&question));
  read<kv::client::UseCaseGetPartInstances>(shortImpl, four.bytes, error);
  EXPECT_EQ(error, "Unexpected query result");
}

// The reply is a list of pairs of first and last id. An odd number of entries voids the whole
// list, whereas a pair in reverse order is skipped and the pair after it still counts. A negative
// bound gives nothing, and neither do ranges that are too large.
TEST_F(UseCaseReaders, ListingByGeometryReadsBoundedPairs) {
  struct Case {
    std::vector<std::int32_t> pairs;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {{10, 12, 20, 20}, {10, 11, 12, 20}},
      {{10, 12, 20}, {}},
      {{}, {}},
      {{5, 3, 7, 7}, {7}},
      {{0, 2147483647}, {}},
      {{-1, 3}, {}},
      {{0, 0x20000000, 0, 0x20000000}, {}}, // twice half the id space
  };
  for (const Case& c : cases) {
    kv::tGIIDVector geometry;
    // The value does not matter for reading; the question only has to be one by geometry.
    geometry.insert(kv::BuildSource, 1);
    kv::client::UseCaseGetPartInstances question;
    question.setUseCaseDataGiid(geometry, nullptr, nullptr);
    kv::kvimpl::UseCaseGetPartInstancesImpl impl;
    ASSERT_TRUE(impl.prepare(&question));
    std::string error;
    auto answer = read<kv::client::UseCaseGetPartInstances>(impl, OneArray(c.pairs).bytes, error);
    EXPECT_EQ(Ids(answer->getPiidResult()), c.expected) << testing::PrintToString(c.pairs);
    // A refused range must not leave a large block reserved, which a pair such as 0 to 2147483647
    // would otherwise ask for.
    EXPECT_EQ(answer->getPiidResult().getList(kv::BuildSource).capacity() > 1000, false);
  }
}

TEST_F(UseCaseReaders, ListingStatements) {
  kv::tGIIDVector geometry;
  geometry.editList(kv::BuildSource) = {3, 1};
  kv::client::UseCaseGetPartInstances byGeometry, byIds, neither;
  byGeometry.setUseCaseDataGiid(geometry, nullptr, nullptr);
  kv::tPIDVector parts;
  parts.insert(kv::BuildSource, 4);
  byIds.setUseCaseDataPidAndLid(parts, nullptr, nullptr);
  // A question with neither ids nor geometry is refused before any statement is built.
  EXPECT_FALSE(kv::kvimpl::UseCaseGetPartInstancesImpl().prepare(&neither));
  const std::string head = "WITH selectedinstances AS (SELECT kv_int4_agg(instanceid,'r') AS sel FROM "
                           "\"Metadata\".\"PartInstancesLeaves\" WHERE geometryinstanceid ^@> "
                           "kv_int4setconv_int4('m',$1,'r'))";
  // 0 stands for no context. With both given, the visibility context is used and the configuration
  // context is not bound; with the configuration alone, only the table name in the text changes.
  struct Case {
    std::uint64_t visibility, conf;
    std::string tail;
  };
  const Case cases[] = {
      {0, 0, "SELECT sel FROM selectedinstances;"},
      {5, 6,
       "SELECT kv_int4range_intersection(sel,(SELECT partinstancesleavesrangecache FROM \"UserData_S\".\"VisibilityCtx\" "
       "WHERE ctxid=$2)) FROM selectedinstances;"},
      {0, 6,
       "SELECT kv_int4range_intersection(sel,(SELECT partinstancesleavesrangecache FROM \"UserData_S\".\"ConfCtx\" "
       "WHERE ctxid=$2)) FROM selectedinstances;"},
  };
  for (const Case& c : cases) {
    kv::kvimpl::UseCaseGetPartInstancesImpl impl;
    ASSERT_TRUE(impl.prepare(&byGeometry));
    kv::kvimpl::UseCaseServerIds ids;
    ids.visibilityContextId = c.visibility;
    ids.confContextId = c.conf;
    qzPostgreBinaryQueryInterface query;
    bool rowByRow = true;
    ASSERT_TRUE(impl.buildStatement(query, rowByRow, ids, "S"));
    EXPECT_EQ(query.getStatement(), head + c.tail);
    // The second parameter exists only if the text has a $2.
    EXPECT_EQ(query.getParameterCount(), c.visibility || c.conf ? 2 : 1);
    // 3 and 1 are sorted but not adjacent, so no range is formed: the count 2, then 1 and 3.
    EXPECT_EQ(Int32Array(query, 1), (std::vector<std::int32_t>{2, 1, 3}));
    if (c.visibility || c.conf) {
      EXPECT_EQ(Int64(query, 2), std::int64_t(c.visibility ? c.visibility : c.conf));
    }
  }
  kv::kvimpl::UseCaseGetPartInstancesImpl impl;
  ASSERT_TRUE(impl.prepare(&byIds));
  qzPostgreBinaryQueryInterface query;
  bool rowByRow = true;
  // Asked by ids with no contexts, the statement keeps its $2 and $3, unlike the one by geometry,
  // so both 64-bit parameters must still be bound.
  ASSERT_TRUE(impl.buildStatement(query, rowByRow, {}, "S"));
  EXPECT_EQ(query.getStatement(), "SELECT rinstanceclassid, rpartorlinkid, rinstanceidmixarray, rsubleafmin , "
                                  "rsubleafmax FROM \"UserData_S\".getInstancesFromMetadataDocIds(kv_int4setconv_"
                                  "int4('m',$1,'s'),$2,$3)");
  EXPECT_EQ(query.getParameterTypes(), (std::vector<PgType>{PG_INT4_ARRAY, PG_INT8, PG_INT8}));
}

// The failure shows up in prepare, before any statement. takeResult must still deliver the client
// use case then, since it is what carries the error text to the user of the search.
TEST_F(UseCaseReaders, SearchWithAnEmptyTextFailsWithTheDefaultMessage) {
  qztest::LogCapture log;
  kv::client::UseCaseSearchParts question;
  question.setSearchInfo("", nullptr, nullptr, false, 10, {});
  kv::kvimpl::UseCaseSearchPartsImpl impl;
  EXPECT_FALSE(impl.prepare(&question));
  std::unique_ptr<kv::client::UseCaseSearchParts> answer(
      static_cast<kv::client::UseCaseSearchParts*>(impl.takeResult()));
  EXPECT_EQ(answer->getSearchErrors(), std::vector<std::string>{"CQL parsing error"});
  EXPECT_EQ(log.count("Invalid CQL query :  "), 1);
}

// One reply mixes two kinds of rows. Those with a range array and id 0 add to the geometry; the
// others are parts found by the search. The part rows here are 5 and 6 and must keep their order.
TEST_F(UseCaseReaders, SearchRowsGiveHitsAndGeometry) {
  const std::vector<PgType> columns = {PG_INT4, PG_TEXT, PG_TEXT, PG_TEXT, PG_BYTEA, PG_BYTEA, PG_BOOL, PG_INT4_ARRAY};
  adaptertest::Reply reply;
  reply.header(5, columns);
  // Columns 2 and 3 NULL; a part row has no range array. The range rows
  // add up, overlapping or not.
  reply.i32(0b01111110).i32(0).array(std::vector<std::int32_t>{2, 3, 30, 31});
  // The bits 2, 3 and 7 leave columns 0, 1, 4, 5 and 6: id, document id, document, highlights and
  // the visibility mark. The row for part 6 also has bit 5 set and so carries no highlights.
  reply.i32(0b10001100).i32(5).text("doc5").text(R"({"name":"bolt"})").text(R"({"name._lc_unigram":["x","x"]})");
  reply.put(std::uint8_t(1));
  reply.i32(0b10101100).i32(6).text("doc6").text(R"({"id":"own"})").put(std::uint8_t(0));
  // Overlaps the earlier range 2 to 3 in instance 3, so 103 must appear once and 104 is added. The
  // empty array after it adds nothing and is no error.
  reply.i32(0b01111110).i32(0).array(std::vector<std::int32_t>{3, 4});
  reply.i32(0b01111110).i32(0).array(std::vector<std::int32_t>{});
  kv::kvimpl::UseCaseSearchPartsImpl impl;
  std::string error;
  auto answer = read<kv::client::UseCaseSearchParts>(impl, reply.bytes, error);
  EXPECT_TRUE(error.empty()) << error;
  ASSERT_EQ(answer->getPartResult().size(), 2u);
  const kv::PartResult& first = answer->getPartResult().front();
  EXPECT_EQ(first.partId, kv::tPartId(5, kv::BuildSource));
  EXPECT_EQ(first.metadata.value("id").toString(), "doc5");
  EXPECT_TRUE(first.inVisibilityContext);
  EXPECT_TRUE(first.highlights.empty()); // no pattern was searched in "name"
  EXPECT_EQ(answer->getPartResult().back().metadata.value("id").toString(), "own");
  // From the pairs 2 to 3, 30 to 31 and 3 to 4, each id raised by 100.
  EXPECT_EQ(Ids(answer->getGiidResult()), (std::vector<std::uint32_t>{102, 103, 104, 130, 131}));

  // Replies of another shape fail with their error, not as a search that
  // found nothing.
  std::vector<PgType> seven(columns.begin(), columns.end() - 1);
  struct Case {
    const char* what;
    std::vector<char> body;
    std::string error;
  };
  // A missing column, a body that is not a table, and a range array with three entries, whose last
  // pair lacks its end.
  const Case cases[] = {
      {"seven columns", adaptertest::Reply().header(1, seven).i32(0b1111110).i32(5).bytes, "Unexpected query result"},
      {"no table", std::vector<char>{'x'}, "Unexpected query result"},
      {"an odd range array",
       adaptertest::Reply().header(1, columns).i32(0b01111110).i32(0).array(std::vector<std::int32_t>{2, 3, 4}).bytes,
       "Fail to retrieve range array"},
  };
  for (const Case& c : cases) {
    kv::kvimpl::UseCaseSearchPartsImpl failing;
    std::string failure;
    auto failed = read<kv::client::UseCaseSearchParts>(failing, c.body, failure);
    EXPECT_EQ(failure, c.error) << c.what;
    // Along with the error, neither parts nor geometry may be left in the answer.
    EXPECT_TRUE(failed->getPartResult().empty()) << c.what;
    EXPECT_TRUE(failed->getGiidResult().isAllEmpty()) << c.what;
  }
}

} // namespace
