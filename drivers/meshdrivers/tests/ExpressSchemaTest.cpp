/*
 * Feeds small and very large EXPRESS texts to the schema reader and checks which attributes it
 * lists and which log lines it writes. Many cases go through SchemaFile, which loads a text and
 * renders a query as one string, with "false" for a refused query; others call loadSchema and
 * getAttributeList directly. The place where a LogCapture is created matters: before the load it
 * sees the load's lines, after it only those of the query. The later tests pin down size limits
 * and compare the proper prefixes of the shipped schema with the whole text.
 */
#include "MeshDriversTestSupport.h"
#include "QzLogCapture.h"

#include <qzMeshDrivers/ExpressSchema.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using qztest::LogCapture;
using qztest::SchemaFile;
using Names = std::vector<std::string>;

// Shared base schema: one OPTIONAL and one mandatory attribute, so its plain listing is
// "A(a.x?,a.y)". The cases append subtypes or damaged text to it and can tell from that listing
// whether entity a survived.
const std::string kAB = "ENTITY a;\n  x : OPTIONAL REAL;\n  y : REAL;\nEND_ENTITY;\n";

// One schema text, the entity names asked for together, and the answer. A single name asks for a
// simple instance, several names for a complex one.
struct QueryCase {
  const char* what;
  std::string schema;
  Names names;
  // Either "false", or each listed entity in upper case with its attributes in parentheses. An
  // attribute carries the entity that declares it, so an inherited one shows up as a.x inside
  // B(...).
  std::string expected;
  /// A CRITICAL line the query writes, or none.
  std::string line;
};

