// The packed link transformation and the use cases' statements and reading
// of their rows, on replies of SQL over HTTP built byte by byte.
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/PackedTransformation.h>
#include <KevraneDBAdapter/UseCaseGetAnnotationImpl.h>
#include <KevraneDBAdapter/UseCaseGetAnnotationViewTypesImpl.h>
#include <KevraneDBAdapter/UseCaseGetHierarchyImpl.h>
#include <KevraneDBAdapter/kvGenericResult.h>
#include <KevraneDBAdapter/kvHttpResult.h>

#include "HttpReply.h"
#include "kvHttpResultAccess.h"

#include <TaskCore/UseCaseGetAnnotation.h>
#include <TaskCore/UseCaseGetAnnotationViewTypes.h>
#include <TaskCore/UseCaseGetHierarchy.h>

#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzMutex.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>

#include <memory>
#include <string>
#include <vector>

namespace {

using kv::kvimpl::PackedTransformation;
using tTransformation = qz::qzGenericTransformation<float>;
using namespace qz::pg;

// A negative flag writes no leading byte, so ten floats give the 40-byte form without a flag and,
// with flag 7, the 41-byte form. The flag comes first because the decoder is expected to read it
// ahead of the floats.
std::vector<char> Floats(std::initializer_list<float> values, int flag = -1) {
  adaptertest::Reply reply;
  if (flag >= 0) reply.put(std::uint8_t(flag));
  for (float value : values) reply.put(value);
  return reply.bytes;
}

// The exact size goes along with the pointer because the length takes part in choosing the form.
// For an empty vector the pointer may be null, with length 0.
tTransformation Decode(const std::vector<char>& bytes) { return PackedTransformation::Decode(bytes.data(), bytes.size()); }

// Builds the transformation to compare with through the same setters a decoder can use. An empty
// list or a null matrix leaves out that setter, so the part keeps what the default constructor
// gave it; the size check also keeps begin()[0] from reading an empty list. A non-empty list must
// hold at least three values.
tTransformation Expected(std::initializer_list<float> t, const tTransformation::tMatrix3* rotate,
                         std::initializer_list<float> s, const tTransformation::tMatrix3* matrix = nullptr) {
  tTransformation result;
  if (t.size()) result.SetTranslate(tTransformation::tVector(t.begin()[0], t.begin()[1], t.begin()[2]));
  if (rotate) result.SetRotate(*rotate);
  if (matrix) result.SetMatrix(*matrix);
  if (s.size()) result.SetScale(tTransformation::tVector(s.begin()[0], s.begin()[1], s.begin()[2]));
  return result;
}

// Each case pairs a byte string with the transformation it must give. Without a flag, 40 bytes are
// translation, quaternion and scale, and 48 bytes are translation and a 3x3 matrix. A flag byte
// adds one: 41 for flag 7, 49 for flag 8, 13 for a lone translation (flag 1) or scale (flag 4).
// One byte more than the form needs gives the default transformation, not a partly read one.
TEST(PackedTransformation, FormsByLength) {
  const tTransformation::tMatrix3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  // w = 0, x = 1: a half turn about x.
  const tTransformation::tMatrix3 halfTurnX(1, 0, 0, 0, -1, 0, 0, 0, -1);
  // Nine different entries, so that a transposed or shifted reading of the matrix shows up in the
  // comparison.
  const tTransformation::tMatrix3 general(1, 2, 3, 4, 5, 6, 7, 8, 9);
  const std::initializer_list<float> generalEntries = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<float> tm = {1, 2, 3};
  tm.insert(tm.end(), generalEntries);
  // Does the same as Floats for a vector, since an initializer_list cannot be made from values
  // gathered at run time, as tm is.
  auto floats = [](const std::vector<float>& values, int flag = -1) {
    adaptertest::Reply reply;
    if (flag >= 0) reply.put(std::uint8_t(flag));
    for (float value : values) reply.put(value);
    return reply.bytes;
  };
  struct Case {
    const char* name;
    std::vector<char> bytes;
    tTransformation expected;
  };
  // Flag byte plus twelve floats is 49 bytes; the extra zero makes 50, which no longer fits flag
  // 8.
  std::vector<char> matrixPlusOne = floats(tm, 8);
  matrixPlusOne.push_back(0);
  const std::vector<Case> cases = {
      {"empty", {}, tTransformation()},
      {"40 bytes, unit quaternion and scale", Floats({1, 2, 3, 1, 0, 0, 0, 1, 1, 1}),
       Expected({1, 2, 3}, &identity, {1, 1, 1})},
      {"40 bytes, half turn and scale", Floats({1, 2, 3, 0, 1, 0, 0, 2, 3, 4}),
       Expected({1, 2, 3}, &halfTurnX, {2, 3, 4})},
      {"48 bytes", floats(tm), Expected({1, 2, 3}, nullptr, {}, &general)},
      {"41 bytes flag 7", Floats({1, 2, 3, 0, 1, 0, 0, 2, 3, 4}, 7), Expected({1, 2, 3}, &halfTurnX, {2, 3, 4})},
      {"42 bytes flag 7", [] { auto b = Floats({1, 2, 3, 0, 1, 0, 0, 2, 3, 4}, 7); b.push_back(0); return b; }(),
       tTransformation()},
      {"49 bytes flag 8", floats(tm, 8), Expected({1, 2, 3}, nullptr, {}, &general)},
      {"50 bytes flag 8", matrixPlusOne, tTransformation()},
      {"13 bytes flag 1", Floats({4, 5, 6}, 1), Expected({4, 5, 6}, nullptr, {})},
      {"14 bytes flag 1", [] { auto b = Floats({4, 5, 6}, 1); b.push_back(0); return b; }(), tTransformation()},
      {"13 bytes flag 4", Floats({2, 2, 2}, 4), Expected({}, nullptr, {2, 2, 2})},
      {"flag byte alone, flag 0", {0}, tTransformation()},
      {"flag byte alone, flag 1", {1}, tTransformation()},
  };
  // The trace adds the case name to a failure, which otherwise would show only two
  // transformations.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.expected);
  }
}

