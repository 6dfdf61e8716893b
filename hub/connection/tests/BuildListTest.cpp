/*
 * Feeds JSON build lists to BuildListReader and checks the projects, tags, teams, two switches and
 * error text that come back, then merges such projects with local builds through BuildRows. The
 * Read helper parses once in its constructor, over outputs that already hold values, so a test can
 * tell an output that was overwritten from one that was left alone. Two string helpers wrap
 * fragments of JSON into a whole list, which lets a case spell out little more than what it
 * varies. The merge test takes its directory side from the same parser, so it stops early if
 * parsing fails.
 */
#include <LumerisHubTray/BuildListReader.h>
#include <LumerisHubTray/BuildRows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kv::BuildListReader;
using kv::BuildRows;

namespace {

// The starting values are markers: "old" in tags and teams and true in both switches. A switch
// that is false afterwards was cleared by the parser, and tags that still hold "old" were not
// touched.
struct Read {
  kv::tProjectMap projects;
  BuildListReader::tTags tags{"old"};
  BuildListReader::tTeams teams{{"old", "team"}};
  bool hardware = true;
  bool usage = true;
  QString error;

  // The member initializers have run before this body, so the parser gets its references to the
  // markers and not to empty members.
  explicit Read(const std::string& text) {
    error = BuildListReader::Read(text, projects, tags, teams, hardware, usage);
  }
};

// The members are pasted in raw after projectcomment, so a non-empty argument must begin with a
// comma. An empty one gives a build that lacks just its tags.
std::string build(const std::string& members) {
  return R"({"buildcomment":"c","buildid":"b","generationdate":"2026-01-02T03:04:05","projectid":"p",)"
         R"("projectcomment":"P")" +
         members + "}";
}

// The default rest is valid, so an error in a case that keeps it comes from the builds part.
std::string list(const std::string& builds, const std::string& rest = R"("tags":[],"teams":{})") {
  return R"({"builds":{)" + builds + "}," + rest + "}";
}

// The id and comment go into the JSON without escaping, so they must hold no quotes or
// backslashes.
kv::LocalBuild localBuild(const std::string& id, const std::string& comment, const QDateTime& date, int type) {
  kv::LocalBuild build;
  build.mProperties.initFromJson(R"({"buildid":")" + id + R"(","buildcomment":")" + comment + R"("})");
  build.mGenerationDate = date;
  build.mStatus = 5;
  build.mBuildType = type;
  build.mValid = true;
  return build;
}

} // namespace

TEST(BuildListReader, EachMissingOrMistypedMemberGivesItsMessage) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The build cases add members step by step, which pins the order of the checks: {"buildid":"b"}
  // lacks several members, yet the complaint is about buildcomment. The text "d" passes as a
  // generationdate, since the next complaint is about projectid.
  const std::vector<Case> cases = {
      {"{", "Failed to parse build list"},
      {"[]", "Failed to parse build list"},
      {R"({"builds":[]})", "Failed to parse builds"},
      {list(R"("1":3)"), "Failed to parse build, incorrect build type"},
      {list(R"("1":{"buildid":"b"})"), "Failed to parse build, incorrect buildcomment"},
      {list(R"("1":{"buildcomment":"c","buildid":1})"), "Failed to parse build, incorrect buildid"},
      {list(R"("1":{"buildcomment":"c","buildid":"b"})"), "Failed to parse build, incorrect generationdate"},
      {list(R"("1":{"buildcomment":"c","buildid":"b","generationdate":"d","projectcomment":"P"})"),
       "Failed to parse build, incorrect projectid"},
      {list(R"("1":{"buildcomment":"c","buildid":"b","generationdate":"d","projectid":"p"})"),
       "Failed to parse build, incorrect projectcomment"},
      {list(R"("1":)" + build("")), "Failed to parse build, incorrect tags format"},
      {list(R"("1":)" + build(R"(,"tags":["a",2])")), "Failed to parse build, incorrect tag format"},
      {list(R"("1":)" + build(R"(,"tags":"")"), R"("teams":{})"), "Failed to parse user tags"},
      {list(R"("1":)" + build(R"(,"tags":"")"), R"("tags":["a",{}],"teams":{})"),
       "Failed to parse tags, incorrect tag format"},
      {list(R"("1":)" + build(R"(,"tags":"")"), R"("tags":[])"), "Failed to parse user teams"},
  };
  for (const Case& c : cases) {
    const Read read(c.text);
    EXPECT_EQ(read.error.toStdString(), c.message) << c.text;
    // Both switches start as true in Read, so a failed parse has to clear them itself.
    EXPECT_FALSE(read.hardware || read.usage) << c.text;
  }
}

