// A package's "data.cdb" rewritten from pack version 2 to 3, and the
// two-pass rewriter with its part files, read back by the engine's reader.

#include "DocumentPackRewriter.h"
#include "ParcelaTestSupport.h"
#include "QzLogCapture.h"

#include <MigrationEngine/JsonDocumentPackReader.h>
#include <MigrationEngine/JsonDocumentPackWriter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using kv::migration::steps::DocumentPackRewriter;

/// Every record of a pack of version 3, and its header.
struct ReadBack {
  // Set last, once the end of the pack was reached, so false can go together with a filled header
  // and some documents.
  bool mOk = false;
  std::uint32_t mCompression = 0;
  std::string mProject;
  std::vector<std::string> mDocuments;
};

class PullReader : public kv::JsonDocumentPackReader {
protected:
  void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType) override {}
  bool onDocument(const char*, std::uint64_t) override { return true; }
  void onEndReadPack() override {}
};

// A pack that cannot be opened, or whose version is not 3, gives a ReadBack with mOk false.
// AnOutputThatIsTheInputIsRefused relies on this to show that a dump is still of version 2.
ReadBack ReadPack3(const std::string& path) {
  ReadBack back;
  PullReader reader;
  if (!reader.initJsonDocumentPack(path) || reader.getPackVersion() != 3) return back;
  back.mCompression = reader.getCompressionType();
  back.mProject = reader.getProjectDbVersion().toSignedVersionString();
  for (;;) {
    bool end = false;
    // A read error in the middle returns what was collected so far without setting mOk, which
    // keeps a truncated pack apart from one that ends properly.
    if (!reader.readNextDocument(end)) return back;
    if (end) break;
    back.mDocuments.emplace_back(reader.getReadBuffer().begin(), reader.getReadBuffer().end());
  }
  back.mOk = true;
  return back;
}

/// Files of the folder whose names start with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

class CouchDump : public ::testing::Test {
protected:
  std::string input() const { return mScratch.file("data.cdb"); }
  std::string output() const { return mScratch.file("data.cdb.bak"); }
  bool migrate() { return mStep.migrateCouchDbDump(input(), output()); }
  // The trailing underscore matters: part files are named after the output plus "_0" and so on,
  // while "data.cdb.bak" itself is a valid result and must not count.
  std::vector<std::string> leftovers() const {
    return FilesStartingWith(mScratch.path(), "data.cdb.bak_");
  }

  // One step serves a whole test, so the configuration documents it collects could carry over from
  // one migrate() to the next. BrokenDumpsAreRefusedWithoutLeftovers checks that each failed run
  // leaves none.
  MigrationStep_2_2_to_3_0 mStep;
  steptest::ScratchFolder mScratch;
};

TEST_F(CouchDump, DocumentsAreRewrittenGroupedByTypeAndId) {
  // Ten records go in and six come out: the project status and converter scripts documents are
  // dropped, and link9 and the scripts document each occur twice. The record of view1 has "id"
  // instead of "_id" and is accepted too.
  steptest::WritePack(
      input(), 2, steptest::kLzma,
      steptest::Records({
          R"({"_id":"com.3davavi:scripts","_rev":"3-abc","type":"conf"})",
          R"({"_id":"link9","_rev":"1-x","type":"linkmetadata","name":"first"})",
          R"({"_id":"com.3davavi:projectstatus","type":"projectdocument","version":"5.0"})",
          R"({"_id":"com.3davavi:converterscripts","type":"conf"})",
          R"({"_id":"com.3davavi:indexmapping","type":"projectdocument","version":"5.0","ts":3})",
          R"({"id":"view1","type":"conf","ts":17})",
          R"({"_id":"link9","type":"linkmetadata","name":"second"})",
          R"({"_id":"com.3davavi:scripts","type":"conf","ts":4})",
          R"({"_id":"att","type":"attacheddocument","ts":2})",
          R"({"_id":"part1","type":"partmetadata"})",
      }));
  ASSERT_TRUE(migrate());
  EXPECT_TRUE(leftovers().empty());

  const std::string bytes = steptest::ReadFile(output());
  // The header is checked as raw bytes, four 32-bit words that stand uncompressed before the
  // stream: pack version, compression kind, then 6 and 0, which the reader reports as project
  // version "6.0".
  EXPECT_EQ(bytes.substr(0, 16), steptest::Words({3, steptest::kLzma, 6, 0}));
  // In the documents read back, "_id" has become "id", "_rev" is gone, a missing "ts" is 0 and the
  // keys are sorted. The version is 6.0 in the index mapping, which had 5.0, and in the scripts
  // document, which had none; view1, also of type conf, gets none. In the configuration list the
  // scripts document follows view1, because its second reading replaced the entry of the first.
  const ReadBack back = ReadPack3(output());
  ASSERT_TRUE(back.mOk);
  EXPECT_EQ(back.mCompression, steptest::kLzma);
  EXPECT_EQ(back.mProject, "6.0");
  // Type code first (project documents 1 ... conf 5), then the id; a key
  // read twice keeps its last document.
  EXPECT_EQ(back.mDocuments,
            (std::vector<std::string>{
                R"({"id":"com.3davavi:indexmapping","ts":3,"type":"projectdocument","version":"6.0"})",
                R"({"id":"att","ts":2,"type":"attacheddocument"})",
                R"({"id":"part1","ts":0,"type":"partmetadata"})",
                R"({"id":"link9","name":"second","ts":0,"type":"linkmetadata"})",
                R"({"id":"com.3davavi:scripts","ts":4,"type":"conf","version":"6.0"})",
                R"({"id":"view1","ts":17,"type":"conf"})",
            }));
  // One entry per configuration document, the last one read, in reading order.
  EXPECT_EQ(mStep.getConfDocuments(),
            (MigrationStep_2_2_to_3_0::tConfDocuments{{17, "view1"}, {4, "com.3davavi:scripts"}}));
}