// Cuts a 41-byte value of flag 7 to each length from 0 to 40. The flag still promises ten floats,
// so a decoder that trusted it over the length would read past the end of the copy.
TEST(PackedTransformation, EveryCutOfAValidValueIsReadWithoutOverrun) {
  const std::vector<char> full = Floats({1, 2, 3, 0, 1, 0, 0, 2, 3, 4}, 7);
  for (std::size_t length = 0; length < full.size(); ++length) {
    // A copy of exactly `length` bytes, so that the sanitizer sees any read past it.
    std::unique_ptr<char[]> cut(new char[length ? length : 1]);
    std::copy(full.begin(), full.begin() + std::ptrdiff_t(length), cut.get());
    const tTransformation result = PackedTransformation::Decode(cut.get(), length);
    // At 40 bytes the cut has the length of the form without a flag, so its bytes are read as ten
    // floats starting at the flag byte. The result is then some arbitrary transformation and only
    // the reading itself is exercised. Each other length must give the identity.
    if (length != 40) {
      EXPECT_TRUE(result.IsIdentity()) << length;
    }
  }
}

// The order in which HierarchyRows writes its values: parent, instance, part, geometry instance,
// packed transformation, status bits, leaf mark, link, instance metadata. Both the count and the
// types matter to the reader, as the test of other shapes shows.
const std::vector<PgType> kHierarchyColumns = {PG_INT4,  PG_INT4, PG_INT4, PG_INT4, PG_BYTEA,
                                               PG_INT2, PG_BOOL, PG_INT4, PG_INT4};

