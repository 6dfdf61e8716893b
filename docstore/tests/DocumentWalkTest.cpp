// The document walk: fields found or added below a dynamic root, values as
// rows of the field tables, integer runs, range pairs, nested groups and the
// problem texts.

#include "PgIndexTestSupport.h"

#include "PgIndexDocumentWalker.h"

namespace pgindextest {
namespace {

using kv::proxy::PgIndexDocumentWalker;

// Each test builds a mapping with define(), walks documents through it and decodes the rows
// written for a field. Mapping and tables belong to the fixture and not to one walk, because the
// walker adds entries to the first and rows to the second. Rows therefore pile up over several
// walks unless the test clears mTables.
class DocumentWalk : public ::testing::Test {
protected:
  void define(const std::string& definition) {
    // Only the mapping starts afresh here. mTables is indexed by field id, and a new mapping hands
    // out the same ids again, so a test that has already stored rows must clear the tables itself.
    mMapping = Mapping();
    kv::proxy::PgIndexAdapterTestAccess::Build(mMapping, Json(definition));
  }
  /// Walks each document in turn (identifiers from 1); the problems of the last one.
  std::vector<std::string> walk(const std::vector<std::string>& documents) {
    PgIndexDocumentWalker walker(mMapping, mTables);
    // Identifiers restart at 1 in each call, so two calls without clearing mTables would both
    // write rows for document 1.
    std::int64_t id = 1;
    for (const std::string& document : documents) walker.walkDocument(id++, Json(document));
    return walker.getProblems();
  }
  /// The rows of a field (by name), trailer written.
  std::vector<Tuple> rows(const std::string& field) {
    const Mapping::Entry* entry = mMapping.findEntry(field);
    EXPECT_NE(entry, nullptr) << field;
    // An EXPECT does not leave the function, so the null entry has to be caught here before it is
    // used. A null slot means that no row was written for the field, which reads as an empty list.
    if (!entry || !mTables[entry->fieldId]) return {};
    auto& table = *mTables[entry->fieldId];
    // Some tests read a field twice, such as n.v below, so finish() also runs on a buffer that is
    // already finished.
    table.buffer.finish();
    const std::vector<Tuple> tuples = ReadCopy(table.buffer.data);
    // The table's own row counter must agree with the rows that can be decoded from its buffer.
    EXPECT_EQ(static_cast<std::int64_t>(tuples.size()), table.rows);
    return tuples;
  }
  /// (group, low, high) of integer rows.
  std::vector<std::array<std::int64_t, 3>> intervals(const std::string& field) {
    std::vector<std::array<std::int64_t, 3>> out;
    for (const Tuple& t : rows(field)) out.push_back({Int(t[1]), Int(t[3]), Int(t[4])});
    return out;
  }