// The scripts document comes first in the dump and last in the output, since conf sorts after the
// other two types. It gains a version although it had none, whereas the project document without
// one stays without.
TEST_F(CouchDump, TheScriptsDocumentKeepsOnlyItsFields) {
  steptest::WritePack(input(), 2, steptest::kZip,
                      steptest::Records({R"({"_id":"com.3davavi:scripts","_rev":"7-f","type":"conf"})",
                                         R"({"_id":"p","type":"projectdocument"})",
                                         R"({"_id":"l","type":"linkmetadata"})"}));
  ASSERT_TRUE(migrate());
  const ReadBack back = ReadPack3(output());
  ASSERT_TRUE(back.mOk);
  EXPECT_EQ(back.mCompression, steptest::kZip);
  ASSERT_EQ(back.mDocuments.size(), 3u);
  EXPECT_EQ(back.mDocuments[0], R"({"id":"p","ts":0,"type":"projectdocument"})");
  EXPECT_EQ(back.mDocuments[1], R"({"id":"l","ts":0,"type":"linkmetadata"})");
  EXPECT_EQ(back.mDocuments[2], R"({"id":"com.3davavi:scripts","ts":0,"type":"conf","version":"6.0"})");
  EXPECT_EQ(mStep.getConfDocuments(),
            (MigrationStep_2_2_to_3_0::tConfDocuments{{0, "com.3davavi:scripts"}}));
}

TEST_F(CouchDump, BrokenDumpsAreRefusedWithoutLeftovers) {
  const std::string good = steptest::Records({R"({"_id":"a","type":"conf"})"});
  // The record cut short announces 40 bytes but holds 11. The numeric "_id" is refused although a
  // usable "id" stands next to it, so "id" does not step in for a bad "_id".
  const struct {
    const char* name;
    std::uint32_t version;
    std::string stream;
    const char* line; // null: no line of the step's own
  } cases[] = {
      {"version 3", 3, good, "Invalid dump version"},
      {"version 1", 1, good, "Invalid dump version"},
      {"record of size 0", 2, steptest::LengthAndText(0, "") + good, "Invalid document size"},
      {"record beyond the cap", 2, steptest::LengthAndText(0xFFFFFFFFu, "{}"), "Invalid document size"},
      {"record cut short", 2, steptest::LengthAndText(40, R"({"_id":"a"})"), nullptr},
      {"no JSON", 2, steptest::Records({"not json"}), nullptr},
      {"no id", 2, steptest::Records({R"({"type":"conf"})"}), nullptr},
      {"id not a string", 2, steptest::Records({R"({"_id":7,"id":"x","type":"conf"})"}), nullptr},
      {"no type", 2, steptest::Records({R"({"_id":"a"})"}), nullptr},
      {"unknown type", 2, steptest::Records({R"({"_id":"a","type":"raster"})"}), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steptest::WritePack(input(), c.version, steptest::kLzma, c.stream);
    // Made anew in each round, so a line logged for an earlier case cannot satisfy this one.
    qztest::LogCapture capture;
    EXPECT_FALSE(migrate());
    if (c.line) {
      EXPECT_TRUE(capture.has(qz::CRITICAL, "", c.line));
    }
    EXPECT_TRUE(leftovers().empty());
    EXPECT_TRUE(mStep.getConfDocuments().empty());
  }
  std::filesystem::remove(input());
  EXPECT_FALSE(migrate());
}

TEST_F(CouchDump, EveryCutOfAValidDumpFailsCleanly) {
  steptest::WritePack(input(), 2, steptest::kLzma,
                      steptest::Records({R"({"_id":"com.3davavi:scripts","type":"conf"})",
                                         R"({"_id":"l1","type":"linkmetadata","ts":5})"}));
  const std::string whole = steptest::ReadFile(input());
  // The cuts run from an empty file through the header into the compressed stream, up to a file
  // that lacks just its last byte. Even that one has to fail, so an incomplete end of the stream
  // counts as an error.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    steptest::WriteFile(input(), whole.substr(0, length));
    EXPECT_FALSE(migrate());
    EXPECT_TRUE(leftovers().empty());
  }
  steptest::WriteFile(input(), whole);
  EXPECT_TRUE(migrate());
}