/// One reading of a reply by a fresh implementation; the client use case it filled.
template <class Impl, class Client> struct UseCaseRun {
  // Must stay declared ahead of result, which is constructed from *http; members are initialized
  // in the order of their declaration.
  kv::kvimpl::kvHttpResultAccess::Pointer http = kv::kvimpl::kvHttpResultAccess::Make();
  kv::kvimpl::kvGenericResult result{*http};
  Impl impl;
  // Built on a null cache, so the use cases run through this template have no table for turning
  // instance ids into geometry ids.
  kv::client::InstanceIdToGeomIdConverter converter{nullptr};
  of::ofGeometricDbCache cache;
  std::string error;

  // Takes the reply through the whole path: raw bytes into the HTTP result, processResult to make
  // a table of them, readResult to fill the client use case, takeResult to hand it over. The
  // static_cast holds only if Client is the type that Impl fills, so the two template arguments
  // must be chosen as a pair.
  std::unique_ptr<Client> run(const std::vector<char>& body, bool cancel = false) {
    http->editRawResult() = body;
    EXPECT_TRUE(http->processResult());
    // Set before reading starts, so a canceled run is one where the flag is already up at the
    // first row, not one interrupted midway.
    std::atomic<bool> canceled(cancel);
    impl.readResult(result, converter, cache, canceled, error);
    // takeResult yields a plain pointer; wrapping it here makes the caller the owner, and the
    // answer may outlive this object.
    return std::unique_ptr<Client>(static_cast<Client*>(impl.takeResult()));
  }
};

// Returns the records by value because the client use case is a temporary that is destroyed when
// the return statement ends.
struct HierarchyRun : UseCaseRun<kv::kvimpl::UseCaseGetHierarchyImpl, kv::client::UseCaseGetHierarchy> {
  std::vector<kv::HierarchyExportResult> records(const std::vector<char>& body, bool cancel = false) {
    return run(body, cancel)->getResult();
  }
};

// The types go into the header only; the values written are those of the nine columns whatever the
// types say. Rows differ just in the instance id, 100 + row, which lets a test see that their
// order is kept.
adaptertest::Reply HierarchyRows(const std::vector<PgType>& types, int rows) {
  adaptertest::Reply reply;
  reply.header(rows, types);
  for (int row = 0; row < rows; ++row) {
    // Each row opens with a word whose bits mark the NULL columns, the lowest bit standing for
    // column 0. A column marked NULL has no bytes in the row.
    reply.i32(0); // no NULL
    reply.i32(7).i32(100 + row).i32(3).i32(40);
    // The length 13 (flag byte and three floats) is given explicitly because the packed floats
    // contain zero bytes, at which a string made from the pointer alone would end.
    reply.text(std::string(Floats({4, 5, 6}, 1).data(), 13));
    reply.put(std::int16_t(-5)).put(std::uint8_t(1)).i32(9).i32(11);
  }
  return reply;
}

TEST(UseCaseGetHierarchy, ReadsTheNineColumns) {
  HierarchyRun run;
  const auto records = run.records(HierarchyRows(kHierarchyColumns, 2).bytes);
  EXPECT_TRUE(run.error.empty());
  // Stops the test here on a wrong count, since the lines below index the records.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].instanceId, kv::tPartInstanceId(101, kv::BuildSource));
  EXPECT_EQ(records[0].parentId, kv::tPartInstanceId(7, kv::BuildSource));
  EXPECT_EQ(records[0].partId, kv::tPartId(3, kv::BuildSource));
  EXPECT_EQ(records[0].geometryInstanceId, kv::tGeometryInstanceId(40, kv::BuildSource));
  // The column is a signed 16-bit value, so -5 has to come through with its sign and not as 65531.
  EXPECT_EQ(records[0].statusBits, -5);
  EXPECT_TRUE(records[0].isLeaf);
  EXPECT_EQ(records[0].linkId, kv::tLinkId(9, kv::BuildSource));
  EXPECT_EQ(records[0].instanceMdId, kv::tInstanceMetadataId(11, kv::BuildSource));
  EXPECT_EQ(records[0].transformation, Expected({4, 5, 6}, nullptr, {}));
}

// A reply of another shape is an error, while a cancel is not: it ends with no records and an
// empty error text, so the caller can tell the two apart.
TEST(UseCaseGetHierarchy, RefusesAnotherShapeAndStopsSilentlyOnCancel) {
  std::vector<PgType> eight(kHierarchyColumns.begin(), kHierarchyColumns.end() - 1);
  std::vector<PgType> wrongType = kHierarchyColumns;
  // Column 5 holds the status bits, announced as PG_INT2; a wider integer in that place must be
  // refused and not converted.
  wrongType[5] = PG_INT4;
  for (const auto& types : {eight, wrongType}) {
    HierarchyRun run;
    adaptertest::Reply reply;
    // No rows at all, so the refusal can come only from the columns in the header.
    reply.header(0, types);
    EXPECT_TRUE(run.records(reply.bytes).empty());
    EXPECT_EQ(run.error, "Unexpected query result");
  }
  HierarchyRun canceled;
  EXPECT_TRUE(canceled.records(HierarchyRows(kHierarchyColumns, 3).bytes, true).empty());
  EXPECT_TRUE(canceled.error.empty());
}

