/*
 * Drives a customizer first without a script and then with small scripts, checking what each call
 * leaves in the maps handed to it. ScriptParts joins hook bodies into one script text,
 * initializeScriptCustomizer loads it, and the later calls answer from the loaded hooks or from
 * the built-in generic annotation. The JSON content and the view travel through the calls by
 * reference and are changed in place, so steps within a test build on the ones before. Several
 * checks therefore start from a known value and look at whether the call replaced it or left it
 * alone.
 */
#include <LumerisTasks/MetaAnnotationCustomizer.h>

#include <TaskCore/AnnotationModel.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using kv::client::MetaAnnotationCustomizer;

const QString kGeneric = MetaAnnotationCustomizer::sGenericAnnotationType;

/// The six hooks with the given bodies; the rest answer plainly.
struct ScriptParts {
  // Each field is a whole function body, not an expression, so a replacement needs its own
  // `return` or `throw`.
  QString version = "return 1;";
  QString types = "return ['Valve', 'Pipe'];";
  QString rasters = "return [];";
  QString form = "return [{label: 'L', type: 'string', target: 't'}];";
  QString information = "return {header: 'H', listContent: [{key: 'k', value: json.v}]};";
  // The answer is a pair: the first map becomes the JSON content, the second the view. Creating a
  // "Valve" thus yields {seen: "create"} as content.
  QString event = "return [{seen: name}, {kind: type}];";

  // Bodies are pasted in unescaped between the braces, so they must have balanced braces and may
  // use just the parameter names spelled here, such as `type`, `json` and `name`.
  QString text() const {
    return "function getVersion() {" + version +
           "}\n"
           "function getAnnotationType() {" +
           types +
           "}\n"
           "function getRasterData() {" +
           rasters +
           "}\n"
           "function getFormEditor(type) {" +
           form +
           "}\n"
           "function getInformationDisplay(type, json, json3d) {" +
           information +
           "}\n"
           "function onEvent(name, type, json, json3d, extra) {" +
           event + "}\n";
  }
};

// Looks from (1,2,3) along -Z with +X to the right; the built-in creation test derives its
// expected origin, normal and axis from these numbers.
QVariantMap Camera() {
  return {{"position", QVariantList{1, 2, 3}},
          {"cameraDir", QVariantList{0, 0, -1}},
          {"cameraRight", QVariantList{1, 0, 0}}};
}

// An absent key gives an empty list, so a comparison fails on it instead of crashing.
QVariantList Vec(const QVariantMap& view, const char* key) { return view.value(key).toList(); }

// Expects one line with one segment in the first annotation, so lines = [[{text: "Valve"}]] gives
// "Valve". Any other shape returns a marker in angle brackets that names the level that did not
// fit, and the failed comparison prints it.
QString FirstLine(const QVariantMap& view) {
  const QVariantList annotations = view.value("annotations").toList();
  if (annotations.isEmpty()) return "<none>";
  const QVariantList lines = annotations[0].toMap().value("lines").toList();
  if (lines.size() != 1) return "<lines>";
  const QVariantList segments = lines[0].toList();
  if (segments.size() != 1) return "<segments>";
  return segments[0].toMap().value("text").toString();
}