TEST(BuildListReader, ReadsBuildsTagsTeamsAndSwitches) {
  const Read read(list(R"("1":)" + build(R"(,"tags":" x,,y ,","download":true,"haspack":"yes")") + R"(,)" +
                           R"("2":{"buildcomment":"c2","buildid":"b2","generationdate":"g","projectid":"p",)"
                           R"("projectcomment":"Later","tags":7},)"
                           R"("3":{"buildcomment":"c3","buildid":"b3","generationdate":"g","projectid":"q",)"
                           R"("projectcomment":"Q","tags":["t1","t2"],"download":1})",
                       R"("tags":["u1","u2"],"teams":{"k1":"Team 1","k2":5},)"
                       R"("client_hardwarereport":true,"client_usagereport":"true")"));
  ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  EXPECT_TRUE(read.hardware);
  // The list holds the text "true" here, and a switch is on just for the JSON value true.
  EXPECT_FALSE(read.usage);
  ASSERT_EQ(read.projects.size(), 2u);
  const kv::ProjectBuilds& p = read.projects.at("p");
  EXPECT_EQ(p.mComment, "Later"); // the last build's comment, in key order
  ASSERT_EQ(p.mBuilds.size(), 2u);
  // The text " x,,y ," is split at its commas into four pieces. The two empty ones are dropped,
  // and the spaces around the others stay.
  EXPECT_EQ(p.mBuilds[0].mTags, (std::vector<std::string>{" x", "y "}));
  EXPECT_TRUE(p.mBuilds[0].mMayDownload);
  // "yes" does not count as true, and neither does the number 1 given as download in build 3.
  EXPECT_FALSE(p.mBuilds[0].mHasPack);
  EXPECT_TRUE(p.mBuilds[1].mTags.empty()); // numeric tags: none, no failure
  EXPECT_EQ(read.projects.at("q").mBuilds[0].mTags, (std::vector<std::string>{"t1", "t2"}));
  EXPECT_FALSE(read.projects.at("q").mBuilds[0].mMayDownload);
  EXPECT_EQ(read.tags, (BuildListReader::tTags{"u1", "u2"}));
  // The team with a number for its name is left out without failing the list, and the marker team
  // is gone.
  EXPECT_EQ(read.teams, (BuildListReader::tTeams{{"k1", "Team 1"}}));
}

TEST(BuildListReader, EmptyTextAndEmptyBuildsAreAccepted) {
  const Read empty("");
  EXPECT_TRUE(empty.error.isEmpty());
  // Empty text is no error and returns with the earlier tags in place, unlike an empty builds
  // object, which still replaces them.
  EXPECT_EQ(empty.tags, BuildListReader::tTags{"old"});
  const Read none(list("", R"("tags":["a"],"teams":{"k":"v"})"));
  EXPECT_TRUE(none.error.isEmpty());
  EXPECT_TRUE(none.projects.empty());
  EXPECT_EQ(none.tags, BuildListReader::tTags{"a"});
}

TEST(BuildRows, MergesLocalCopiesAndSortsThem) {
  kv::tProjectMap projects;
  Read read(list(R"("1":{"buildcomment":"same","buildid":"b1","generationdate":"2026-03-01T10:00:00",)"
                 R"("projectid":"p","projectcomment":"Dir P","tags":"","download":true},)"
                 R"("2":{"buildcomment":"newer","buildid":"b2","generationdate":"2026-04-01T10:00:00",)"
                 R"("projectid":"p","projectcomment":"Dir P","tags":"","haspack":true},)"
                 R"("3":{"buildcomment":"dup","buildid":"b1","generationdate":"2020-01-01T00:00:00",)"
                 R"("projectid":"p","projectcomment":"Dir P","tags":""})"));
  ASSERT_TRUE(read.error.isEmpty());
  const QDateTime date = QDateTime::fromString("2026-03-01T10:00:00", Qt::ISODate);
  kv::LocalProjectBuilds local;
  local.mProjectId = "p";
  local.mProjectName = "Local P";
  // The local b1 has the same date as the directory's b1, so the date cannot order that pair. The
  // local b9 is one day older and has no counterpart in the directory.
  local.mBuilds = {localBuild("b1", "same", date, 1), localBuild("b9", "solo", date.addDays(-1), 2)};
  kv::LocalProjectBuilds other;
  other.mProjectId = "z";
  other.mProjectName = "A local only";

  for (const bool preferLocal : {false, true}) {
    const std::vector<kv::BuildEntry> rows = BuildRows::MakeRows(read.projects, {local, other}, "p", preferLocal);
    // Three directory builds less one duplicate plus two local ones make four rows, newest first:
    // b2 of April, both b1 of 1 March, then b9 of 28 February.
    ASSERT_EQ(rows.size(), 4u); // the second "b1" of the directory is skipped
    EXPECT_EQ(rows[0].mBuildId, "b2");
    EXPECT_TRUE(rows[0].mHasPack);
    EXPECT_EQ(rows[0].mStatus, 5);
    EXPECT_TRUE(rows[0].mExpiryDate.isValid());
    const kv::BuildEntry& first = rows[1];
    const kv::BuildEntry& second = rows[2];
    EXPECT_EQ(first.mBuildId, "b1");
    EXPECT_EQ(second.mBuildId, "b1");
    // Kind 0 is the directory's row and kind 1 the local copy. With equal dates, preferLocal
    // decides which of them comes first.
    EXPECT_EQ(first.mKind, preferLocal ? 1 : 0) << preferLocal;
    EXPECT_EQ(second.mKind, preferLocal ? 0 : 1) << preferLocal;
    // The local copy inherits may-download from the directory's row.
    EXPECT_TRUE(first.mMayDownload && second.mMayDownload);
    EXPECT_EQ(rows[3].mBuildId, "b9");
    // No directory row exists for b9, so there is no download right to inherit and no expiry date
    // either.
    EXPECT_FALSE(rows[3].mMayDownload);
    EXPECT_FALSE(rows[3].mExpiryDate.isValid());
  }

  const kv::tProjectSet set = BuildRows::MakeProjectSet(read.projects, {local, other});
  // Entries are pairs of name and id, so project p is listed twice, once under the directory's
  // name and once under the local one.
  const kv::tProjectSet expected = {{"A local only", "z"}, {"Dir P", "p"}, {"Local P", "p"}};
  EXPECT_EQ(set, expected);
  EXPECT_FALSE(BuildRows::IsProjectEmpty(read.projects, "p"));
  // Project z is absent from the directory's map, which counts as empty and is not an error.
  EXPECT_TRUE(BuildRows::IsProjectEmpty(read.projects, "z"));
}