  Mapping mMapping;
  // Slots are indexed by field id. A slot stays null for a field that received no row, and several
  // tests check for just that.
  kv::proxy::tPgIndexFieldTables mTables;
};

// Fields unknown to the definition get an entry as they are met: a, b and c take the ids 1, 2 and
// 3, with the type deduced from the value.
TEST_F(DocumentWalk, DynamicRootAddsEntriesAndStoresTheirRows) {
  define(R"({"dynamic":true})");
  EXPECT_TRUE(walk({R"({"a":1,"b":"x","c":[1.5,2.5]})"}).empty());
  EXPECT_EQ(mMapping.findEntry("a")->type, 1);
  EXPECT_EQ(mMapping.findEntry("b")->type, 3);
  EXPECT_EQ(mMapping.findEntry("c")->type, 2);
  // The child table is named after type and id, so c, the third field added, needs _Double_3.
  EXPECT_NE(mMapping.getPendingStatements().find("\"_Double_3\""), std::string::npos);
  const auto a = rows("a");
  ASSERT_EQ(a.size(), 1u);
  // Column 0 is the document, column 1 the group, which is 0 outside nested objects. Columns 3 and
  // 4 are the low and high value, equal for a single number.
  EXPECT_EQ(Int(a[0][0]), 1);
  EXPECT_EQ(Int(a[0][1]), 0);
  EXPECT_EQ(Int(a[0][2]), 1);
  EXPECT_EQ(Int(a[0][3]), 1);
  EXPECT_EQ(Int(a[0][4]), 1);
  const auto b = rows("b");
  ASSERT_EQ(b.size(), 1u);
  // A text row has one value column and so four columns in all, where a number row has five.
  EXPECT_EQ(b[0].size(), 4u);
  EXPECT_EQ(*b[0][3], "x");
  const auto c = rows("c");
  // Integers are joined into runs but doubles are not: the two values give two rows.
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(Real(c[0][3]), 1.5);
  EXPECT_EQ(Real(c[1][4]), 2.5);
  EXPECT_EQ(Int(c[1][1]), 0);
}

// An integer list is stored in one of two ways. Without "range" the values are sorted and
// neighbours joined, so [7,3,4,5,9,9] becomes 3-5, 7-7 and 9-9, with the second 9 absorbed. With
// "range" the values are taken two by two as low and high, so [1,5,10,20] becomes 1-5 and 10-20.
TEST_F(DocumentWalk, ListsBecomeRunsOrPairs) {
  struct Case {
    const char* value;
    bool range;
    std::vector<std::array<std::int64_t, 3>> rows;
    std::vector<std::string> problems;
  };
  // In a plain list a bad value is reported and left out while the others are kept; "3" converts,
  // so [2,"3",1] is the run 1-3. In a range list a bad value or an odd count leaves the pairs in
  // doubt, so no row of the list is stored.
  const std::vector<Case> cases = {
      {"[7,3,4,5,9,9]", false, {{0, 3, 5}, {0, 7, 7}, {0, 9, 9}}, {}},
      {"[2,\"3\",1]", false, {{0, 1, 3}}, {}},
      {"[1,\"x\",2]", false, {{0, 1, 2}}, {"Could not convert data of field 'v'"}},
      {"[1,5,10,20]", true, {{0, 1, 5}, {0, 10, 20}}, {}},
      {"[1,5,10]", true, {}, {"List of range values should have an even size for field 'v'"}},
      {"[1,\"x\"]", true, {}, {"Could not convert data of field 'v'", "type mismatch for range values for field 'v'"}},
      {"[[1],2]", false, {{0, 2, 2}}, {"Could not convert data of field 'v'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    define(std::string(R"({"dynamic":false,"properties":{"v":{"type":"long","range":)") +
           (c.range ? "true" : "false") + "}}}");
    // Field v has the same id in each case, so without this the rows of earlier cases would show
    // up again, behind a trailer that is already written.
    mTables = {};
    EXPECT_EQ(walk({std::string(R"({"v":)") + c.value + "}"}), c.problems);
    EXPECT_EQ(intervals("v"), c.rows);
  }
}

// Each occurrence of a nested object gets a group number, counted from 1 in each document; 0 is
// left for values outside nested objects. The number keeps values of one object together.
TEST_F(DocumentWalk, NestedObjectsAreNumberedPerDocument) {
  define(R"({"dynamic":false,"properties":{"n":{"type":"nested","nested":true,"dynamic":false,)"
         R"("properties":{"v":{"type":"integer"},"m":{"type":"nested","nested":true,"dynamic":false}}}}})");
  EXPECT_TRUE(walk({R"({"n":[{"v":1},{"v":2},{"v":3}]})", R"({"n":{"v":4}})"}).empty());
  // The values 1, 2 and 3 are neighbours but are not joined into a run, because they belong to
  // different groups. The single object of the second document counts like a list of one and gets
  // group 1.
  EXPECT_EQ(intervals("n.v"), (std::vector<std::array<std::int64_t, 3>>{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {1, 4, 4}}));
  const auto first = rows("n.v");
  EXPECT_EQ(Int(first[0][0]), 1);
  EXPECT_EQ(Int(first[3][0]), 2);
  // Reading n.v has written the trailer of its buffer, so the next walk needs empty tables.
  mTables = {};
  // Group numbers end at 16383: the next occurrence is refused, once each.
  std::string many = R"({"n":[)";
  // 16385 objects are two more than the 16383 groups allowed, hence the same problem twice.
  for (int i = 0; i < 16385; ++i) many += i ? R"(,{"v":1})" : R"({"v":1})";
  EXPECT_EQ(walk({many + "]}"}), (std::vector<std::string>{"Too many nested entries", "Too many nested entries"}));
  const auto groups = rows("n.v");
  ASSERT_EQ(groups.size(), 16383u);
  EXPECT_EQ(Int(groups.back()[1]), 16383);
  mTables = {};
  // The inner definition was read as a plain object; a nested entry there
  // (as a stored mapping may hold) is refused per occurrence.
  Map stored;
  // The stored form is edited and read back because a definition cannot produce this state: it
  // turns a nested field inside a nested one into a plain object.
  mMapping.writeStored(stored);
  for (qz::qzVariant& entry : stored["entries"].editList())
    if (entry.editMap()["name"].getString() == "n.m") entry.editMap()["type"] = "nested";
  ASSERT_TRUE(mMapping.readStored(stored));
  // Refusing n.m does not end the walk of its parent: v is still read, and its "a" is reported.
  EXPECT_EQ(walk({R"({"n":{"m":{"x":1},"v":[1,"a"]}})"}),
            (std::vector<std::string>{"Two level of nested 'n.m'", "Could not convert data of field 'n.v'"}));
}

// Each bad value costs only itself: it is recorded as a problem and the walk goes on with the next
// value or field. Problems come in the order of the field names, not of the document text, so
// those of t are last although t is written first.
TEST_F(DocumentWalk, ValuesOutsideTheirRulesAreRecordedAndSkipped) {
  define(R"({"dynamic":true,"properties":{"t":{"type":"text"},"k":{"type":"keyword","allowtypemismatch":false},)"
         R"("o":{"dynamic":true},"off":{"type":"integer","index":false}}})");
  // 10240 characters is the longest text accepted; the same string with one "y" added is refused.
  const std::string max(10240, 'x');
  const auto problems = walk({R"({"t":[")" + max + R"(",")" + max + R"(y",null,[1]],"k":5,"o":3,"l":[1,[2]],)"
                              R"("m":[[1]],"nul":null,"none":[null],"objs":[{"a":true},2],"off":4})"});
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "Invalid type for field 'k' ignore it",
                          "Could not convert data of field 'l'",
                          "List of List is not supported for field 'm'",
                          "Could not deduce type of null field from 'nul' ignore the value",
                          "object or object list expected for 'o'",
                          "unexpected list entry for 'objs'",
                          "string too long for field 't' ignore it",
                          "List of List is not supported for field 't'",
                      }));
  // Of the four entries of t two are stored: the string at the limit, and the null as a row
  // without a value. A null is kept here because the type of t is known.
  const auto t = rows("t");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0][3]->size(), 10240u);
  EXPECT_FALSE(t[1][3].has_value());
  // A list holding only null gives no type to deduce, so no entry is made, and unlike the bare
  // null of "nul" it is not reported.
  EXPECT_EQ(mMapping.findEntry("none"), nullptr);
  // The object in the mixed list is walked as usual; the 2 beside it is the reported entry.
  EXPECT_EQ(rows("objs.a").size(), 1u);
  EXPECT_EQ(rows("l").size(), 1u);
  // "index":false keeps the field in the mapping but gives it no rows, and this is no problem to
  // report.
  EXPECT_EQ(mTables[mMapping.findEntry("off")->fieldId], nullptr);
}

// The definition has no "dynamic" at the top, so the mapping has no entry for the root. The walk
// then stores nothing and reports nothing, even for fields that are defined.
TEST_F(DocumentWalk, WithoutARootEntryNothingIsStored) {
  define(R"({"properties":{"a":{"type":"integer"},"b":{"properties":{"c":{"type":"integer"}}}}})");
  EXPECT_TRUE(walk({R"({"a":1,"b":{"c":2}})"}).empty());
  for (const auto& slot : mTables) EXPECT_EQ(slot, nullptr);
  // With the root, b.c stays out of reach: b has no entry of its own.
  define(R"({"dynamic":false,"properties":{"a":{"type":"integer"},"b":{"properties":{"c":{"type":"integer"}}}}})");
  // The tables need no clearing here, as the loop above found each slot null.
  walk({R"({"a":1,"b":{"c":2}})"});
  EXPECT_EQ(rows("a").size(), 1u);
  // The entry of b.c exists, as this lookup relies on, but the walk does not descend into b to
  // reach it.
  EXPECT_EQ(mTables[mMapping.findEntry("b.c")->fieldId], nullptr);
}

} // namespace
} // namespace pgindextest