TEST(ExpressSchemaTest, ListsTheAttributesOfSimpleAndComplexInstances) {
  // The two forms treat supertypes differently. A simple instance has one list with the inherited
  // attributes in front, repeated for each path: r below q and p, both below s, gives
  // "R(s.v,s.v,p.pv,r.rv)". A complex instance has one list per entity, adds the supertypes that
  // were not named and holds each once: {"q", "p"} gives "P()Q()S(s.v)", in alphabetical rather
  // than requested order.
  const QueryCase cases[] = {
      {"a commented-out entity defines nothing",
       "(* ENTITY c;\n  v : REAL;\nEND_ENTITY; *)\nENTITY d;\n  w : REAL;\nEND_ENTITY;", {"c"}, "false", ""},
      {"the entity after a comment is read", "(* ENTITY c; v : REAL; END_ENTITY; *) ENTITY d; w : REAL; END_ENTITY;",
       {"d"}, "D(d.w)", ""},
      {"derived attributes and rules are not kept",
       "ENTITY a;\n  x : OPTIONAL REAL;\n  y : REAL;\nDERIVE\n  z : REAL := x + y;\nWHERE\n  WR1 : x > 0;\nEND_ENTITY;",
       {"a"}, "A(a.x?,a.y)", ""},
      {"UNIQUE and INVERSE end the attributes",
       "ENTITY a; x : REAL; UNIQUE UR1 : x; END_ENTITY; ENTITY b; y : REAL; INVERSE i : SET OF a FOR x; END_ENTITY;",
       {"a", "b"}, "A(a.x)B(b.y)", ""},
      {"an explicit redeclaration in a simple instance",
       kAB + "ENTITY b\n  SUBTYPE OF (a);\n  SELF\\a.y : INTEGER;\nEND_ENTITY;", {"b"}, "B(a.x?,a.y-,b.y=R)", ""},
      {"an explicit redeclaration in a complex instance",
       kAB + "ENTITY b\n  SUBTYPE OF (a);\n  SELF\\a.y : INTEGER;\nEND_ENTITY;", {"a", "b"}, "A(a.x?,a.y)B(b.y=R)", ""},
      {"a derived redeclaration in a complex instance",
       kAB + "ENTITY b SUBTYPE OF (a);\nDERIVE\n  SELF\\a.y : REAL := 1.0;\nEND_ENTITY;", {"b", "a"},
       "A(a.x?,a.y*)B(b.y-=D)", ""},
      {"a derived redeclaration in a simple instance is written as an asterisk",
       kAB + "ENTITY b SUBTYPE OF (a);\nDERIVE\n  SELF\\a.y : REAL := 1.0;\nEND_ENTITY;", {"b"},
       "B(a.x?,a.y*,b.y-=D)", ""},
      {"one declaration of two names is one attribute", "ENTITY a; x, y : REAL; END_ENTITY;", {"a"}, "A(a.x, y)",
       ""},
      {"supertypes come first, in written order, along every path",
       "ENTITY s; v : REAL; END_ENTITY; ENTITY p SUBTYPE OF (s); pv : REAL; END_ENTITY;"
       "ENTITY q SUBTYPE OF (s); END_ENTITY; ENTITY r SUBTYPE OF (q, p); rv : REAL; END_ENTITY;",
       {"r"}, "R(s.v,s.v,p.pv,r.rv)", ""},
      {"a shared supertype is one partial entity",
       "ENTITY s; v : REAL; END_ENTITY; ENTITY p SUBTYPE OF (s); END_ENTITY; ENTITY q SUBTYPE OF (s); END_ENTITY;",
       {"q", "p"}, "P()Q()S(s.v)", ""},
      {"the header may name supertypes of its own and be abstract",
       "ENTITY s ABSTRACT SUPERTYPE OF (ONEOF (p, q)); v : REAL; END_ENTITY;"
       "ENTITY p\n  SUPERTYPE OF (ONEOF (t))\n  SUBTYPE OF ( s ,, );\n  w : REAL;\nEND_ENTITY;",
       {"p"}, "P(s.v,p.w)", ""},
      {"an empty name list", kAB, {}, "false", ""},
      {"an unknown entity", kAB, {"nope"}, "false", ""},
      {"an unknown entity in a complex instance", kAB, {"a", "nope"}, "false", ""},
      {"the same entity twice is one partial entity", kAB, {"a", "a"}, "A(a.x?,a.y)", ""},
      {"an unknown supertype", "ENTITY p SUBTYPE OF (s); END_ENTITY;", {"p"}, "false", ""},
      {"a redeclaration without its original",
       kAB + "ENTITY b SUBTYPE OF (a); SELF\\a.w : REAL; END_ENTITY;", {"b"}, "false",
       "Fail to find original attribute 'w' declared in supertype 'a' and redeclared in 'b'"},
      {"a cycle of supertypes",
       "ENTITY p SUBTYPE OF (q); END_ENTITY; ENTITY q SUBTYPE OF (p); END_ENTITY;", {"p"}, "false",
       "Cycle of supertypes through entity p while walking entity p"},
      {"a cycle of supertypes in a complex instance",
       "ENTITY p SUBTYPE OF (q); END_ENTITY; ENTITY q SUBTYPE OF (p); END_ENTITY;", {"p", "q"}, "false",
       "Cycle of supertypes through entity q while walking entity q"},
      {"an entity that is its own supertype", "ENTITY p SUBTYPE OF (p); END_ENTITY;", {"p"}, "false",
       "Cycle of supertypes through entity p while walking entity p"},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const SchemaFile file(c.schema);
    // The load has to succeed even for the cases with an unknown supertype, a cycle or a
    // redeclaration without its original. Those are found only when a query walks the supertypes.
    ASSERT_TRUE(file.loaded());
    // Created after the load, so the lines checked below can only come from the query.
    LogCapture log;
    EXPECT_EQ(file.query(c.names), c.expected);
    // An empty line demands silence, also where the answer is "false": an unknown entity or an
    // empty name list is refused without a log line.
    if (c.line.empty()) {
      EXPECT_TRUE(log.lines().empty()) << log.lines().front().message;
    } else {
      // The message prints the first captured line as a hint. The test for an empty log is needed
      // because front() on an empty vector is undefined.
      EXPECT_TRUE(log.has(qz::CRITICAL, "", c.line)) << (log.lines().empty() ? "" : log.lines().front().message);
    }
  }
}