// The same json and view go through creation, update, display and migration in turn, so moving a
// step changes the expected values of those after it.
TEST(MetaAnnotationCustomizerBuiltIn, GenericAnnotationWithoutScript) {
  MetaAnnotationCustomizer customizer;
  EXPECT_EQ(customizer.getAnnotationType(), QStringList{kGeneric});

  const QVariantList form = customizer.getMetaAnnotationFormEditor(kGeneric);
  // An assertion that ends the test, because the next checks index into the list.
  ASSERT_EQ(form.size(), 2);
  EXPECT_EQ(form[0].toMap(),
            (QVariantMap{{"label", "Title"}, {"type", "string"}, {"target", "title"}}));
  EXPECT_EQ(form[1].toMap(),
            (QVariantMap{{"label", "Comments"}, {"type", "text"}, {"target", "comments"}}));
  // Without a script a type other than the generic one has no form at all.
  EXPECT_TRUE(customizer.getMetaAnnotationFormEditor("Valve").isEmpty());

  QVariantMap json, view;
  customizer.createMetaAnnotationJsonContent(kGeneric, Camera(), json, view);
  EXPECT_EQ(json, (QVariantMap{{"title", ""}, {"comments", ""}}));
  // Compares by value as float, so the check does not depend on which numeric type the view
  // stores.
  const auto floats = [](const QVariantList& list) {
    std::vector<float> out;
    for (const QVariant& v : list) out.push_back(v.toFloat());
    return out;
  };
  EXPECT_EQ(floats(Vec(view, "origin")), (std::vector<float>{1, 2, 3}));
  // The normal is the camera direction reversed, (0,0,-1) to (0,0,1), so the annotation faces the
  // viewer. Negated zeros may be -0.0, which still compares equal to 0.
  EXPECT_EQ(floats(Vec(view, "normal")), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(floats(Vec(view, "axis")), (std::vector<float>{1, 0, 0}));
  const QVariantList annotations = view.value("annotations").toList();
  ASSERT_EQ(annotations.size(), 1);
  EXPECT_EQ(annotations[0].toMap().value("name").toString(), kGeneric);

  customizer.updateMetaAnnotation(kGeneric, {{"title", "Valve"}, {"comments", "check"}}, json,
                                  view);
  EXPECT_EQ(json, (QVariantMap{{"title", "Valve"}, {"comments", "check"}}));
  // The title is kept twice, as data in json and as drawn text in the view; one update has to
  // change both.
  EXPECT_EQ(FirstLine(view), "Valve");

  QString header;
  QVariantList items;
  customizer.getInformations(kGeneric, json, view, header, items);
  EXPECT_EQ(header, "Valve");
  // For the generic type the title serves as header and is not repeated in the items, which hold
  // the comments alone.
  EXPECT_EQ(items, (QVariantList{QVariantMap{{"key", "Comments"}, {"value", "check"}}}));

  // Other types and migration change nothing without a script.
  QVariantMap otherJson{{"a", 1}}, otherView{{"b", 2}};
  customizer.createMetaAnnotationJsonContent("Valve", Camera(), otherJson, otherView);
  customizer.migrateMetaAnnotationJsonContent(kGeneric, json, view);
  EXPECT_EQ(otherJson, (QVariantMap{{"a", 1}}));
  EXPECT_EQ(json.value("title"), "Valve");

  // A broken view keeps its map; the JSON content is still updated.
  QVariantMap broken{{"ver", "1.0"}};
  customizer.updateMetaAnnotation(kGeneric, {{"title", "X"}}, json, broken);
  EXPECT_EQ(broken, (QVariantMap{{"ver", "1.0"}}));
  EXPECT_EQ(json.value("title"), "X");
  // An update replaces the content instead of merging into it: "comments" was "check", the new
  // data names just "title", so the key is gone.
  EXPECT_EQ(json.value("comments"), QVariant());

  // A view that reads with errors (here its metadata) is not rewritten from
  // what could be read: the stored map stays whole.
  QVariantMap flawed = view;
  flawed.insert("metadata", 5);
  // Copied before the call, since updateMetaAnnotation works on the map it is given.
  const QVariantMap flawedBefore = flawed;
  customizer.updateMetaAnnotation(kGeneric, {{"title", "Y"}}, json, flawed);
  EXPECT_EQ(flawed, flawedBefore);
  EXPECT_EQ(json.value("title"), "Y");
}

TEST(MetaAnnotationCustomizerScript, LoadingTable) {
  // `loads` is both the expected return value and whether `initialized` is emitted. An empty
  // `critical` means the log is not looked at for that row.
  struct Case {
    const char* what;
    ScriptParts parts;
    bool loads;
    QStringList types;
    std::string critical;
  };
  ScriptParts two, textVersion, versionTwo, emptyTypes, throwingVersion, missingHook;
  // A version given as the text '1' is accepted like the number 1.
  textVersion.version = "return '1';";
  versionTwo.version = "return 2;";
  // An empty type list does not refuse the script; it loads, and the generic type is offered in
  // its place.
  emptyTypes.types = "return [];";
  // A version hook that throws counts as version 0, hence "got 0" in the expected message.
  throwingVersion.version = "throw new Error('no');";
  const Case cases[] = {
      {"two types", two, true, {"Valve", "Pipe"}, ""},
      {"version as text", textVersion, true, {"Valve", "Pipe"}, ""},
      {"version 2", versionTwo, false, {kGeneric}, "Invalid script version, got 2, expect 1"},
      {"throwing version",
       throwingVersion,
       false,
       {kGeneric},
       "Invalid script version, got 0, expect 1"},
      {"no types", emptyTypes, true, {kGeneric}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each row, so the count of one below covers this load alone.
    qztest::LogCapture log;
    MetaAnnotationCustomizer customizer;
    // The spy has to exist before the load, because it records just the signals emitted after its
    // construction.
    QSignalSpy initialized(&customizer, &MetaAnnotationCustomizer::initialized);
    EXPECT_EQ(customizer.initializeScriptCustomizer(c.parts.text()), c.loads);
    EXPECT_EQ(initialized.count(), c.loads ? 1 : 0);
    EXPECT_EQ(customizer.getAnnotationType(), c.types);
    if (!c.critical.empty()) EXPECT_EQ(log.count(c.critical), 1);
  }

  MetaAnnotationCustomizer customizer;
  // A right version is not enough: a script lacking the other hooks is refused, and so is an empty
  // one. After both refusals the customizer still offers the generic type.
  EXPECT_FALSE(customizer.initializeScriptCustomizer("function getVersion() { return 1; }"));
  EXPECT_FALSE(customizer.initializeScriptCustomizer(""));
  EXPECT_EQ(customizer.getAnnotationType(), QStringList{kGeneric});
}

// Ids are unique by first arrival, both within one script's list and across loads: 'a' stays
// "First" against "Second" in the same list and "Late" in the next script.
TEST(MetaAnnotationCustomizerScript, RastersFirstDefinitionWins) {
  ScriptParts parts;
  parts.rasters = "return [{id: 'a', name: 'First', extension: 'png', data: 'YWJj'},"
                  "        {id: 'a', name: 'Second', extension: 'png', data: 'eHl6'},"
                  "        {id: 'b', name: 'Other', extension: 'jpg', data: 'YWJj'}];";
  MetaAnnotationCustomizer customizer;
  ASSERT_TRUE(customizer.initializeScriptCustomizer(parts.text()));
  const MetaAnnotationCustomizer::RasterData& a = customizer.getRasterDataByUserId("a");
  EXPECT_EQ(a.name, "First");
  EXPECT_EQ(a.data, "YWJj");
  // The internal id is computed from the data and the extension; the script's own id plays no part
  // in it.
  EXPECT_EQ(a.internalId,
            QString::fromUtf8(kv::client::AnnotationModel::ComputeResourceRasterId("YWJj", "png")));
  // Compares addresses: both lookups must lead to the same stored raster, not to equal copies.
  EXPECT_EQ(&customizer.getRasterDataByInternalId(a.internalId), &a);
  const MetaAnnotationCustomizer::RasterData& unknown = customizer.getRasterDataByUserId("zz");
  EXPECT_TRUE(unknown.name.isEmpty() && unknown.extension.isEmpty() && unknown.data.isEmpty() &&
              unknown.internalId.isEmpty());
  // A failed lookup by either kind of id returns a reference to one shared empty raster, so
  // callers recognise it by its empty fields and never get a null.
  EXPECT_EQ(&customizer.getRasterDataByInternalId("nothing"), &unknown);

  // A later load adds new ids and keeps the old ones.
  parts.rasters = "return [{id: 'a', name: 'Late', extension: 'png', data: 'bGF0ZQ=='},"
                  "        {id: 'c', name: 'New', extension: 'png', data: 'bmV3'}];";
  ASSERT_TRUE(customizer.initializeScriptCustomizer(parts.text()));
  EXPECT_EQ(customizer.getRasterDataByUserId("a").name, "First");
  EXPECT_EQ(customizer.getRasterDataByUserId("c").name, "New");
}

// Each row scripts two hooks: `event` decides the content after creation, `information` the
// header. Starting values of {"keep": 1} and "old" show whether an answer was taken or ignored.
TEST(MetaAnnotationCustomizerScript, HookAnswersTable) {
  struct Case {
    const char* what;
    QString event;
    QString information;
    QString type;
    QVariantMap json; // after creation
    QString header;   // after getInformations
  };
  const QVariantMap untouched{{"keep", 1}};
  // An event answer counts only as a list of two maps, and an information answer only as a map of
  // two keys, so a third element or key leaves everything as it was. Two keys without `header` are
  // accepted and give an empty header, while the number 12 becomes "12". For the generic type a
  // refused answer gives way to the built-in one, whose header is the still empty title.
  const Case cases[] = {
      {"two maps",
       "return [{seen: name}, {kind: type}];",
       "return {header: 'H', listContent: []};",
       "Valve",
       {{"seen", "create"}},
       "H"},
      {"three maps", "return [{}, {}, {}];", "return {header: 'H', listContent: [], third: 1};",
       "Valve", untouched, "old"},
      {"two keys, no header", "return 5;", "return {title: 'T', listContent: []};", "Valve", untouched, ""},
      {"a number as header", "return 5;", "return {header: 12, listContent: []};", "Valve", untouched, "12"},
      {"not a list", "return 5;", "return 5;", "Valve", untouched, "old"},
      {"throws", "throw new Error('x');", "throw new Error('y');", "Valve", untouched, "old"},
      {"generic falls back",
       "return 5;",
       "return 5;",
       kGeneric,
       {{"title", ""}, {"comments", ""}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptParts parts;
    parts.event = c.event;
    parts.information = c.information;
    parts.types = "return ['Valve', 'Generic annotation'];";
    MetaAnnotationCustomizer customizer;
    ASSERT_TRUE(customizer.initializeScriptCustomizer(parts.text()));
    QVariantMap json = untouched, view;
    customizer.createMetaAnnotationJsonContent(c.type, Camera(), json, view);
    EXPECT_EQ(json, c.json);
    QString header = "old";
    QVariantList items;
    customizer.getInformations(c.type, json, view, header, items);
    EXPECT_EQ(header, c.header);
  }
}

TEST(MetaAnnotationCustomizerScript, ThrowingHookIsLoggedOncePerLoad) {
  ScriptParts parts;
  parts.form = "throw new Error('form broken');";
  MetaAnnotationCustomizer customizer;
  qztest::LogCapture log;
  // Counts warnings whatever their text, so an unrelated warning during the test fails it too.
  const auto warnings = [&] {
    int count = 0;
    for (const auto& line : log.lines())
      if (line.type == qz::WARNING) ++count;
    return count;
  };
  ASSERT_TRUE(customizer.initializeScriptCustomizer(parts.text()));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(customizer.getMetaAnnotationFormEditor("Valve").isEmpty());
  // Three failing calls each return an empty form but log once between them.
  EXPECT_EQ(warnings(), 1);
  ASSERT_TRUE(customizer.initializeScriptCustomizer(parts.text()));
  customizer.getMetaAnnotationFormEditor("Valve");
  customizer.getMetaAnnotationFormEditor("Valve");
  // Loading again, even the same text, lets the hook warn once more: one from the first load plus
  // one from the second.
  EXPECT_EQ(warnings(), 2);
}

TEST(MetaAnnotationCustomizerScript, MigrationTakesTheScriptsAnswer) {
  ScriptParts parts;
  // For events other than 'migrate' the answer is 0, which is no pair of maps and so would change
  // nothing. For 'migrate' v goes from 1 to 2 and the view is handed back as received.
  parts.event = "if (name != 'migrate') return 0; json.v = json.v + 1; return [json, json3d];";
  MetaAnnotationCustomizer customizer;
  ASSERT_TRUE(customizer.initializeScriptCustomizer(parts.text()));
  QVariantMap json{{"v", 1}}, view{{"ver", "x"}};
  customizer.migrateMetaAnnotationJsonContent("Valve", json, view);
  // Read as an integer because a script number may come back as a floating-point value.
  EXPECT_EQ(json.value("v").toInt(), 2);
  EXPECT_EQ(view, (QVariantMap{{"ver", "x"}}));
}

} // namespace
