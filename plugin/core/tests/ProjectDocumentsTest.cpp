/*
 * Feeds whole, damaged and truncated JSON to the two static Read functions, for the project's
 * default settings and for its scripts, and checks the object each returns. That object carries
 * the accepted fields together with a list of warnings, which the tests compare word for word and
 * in order. A bad field costs only itself, so the tables pair each broken document with the
 * defaults and the neighbouring fields that must survive. The tests share constant documents and
 * no other state, so they can run in any order.
 */
#include <LumerisPlugin/DynamicModelProfile.h>
#include <LumerisPlugin/ProjectDefaultSettings.h>
#include <LumerisPlugin/ProjectScripts.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::client::ProjectDefaultSettings;
using kv::client::ProjectScripts;
using Warnings = std::vector<std::string>;

// Expected when the document has no profile definitions. A definition that is present but
// unusable, such as the text "none", gives one line per profile instead.
const std::string kNoProfiles = "Could not find dynamic model profiles definitions. Using default values.";

// Valid throughout, and its field of view, orientation and budgets differ from the defaults: 30
// degrees horizontal against 25 not horizontal. A field that was silently skipped therefore shows
// up as a wrong value.
const std::string kSettings =
    R"({"settings":{"backfaceculling":true,"frameorientation":{"dir":[0,0,1],"up":[0,1,0]},)"
    R"("fieldofview":{"degree":30,"orientation":"horizontal"},"dynamiclowdefprofiles":{"standard":5,"high":9},)"
    R"("profiles":[{"type":"image","name":"p"}]},"tasksettings":{"AnnotationTask":{"a":1}}})";

// "run();" and the task library's annotation script, as the project stores them.
const std::string kScripts =
    R"({"_id":"com.3davavi:scripts","version":"6.0","scriptbase64":"cnVuKCk7",)"
    R"("taskscripts":{"AnnotationTask":"Zm9vKCk7"}})";

// Takes the members without their outer braces and closes both objects, so "a":1 becomes
// {"settings":{"a":1}}. Several members need their own commas.
std::string withSettings(const std::string& inner) { return R"({"settings":{)" + inner + "}}"; }

// What every reading keeps, whatever the document.
void ExpectSound(const ProjectDefaultSettings& read) {
  // Both bounds hold for refused input too, since the fallback of 25 lies inside them. The lower
  // bound is itself accepted: 5 is kept, 4.9 is refused.
  EXPECT_GE(read.fieldOfViewDegrees, 5.0f);
  EXPECT_LE(read.fieldOfViewDegrees, 179.0f);
  EXPECT_EQ(read.modelProfiles[kv::client::DMP_Disabled], 0u);
  // Equal budgets are allowed: a standard of 3000000 with a high of 1000000 raises high to
  // 3000000.
  EXPECT_LE(read.modelProfiles[kv::client::DMP_Standard], read.modelProfiles[kv::client::DMP_High]);
}

// The empty warning list matters as much as the values: it proves that no field of a valid
// document is reported.
TEST(LumerisPluginProjectDocuments, TheDefaultSettingsKeepWhatIsValid) {
  const ProjectDefaultSettings read = ProjectDefaultSettings::Read(QByteArray::fromStdString(kSettings));
  EXPECT_EQ(read.warnings, Warnings{});
  ASSERT_TRUE(read.backfaceCulling.has_value());
  EXPECT_TRUE(*read.backfaceCulling);
  ASSERT_TRUE(read.frameOrientation.has_value());
  EXPECT_EQ(read.frameOrientation->value("up").toList(), (QVariantList{0, 1, 0}));
  EXPECT_FLOAT_EQ(read.fieldOfViewDegrees, 30.0f);
  EXPECT_TRUE(read.horizontalFieldOfView);
  // The document gives no budget for the disabled profile; its slot stays 0 ahead of standard and
  // high.
  EXPECT_EQ(read.modelProfiles, (std::array<std::uint64_t, 3>{0, 5, 9}));
  ASSERT_EQ(read.exportProfiles.size(), 1u);
  EXPECT_EQ(read.exportProfiles[0].value("name"), "p");
  EXPECT_EQ(read.taskSettings.value("AnnotationTask").toMap().value("a"), 1);
}