TEST(UseCaseGetHierarchy, ReadsOnlyTheRowsTheReplyHolds) {
  // Announces 2^31 - 1 rows, holds one: one record, and nothing reserved
  // for the others.
  std::vector<char> body = HierarchyRows(kHierarchyColumns, 1).bytes;
  const std::int32_t announced = 0x7fffffff;
  // The row count lies at byte 4 of the body. Only this number changes; the single row behind it
  // stays whole.
  std::memcpy(body.data() + 4, &announced, 4);
  HierarchyRun run;
  EXPECT_EQ(run.records(body).size(), 1u);
}

// The int4[] parameter in PostgreSQL's binary array form: a 20-byte
// header, then each element as a big-endian length and value.
std::vector<std::int32_t> Int32ArrayParameter(const qz::pg::qzPostgreBinaryQueryInterface& query, int index = 1) {
  const char* value = query.getParameterValue(index);
  const int length = query.getParameterLength(index);
  std::vector<std::int32_t> out;
  // A parameter without a value gives an empty list, the same as an array without elements, so
  // callers that must tell them apart need another check.
  if (!value) return out;
  // Each element takes 8 bytes, 4 of length and 4 of value, so the value is at + 4. Two elements
  // after the header end at byte 36 and are read at 20 and 28; an element cut short is left out.
  for (int at = 20; at + 8 <= length; at += 8) {
    std::uint32_t word;
    std::memcpy(&word, value + at + 4, 4);
    // The bytes arrive big-endian and are swapped for a little-endian host; the cast keeps a set
    // top bit as a negative number.
    out.push_back(std::int32_t(__builtin_bswap32(word)));
  }
  return out;
}

