// The JSON document pack of an unpacked package: the project version it
// holds, and its rewrite at the 2.2 project version.

#include "MigrationStep_2_1_to_2_2.h"
#include "PackFiles.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using steptest::Records;
using steptest::WritePack;

// Compression codes as they stand in the second header word of a pack. An uncompressed stream lets
// a test cut or empty the record bytes directly.
constexpr std::uint32_t kStored = 257;
constexpr std::uint32_t kZlib = 258;

// The three differ in what a version search may take from them: this one has no version, kPart2
// has one that must be ignored because its id is a part's, and kScripts is a project document at
// 4.0.
const std::string kPart1 = R"({"_id":"part:1","name":"bolt"})";
const std::string kPart2 = R"({"_id":"part:2","version":"1.7"})";
const std::string kScripts = R"({"_id":"com.3davavi:scripts","version":"4.0","list":[1,2]})";
// Nested far deeper than any stored document: refused by the parser, not
// walked by recursion.
const std::string kDeep =
    R"({"_id":"part:deep","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";

// The major keeps its sign and is compared only when a version is expected to be found.
struct PackVersionCase {
  const char* name;
  std::uint32_t packVersion;
  std::vector<std::string> documents;
  bool found;
  int major;
};

// The scan skips part documents and texts that are no JSON object, but a document whose "_id" is
// missing or no text ends it without a version, even with kScripts behind it. The first project
// document decides alone: a status at -4.0 before scripts at 4.0 gives -4, and one without a text
// version gives nothing.
TEST(DocumentPackVersion, FirstProjectDocumentGivesTheVersion) {
  const PackVersionCase cases[] = {
      {"after part documents", 2, {kPart1, kPart2, kScripts}, true, 4},
      {"parts only", 2, {kPart1, kPart2}, false, 0},
      {"pack version 3", 3, {kScripts}, false, 0},
      {"text that is no object skipped", 2, {"[1,2]", "not json", kDeep, kScripts}, true, 4},
      {"status first wins",
       2,
       {R"({"_id":"com.3davavi:projectstatus","version":"-4.0"})", kScripts},
       true,
       -4},
      {"project document without version", 2, {R"({"_id":"com.3davavi:effectivities"})"}, false, 0},
      {"version that is no text", 2, {R"({"_id":"com.3davavi:scripts","version":4})"}, false, 0},
      {"document without id", 2, {R"({"name":"x"})", kScripts}, false, 0},
      {"id that is no text", 2, {R"({"_id":7})", kScripts}, false, 0},
      {"empty stream", 2, {}, false, 0},
  };
  steptest::ScratchFolder scratch;
  for (const PackVersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.file("data.cdb");
    WritePack(path, c.packVersion, kZlib, Records(c.documents));
    // A new container for each case, so that an entry found earlier cannot hide a failure to add
    // one.
    kv::migration::VersionMultiContainer versions;
    EXPECT_EQ(MigrationStep_2_1_to_2_2::readDocumentPackVersion(path, versions), c.found);
    if (!c.found) {
      // A refused pack must add nothing, not even a 0.0 entry.
      EXPECT_TRUE(versions.empty());
      continue;
    }
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions.begin()->getKey(), "KV_PROJECT_DB");
    EXPECT_EQ(versions.begin()->getMajor(), c.major);
  }
  kv::migration::VersionMultiContainer versions;
  EXPECT_FALSE(MigrationStep_2_1_to_2_2::readDocumentPackVersion(scratch.file("missing.cdb"),
                                                                 versions));
}

// Project documents that carry a version move to 5.0; defaultsettings has none and gets none, and
// a part keeps its 2.1. A missing "ts" is added as 0 while 1234 stays. Keys come out sorted at
// each level, so "z" before "a":{"y","b"} is written as "a":{"b","y"} first and "z" last.
TEST(DocumentPackRewrite, ProjectDocumentsMoveToTheProducedVersionAndEveryDocumentGetsATimestamp) {
  MigrationStep_2_1_to_2_2 step;
  steptest::ScratchFolder scratch;
  const std::vector<std::string> input = {
      R"({"_id":"com.3davavi:scripts","version":"2.1","z":1,"a":{"y":2,"b":3}})",
      R"({"_id":"part:1","version":"2.1","ts":1234})",
      R"({"_id":"com.3davavi:defaultsettings"})",
  };
  const std::vector<std::string> expected = {
      R"({"_id":"com.3davavi:scripts","a":{"b":3,"y":2},"ts":0,"version":"5.0","z":1})",
      R"({"_id":"part:1","ts":1234,"version":"2.1"})",
      R"({"_id":"com.3davavi:defaultsettings","ts":0})",
  };
  // Every compression kind the devices know round-trips the same way.
  for (std::uint32_t code = 257; code <= 262; ++code) {
    SCOPED_TRACE(code);
    WritePack(scratch.file("data.cdb"), 2, code, Records(input));
    // The leftover entry shows that the rewrite empties the list before it adds ids.
    std::vector<std::string> ids = {"stale"};
    ASSERT_TRUE(step.migrateDocumentPack(scratch.file("data.cdb"), scratch.file("data.cdb.bak"),
                                         ids));
    // Ids are listed in stream order, for part documents as well as project documents.
    EXPECT_EQ(ids, (std::vector<std::string>{"com.3davavi:scripts", "part:1",
                                             "com.3davavi:defaultsettings"}));
    const std::string written = steptest::ReadFile(scratch.file("data.cdb.bak"));
    // The header is two u32 values, 8 bytes: the pack version, then the compression code, which
    // the rewrite takes over from the source.
    EXPECT_EQ(written.substr(0, 8), steptest::U32(2) + steptest::U32(code));
    EXPECT_EQ(steptest::ReadPackDocuments(scratch.file("data.cdb.bak")), expected);
  }
}

