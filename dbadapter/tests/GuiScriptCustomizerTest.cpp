// The viewer's side of customisation scripts: the version check, every
// hook's answer and fallback, and the default script that ships with it.
#include <KevraneDBAdapter/GuiScriptCustomizer.h>

#include "QzLogCapture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::client::GuiScriptCustomizer;
using tAttributeInfo = kv::client::AttributesDictionnaryInterface::AttributeInfo;

// The two mandatory hooks; each script adds what it tests.
QString Script(const QString& body, const QString& version = "7") {
  // The version is pasted in as script source, not as a quoted string: passing 'seven' with its
  // quotes makes the hook return a string, passing null makes it return null. The identity card
  // hook returns the number of branches, which gives the tests a simple value to look for.
  return "function version_getVersion() { return " + version + "; }\n"
         "function idcard_compute(branches) { return branches.length; }\n" +
         body;
}

// Sets the three fields that vary between tests; whatever else the record holds keeps its default,
// and a test changes that on the record afterwards.
tAttributeInfo Attribute(const char* name, std::int32_t type = 3, const char* nested = "") {
  tAttributeInfo info;
  info.mName = name;
  info.mType = type;
  info.mNestedPath = nested;
  return info;
}

TEST(GuiScriptCustomizer, VersionAndMandatoryHooks) {
  struct Case {
    const char* version;
    const char* logged; // null when accepted
  };
  // The version is compared as a number: the string '7' passes like 7, while null, undefined and a
  // text that is no number are all reported as 0.
  for (const Case& c : std::vector<Case>{{"7", nullptr},
                                         {"'7'", nullptr},
                                         {"8", "Invalid script version, got 8, expect 7"},
                                         {"null", "Invalid script version, got 0, expect 7"},
                                         {"undefined", "Invalid script version, got 0, expect 7"},
                                         {"'seven'", "Invalid script version, got 0, expect 7"}}) {
    SCOPED_TRACE(c.version);
    qztest::LogCapture log;
    GuiScriptCustomizer customizer;
    // A null logged text stands for acceptance, so the one comparison covers both outcomes. Each
    // case gets a new customizer and a new log, which keeps one case's message from satisfying the
    // next.
    EXPECT_EQ(customizer.initializeScriptCustomizer(Script("", c.version)), c.logged == nullptr);
    if (c.logged) EXPECT_TRUE(log.has(qz::CRITICAL, "", c.logged));
  }
  qztest::LogCapture log;
  GuiScriptCustomizer customizer;
  // The version is right here, so the refusal comes from the absent idcard_compute alone. The same
  // customizer then accepts a complete script, which shows that a refusal does not spoil the
  // object.
  EXPECT_FALSE(customizer.initializeScriptCustomizer("function version_getVersion() { return 7; }"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Method 'idcard_compute' is missing"));
  // Without the coordinate hook, the caller gets an empty map and uses its own text.
  ASSERT_TRUE(customizer.initializeScriptCustomizer(Script("")));
  EXPECT_TRUE(customizer.getCoordinatesFormatting(1, 2, 3).isEmpty());
  // Two empty branches reach the script as an array of length 2, the value the hook returns.
  EXPECT_EQ(customizer.getIdCard({QVariantMap{}, QVariantMap{}}).toInt(), 2);
}

TEST(GuiScriptCustomizer, AttributeHookAppliesWhatItCanAndReportsTheRest) {
  GuiScriptCustomizer customizer;
  // The hook reads the global sAttributeInfo, so the customizer has to declare it from the records
  // before calling. Its answer is keyed by attribute name, and the entries cover an empty key, a
  // name that no record has, and records with complete, partial and contradictory settings.
  ASSERT_TRUE(customizer.initializeScriptCustomizer(Script(R"(
    function attribute_getInfo() {
      var k = sAttributeInfo.Known;
      return {
        "": { label: "nothing" },
        "x": { label: "unknown" },
        "Known": { label: k.mappingtype + "/" + k.isconfigured + "/" + k.isrange + "/" + k.nestedpath,
                   isquicksplithelper: true, displaypriority: 4, enumerate: true },
        "Low": { displaypriority: -3 },
        "Hidden": { hide: true, isinquickidcard: true, label: "" },
        "HiddenAlone": { hide: true }
      };
    })")));
  // The checks below go by position: 0 Known, 1 Low, 2 Hidden, 3 HiddenAlone, 4 Untouched. The
  // last has no entry in the script's answer.
  std::vector<tAttributeInfo> records = {Attribute("Known", 1, "a"), Attribute("Low"), Attribute("Hidden"),
                                         Attribute("HiddenAlone"), Attribute("Untouched")};
  records[0].mApplicableEffectivities = {"Start"};
  records[0].mIsRange = true;
  // A starting value other than 0, so that the 0 expected later can only come from the script's
  // -3.
  records[1].mDisplayPriority = 9;
  qztest::LogCapture log;
  customizer.completeAttributeInfo(records);

  // The label was put together by the script from what it saw: mapping type 1 under the name
  // numeric, isconfigured and isrange both true, and the nested path a.
  EXPECT_EQ(records[0].mLabel, "numeric/true/true/a");
  EXPECT_TRUE(records[0].mIsQuickSplitHelper);
  EXPECT_EQ(records[0].mDisplayPriority, 4);
  // A negative priority is stored as 0; it neither stays at -3 nor leaves the earlier 9 in place.
  EXPECT_EQ(records[1].mDisplayPriority, 0);
  // An entry without a label gives the record its own name as label. The empty label of Hidden is
  // treated the same way.
  EXPECT_EQ(records[1].mLabel, "Low");
  EXPECT_TRUE(records[2].mHide);
  // Hiding wins over the quick card: the script asked for both, and only mHide is kept.
  EXPECT_FALSE(records[2].mIsInQuickIdCard);
  EXPECT_FALSE(records[2].mIsQuickSplitHelper);
  EXPECT_EQ(records[2].mLabel, "Hidden");
  EXPECT_TRUE(records[3].mHide);
  // A record the script does not mention gets no label at all, unlike one that it mentions without
  // a label.
  EXPECT_TRUE(records[4].mLabel.isEmpty());

  EXPECT_EQ(log.count("dbkey is empty, attribute 'x' is declared by the script but is not available on this "
                      "project"),
            1);
  // Only the entry that is both hidden and in the quick card is inconsistent.
  EXPECT_EQ(log.count("Attribute inconsistency : hidden attributes could not be used as helpers or in quick id card"),
            1);
  EXPECT_TRUE(log.has(qz::DEBUG, "script", "Declare global variables "));
  // The variable remains readable after the call. For the plain customizer below, which has no
  // attribute hook, it is not declared.
  EXPECT_TRUE(customizer.getGlobalVariables().contains("sAttributeInfo"));

  // Without the hook the records stay as they are.
  GuiScriptCustomizer plain;
  ASSERT_TRUE(plain.initializeScriptCustomizer(Script("")));
  std::vector<tAttributeInfo> untouched = {Attribute("Known")};
  plain.completeAttributeInfo(untouched);
  EXPECT_TRUE(untouched[0].mLabel.isEmpty());
  EXPECT_FALSE(plain.getGlobalVariables().contains("sAttributeInfo"));
}

TEST(GuiScriptCustomizer, LabelAndBomFallBackToTheDocument) {
  // One row holds the bodies of the two hooks and what the caller must receive from each. Both
  // hooks run in the same script, but their results are checked separately.
  struct Case {
    const char* labelHook;
    const char* bomHook;
    QString label, literal;
    QVariantMap bom;
  };
  const QVariantMap metadata{{"Name", "n"}};
  const QVariantMap document{{"id", "p1"}, {"metadata", metadata}};
  // A label hook has to return two elements with a label that is not empty; otherwise the label
  // becomes the document's id and the literal is emptied, even if the script gave one ('lit' in
  // the third row). A BOM hook that returns null or undefined, or that throws, yields the
  // document's metadata unchanged. The first row also shows the leaf flag arriving as true.
  const std::vector<Case> cases = {
      {"return ['L', 'lit'];", "return { a: isleaf };", "L", "lit", {{"a", true}}},
      {"return ['only'];", "return null;", "p1", "", metadata},
      {"return ['', 'lit'];", "return undefined;", "p1", "", metadata},
      {"throw 'no';", "throw 'no';", "p1", "", metadata},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labelHook);
    GuiScriptCustomizer customizer;
    qztest::LogCapture quiet;
    // The two-argument form of arg fills %1 and %2 in one pass, so text that comes in with the
    // first hook is not searched for the second marker.
    ASSERT_TRUE(customizer.initializeScriptCustomizer(
        Script(QString("function search_computeResultLabel(d) { %1 }\n"
                       "function export_getPartBom(d, isleaf) { %2 }")
                   .arg(c.labelHook, c.bomHook))));
    // Neither output may keep its old value: stale would show up in the comparison if a fallback
    // path forgot to write one of them.
    QString label = "stale", literal = "stale";
    customizer.searchGetResultLabel(document, label, literal);
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(literal, c.literal);
    EXPECT_EQ(customizer.exportGetPartBom(document, true), c.bom);
  }
}

// Runs three scripts through one customizer: the second script's list replaces the first's instead
// of adding to it, and a refused script leaves no list behind.
TEST(GuiScriptCustomizer, FiltersBelongToTheLastValidScript) {
  GuiScriptCustomizer customizer;
  ASSERT_TRUE(customizer.initializeScriptCustomizer(
      Script("function search_getMetadataDocFilter() { return ['metadata.A', 'metadata.B']; }")));
  EXPECT_EQ(customizer.searchGetPartMetadataDocumentFilters(), (std::vector<std::string>{"metadata.A", "metadata.B"}));
  ASSERT_TRUE(customizer.initializeScriptCustomizer(
      Script("function search_getMetadataDocFilter() { return ['metadata.C']; }")));
  EXPECT_EQ(customizer.searchGetPartMetadataDocumentFilters(), std::vector<std::string>{"metadata.C"});
  qztest::LogCapture quiet;
  // An empty script is refused, and the filter from the script before it is gone afterwards. A
  // caller must therefore not count on the previous script still working after a failed call.
  EXPECT_FALSE(customizer.initializeScriptCustomizer(""));
  EXPECT_TRUE(customizer.searchGetPartMetadataDocumentFilters().empty());
}

TEST(GuiScriptCustomizer, TeamsVariable) {
  // The keys 1 and 2 do not appear in the result; each team becomes a map with its name alone.
  // With no teams the variable is still there, holding an empty list, so a script can loop over it
  // without testing for it.
  const QVariantMap teams = GuiScriptCustomizer::BuildGlobalVariable({{"1", "A"}, {"2", "B"}});
  EXPECT_EQ(teams, (QVariantMap{{"sTeamsInfo", QVariantList{QVariantMap{{"name", "A"}}, QVariantMap{{"name", "B"}}}}}));
  EXPECT_EQ(GuiScriptCustomizer::BuildGlobalVariable({}), (QVariantMap{{"sTeamsInfo", QVariantList{}}}));
}

// The default script, read from the resource the plug-in embeds.
class DefaultScript : public ::testing::Test {
protected:
  // GoogleTest skips the test body when SetUp fails fatally, so a missing resource or a refused
  // script is reported once, here, and no test runs on an unusable customizer.
  void SetUp() override {
    QFile file(":/script/default.js");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(QString::fromUtf8(file.readAll())));
  }
  // GoogleTest builds a new fixture object for each test, so attributes declared in one test do
  // not reach the other.
  GuiScriptCustomizer mCustomizer;
};

TEST_F(DefaultScript, CoordinatesFiltersLabelsAndBom) {
  EXPECT_EQ(mCustomizer.getCoordinatesFormatting(1, 2, 3), (QVariantMap{{"text/plain", "[ 1; 2 ; 3 ]"}}));
  EXPECT_EQ(mCustomizer.searchGetPartMetadataDocumentFilters(), std::vector<std::string>{"metadata.Name"});
  // An invalid name stands for metadata without a Name key at all.
  struct Case {
    QVariant name;
    QString label, literal;
  };
  // A text is quoted in the literal, with a backslash put before each quote and each backslash:
  // a"b\c becomes a\"b\\c between quotes. A number goes in bare. A boolean can serve as label but
  // gives no literal, and without a Name the label is the id.
  for (const Case& c : std::vector<Case>{{QString(R"(a"b\c)"), R"(a"b\c)", R"(":Name"=="a\"b\\c")"},
                                         {12, "12", R"(":Name"==12)"},
                                         {true, "true", ""},
                                         {QVariant(), "p7", ""}}) {
    SCOPED_TRACE(c.label.toStdString());
    QVariantMap metadata{{"Other", 1}};
    // The key is left out rather than set to an invalid value, which the script could see as a key
    // that exists.
    if (c.name.isValid()) metadata["Name"] = c.name;
    QString label, literal;
    mCustomizer.searchGetResultLabel({{"id", "p7"}, {"metadata", metadata}}, label, literal);
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(literal, c.literal);
  }
  const QVariantMap bom =
      mCustomizer.exportGetPartBom({{"id", "p7"}, {"metadata", QVariantMap{{"srcfile", "a.stp"}, {"A", 1}}}}, true);
  // The srcfile entry is repeated as _sourcemodelpath, and the id is added beside the metadata.
  // The second document has no metadata and is no leaf; only its id comes back.
  EXPECT_EQ(bom, (QVariantMap{{"srcfile", "a.stp"}, {"A", 1.0}, {"_sourcemodelpath", "a.stp"}, {"id", "p7"}}));
  EXPECT_EQ(mCustomizer.exportGetPartBom({{"id", "p8"}}, false), (QVariantMap{{"id", "p8"}}));
}

TEST_F(DefaultScript, AttributesAndIdentityCard) {
  // The records name the attributes that the branch further down uses: n.v is a value nested under
  // n, and Span is marked as a range on the next line.
  std::vector<tAttributeInfo> records = {Attribute("Name"), Attribute("Mass", 2), Attribute("n.v", 3, "n"),
                                         Attribute("Span", 1)};
  records[3].mIsRange = true;
  mCustomizer.completeAttributeInfo(records);
  EXPECT_EQ(records[0].mLabel, "Name");
  // Name is put on the quick card by the default script, Mass is not. The checks on Mass show that
  // this is no blanket setting.
  EXPECT_TRUE(records[0].mIsInQuickIdCard);
  EXPECT_EQ(records[1].mLabel, "Mass");
  EXPECT_FALSE(records[1].mIsInQuickIdCard);

  const auto doc = [](const char* id, const QVariantMap& metadata) { return QVariantMap{{"id", id}, {"metadata", metadata}}; };
  // The lists run in parallel, one entry per level: index 0 is the root and index 1 the wheel.
  // Part, link and instance each carry metadata for the same level, so the card has to merge three
  // documents into one block.
  const QVariantMap branch{
      {"partmd", QVariantList{doc("p0", {{"Name", "Root"}}),
                              doc("p1", {{"Name", "Wheel"}, {"Mass", 2}, {"n", QVariantMap{{"v", "x"}}},
                                         {"Span", QVariantMap{{"gte", 1}, {"lte", 2}}}, {"L", QVariantList{"a", "b"}}})}},
      {"linkmd", QVariantList{doc("l0", {}), doc("l1", {{"Link", 1}, {"Mass", 3}})}},
      {"instancemd", QVariantList{doc("i0", {}), doc("i1", {{"Inst", 1}})}},
      {"hasannotations", QVariantList{false, false}},
      {"hasattacheddocuments", QVariantList{false, false}}};
  const QVariantMap card = mCustomizer.getIdCard({branch}).toMap();
  EXPECT_EQ(card.value("selectedBranchIndex").toInt(), 0);
  // Taking value(0) of an empty list gives an invalid variant and from that an empty list, so a
  // card without branches fails the size check below instead of reading past the end.
  const QVariantList levels = card.value("hierarchicalMetadataBranches").toList().value(0).toList();
  ASSERT_EQ(levels.size(), 2);
  const QVariantMap level = levels[1].toMap();
  EXPECT_EQ(level.value("name"), "Wheel");
  EXPECT_EQ(levels[0].toMap().value("name"), "Root");
  EXPECT_TRUE(level.value("documents").toMap().isEmpty());
  EXPECT_TRUE(level.value("cascadeattacheddocs").toBool());
  EXPECT_TRUE(level.value("cascadeannotations").toBool());
  const QVariantMap blocks = level.value("metadata").toMap();
  const auto block = [&](const char* key) { return blocks.value(key).toMap(); };
  // A value path leads from the branch to the value: list, level, then keys. Here partmd, entry 1,
  // metadata, Name ends at Wheel.
  EXPECT_EQ(block("Name").value("valuepath"), "partmd.1.metadata.Name");
  EXPECT_EQ(block("Name").value("highlightlevel").toInt(), 0);
  // The link's Mass replaces the part's.
  EXPECT_EQ(block("Mass").value("valuepath"), "linkmd.1.metadata.Mass");
  // The highlight level tells where a value came from: 0 for the part's Name, 1 for the link's, 2
  // for the instance's. The nested n.v below has 4.
  EXPECT_EQ(block("Link").value("highlightlevel").toInt(), 1);
  EXPECT_EQ(block("Inst").value("highlightlevel").toInt(), 2);
  // A map that is not a range is opened: its block has properties, and each of them has a path
  // that goes one key deeper.
  const QVariantMap nested = block("n").value("properties").toMap().value("v").toMap();
  EXPECT_EQ(nested.value("valuepath"), "partmd.1.metadata.n.v");
  EXPECT_EQ(nested.value("highlightlevel").toInt(), 4);
  EXPECT_FALSE(block("Span").contains("properties")); // a range is one value
  const QVariantList items = block("L").value("items").toList();
  ASSERT_EQ(items.size(), 2);
  // List elements are addressed by their index, so the path ending in L.1 leads to b.
  EXPECT_EQ(items[1].toMap().value("valuepath"), "partmd.1.metadata.L.1");
}

} // namespace