TEST_F(CouchDump, AnOutputThatIsTheInputIsRefused) {
  steptest::WritePack(input(), 2, steptest::kLzma,
                      steptest::Records({R"({"_id":"a","type":"conf"})"}));
  // The two paths differ as text but lead to the same file, so comparing names would not notice
  // it. Writing to the output would then destroy the dump that is being read.
  std::filesystem::create_symlink(input(), output());
  qztest::LogCapture capture;
  EXPECT_FALSE(migrate());
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "DumpCouchDb : Destination is the source file"));
  EXPECT_FALSE(ReadPack3(input()).mOk);
  EXPECT_EQ(steptest::ReadFile(input()).substr(0, 4), steptest::U32(2));
}

TEST_F(CouchDump, TheLeftoversOfAStoppedRunAreReplaced) {
  steptest::WritePack(input(), 2, steptest::kLzma,
                      steptest::Records({R"({"_id":"a","type":"conf"})"}));
  // Both the output and its first part file exist with junk in them. Had the new run appended to
  // either one, reading back would not give exactly one document.
  steptest::WriteFile(output(), std::string(64, 'x'));
  steptest::WriteFile(output() + "_0", std::string(64, 'y'));
  ASSERT_TRUE(migrate());
  EXPECT_TRUE(leftovers().empty());
  const ReadBack back = ReadPack3(output());
  ASSERT_TRUE(back.mOk);
  EXPECT_EQ(back.mDocuments, (std::vector<std::string>{R"({"id":"a","ts":0,"type":"conf"})"}));
}

TEST_F(CouchDump, AFullDiskFailsTheRewrite) {
  // Big enough that the compressed stream reaches the disk before it ends.
  std::vector<std::string> documents;
  for (int i = 0; i < 64; ++i)
    documents.push_back(R"({"_id":"l)" + std::to_string(i) + R"(","type":"linkmetadata","pad":")" +
                        std::string(1 << 14, char('a' + i % 26)) + "\"}");
  steptest::WritePack(input(), 2, steptest::kRaw, steptest::Records(documents));
  // On Linux a write to /dev/full fails for lack of space. The link affects the output alone: part
  // files have names of their own in the scratch folder, so it is the final pack that cannot be
  // written.
  std::filesystem::create_symlink("/dev/full", output());
  EXPECT_FALSE(migrate());
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(mStep.getConfDocuments().empty());
}

// The rewriter itself, as the later steps use it: reading order, part files
// started at the part size, every one removed.
class Rewriter : public ::testing::Test {
protected:
  /// A pack of version 3 written by the engine's writer.
  void writeInput(std::uint32_t kind, const std::vector<std::string>& documents) {
    // The ASSERT macros return from the current function, so they need one without a return value,
    // and a failure here does not by itself stop the calling test.
    kv::JsonDocumentPackWriter writer;
    ASSERT_TRUE(writer.initJsonDocumentPack(mScratch.file("in.cdb"), kind, 1, 6, 0));
    for (const std::string& document : documents)
      ASSERT_TRUE(writer.addDocument(document.data(), document.size()));
    ASSERT_TRUE(writer.closeJsonDocumentPack());
  }
  bool rewrite(const DocumentPackRewriter::Settings& settings,
               const DocumentPackRewriter::Handler& handler) {
    PullReader reader;
    return reader.initJsonDocumentPack(mScratch.file("in.cdb")) &&
           DocumentPackRewriter::Rewrite(reader, mScratch.file("out.cdb"), settings, handler,
                                         &mOutcome);
  }