// A failed load does not roll back. Entities read before the faulty one stay available, which the
// last field of each case names.
TEST(ExpressSchemaTest, LoadFailuresSayWhatWasWrong) {
  struct Case {
    const char* what;
    std::string schema;
    qz::qzLogType level;
    std::string line;
    /// An entity that was parsed before the failure and stays.
    std::string kept;
  } cases[] = {
      {"a redeclaration without supertype and dot", "ENTITY b SUBTYPE OF (a); SELF\\y : REAL; END_ENTITY;",
       qz::CRITICAL, "Fail to analyze derived attribute y of entity b", ""},
      {"a redeclaration with two dots", kAB + "ENTITY b SUBTYPE OF (a); SELF\\a.y.z : REAL; END_ENTITY;",
       qz::CRITICAL, "Fail to analyze derived attribute a.y.z of entity b", "a"},
      {"an entity defined twice", kAB + "ENTITY a; END_ENTITY;", qz::CRITICAL, "Duplicated ENTITY a", "a"},
      {"an attribute without a type", kAB + "ENTITY b; y REAL; END_ENTITY;", qz::CRITICAL, "Fail to parse entity b",
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must exist before SchemaFile, whose constructor does the loading and so writes the lines
    // checked here.
    LogCapture log;
    const SchemaFile file(c.schema);
    EXPECT_FALSE(file.loaded());
    // The count rules out the same failure being reported twice on its way up; the next check adds
    // the level.
    EXPECT_EQ(log.count(c.line), 1);
    EXPECT_TRUE(log.has(c.level, "", c.line));
    if (!c.kept.empty()) {
      // With kAB in front, entity a is complete before the error is met. The first case has
      // nothing in front of the faulty entity, so its field is empty and this check is skipped.
      EXPECT_NE(file.query({c.kept}), "false");
    }
  }
}

TEST(ExpressSchemaTest, AFileThatCannotBeReadFails) {
  qztest::ScopedTempDir dir;
  // The two paths fail at different steps: a missing file cannot be opened, while a directory
  // opens but yields no data, hence the different messages.
  const struct Case {
    std::string path;
    std::string line;
  } cases[] = {
      {dir.file("missing.exp"), "Fail to open " + dir.file("missing.exp")},
      {dir.path(), "Fail to read " + dir.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LogCapture log;
    qz::express::ExpressSchema schema;
    EXPECT_FALSE(schema.loadSchema(c.path));
    EXPECT_TRUE(log.has(qz::WARNING, "", c.line));
  }
  // A new load starts from nothing.
  qztest::writeFile(dir.file("a.exp"), kAB);
  qz::express::ExpressSchema schema;
  ASSERT_TRUE(schema.loadSchema(dir.file("a.exp")));
  // The second load fails before it reads a byte, yet it has already dropped the entities of the
  // first. The query for a below must therefore fail.
  EXPECT_FALSE(schema.loadSchema(dir.file("missing.exp")));
  qz::express::ExpressSchema::tAttributeMap attributes;
  EXPECT_FALSE(schema.getAttributeList({"a"}, attributes));
}

TEST(ExpressSchemaTest, CopiesHoldTheirOwnEntities) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("a.exp"), kAB);
  qztest::writeFile(dir.file("b.exp"), "ENTITY b; z : REAL; END_ENTITY;");
  qz::express::ExpressSchema schema;
  ASSERT_TRUE(schema.loadSchema(dir.file("a.exp")));
  // Taken between the two loads. If the copy shared its entities with the source, the second load
  // would replace a with b in both, and the next two checks would fail.
  const qz::express::ExpressSchema copy(schema);
  ASSERT_TRUE(schema.loadSchema(dir.file("b.exp")));
  qz::express::ExpressSchema::tAttributeMap attributes;
  EXPECT_TRUE(copy.getAttributeList({"a"}, attributes));
  EXPECT_FALSE(copy.getAttributeList({"b"}, attributes));
  EXPECT_FALSE(schema.getAttributeList({"a"}, attributes));
}