// The hierarchy can start from a set of leaves or from solvers. Both statements must end in the
// same text and differ only in the source put before it, so this test compares the second one with
// the text cut from the first.
TEST(UseCaseGetHierarchy, ChoosesItsSourceAndBindsEveryValue) {
  // Length in characters of that common text. It changes with any edit of the SQL that adds or
  // removes a character, and must then be updated along with it.
  constexpr std::size_t kBodyLength = 568;
  kv::tPIIDVector leaves;
  for (std::uint32_t id : {5u, 3u, 4u, 9u}) leaves.insert(kv::BuildSource, id);
  kv::tPIIDVector noLeaves;
  kv::client::UseCaseGetHierarchy byLeaves, byEmptyLeaves, bySolvers, byNothing;
  byLeaves.setUseCaseData(leaves);
  byEmptyLeaves.setUseCaseData(noLeaves);
  // An empty list of solvers is still a valid question, unlike an empty set of leaves: the prepare
  // call on it further down must succeed.
  bySolvers.setUseCaseData(std::vector<const kv::client::FilterSolver*>{});

  // prepare has to refuse a question that names no leaves and one that was given no data, so that
  // no statement is built for them.
  EXPECT_FALSE(kv::kvimpl::UseCaseGetHierarchyImpl().prepare(&byEmptyLeaves));
  EXPECT_FALSE(kv::kvimpl::UseCaseGetHierarchyImpl().prepare(&byNothing));

  kv::kvimpl::UseCaseServerIds ids;
  ids.solverIds = {11, 12};
  ids.visibilityContextId = 77;
  // Starts at the opposite of the expected value, which proves that buildStatement sets it and
  // does not just leave it alone.
  bool rowByRow = true;

  // Unordered leaves are the same set as ordered ones: 3 to 5 and 9.
  kv::kvimpl::UseCaseGetHierarchyImpl leafImpl;
  ASSERT_TRUE(leafImpl.prepare(&byLeaves));
  qz::pg::qzPostgreBinaryQueryInterface leafQuery;
  ASSERT_TRUE(leafImpl.buildStatement(leafQuery, rowByRow, ids, "S1"));
  EXPECT_FALSE(rowByRow);
  // Exactly one parameter is bound, although ids also carries solver ids and a visibility context.
  EXPECT_EQ(leafQuery.getParameterTypes(), std::vector<PgType>{PG_INT4_ARRAY});
  // The first entry is the number of ids, 4. An id with its top bit set opens a range that the
  // next entry closes, so 3 to 5 takes two entries, and 9 stands alone. The ids 5, 3, 4, 9 thus
  // become 4, 3 with the mark, 5, 9.
  EXPECT_EQ(Int32ArrayParameter(leafQuery),
            (std::vector<std::int32_t>{4, std::int32_t(3u | 0x80000000u), 5, 9}));
  // Starting from leaves needs nothing of the session, so its schema must not appear.
  EXPECT_EQ(leafQuery.getStatement().find("UserData_"), std::string::npos);
  const std::string body = leafQuery.getStatement().substr(leafQuery.getStatement().find("SELECT pi.parentid"));
  EXPECT_EQ(body.size(), kBodyLength);

  kv::kvimpl::UseCaseGetHierarchyImpl solverImpl;
  ASSERT_TRUE(solverImpl.prepare(&bySolvers));
  qz::pg::qzPostgreBinaryQueryInterface solverQuery;
  ASSERT_TRUE(solverImpl.buildStatement(solverQuery, rowByRow, ids, "S1"));
  // Solver ids are bound as 64-bit values, where the leaves use a 32-bit array.
  EXPECT_EQ(solverQuery.getParameterTypes(), std::vector<PgType>{PG_INT8_ARRAY});
  EXPECT_NE(solverQuery.getStatement().find("FROM \"UserData_S1\".\"Solvers\" WHERE solverid=ANY($1))SELECT"),
            std::string::npos);
  EXPECT_TRUE(solverQuery.getStatement().ends_with(body));

  // A quote in the session id stays inside the schema name.
  qz::pg::qzPostgreBinaryQueryInterface quotedQuery;
  ASSERT_TRUE(solverImpl.buildStatement(quotedQuery, rowByRow, ids, "S\";DROP"));
  EXPECT_NE(quotedQuery.getStatement().find("FROM \"UserData_S\"\";DROP\".\"Solvers\" WHERE"), std::string::npos);
}

// The rows give "Plan" the ids 1 and then 2, and the map keeps 2. The name is the key, so an id
// that comes later replaces the earlier one and no second entry appears.
TEST(UseCaseGetAnnotationViewTypes, LaterRowsOfANameWinAndCancelStops) {
  using Run = UseCaseRun<kv::kvimpl::UseCaseGetAnnotationViewTypesImpl, kv::client::UseCaseGetAnnotationViewTypes>;
  adaptertest::Reply reply;
  reply.header(3, {PG_INT4, PG_TEXT, PG_TEXT});
  for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{{1, "Plan"}, {2, "Plan"}, {7, "Cut"}})
    reply.i32(0b100).i32(id).text(name); // the third column NULL
  Run run;
  const auto types = run.run(reply.bytes)->getResult().types;
  EXPECT_EQ(types, (QMap<QString, std::uint32_t>{{"Plan", 2}, {"Cut", 7}}));
  EXPECT_TRUE(run.error.empty());
  Run canceled;
  EXPECT_TRUE(canceled.run(reply.bytes, true)->getResult().types.isEmpty());

  kv::kvimpl::UseCaseGetAnnotationViewTypesImpl impl;
  qz::pg::qzPostgreBinaryQueryInterface query;
  bool rowByRow = false;
  // This use case asks for the whole table and needs no input, hence a null question is accepted.
  EXPECT_TRUE(impl.prepare(nullptr));
  ASSERT_TRUE(impl.buildStatement(query, rowByRow, {}, "S"));
  // Rows are to come one by one here, in contrast to the hierarchy statement.
  EXPECT_TRUE(rowByRow);
  EXPECT_EQ(query.getStatement(), R"((SELECT typeid, typename, NULL FROM "Metadata"."AnnotationViewTypes"))");
  EXPECT_EQ(query.getParameterCount(), 0);
}

