// The field-index mapping: entries built from a definition, identifiers and
// child-table statements, the stored form read back, the save statement.

#include "PgIndexTestSupport.h"

#include "QzLogCapture.h"

namespace pgindextest {
namespace {

// Start of the warnings logged while a definition is read; the trailing space joins it to the text
// of each case.
constexpr const char* kPrefix = "DocStoreRiverPgIndexAdapter: IndexMapping ";

// Goes through the test access, so a mapping can be built from JSON text without an adapter or a
// database.
Mapping Built(const std::string& definition) {
  Mapping mapping;
  kv::proxy::PgIndexAdapterTestAccess::Build(mapping, Json(definition));
  return mapping;
}

// A definition yields entries with dotted names, ids counted from 1 and the SQL that makes one
// child table per indexed field. b has no entry of its own, since it gives neither a type nor
// "dynamic"; only its child b.c has one.
TEST(IndexMapping, DefinitionGivesEntriesIdentifiersAndChildTables) {
  const Mapping mapping = Built(R"({"dynamic":false,"properties":{"a":{"type":"keyword"},)"
                                R"("b":{"properties":{"c":{"type":"long","range":true}}}}})");
  std::vector<std::string> names;
  for (const auto& [name, entry] : mapping.getEntries()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "a", "b.c"}));
  const Mapping::Entry& root = *mapping.findEntry("");
  EXPECT_EQ(root.type, 10);
  EXPECT_FALSE(root.dynamic);
  const Mapping::Entry& a = *mapping.findEntry("a");
  // A keyword has the same type number as a text; the flag tells them apart and selects the
  // _Keyword_ table.
  EXPECT_EQ(a.type, 3);
  EXPECT_TRUE(a.keyword);
  EXPECT_EQ(a.fieldId, 1);
  EXPECT_EQ(Mapping::ChildTableName(a), "_Keyword_1");
  const Mapping::Entry& c = *mapping.findEntry("b.c");
  // "long" is an integer here, which shows in the type, in the table name and in the stored form.
  EXPECT_EQ(c.type, 1);
  EXPECT_TRUE(c.range);
  // The definition sets neither option, so these are the defaults for a field.
  EXPECT_TRUE(c.index);
  EXPECT_TRUE(c.allowTypeMismatch);
  EXPECT_EQ(Mapping::ChildTableName(c), "_Integer_2");
  EXPECT_EQ(mapping.getNextFieldId(), 3);
  // The statements come in id order, and within a field the table is created before it is altered
  // or commented. The schema is filled in at this point, so one mapping can serve DocIndex as well
  // as a schema under construction. The CHECK lets PostgreSQL pass over child tables when a query
  // asks for one fieldid.
  EXPECT_EQ(mapping.getPendingStatementsFor("DocIndex"),
            "CREATE TABLE \"DocIndex\".\"_Keyword_1\" (LIKE \"DocIndex\".\"FieldKeyword\" INCLUDING ALL) "
            "INHERITS(\"DocIndex\".\"FieldKeyword\");\n"
            "ALTER TABLE \"DocIndex\".\"_Keyword_1\" ADD CONSTRAINT \"_Keyword_1_fieldid_check\" CHECK(fieldid = 1);\n"
            "COMMENT ON TABLE \"DocIndex\".\"_Keyword_1\" IS 'a';\n"
            "CREATE TABLE \"DocIndex\".\"_Integer_2\" (LIKE \"DocIndex\".\"FieldInteger\" INCLUDING ALL) "
            "INHERITS(\"DocIndex\".\"FieldInteger\");\n"
            "ALTER TABLE \"DocIndex\".\"_Integer_2\" ADD CONSTRAINT \"_Integer_2_fieldid_check\" CHECK(fieldid = 2);\n"
            "COMMENT ON TABLE \"DocIndex\".\"_Integer_2\" IS 'b.c';\n");
  // Compared as exact text, so a change to the key order or to which keys are written shows up
  // here. "range" is written only when set, and the root, with id 0, has no "index".
  EXPECT_EQ(mapping.buildStoredDocument("v1"),
            R"({"indexversion":1,"mapping":{"entries":[)"
            R"({"allowtypemismatch":false,"dynamic":false,"fieldid":0,"name":"","type":"object"},)"
            R"({"allowtypemismatch":true,"fieldid":1,"index":true,"name":"a","type":"keyword"},)"
            R"({"allowtypemismatch":true,"fieldid":2,"index":true,"name":"b.c","range":true,"type":"integer"}]},)"
            R"("mappingdefinitionversion":"v1"})");
}