// Each field refused gives its default and one line; the rest is kept.
TEST(LumerisPluginProjectDocuments, TheDefaultSettingsRefuseEachBadField) {
  // Valid budgets for the cases about other fields; without them each of those would also report
  // the missing profile definitions.
  const std::string profiles = R"("dynamiclowdefprofiles":{"standard":1,"high":2})";
  // The default budgets 0x100000 and 0x200000 are the 1048576 and 2097152 of the messages. A
  // degree is judged after conversion: "wide" becomes 0, 1e300 overflows a float to inf, and "nan"
  // becomes a NaN, which compares false with both bounds and must still be refused. In the last
  // case 1.5e19 exceeds the signed 64-bit maximum of about 9.2e18, so standard falls back to
  // 1048576; high, read from 2.5 without a complaint, is then raised to that same value.
  const struct {
    std::string document;
    float degrees;
    bool horizontal;
    std::array<std::uint64_t, 3> budgets;
    std::size_t exportProfiles;
    Warnings warnings;
  } cases[] = {
      {"", 25.0f, false, {0, 0x100000, 0x200000}, 0, {kNoProfiles}},
      {"[1,2]", 25.0f, false, {0, 0x100000, 0x200000}, 0,
       {"Ignoring the project default settings: not a JSON object", kNoProfiles}},
      {R"({"settings":{"fieldofview":{"degree":30})", 25.0f, false, {0, 0x100000, 0x200000}, 0,
       {"Ignoring the project default settings: not a JSON object", kNoProfiles}},
      {withSettings(profiles + R"(,"fieldofview":{"degree":4.9})"), 25.0f, false, {0, 1, 2}, 0,
       {"Field of view 4.9 degrees is out of bounds"}},
      {withSettings(profiles + R"(,"fieldofview":{"degree":179.5,"orientation":"vertical"})"), 25.0f, false,
       {0, 1, 2}, 0, {"Field of view 179.5 degrees is out of bounds"}},
      {withSettings(profiles + R"(,"fieldofview":{"degree":"wide"})"), 25.0f, false, {0, 1, 2}, 0,
       {"Field of view 0 degrees is out of bounds"}},
      {withSettings(profiles + R"(,"fieldofview":{"degree":1e300})"), 25.0f, false, {0, 1, 2}, 0,
       {"Field of view inf degrees is out of bounds"}},
      {withSettings(profiles + R"(,"fieldofview":{"degree":"nan"})"), 25.0f, false, {0, 1, 2}, 0,
       {"Field of view nan degrees is out of bounds"}},
      {withSettings(profiles + R"(,"fieldofview":{"degree":5,"orientation":"Horizontal"})"), 5.0f, false,
       {0, 1, 2}, 0, {"Invalid field of view orientation 'Horizontal'"}},
      {withSettings(R"("dynamiclowdefprofiles":{"standard":-1,"high":"x","low":5})"), 25.0f, false,
       {0, 0x100000, 0x200000}, 0,
       {"Could not find a valid dynamic model profile 'high'. Using default value 2097152",
        "Could not find a valid dynamic model profile 'standard'. Using default value 1048576",
        "Ignoring invalid dynamic model profile 'low'."}},
      {withSettings(R"("dynamiclowdefprofiles":{"standard":3000000,"high":1000000})"), 25.0f, false,
       {0, 3000000, 3000000}, 0,
       {"Dynamic model profile setting increased to be at least as good as lower quality profile."}},
      {withSettings(R"("dynamiclowdefprofiles":"none")"), 25.0f, false, {0, 0x100000, 0x200000}, 0,
       {"Could not find a valid dynamic model profile 'high'. Using default value 2097152",
        "Could not find a valid dynamic model profile 'standard'. Using default value 1048576"}},
      {withSettings(profiles + R"(,"profiles":[{"type":"image"},3,"csv",{"type":"bom"}])"), 25.0f, false,
       {0, 1, 2}, 2,
       {"Ignoring export profile 1: not a JSON object", "Ignoring export profile 2: not a JSON object"}},
      // Beyond what a 64-bit count holds: refused, not rounded.
      {withSettings(R"("dynamiclowdefprofiles":{"standard":1.5e19,"high":2.5})"), 25.0f, false, {0, 0x100000, 0x100000},
       0, {"Could not find a valid dynamic model profile 'standard'. Using default value 1048576",
           "Dynamic model profile setting increased to be at least as good as lower quality profile."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    const ProjectDefaultSettings read = ProjectDefaultSettings::Read(QByteArray::fromStdString(c.document));
    EXPECT_FLOAT_EQ(read.fieldOfViewDegrees, c.degrees);
    EXPECT_EQ(read.horizontalFieldOfView, c.horizontal);
    EXPECT_EQ(read.modelProfiles, c.budgets);
    EXPECT_EQ(read.exportProfiles.size(), c.exportProfiles);
    // Order counts: high is reported before standard, and unknown names such as 'low' come after
    // both.
    EXPECT_EQ(read.warnings, c.warnings);
    // No case mentions culling or orientation, so both must stay unset; an unset optional is
    // distinct from a stored false.
    EXPECT_FALSE(read.backfaceCulling.has_value());
    EXPECT_FALSE(read.frameOrientation.has_value());
  }
}

// A document cut at any byte is refused or read; either way what is read
// holds together, and only the whole document reads as the whole.
TEST(LumerisPluginProjectDocuments, EveryCutOfEitherDocumentReads) {
  // The full length is left out because the whole document reads without warnings. Its last byte
  // closes the outer object, so every shorter cut is incomplete.
  for (std::size_t length = 0; length < kSettings.size(); ++length) {
    SCOPED_TRACE(length);
    const ProjectDefaultSettings read = ProjectDefaultSettings::Read(QByteArray::fromStdString(kSettings.substr(0, length)));
    ExpectSound(read);
    // This holds at length 0 too: an empty settings document still reports the missing profile
    // definitions.
    EXPECT_FALSE(read.warnings.empty());
  }
  for (std::size_t length = 0; length < kScripts.size(); ++length) {
    SCOPED_TRACE(length);
    const ProjectScripts read = ProjectScripts::Read(QByteArray::fromStdString(kScripts.substr(0, length)));
    // No part of a cut script may come through, even when the cut falls after the complete base64
    // text.
    EXPECT_FALSE(read.script.has_value());
    EXPECT_TRUE(read.taskScripts.isEmpty());
    // An empty text is an empty document; any other cut is no JSON.
    EXPECT_EQ(read.warnings.size(), length ? 1u : 0u);
  }
}

// The project script comes back decoded, while the task scripts keep their base64 text. The two
// fields fail independently: a number as the script leaves the task scripts intact, and a list as
// the task scripts leaves the script intact. Text that yields no script, such as "" or "!!==", is
// treated as absent without a warning, whereas a value of the wrong type gets one.
TEST(LumerisPluginProjectDocuments, TheScriptsKeepWhatIsValidAndRefuseEachBadField) {
  const struct {
    std::string document;
    std::optional<QString> script;
    QVariantMap taskScripts;
    Warnings warnings;
  } cases[] = {
      {kScripts, QStringLiteral("run();"), {{"AnnotationTask", "Zm9vKCk7"}}, {}},
      // Base64 as written with line breaks.
      {R"({"scriptbase64":"cnVu\nKCk7"})", QStringLiteral("run();"), {}, {}},
      {"", std::nullopt, {}, {}},
      {R"({"version":"6.0"})", std::nullopt, {}, {}},
      {R"({"scriptbase64":""})", std::nullopt, {}, {}},
      {R"({"scriptbase64":"!!=="})", std::nullopt, {}, {}},
      {"not json", std::nullopt, {}, {"Ignoring the project scripts: not a JSON object"}},
      {R"({"scriptbase64":5,"taskscripts":{"AnnotationTask":"Zm9vKCk7"}})", std::nullopt,
       {{"AnnotationTask", "Zm9vKCk7"}}, {"Ignoring the project script: not a text"}},
      {R"({"scriptbase64":"cnVuKCk7","taskscripts":["Zm9vKCk7"]})", QStringLiteral("run();"), {},
       {"Ignoring the task scripts: not a JSON object"}},
      {R"({"taskscripts":{"AnnotationTask":{"a":1},"SlideTask":"Zm9vKCk7","Other":null}})", std::nullopt,
       {{"SlideTask", "Zm9vKCk7"}},
       {"Ignoring the task script of 'AnnotationTask': not a text", "Ignoring the task script of 'Other': not a text"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    const ProjectScripts read = ProjectScripts::Read(QByteArray::fromStdString(c.document));
    // An absent script must be nullopt; an optional holding an empty string would not compare
    // equal.
    EXPECT_EQ(read.script, c.script);
    EXPECT_EQ(read.taskScripts, c.taskScripts);
    EXPECT_EQ(read.warnings, c.warnings);
  }
}

} // namespace
