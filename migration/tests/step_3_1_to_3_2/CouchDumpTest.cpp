// A package's "data.cdb" from project version 7.0 to 8.0, read back by the
// engine's pack reader, and the link documents it lists.

#include "QzLogCapture.h"
#include "Step31TestSupport.h"

#include <JsonKit/Json2Variant.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace {

/// The documents of a pack of version 3 and its project version; false
/// when it does not read to its end.
bool ReadPack3(const std::string& path, std::string& project, std::vector<std::string>& documents) {
  kv::migration::steps::DocumentPackRecords pack;
  // Opening fails when the pack is not of version 3, so a successful read also proves that the
  // step kept the pack's format.
  if (!pack.open(path, 3)) return false;
  project = pack.getProjectDbVersion().toSignedVersionString();
  for (;;) {
    bool end = false;
    // A false return means damage, and the end flag means a proper end. On damage the caller's
    // list keeps the documents read so far.
    if (!pack.readNextDocument(end)) return false;
    if (end) return true;
    documents.emplace_back(pack.getReadBuffer().begin(), pack.getReadBuffer().end());
  }
}

// Writes a small pack, runs the dump conversion on it and reads the outcome from a second path.
// Input and output stay separate here; putting the new dump in place of the old one belongs to the
// step's whole run, not to this method.
class CouchDump31 : public ::testing::Test {
protected:
  std::string input() const { return mScratch.file("data.cdb"); }
  std::string output() const { return mScratch.file("data.cdb.bak"); }
  // By default the pack is a valid one at 7.0. The raw text lets a test add a record whose size
  // field it wrote itself.
  void write(const std::vector<std::string>& documents, std::uint32_t major = 7,
             std::uint32_t minor = 0, const std::string& raw = "") {
    steptest::WritePack(input(), 3, steptest::kZip, steptest::Records(documents, raw),
                        {major, minor});
  }
  // Links found are appended to mLinks, not put in place of its contents, so a test that runs this
  // repeatedly must clear the list when it matters.
  bool migrate() { return mStep.migrateCouchDbDump(input(), output(), mLinks); }

  MigrationStep_3_1_to_3_2 mStep;
  steptest::ScratchFolder mScratch;
  std::vector<std::string> mLinks;
};

TEST_F(CouchDump31, StampsTheVersionedDocumentsAndListsUnconfiguredLinks) {
  // Each entry would show a different slip: the double blank and 1.50 a rewritten text, L2 an
  // empty effectivity taken for none, the note a word search taken for a type, and the project
  // status a version stamped on a document that must keep its own.
  const std::vector<std::string> kept = {
      R"({"id":"part7",  "type":"partmetadata","n":1.50})",
      R"({"id":"L1","type":"linkmetadata","x":[1, 2]})",
      R"({"id":"L2","type":"linkmetadata","effectivity":{}})",
      R"({"id":"note","text":"a linkmetadata mention [ unparsed"})",
      R"({"id":"com.3davavi:projectstatus","type":"conf","version":"7.0"})",
      R"({"id":"L3","type":"linkmetadata"})",
  };
  std::vector<std::string> input = kept;
  input.push_back(R"({"id":"com.3davavi:scripts","type":"conf","version":"7.0"})");
  input.push_back(R"({"id":"com.3davavi:effectivities","version":"7.0","list":[]})");
  // An entry from before the run, to show that the list is extended.
  mLinks = {"earlier"};
  write(input);
  ASSERT_TRUE(migrate());
  // L1 and L3 come in the order of the dump; L2 is missing since its effectivity is present,
  // though empty.
  EXPECT_EQ(mLinks, (std::vector<std::string>{"earlier", "L1", "L3"}));
  std::string project;
  std::vector<std::string> documents;
  ASSERT_TRUE(ReadPack3(output(), project, documents));
  EXPECT_EQ(project, "8.0");
  ASSERT_EQ(documents.size(), input.size());
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(documents[i], kept[i]);
  // The two stamped documents come last. They are parsed before the comparison, so the layout of
  // the rewritten text does not matter.
  for (std::size_t i = kept.size(); i < documents.size(); ++i) {
    qz::qzVariant::qzVariantMapImpl document;
    ASSERT_TRUE(qz::json::Json2Variant::Convert(documents[i].data(), documents[i].size(), document));
    EXPECT_EQ(steptest::Member(document, "version"), "8.0") << documents[i];
  }
}

TEST_F(CouchDump31, RefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    std::vector<std::string> documents;
    std::uint32_t major;
    const char* line;
    std::string raw = {};
  };
  // The third case has a numeric id and the scripts name under another member, so a search for
  // that name in the raw text would not do. The two project cases hold no documents: the version
  // alone must be enough to refuse them.
  const std::vector<Case> cases = {
      {"parse error", {R"({"id":"L","type":"linkmetadata")"}, 7, "Json parsing error"},
      {"no id", {R"({"_id":"L","type":"linkmetadata"})"}, 7, "id is missing"},
      {"id not text", {R"({"id":4,"x":"com.3davavi:scripts"})"}, 7, "id is missing"},
      {"project 8.0", {}, 8, "Invalid project db version"},
      {"project 6.0", {}, 6, "Invalid project db version"},
      {"size 0", {R"({"id":"a"})"}, 7, "Invalid document size", steptest::U32(0)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    write(test.documents, test.major, 0, test.raw);
    qztest::LogCapture capture;
    EXPECT_FALSE(migrate());
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", test.line));
  }
  // Written without the helper, which always writes version 3.
  steptest::WritePack(input(), 2, steptest::kZip, "");
  qztest::LogCapture capture;
  EXPECT_FALSE(migrate());
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Invalid cdb dump version"));
}

// A record that claims nearly 4 GiB, or 256 MiB and a byte, of a short
// file, and an output whose writes fail: each fails, none allocates what the
// size claims.
TEST_F(CouchDump31, HostileSizesAndAFailingWriteFail) {
  // The first size is 16 bytes short of 4 GiB, the second is 268435457 bytes; the document that
  // follows has only a few dozen.
  for (const std::uint32_t size : {0xFFFFFFF0u, (256u << 20) + 1u}) {
    SCOPED_TRACE(size);
    write({R"({"id":"com.3davavi:scripts","version":"7.0"})"}, 7, 0,
          steptest::U32(size) + R"({"id":"L","type":"linkmetadata"})");
    EXPECT_FALSE(migrate());
  }
  write({R"({"id":"com.3davavi:scripts","version":"7.0"})", R"({"id":"L","type":"linkmetadata"})"});
  // On Linux, writes to this device fail as on a full disk. The skip comes after the size checks,
  // so those still count on systems without it.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  qztest::LogCapture capture;
  EXPECT_FALSE(mStep.migrateCouchDbDump(input(), "/dev/full", mLinks));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", ""));
}

TEST_F(CouchDump31, TruncatedPacksFailAndNeverCrash) {
  write({R"({"id":"com.3davavi:scripts","version":"7.0"})", R"({"id":"L","type":"linkmetadata"})"});
  const std::string whole = steptest::ReadFile(input());
  // Cuts the pack at every length from 0 up to one byte short of the whole, so cuts inside the
  // header, a size field and the compressed data are all met.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    steptest::WriteFile(input(), whole.substr(0, size));
    // A cut run may have added links before it failed, and they would pile up over the loop.
    mLinks.clear();
    EXPECT_FALSE(migrate());
  }
  steptest::WriteFile(input(), whole);
  // The uncut bytes pass, so the failures above come from the cuts and not from the pack itself.
  EXPECT_TRUE(migrate());
}

} // namespace