// The uncompressed kind is needed for this comparison: a zlib stream holds bytes even for empty
// content, so the file would be longer than its 8-byte header.
TEST(DocumentPackRewrite, AnEmptyStreamGivesTheSameHeaderAndNoDocument) {
  MigrationStep_2_1_to_2_2 step;
  steptest::ScratchFolder scratch;
  WritePack(scratch.file("data.cdb"), 2, kStored, "");
  std::vector<std::string> ids;
  ASSERT_TRUE(step.migrateDocumentPack(scratch.file("data.cdb"), scratch.file("out.cdb"), ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(steptest::ReadFile(scratch.file("out.cdb")), steptest::U32(2) + steptest::U32(kStored));
}

// The stream is given before compression, and ids are those the rewrite must have reported by the
// time it fails.
struct RefusedCase {
  const char* name;
  std::uint32_t packVersion;
  std::string stream;
  const char* message;               // a CRITICAL line, or "" for none of the step's
  std::vector<std::string> ids;
};

// Ids tell the caller how far the rewrite came, so a document counts only once it is read whole
// and its id is known. A length of 0xFFFFFFFF plus one byte for a terminator wraps to 0 in 32
// bits, so the length has to be checked before the addition. The short last record announces 40
// bytes but holds 16.
TEST(DocumentPackRewrite, BadPacksFailWithTheIdsReadSoFar) {
  const RefusedCase cases[] = {
      {"pack version 3", 3, Records({kPart1}), "Invalid dump version", {}},
      {"record length 0", 2, Records({kPart1}, steptest::U32(0)), "Invalid document size",
       {"part:1"}},
      // A forged length must be refused before anything is allocated for it.
      {"record length beyond the cap", 2, Records({kPart1}, steptest::U32(0xFFFFFFFFu)),
       "Invalid document size", {"part:1"}},
      {"record length wrapping with the terminator", 2, steptest::LengthAndText(0xFFFFFFFFu, "{}"),
       "Invalid document size", {}},
      // Stale bytes of a longer earlier document must not complete a cut one.
      {"short last record", 2,
       Records({R"({"_id":"part:1","pad":"xxxxxxxxxxxxxxxxxxxxxx"})"},
               steptest::LengthAndText(40, R"({"_id":"part:2"})")),
       "", {"part:1"}},
      {"cut length", 2, Records({kPart1}, std::string("\x05\x00", 2)), "", {"part:1"}},
      {"invalid JSON", 2, Records({kPart1, "{\"_id\":", kPart2}), "", {"part:1"}},
      {"no id", 2, Records({kPart1, R"({"name":"x"})"}), "", {"part:1"}},
      {"deeply nested document", 2, Records({kPart1, kDeep, kPart2}), "", {"part:1"}},
  };
  MigrationStep_2_1_to_2_2 step;
  steptest::ScratchFolder scratch;
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    WritePack(scratch.file("data.cdb"), c.packVersion, kZlib, c.stream);
    // Capturing anew for each case keeps the line of an earlier refusal from satisfying this one.
    qztest::LogCapture capture;
    std::vector<std::string> ids;
    EXPECT_FALSE(step.migrateDocumentPack(scratch.file("data.cdb"), scratch.file("out.cdb"), ids));
    EXPECT_EQ(ids, c.ids);
    if (*c.message) {
      EXPECT_TRUE(capture.has(qz::CRITICAL, "", c.message));
    }
    // The pack version is checked before the output gets its header, so a refused version leaves
    // no bytes there.
    if (c.packVersion != 2) {
      EXPECT_EQ(steptest::ReadFile(scratch.file("out.cdb")), "");
    }
  }
}

// On Linux /dev/full opens like a file but fails each write with "no space left", which separates
// a failing write from a failing open.
TEST(DocumentPackRewrite, AFailingWriteFailsTheRewrite) {
  MigrationStep_2_1_to_2_2 step;
  steptest::ScratchFolder scratch;
  // Uncompressed, a third document larger than the file stream's buffer
  // reaches the full device while it is written.
  const std::string large = R"({"_id":"part:3","blob":")" + std::string(1 << 20, 'x') + "\"}";
  // The two small parts fit in the buffers, the large document does not. Its id is listed because
  // it is added before the write, and kScripts behind it is never reached.
  WritePack(scratch.file("data.cdb"), 2, kStored, Records({kPart1, kPart2, large, kScripts}));
  qztest::LogCapture capture;
  std::vector<std::string> ids;
  EXPECT_FALSE(step.migrateDocumentPack(scratch.file("data.cdb"), "/dev/full", ids));
  EXPECT_EQ(ids, (std::vector<std::string>{"part:1", "part:2", "part:3"}));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Failed to write document in output stream part:3"));

  // Small documents stay in the buffers until the end: the last flush fails.
  WritePack(scratch.file("data.cdb"), 2, kZlib, Records({kPart1}));
  // All documents are read and handed over without an error here, so success may be reported only
  // after the final flush has been checked.
  EXPECT_FALSE(step.migrateDocumentPack(scratch.file("data.cdb"), "/dev/full", ids));
  EXPECT_EQ(ids, std::vector<std::string>{"part:1"});

  EXPECT_FALSE(step.migrateDocumentPack(scratch.file("missing.cdb"), scratch.file("out.cdb"), ids));
  // data.cdb is a valid pack at this point, so only the missing destination folder can make this
  // call fail.
  EXPECT_FALSE(step.migrateDocumentPack(scratch.file("data.cdb"), scratch.path() + "/no/out.cdb", ids));
}