// A mistake in a definition does not refuse the whole of it: the faulty part is logged and left
// out, and the sound parts still get their entries.
TEST(IndexMapping, DefinitionProblemsAreWarningsAndSkipped) {
  struct Case {
    const char* definition;
    std::string warning;
    std::vector<std::string> entries;
  };
  // The name x.y is refused because the dot separates levels, while its neighbour k is kept. A
  // case without a valid "dynamic" lists no root entry. The warnings are compared with what the
  // code logs, so a text changed there must be changed here too.
  const std::vector<Case> cases = {
      {R"({"dynamic":true,"properties":{"x.y":{"type":"keyword"},"k":{"type":"integer"}}})",
       "invalid field name 'x.y' in ''", {"", "k"}},
      {R"({"dynamic":true,"properties":{"z":{"type":"blob"}}})", "unexpected 'type' value 'blob' in 'z'", {""}},
      {R"({"properties":{"n":{"type":"nested","nested":true,"properties":{"m":{"type":"nested","nested":true}}}}})",
       "found 'nested' field in a nested sub tree in 'n.m'", {"n"}},
      {R"({"dynamic":"yes"})", "invalid 'dynamic' field in ''", {}},
      {R"({"type":"list"})", "invalid valud for 'type' field type in ''", {}},
      {R"({"properties":[1]})", "invalid field 'properties' in ''", {}},
      {R"({"other":1})", "unexpected field 'other' in ''", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    // Must exist before Built runs, because the warnings are logged while the definition is read.
    // A new capture per case keeps the lines of one case out of the next.
    qztest::LogCapture log;
    const Mapping mapping = Built(c.definition);
    EXPECT_TRUE(log.has(qz::WARNING, "", kPrefix + c.warning));
    std::vector<std::string> names;
    for (const auto& [name, entry] : mapping.getEntries()) names.push_back(name);
    EXPECT_EQ(names, c.entries);
  }
  // The inner object of a nested one is a plain object.
  const Mapping mapping = Built(R"({"properties":{"n":{"type":"nested","nested":true,"properties":{)"
                                R"("m":{"type":"nested","nested":true}}}}})");
  EXPECT_TRUE(mapping.findEntry("n")->nested);
}

// Adds two fields more than kMaxFieldCount, which is 1024 as the ids below show. The surplus
// fields keep an entry, so they stay known, but they get no id and no table.
TEST(IndexMapping, FieldsBeyondTheLimitStayUnindexedWithOneCriticalLine) {
  qztest::LogCapture log;
  Mapping mapping;
  for (int i = 1; i <= Mapping::kMaxFieldCount + 2; ++i) {
    Mapping::Entry entry;
    // Starting from 10000 gives each name five digits, so name order and number order agree:
    // f11024 is the 1024th field.
    entry.name = "f" + std::to_string(10000 + i);
    entry.type = 2;
    entry.index = true;
    mapping.addEntry(entry, entry.name);
  }
  EXPECT_EQ(mapping.findEntry("f11024")->fieldId, 1024);
  for (const char* name : {"f11025", "f11026"}) {
    // Id 0 together with a cleared index flag marks a field that is known but not stored.
    EXPECT_EQ(mapping.findEntry(name)->fieldId, 0);
    EXPECT_FALSE(mapping.findEntry(name)->index);
  }
  // Two fields went over the limit, yet the line is logged once.
  EXPECT_EQ(log.count("DocStoreRiverPgIndexAdapter: reach maximum indexable field count, all new fields on this "
                      "index will be ignored"),
            1);
  EXPECT_EQ(mapping.getPendingStatements().find("_1025"), std::string::npos);
}

// The stored form must give back an equal mapping, and a damaged one must be refused. On refusal
// the entries read before the damage stay in the mapping, so after a false answer it is neither
// empty nor complete.
TEST(IndexMapping, StoredFormReadsBackAndRefusesCorruption) {
  const Mapping built = Built(R"({"dynamic":true,"properties":{"n":{"type":"nested","nested":true,)"
                              R"("properties":{"t":{"type":"text","index":false}}},"r":{"type":"double","range":true}}})");
  Map stored;
  built.writeStored(stored);
  Mapping read;
  ASSERT_TRUE(read.readStored(stored));
  // Fields read from storage must not ask for their tables again: CREATE TABLE fails on a table
  // that exists.
  EXPECT_TRUE(read.getPendingStatements().empty());
  EXPECT_EQ(read.buildStoredDocument("x"), built.buildStoredDocument("x"));
  EXPECT_EQ(read.getNextFieldId(), built.getNextFieldId());

  struct Case {
    const char* stored;
    const char* critical;
    std::vector<std::string> kept;
  };
  // Names have to ascend strictly, so both b before a and a repeated a are refused at the second
  // entry. An entry that is not an object is refused too; its message differs from the others by a
  // second space.
  const std::vector<Case> cases = {
      {R"({"entries":[{"name":"b"},{"name":"a"}]})", "DocStoreRiverPgIndexAdapter: index mapping is corrupeted", {"b"}},
      {R"({"entries":[{"name":"a"},{"name":"a"}]})", "DocStoreRiverPgIndexAdapter: index mapping is corrupeted", {"a"}},
      {R"({"entries":[{"name":"a"},3]})", "DocStoreRiverPgIndexAdapter:  index mapping is corrupeted", {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    qztest::LogCapture log;
    Mapping mapping;
    EXPECT_FALSE(mapping.readStored(Json(c.stored)));
    EXPECT_EQ(log.count(c.critical), 1);
    std::vector<std::string> names;
    for (const auto& [name, entry] : mapping.getEntries()) names.push_back(name);
    EXPECT_EQ(names, c.kept);
  }
  Mapping ids;
  ASSERT_TRUE(ids.readStored(Json(R"({"entries":[{"name":"a","fieldid":7,"type":"keyword"},{"name":"b"}]})")));
  // The next id follows the highest stored one, 7, and not the number of entries, 2; otherwise a
  // new field could be given an id already in use.
  EXPECT_EQ(ids.getNextFieldId(), 8);
  EXPECT_TRUE(ids.findEntry("a")->keyword);
}

// Feeds each proper prefix of a stored document to the parser and, where that accepts it, to the
// mapping.
TEST(IndexMapping, EveryCutOfAStoredDocumentIsRefusedOrRead) {
  const Mapping built = Built(R"({"dynamic":true,"properties":{"a":{"type":"keyword"},"n":{"type":"nested",)"
                              R"("nested":true,"properties":{"v":{"type":"long","range":true}}}}})");
  const std::string text = built.buildStoredDocument("v1");
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    Map document;
    if (!qz::json::Json2Variant::Convert(text.data(), cut, document)) continue;
    Mapping mapping;
    const auto stored = document.find("mapping");
    // A cut may leave "mapping" absent or of another type, so both are checked before getMap is
    // called. The result of readStored is not looked at, since either answer will do for a cut
    // text; the loop is there to show that none of them crashes.
    if (stored != document.end() && stored->second.getType() == qz::qzVariant::MAP)
      mapping.readStored(stored->second.getMap());
  }
  Map whole;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(text.data(), text.size(), whole));
  Mapping mapping;
  ASSERT_TRUE(mapping.readStored(whole["mapping"].getMap()));
  // The uncut text must come back character for character, which shows that the cuts were made
  // from a readable document.
  EXPECT_EQ(mapping.buildStoredDocument("v1"), text);
}

// The save statement carries the mapping as JSON inside an SQL literal, so a quote in the version
// is doubled: v'1 is written as v''1. The numbers 3, 2 and 1 become lastseq, laststatupdateseq and
// lastvacuumseq in that order.
TEST(IndexMapping, SaveStatementRunsPendingStatementsThenTheUpdate) {
  Mapping mapping = Built(R"({"dynamic":false})");
  EXPECT_EQ(mapping.buildSaveStatement("DocIndexTmp", "v'1", 3, 2, 1),
            "UPDATE \"DocIndexTmp\".\"IndexInfo\" SET mapping='{\"indexversion\":1,\"mapping\":{\"entries\":["
            "{\"allowtypemismatch\":false,\"dynamic\":false,\"fieldid\":0,\"name\":\"\",\"type\":\"object\"}]},"
            "\"mappingdefinitionversion\":\"v''1\"}'::json, lastseq=3, laststatupdateseq=2, lastvacuumseq=1");
  Mapping::Entry entry;
  entry.name = "k";
  entry.type = 4;
  entry.index = true;
  mapping.addEntry(entry, "k");
  // rfind with position 0 tests for a prefix. The CREATE TABLE has to come first, so that tables
  // are made in the same script that saves the mapping naming them. The root has id 0, so k gets
  // 1.
  EXPECT_EQ(mapping.buildSaveStatement("S", "v", 0, 0, 0).rfind("CREATE TABLE \"S\".\"_Boolean_1\"", 0), 0u);
}

} // namespace
} // namespace pgindextest