// Annotation answers: three columns, id, an array of byte strings, and a
// text that only rasters fill.
class UseCaseGetAnnotation : public ::testing::Test {
protected:
  using Impl = kv::kvimpl::UseCaseGetAnnotationImpl;
  using Client = kv::client::UseCaseGetAnnotation;

  // Runs once before the first test of the suite, because the tests create annotation views, which
  // belong to the scene graph library.
  static void SetUpTestSuite() { qz::initializeQzSceneGraph(); }
  static void TearDownTestSuite() { qz::terminateQzSceneGraph(); }

  // The stream bytes of `objects`, as the object-stream writer stores them.
  static std::string Stream(const qz::qzCoreMeshDriver::tObjects& objects) {
    of::UniversalQebDriver writer(0);
    std::ostringstream out;
    // Only the output side of the proxy is given a stream, as the writer has nothing to read.
    qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
    EXPECT_TRUE(writer.editMeshDriver()->saveMeshes(objects, device, nullptr, {}, false));
    return out.str();
  }
  // The name travels inside the stream and is what a test later checks to see which view came
  // back. The smart pointer keeps the view alive until Stream has written it.
  static std::string View(const std::string& name) {
    qz::qzPointer<qz::qzAnnotationView> view = new qz::qzAnnotationView();
    view->SetName(name);
    return Stream({view.get()});
  }

  // One row of the answer; a positive id names a view or raster, a negative one a part instance.
  struct Row {
    std::int32_t id;
    std::vector<std::string> array;
    const char* text; // null for NULL
  };
  static std::vector<char> Rows(const std::vector<Row>& rows) {
    adaptertest::Reply reply;
    reply.header(std::int32_t(rows.size()), {PG_INT4, PG_BYTEA_ARRAY, PG_TEXT});
    for (const Row& row : rows) {
      // The NULL bit of column 2 and the omission of the text below must agree, or the reader
      // would take the next row's bytes for the text.
      reply.i32(row.text ? 0 : 0b100).i32(row.id).texts(row.array);
      if (row.text) reply.text(row.text);
    }
    return reply.bytes;
  }

  // A test sets mRasters before calling this, since they go into the question and prepare must see
  // them before the rows are read. Views and instances are left empty: rows for them are taken
  // although the question did not name them. A reading error fails the calling test, so skipped
  // rows and a cancel must both leave the error empty.
  std::unique_ptr<Client> read(const std::vector<Row>& rows, bool cancel = false) {
    UseCaseRun<Impl, Client> run;
    kv::client::UseCaseGetAnnotation question;
    question.setInputData({}, {}, mRasters);
    run.impl.prepare(&question);
    auto answer = run.run(Rows(rows), cancel);
    EXPECT_TRUE(run.error.empty()) << run.error;
    return answer;
  }

  // The build's decoder and its mutex, as every runner finds them.
  kv::kvimpl::FilterManager mManager;
  // Both out parameters are filled by the manager; only the mutex is of interest to the tests.
  qz::qzMutex& driverMutex() {
    qz::qzMutex* mutex = nullptr;
    of::UniversalQebDriver* driver = nullptr;
    mManager.getQubDriver(mutex, driver);
    return *mutex;
  }
  std::vector<std::uint32_t> mRasters;
};

std::string Packed(std::initializer_list<float> values, int flag = -1) {
  const std::vector<char> bytes = Floats(values, flag);
  return std::string(bytes.data(), bytes.size());
}

