/*
 * Checks three pieces separately: reading the settings, turning weighted steps into percents, and
 * refusing build ids that are not plain folder names. The settings and id tests run tables of
 * cases under SCOPED_TRACE, so a failure names its row. The progress test is one sequence on a
 * single object, where each block starts from the state the previous one left.
 */
#include "LocalBuildId.h"
#include "VerdanceProgress.h"
#include "VerdanceSettings.h"

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// One input map with the outcome expected of it; port and folder are checked on failing rows too,
// since a fault in one entry must not disturb the other.
struct SettingsCase {
  const char* name;
  std::map<std::string, std::string> values;
  bool usable;
  unsigned port;
  const char* folder;
  const char* critical; // the line the fault gives, or empty
};

TEST(VerdanceSettingsTest, ElasticPortAndWorkingFolder) {
  // The four usable rows all come to 9200: 0x23F0 is 8192 + 768 + 240, octal 21760 is 8192 + 512 +
  // 448 + 48, and 74736 loses 65536 when cut to 16 bits. 4294967296 is 2^32, the first value
  // refused for its size.
  const std::vector<SettingsCase> cases = {
      {"decimal", {{"elasticport", "9200"}, {"workingfolder", "/w"}}, true, 9200, "/w/builds", ""},
      {"hexadecimal", {{"elasticport", "0x23F0"}, {"workingfolder", "/w"}}, true, 9200, "/w/builds", ""},
      {"octal", {{"elasticport", "021760"}, {"workingfolder", "/w"}}, true, 9200, "/w/builds", ""},
      {"kept in 16 bits", {{"elasticport", "74736"}, {"workingfolder", "/w"}}, true, 9200, "/w/builds", ""},
      {"trailing letters", {{"elasticport", "9200ab"}, {"workingfolder", "/w"}}, false, 0, "/w/builds",
       "Failed to parse 'elasticport'"},
      {"hexadecimal digits cut", {{"elasticport", "0x"}, {"workingfolder", "/w"}}, false, 0, "/w/builds",
       "Failed to parse 'elasticport'"},
      {"empty port", {{"elasticport", ""}, {"workingfolder", "/w"}}, false, 0, "/w/builds",
       "Failed to parse 'elasticport'"},
      {"over 32 bits", {{"elasticport", "4294967296"}, {"workingfolder", "/w"}}, false, 0, "/w/builds",
       "Failed to parse 'elasticport'"},
      {"negative", {{"elasticport", "-1"}, {"workingfolder", "/w"}}, false, 0, "/w/builds",
       "Failed to parse 'elasticport'"},
      {"no port", {{"workingfolder", "/w"}}, false, 0, "/w/builds", "Failed to retrieve 'elasticport'"},
      {"no folder", {{"elasticport", "9200"}}, false, 9200, "", "Failed to retrieve 'workingfolder'"},
      {"empty folder", {{"elasticport", "9200"}, {"workingfolder", ""}}, false, 9200, "",
       "'workingfolder' is empty"},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    qztest::LogCapture log;
    kv::VerdanceSettings settings;
    EXPECT_EQ(kv::VerdanceSettings::Read(c.values, settings), c.usable);
    EXPECT_EQ(settings.mElastic.getPort(), c.port);
    EXPECT_EQ(settings.mElastic.getSchema(), "http");
    EXPECT_EQ(settings.mElastic.getHost(), "127.0.0.1");
    EXPECT_EQ(settings.mWorkingFolder, c.folder);
    // A faulty row needs its CRITICAL line among those captured; a usable row must log nothing at
    // all.
    if (*c.critical) {
      EXPECT_TRUE(log.has(qz::CRITICAL, "", c.critical));
    } else {
      EXPECT_EQ(log.lines().size(), 0u);
    }
  }
}

TEST(VerdanceProgressTest, WeightedPercents) {
  std::vector<int> reported;
  kv::VerdanceProgress progress([&reported](int percent) { reported.push_back(percent); });
  // Before any steps are declared the index is the largest 64-bit value, which no real step can
  // have.
  EXPECT_EQ(progress.currentStep(), ~std::uint64_t{0});

  // A whole download stays on its first step: 80 x 72 / 100.
  progress.declareSteps({80, 15, 5});
  EXPECT_EQ(progress.currentStep(), 0u);
  for (int i = 0; i < 72; ++i) progress.add(1);
  // 5760 / 100 is 57.6, and the fraction is dropped.
  EXPECT_EQ(reported.back(), 57);
  EXPECT_EQ(*std::max_element(reported.begin(), reported.end()), 57);

  // The clean-up after a failed installation moves on to the second step.
  progress.nextStep();
  // The amounts add up to 89, so the total is (5760 + 1335) / 100 = 70.95, reported as 70.
  for (const int amount : {10, 10, 10, 20, 20, 19}) progress.add(amount);
  EXPECT_EQ(reported.back(), (80 * 72 + 15 * 89) / 100);

  // Past the last step nothing is added; declaring again starts at 0.
  progress.nextStep();
  progress.nextStep();
  // The two calls above went to the third step and then past it. Were the third step still
  // current, 50 more would give 73.
  progress.add(50);
  EXPECT_EQ(reported.back(), (80 * 72 + 15 * 89) / 100);
  progress.declareSteps({80, 15, 5});
  // Adding nothing still has to produce a report, and it must be 0 rather than the 70 of the
  // earlier run.
  progress.add(0);
  EXPECT_EQ(reported.back(), 0);

  // No steps at all (initialisation, clean-up alone): always 0.
  progress.declareSteps({});
  progress.nextStep();
  progress.add(10);
  EXPECT_EQ(reported.back(), 0);
}

TEST(LocalBuildIdTest, OnlyPlainNamesUnderTheWorkingFolder) {
  struct Case {
    std::string id;
    bool valid;
  };
  // "..a" is valid because only the exact names "." and ".." are special. The row with a NUL gives
  // its length explicitly; built from the bare literal it would end at the NUL and become the
  // valid id "a".
  const std::vector<Case> cases = {
      {"{8d7f4a3e-1c2b-4e5f-9a0b-123456789abc}", true},
      {"build 1", true},
      {"..a", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../..", false},
      {"a/b", false},
      {"/etc", false},
      {"a\\..\\b", false},
      {std::string("a\0b", 3), false},
      {"a\nb", false},
      {"a\tb", false},
      {"a\x7f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(kv::LocalBuildId::IsValid(c.id), c.valid);
    QString message;
    EXPECT_EQ(kv::LocalBuildId::Check(c.id, message), c.valid);
    EXPECT_EQ(message.toStdString(), c.valid ? "" : "Invalid build id");
    std::string folder;
    // Cleared so that the text checked below comes from FolderOf and is not left over from Check.
    message.clear();
    EXPECT_EQ(kv::LocalBuildId::FolderOf("/data/3dData/builds", c.id, folder, message), c.valid);
    EXPECT_EQ(folder, c.valid ? "/data/3dData/builds/" + c.id : "");
    EXPECT_EQ(message.toStdString(), c.valid ? "" : "Invalid build id");
  }
  // A working folder that is itself relative or not clean still holds its builds.
  std::string folder;
  QString message;
  EXPECT_TRUE(kv::LocalBuildId::FolderOf("w/../w/builds", "b", folder, message));
  // The working folder is joined as given, without normalising its "..".
  EXPECT_EQ(folder, "w/../w/builds/b");
}

} // namespace