namespace pgindextest {
namespace {

// The stored ids are out of order on purpose: a and b share 7 with different types, 5000 is above
// the field limit and -3 is negative. Reading accepts them, since the names ascend, so the walk
// itself has to keep to the table bounds and must not put text rows into an integer table.
TEST_F(DocumentWalk, ACorruptedStoredMappingCannotReachOutsideTheTables) {
  ASSERT_TRUE(mMapping.readStored(Json(R"({"entries":[{"name":"","type":"object","dynamic":false},)"
                                       R"({"name":"a","type":"integer","fieldid":7,"index":true},)"
                                       R"({"name":"b","type":"text","fieldid":7,"index":true},)"
                                       R"({"name":"c","type":"integer","fieldid":5000,"index":true},)"
                                       R"({"name":"d","type":"integer","fieldid":-3,"index":true}]})")));
  EXPECT_TRUE(walk({R"({"a":1,"b":"x","c":2,"d":3})"}).empty());
  // The row of a is intact, so b has written nothing into the slot they share.
  EXPECT_EQ(intervals("a"), (std::vector<std::array<std::int64_t, 3>>{{0, 1, 1}}));
  int filled = 0;
  for (const auto& slot : mTables) filled += slot ? 1 : 0;
  EXPECT_EQ(filled, 1);
}

} // namespace
} // namespace pgindextest