// A view, a raster and an instance transformation can follow each other in any order, so the same
// rows are read forwards and backwards and must give the same answer.
TEST_F(UseCaseGetAnnotation, RowsInAnyOrderFillTheThreeMaps) {
  // A quarter turn about z and an uneven scale do not commute: a times b has -3 and 2 in its upper
  // left block, b times a has -2 and 3. The wrong order of the product would therefore be seen.
  const tTransformation::tMatrix3 a(0, -1, 0, 1, 0, 0, 0, 0, 1), b(2, 0, 0, 0, 3, 0, 0, 0, 4);
  const std::string matrixA = Packed({1, 2, 3, 0, -1, 0, 1, 0, 0, 0, 0, 1});
  const std::string matrixB = Packed({0, 0, 1, 2, 0, 0, 0, 3, 0, 0, 0, 4});
  tTransformation product;
  // The matrices of the array are multiplied in their order, the first being the left factor.
  product.Product(Expected({1, 2, 3}, nullptr, {}, &a), Expected({0, 0, 1}, nullptr, {}, &b));
  const std::vector<Row> rows = {
      {4, {View("first")}, nullptr},
      {-7, {Packed({1, 2, 3, 1, 0, 0, 0, 1, 1, 1})}, nullptr},
      {9, {"PNGBYTES"}, "png"},
      {-8, {matrixA, matrixB}, nullptr},
      {-9, {}, nullptr},
      {5, {View("second")}, nullptr},
      {std::numeric_limits<std::int32_t>::min(), {Packed({1, 1, 1}, 1)}, nullptr},
  };
  // 9 has a row, 10 has none.
  mRasters = {9, 10};
  const std::vector<Row> reversed(rows.rbegin(), rows.rend());
  for (const auto* order : {&rows, &reversed}) {
    const auto answer = read(*order);
    const auto& result = answer->getResult();
    ASSERT_EQ(result.views.size(), 2u);
    ASSERT_TRUE(result.views.at(4));
    EXPECT_EQ(result.views.at(4)->GetName(), "first");
    ASSERT_TRUE(result.views.at(5));
    EXPECT_EQ(result.views.at(5)->GetName(), "second");
    // The ids -7, -8 and -9 become 7, 8 and 9. The smallest 32-bit number has no positive
    // counterpart, so its row is left out even though its transformation is valid.
    ASSERT_EQ(result.instanceTransformations.size(), 3u); // not the row of -2^31
    const auto at = [&](std::uint32_t id) {
      return result.instanceTransformations.at(kv::tPartInstanceId(id, kv::BuildSource));
    };
    const tTransformation::tMatrix3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(at(7), Expected({1, 2, 3}, &identity, {1, 1, 1}));
    EXPECT_EQ(at(8), product);
    // An instance whose array is empty still gets an entry, with the identity as the product of no
    // matrices.
    EXPECT_TRUE(at(9).IsIdentity());
    EXPECT_EQ(result.rasters.at(9).first, QByteArray("PNGBYTES"));
    EXPECT_EQ(result.rasters.at(9).second, "png");
    // Asked for, absent from the database: present and empty.
    EXPECT_TRUE(result.rasters.at(10).first.isEmpty());
    EXPECT_TRUE(result.rasters.at(10).second.empty());
  }
}

// Four rows that cannot be used: a stream with two views, an array of two streams, bytes that are
// no stream, and a raster in two pieces. Reading goes on after each of them and reports no error.
TEST_F(UseCaseGetAnnotation, UnusableRowsAreLoggedAndSkipped) {
  qz::qzPointer<qz::qzAnnotationView> one = new qz::qzAnnotationView(), two = new qz::qzAnnotationView();
  // Has to exist before the reading, as the messages are counted from what is logged during it.
  qztest::LogCapture log;
  mRasters = {3};
  const auto answer = read({{1, {Stream({one.get(), two.get()})}, nullptr},
                            {2, {View("a"), View("b")}, nullptr},
                            {6, {"not a stream"}, nullptr},
                            {3, {"x", "y"}, "png"}});
  const auto& result = answer->getResult();
  // The ids are kept with null views, so users of the map must check the pointer and not just the
  // presence of the key.
  ASSERT_EQ(result.views.size(), 3u);
  EXPECT_FALSE(result.views.at(1));
  EXPECT_FALSE(result.views.at(2));
  EXPECT_FALSE(result.views.at(6));
  EXPECT_TRUE(result.rasters.at(3).first.isEmpty());
  EXPECT_EQ(log.count("Fail to load annotation view 1"), 1);
  EXPECT_EQ(log.count("Fail to load annotation view 6"), 1);
  // The numbers are consistent with the row id followed by the number of array elements: row 3,
  // with two elements, gives 3 2.
  EXPECT_EQ(log.count("UseCaseGetAnnotationImpl internal error 2 2"), 1);
  EXPECT_EQ(log.count("UseCaseGetAnnotationImpl internal error 3 2"), 1);
}