TEST(ExpressSchemaTest, DeepAndWideSchemasStayWithinBounds) {
  // A chain of supertypes deeper than any stack would hold in recursion.
  std::string chain = "ENTITY e0; v : REAL; END_ENTITY;\n";
  // Deep enough to show that the walk does not recurse, yet below the limit of 100000 entities
  // that the lattice further down runs into.
  const int depth = 50000;
  for (int i = 1; i < depth; ++i)
    chain += "ENTITY e" + std::to_string(i) + " SUBTYPE OF (e" + std::to_string(i - 1) + "); END_ENTITY;\n";
  const SchemaFile deep(chain);
  ASSERT_TRUE(deep.loaded());
  // Only e0 declares an attribute, so 50000 entities are walked for a list of one.
  EXPECT_EQ(deep.query({"e" + std::to_string(depth - 1)}), "E" + std::to_string(depth - 1) + "(e0.v)");

  // l0 with the given body, then each level i a diamond: l(i) below m(i)
  // and n(i), both below l(i-1).
  const auto diamonds = [](const std::string& base, int levels) {
    std::string text = "ENTITY l0; " + base + " END_ENTITY;\n";
    // Each level doubles the number of paths to l0, because l(i) reaches l(i-1) once through m(i)
    // and once through n(i). The text grows by only three entities a level.
    for (int i = 1; i <= levels; ++i) {
      const std::string below = "l" + std::to_string(i - 1);
      text += "ENTITY m" + std::to_string(i) + " SUBTYPE OF (" + below + "); END_ENTITY;\n";
      text += "ENTITY n" + std::to_string(i) + " SUBTYPE OF (" + below + "); END_ENTITY;\n";
      text += "ENTITY l" + std::to_string(i) + " SUBTYPE OF (m" + std::to_string(i) + ", n" + std::to_string(i) +
              "); END_ENTITY;\n";
    }
    return text;
  };
  // Shared supertypes stacked 30 levels high would list 2^30 copies of v.
  const std::string lattice = diamonds("v : REAL;", 30);
  const SchemaFile wide(lattice);
  ASSERT_TRUE(wide.loaded());
  LogCapture log;
  EXPECT_EQ(wide.query({"l30"}), "false");
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to walk the supertypes of entity l30: more than 100000 entities"));
  // The complex form only collects entities: each is walked once.
  EXPECT_NE(wide.query({"l30", "m30"}), "false");

  // Within the walk's bound, 15 levels of shared supertypes over 300
  // attributes would list 9.8 million copies of them.
  std::string heavy;
  for (int i = 0; i < 300; ++i) heavy += " v" + std::to_string(i) + " : REAL;";
  heavy = diamonds(heavy, 15);
  const SchemaFile heavyLattice(heavy);
  ASSERT_TRUE(heavyLattice.loaded());
  // Drops the line of the l30 query, so that only what the next query writes is searched.
  log.clear();
  EXPECT_EQ(heavyLattice.query({"l15"}), "false");
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to list the attributes of entity l15: more than 100000 attributes"));
  // Two levels make 2^2 = 4 copies of the 300 attributes, 1200 in all. The limit applies to the
  // list being built, so the same schema still answers for entities lower in the lattice.
  EXPECT_NE(heavyLattice.query({"l2"}), "false");

  // Many redeclarations of one entity are matched without a quadratic search.
  std::string many = "ENTITY a; ";
  std::string redeclarations;
  // Comparing each redeclaration with each original would take up to 20000 * 20000 = 400 million
  // steps. The resulting list of 40000 attributes stays under the limit of 100000.
  const int count = 20000;
  for (int i = 0; i < count; ++i) {
    many += "x" + std::to_string(i) + " : REAL; ";
    redeclarations += "SELF\\a.x" + std::to_string(i) + " : INTEGER; ";
  }
  many += "END_ENTITY; ENTITY b SUBTYPE OF (a); " + redeclarations + "END_ENTITY;";
  const SchemaFile wideEntity(many);
  ASSERT_TRUE(wideEntity.loaded());
  qz::express::ExpressSchema::tAttributeMap attributes;
  ASSERT_TRUE(wideEntity.schema().getAttributeList({"b"}, attributes));
  // The inherited attributes fill positions 0 to 19999 and b's own redeclarations 20000 to 39999.
  // The next two checks look at the last of each half: the original a.x19999 is omitted, its
  // redeclaration is not.
  ASSERT_EQ(attributes["B"].size(), 2u * count);
  EXPECT_TRUE(attributes["B"][count - 1].mOmitted);
  EXPECT_FALSE(attributes["B"][2 * count - 1].mOmitted);
}