// A destination that is the source itself, by its path or through a link,
// would be emptied before the source is read: the pack would be lost.
TEST(DocumentPackRewrite, ADestinationThatIsTheSourceLeavesThePackAlone) {
  MigrationStep_2_1_to_2_2 step;
  steptest::ScratchFolder scratch;
  const std::string source = scratch.file("data.cdb");
  WritePack(source, 2, kZlib, Records({kPart1}));
  const std::string pack = steptest::ReadFile(source);
  // A hard link is a second name for the same file and a symbolic link resolves to it, so
  // comparing path texts would not notice either, nor the "/./" spelling.
  std::filesystem::create_hard_link(source, scratch.file("hard.bak"));
  std::filesystem::create_symlink(source, scratch.file("soft.bak"));
  for (const std::string& destination :
       {source, scratch.file("hard.bak"), scratch.file("soft.bak"), scratch.path() + "/./data.cdb"}) {
    SCOPED_TRACE(destination);
    // Rewritten in place, so that the links keep pointing at it.
    WritePack(source, 2, kZlib, Records({kPart1}));
    std::vector<std::string> ids;
    EXPECT_FALSE(step.migrateDocumentPack(source, destination, ids));
    // No ids means the refusal comes before the first document is read, and the bytes compared
    // next show that the source was not opened for writing.
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(steptest::ReadFile(source), pack);
  }
}

// Every cut of a pack either fails or, where it falls on a record boundary
// of an uncompressed stream, gives the whole documents before it.
TEST(DocumentPackRewrite, EveryTruncationFailsCleanlyOrKeepsWholeDocuments) {
  MigrationStep_2_1_to_2_2 step;
  steptest::ScratchFolder scratch;
  const std::vector<std::string> documents = {kPart1, kScripts, kPart2};
  const std::vector<std::string> allIds = {"part:1", "com.3davavi:scripts", "part:2"};
  for (std::uint32_t code : {kStored, kZlib}) {
    SCOPED_TRACE(code);
    WritePack(scratch.file("full.cdb"), 2, code, Records(documents));
    const std::string whole = steptest::ReadFile(scratch.file("full.cdb"));
    // The cut runs from 0 to one byte short of the whole file, so it also falls inside the header.
    // An uncompressed pack cut at 8 keeps just its header and is a valid empty pack.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(cut);
      steptest::WriteFile(scratch.file("cut.cdb"), whole.substr(0, cut));
      std::vector<std::string> ids;
      const bool done = step.migrateDocumentPack(scratch.file("cut.cdb"), scratch.file("out.cdb"), ids);
      // This has to stop the test when it fails: the comparison below walks allIds for as many
      // entries as ids has and would run past its end.
      ASSERT_LE(ids.size(), allIds.size());
      EXPECT_TRUE(std::equal(ids.begin(), ids.end(), allIds.begin()));
      if (done) {
        // A cut zlib stream never reaches its proper end, so only the uncompressed kind may
        // succeed.
        EXPECT_EQ(code, kStored);
        EXPECT_EQ(steptest::ReadPackDocuments(scratch.file("out.cdb")).size(), ids.size());
      }
      kv::migration::VersionMultiContainer versions;
      // The answer is ignored on purpose, as it depends on whether the cut falls behind the
      // scripts document. What matters is that damaged input is survived and gives one version at
      // most.
      MigrationStep_2_1_to_2_2::readDocumentPackVersion(scratch.file("cut.cdb"), versions);
      EXPECT_LE(versions.size(), 1u);
    }
  }
}

} // namespace