TEST_F(UseCaseGetAnnotation, CancelStopsAndLeavesTheDriverFree) {
  const auto answer = read({{1, {View("a")}, nullptr}, {2, {View("b")}, nullptr}}, true);
  EXPECT_TRUE(answer->getResult().views.empty());
  // A reading that ends on view rows lets the next worker take the driver.
  const auto full = read({{1, {View("a")}, nullptr}});
  EXPECT_EQ(full->getResult().views.size(), 1u);
  bool taken = false;
  // The attempt is made from another thread because a recursive mutex would let the thread that
  // still holds it lock it again.
  std::thread other([&] {
    taken = driverMutex().tryLock();
    if (taken) driverMutex().unlock();
  });
  // Joining first makes the write to taken visible here and avoids a race on it.
  other.join();
  EXPECT_TRUE(taken);
}

TEST_F(UseCaseGetAnnotation, StatementBindsTheIdsAndPastesOnlyTheSession) {
  kv::tPIIDVector instances;
  instances.insert(kv::BuildSource, 12);
  instances.insert(kv::BuildSource, 0x80000001u); // cannot come back as a negative id
  kv::client::UseCaseGetAnnotation question;
  // Views, instances and rasters are bound in this order as $1, $2 and $3, although $3 comes
  // before $2 in the text.
  question.setInputData({3, 4}, instances, {0x80000000u, 5});
  Impl impl;
  ASSERT_TRUE(impl.prepare(&question));
  qz::pg::qzPostgreBinaryQueryInterface query;
  bool rowByRow = false;
  ASSERT_TRUE(impl.buildStatement(query, rowByRow, {}, "S9"));
  EXPECT_TRUE(rowByRow);
  // Instance ids are negated in the third part of the union. This is what lets the reader tell
  // their rows from views and rasters, which share the same three columns.
  EXPECT_EQ(query.getStatement(),
            "(\t\t\tSELECT annotationviewid,ARRAY[viewdata],null FROM \"Metadata\".\"AnnotationViews\" WHERE "
            "annotationviewid = ANY($1) \t\t) \t\tUNION \t\t(\t\tSELECT rasterid,ARRAY[rasterdata],ext FROM "
            "\"Metadata\".\"Rasters\" WHERE rasterid = ANY($3)\t\t)\t\tUNION \t\t( \t\tWITH instanceids AS ( "
            "SELECT unnest($2) AS instanceid ) \t\tSELECT -instanceid,\"UserData_S9\".getXFormOfInstance("
            "instanceid),null FROM instanceids \t\t)\t\t");
  EXPECT_EQ(query.getParameterTypes(), (std::vector<PgType>{PG_INT4_ARRAY, PG_INT4_ARRAY, PG_INT4_ARRAY}));
  qz::pg::qzPostgreBinaryQueryInterface quotedQuery;
  // Uses the same prepared implementation again: building one statement does not use up its input.
  ASSERT_TRUE(impl.buildStatement(quotedQuery, rowByRow, {}, "S\"9"));
  EXPECT_NE(quotedQuery.getStatement().find("SELECT -instanceid,\"UserData_S\"\"9\".getXFormOfInstance("),
            std::string::npos);
  // These arrays are plain lists of ids without a leading count or range marks, as they go to ANY
  // and unnest. Ids with the top bit set are left out.
  EXPECT_EQ(Int32ArrayParameter(query, 1), (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(Int32ArrayParameter(query, 2), (std::vector<std::int32_t>{12}));
  EXPECT_EQ(Int32ArrayParameter(query, 3), (std::vector<std::int32_t>{5}));
  // Nothing has been read yet; the raster entries were already made by prepare.
  std::unique_ptr<Client> answer(static_cast<Client*>(impl.takeResult()));
  // Every raster asked for is in the answer, even one that is not requested.
  EXPECT_EQ(answer->getResult().rasters.size(), 2u);
}

} // namespace