// Texts a few hundred kilobytes long on which a search that tries every
// later start again would run for hours or fill the memory: each is read
// in one pass, with the answer the search would give.
TEST(ExpressSchemaTest, HostileSchemasAreReadInOnePass) {
  const auto repeat = [](const std::string& piece, int count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  std::string nested;
  // None of these headers has an END_ENTITY of its own, so each block runs on to the single one at
  // the end. Blocks averaging half the text add up to about 10000 times its length, far beyond the
  // factor of 4 in the expected warning.
  for (int i = 0; i < 20000; ++i) nested += "ENTITY e" + std::to_string(i) + "; x : REAL;\n";
  nested += "END_ENTITY;\n";
  struct Case {
    const char* what;
    std::string schema;
    // When true, the junk after kAB must neither fail the load nor disturb entity a, which is then
    // queried.
    bool loads;
    /// A line of the load (WARNING or CRITICAL), or none.
    qz::qzLogType level;
    // The level is read only when this is not empty, so INFO in the cases that load is just a
    // filler.
    std::string line;
  } cases[] = {
      {"a declaration whose colon follows 200,000 semicolons",
       "ENTITY a; x" + std::string(200000, ';') + ":;\nEND_ENTITY;\n", false, qz::CRITICAL,
       "Fail to parse entity a"},
      {"150,000 comments that never end", kAB + repeat("(*", 150000), true, qz::INFO, ""},
      {"40,000 headers without a semicolon before the last END_ENTITY;",
       kAB + repeat("ENTITY e x ", 40000) + "END_ENTITY;", true, qz::INFO, ""},
      {"20,000 headers nested in one block", nested, false, qz::WARNING,
       "ENTITY blocks overlap beyond 4 times the length of the schema"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    const SchemaFile file(c.schema);
    EXPECT_EQ(file.loaded(), c.loads);
    if (c.loads) {
      EXPECT_EQ(file.query({"a"}), "A(a.x?,a.y)");
    }
    if (!c.line.empty()) {
      EXPECT_TRUE(log.has(c.level, "", c.line));
    }
  }
}

// The shipped extract loads, and every prefix of it either fails or lists
// exactly what the whole file lists for the entities it holds.
TEST(ExpressSchemaTest, EveryTruncationOfTheExtractFailsCleanly) {
  const std::string text = qztest::readFile(QZ_MESHDRIVERS_SCHEMA);
  ASSERT_FALSE(text.empty());
  Names names;
  // Needs a space after ENTITY, so it finds the headers but not an END_ENTITY that is followed
  // directly by its semicolon. The names come out in file order.
  const std::regex entity("ENTITY (\\w+)");
  for (std::sregex_iterator it(text.begin(), text.end(), entity), end; it != end; ++it) names.push_back((*it)[1]);
  // Guards against a pattern that finds next to nothing, which would leave the loops below with
  // little to check. The size is also the divisor of the modulo further down.
  ASSERT_GT(names.size(), 60u);
  const SchemaFile whole(text);
  ASSERT_TRUE(whole.loaded());
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    expected.push_back(whole.query({name}));
    EXPECT_NE(expected.back(), "false") << name;
  }

  qztest::MemoryFile file;
  const std::string path = file.path();
  std::size_t answered = 0;
  for (std::size_t length = 0; length < text.size(); ++length) {
    file.set(text.substr(0, length));
    qz::express::ExpressSchema schema;
    // The result is ignored on purpose: most cuts fall inside an entity, and whatever was read
    // before the cut has to be right whether the load succeeds or not.
    schema.loadSchema(path);
    // Every length checks one entity in turn; every 256th all of them.
    const bool all = length % 256 == 0;
    std::size_t known = 0;
    // With 70 names, for example, length 300 would check only names[300 % 70] = names[20], while
    // length 512 starts at 0 and checks them all. This keeps the run short and still visits each
    // name again and again.
    for (std::size_t i = all ? 0 : length % names.size(); i < names.size(); ++i) {
      qz::express::ExpressSchema::tAttributeMap attributes;
      if (schema.getAttributeList({names[i]}, attributes)) {
        ++known;
        ASSERT_EQ(qztest::describe(attributes), expected[i]) << names[i] << " at length " << length;
      }
      if (!all) break;
    }
    if (all) {
      // A longer prefix may never answer for fewer entities than a shorter one. Only the full
      // rounds are compared, since in the others known is at most 1.
      ASSERT_GE(known, answered) << "at length " << length;
      answered = known;
    }
  }
}

} // namespace