  steptest::ScratchFolder mScratch;
  DocumentPackRewriter::Outcome mOutcome;
};

TEST_F(Rewriter, MoreThanOnePartFileKeepsTheReadingOrder) {
  // 101 documents of 1 MiB: the part file of 100 MiB is full after the 100th.
  std::vector<std::string> documents;
  for (int i = 0; i < 101; ++i)
    documents.push_back(R"({"n":)" + std::to_string(i) + R"(,"pad":")" +
                        std::string(1 << 20, char('a' + i % 26)) + "\"}");
  writeInput(steptest::kRaw, documents);
  DocumentPackRewriter::Settings settings;
  // writeInput passes project version 6.0, so the "7.0" read back comes from this setting.
  settings.mProjectDbMajor = 7;
  std::uint64_t calls = 0;
  // The second document, the one with "n":1, is dropped: it counts as read but not as written, 101
  // against 100, and the erase at index 1 below takes it out of the expected list.
  ASSERT_TRUE(rewrite(settings, [&](DocumentPackRewriter::Record& record) {
    record.mDrop = ++calls == 2;
    return true;
  }));
  EXPECT_EQ(mOutcome.mRecordsRead, 101u);
  EXPECT_EQ(mOutcome.mRecordsWritten, 100u);
  EXPECT_EQ(mOutcome.mPartFiles, 2u);
  EXPECT_TRUE(FilesStartingWith(mScratch.path(), "out.cdb_").empty());
  const ReadBack back = ReadPack3(mScratch.file("out.cdb"));
  ASSERT_TRUE(back.mOk);
  EXPECT_EQ(back.mProject, "7.0");
  documents.erase(documents.begin() + 1);
  EXPECT_EQ(back.mDocuments, documents);
}

TEST_F(Rewriter, KeysOrderTheOutputAndTheLastOfAKeyWins) {
  writeInput(steptest::kZip, {"b1", "a1", "b2", "c1", "a2"});
  DocumentPackRewriter::Settings settings;
  settings.mOrder = DocumentPackRewriter::Order::ByKey;
  // A rewritten record such as "<b1>" has 4 bytes and exceeds this size. At least five part files
  // for five records means that b1 and a1 were stored too, though b2 and a2 replace them in the
  // result.
  settings.mPartFileSize = 3; // a part file per record or so
  // The group is compared before the key: c1 has group 0 and comes first although its key is the
  // largest, then a and b follow by key. With mRewritten set, mText goes out in place of the
  // record's bytes.
  ASSERT_TRUE(rewrite(settings, [](DocumentPackRewriter::Record& record) {
    const std::string text(record.mBytes, record.mSize);
    record.mGroup = text[0] == 'c' ? 0 : 1;
    record.mKey = text.substr(0, 1);
    record.mRewritten = true;
    record.mText = "<" + text + ">";
    return true;
  }));
  EXPECT_GE(mOutcome.mPartFiles, 5u);
  EXPECT_TRUE(FilesStartingWith(mScratch.path(), "out.cdb_").empty());
  EXPECT_EQ(ReadPack3(mScratch.file("out.cdb")).mDocuments,
            (std::vector<std::string>{"<c1>", "<a2>", "<b2>"}));

  // A handler's refusal ends the run; no part file stays.
  EXPECT_FALSE(rewrite(settings, [](DocumentPackRewriter::Record&) { return false; }));
  EXPECT_TRUE(FilesStartingWith(mScratch.path(), "out.cdb_").empty());
}

TEST_F(Rewriter, PartFilesThatCannotBeMadeFailTheRun) {
  writeInput(steptest::kRaw, {"x"});
  // A directory with the name of the first part file cannot be opened for writing, whatever rights
  // the test runs with.
  std::filesystem::create_directories(mScratch.file("out.cdb_0"));
  qztest::LogCapture capture;
  EXPECT_FALSE(rewrite({}, [](DocumentPackRewriter::Record&) { return true; }));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Fail to open " + mScratch.file("out.cdb_0")));
}

} // namespace
