// A package's "data.cdb" from project version 6.0 to 7.0, read back by the
// engine's pack reader.

#include "QzLogCapture.h"
#include "Step30TestSupport.h"

#include <JsonKit/Json2Variant.h>
#include <MigrationEngine/JsonDocumentPackReader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The base class hands documents to these callbacks. They do nothing here because ReadPack3 pulls
// the documents itself with readNextDocument and takes each one from the read buffer.
class PullReader : public kv::JsonDocumentPackReader {
protected:
  void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType) override {}
  bool onDocument(const char*, std::uint64_t) override { return true; }
  void onEndReadPack() override {}
};

/// The documents of a pack of version 3 and its project version; false
/// when it does not read to its end.
bool ReadPack3(const std::string& path, std::string& project, std::uint32_t& compression,
               std::vector<std::string>& documents) {
  // The outputs are set only once the pack has opened as version 3. On a later failure `documents`
  // keeps what was read up to then, so callers must check the result first.
  PullReader reader;
  if (!reader.initJsonDocumentPack(path) || reader.getPackVersion() != 3) return false;
  project = reader.getProjectDbVersion().toSignedVersionString();
  compression = reader.getCompressionType();
  // A false return from readNextDocument is a failed read, while the end of the pack is a
  // successful read that sets `end`. The flag is tested before the buffer is copied, so the call
  // that reports the end adds no document.
  for (;;) {
    bool end = false;
    if (!reader.readNextDocument(end)) return false;
    if (end) return true;
    documents.emplace_back(reader.getReadBuffer().begin(), reader.getReadBuffer().end());
  }
}

// Each test writes a pack to input(), runs the step on it with migrate(), and reads output() back
// with ReadPack3. The two paths differ, so the source pack can still be compared or rewritten
// after a run.
class CouchDump30 : public ::testing::Test {
protected:
  std::string input() const { return mScratch.file("data.cdb"); }
  std::string output() const { return mScratch.file("data.cdb.bak"); }
  // The defaults give project version 6.0, the one this step accepts. `raw` carries bytes that are
  // no well-formed record, such as a document size of 0. The pack version is fixed at 3, so a case
  // with another version has to call WritePack itself.
  void write(const std::vector<std::string>& documents, std::uint32_t major = 6,
             std::uint32_t minor = 0, const std::string& raw = "") {
    steptest::WritePack(input(), 3, steptest::kLzma, steptest::Records(documents, raw),
                        {major, minor});
  }
  bool migrate() { return mStep.migrateCouchDbDump(input(), output()); }

  MigrationStep_3_0_to_3_1 mStep;
  steptest::ScratchFolder mScratch;
};

TEST_F(CouchDump30, ConfigurationDocumentsChangeAndTheRestIsCopied) {
  // The double space and the 1.50 would not be sure to outlive a parse and a rewrite. The byte
  // comparison below therefore shows that this document was copied as it stood.
  const std::string plain = R"({"id":"part7",  "type":"partmetadata","n":1.50})";
  const std::string mention =
      R"({"id":"part8","type":"partmetadata","description":"see com.3davavi:scripts"})";
  // Six documents go in and four come out: the project status and the converter scripts are
  // dropped. The others keep their order, so the results are plain at 0, settings at 1, mention at
  // 2 and scripts at 3.
  write({plain,
         R"({"id":"com.3davavi:projectstatus","type":"conf"})",
         R"({"id":"com.3davavi:defaultsettings","type":"conf","version":"6.0","settings":{"units":"mm"}})",
         mention,
         R"({"id":"com.3davavi:converterscripts","type":"conf"})",
         R"({"id":"com.3davavi:scripts","type":"conf","version":"6.0"})"});
  ASSERT_TRUE(migrate());
  std::string project;
  std::uint32_t compression = 0;
  std::vector<std::string> documents;
  ASSERT_TRUE(ReadPack3(output(), project, compression, documents));
  EXPECT_EQ(project, "7.0");
  EXPECT_EQ(compression, steptest::kLzma);
  ASSERT_EQ(documents.size(), 4u);
  EXPECT_EQ(documents[0], plain);
  qz::qzVariant::qzVariantMapImpl settings;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(documents[1].data(), documents[1].size(), settings));
  EXPECT_EQ(steptest::Member(settings, "version"), "7.0");
  const auto& map = settings["settings"].getMap();
  EXPECT_EQ(map.find("units")->second.getString(), "mm");
  const auto& profiles = map.find("dynamiclowdefprofiles")->second.getMap();
  // The two added profiles are 2^20 and 2^21. The size check after them fails if the step adds a
  // third.
  EXPECT_EQ(profiles.find("standard")->second.toInteger(), 1048576);
  EXPECT_EQ(profiles.find("high")->second.toInteger(), 2097152);
  EXPECT_EQ(profiles.size(), 2u);
  // Parsed for its mention, but its content is kept.
  qz::qzVariant::qzVariantMapImpl described;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(documents[2].data(), documents[2].size(), described));
  EXPECT_EQ(steptest::Member(described, "description"), "see com.3davavi:scripts");
  EXPECT_FALSE(described.contains("version"));
  EXPECT_NE(documents[3].find(R"("version":"7.0")"), std::string::npos);
}

TEST_F(CouchDump30, ProfilesThatExistAreKept) {
  // The input has no "version", so the step must add the field and not just replace it. The
  // closing brace in the text searched for below shows that no "high" profile was added beside the
  // stored "standard".
  write({R"({"id":"com.3davavi:defaultsettings","settings":{"dynamiclowdefprofiles":{"standard":5}}})"});
  ASSERT_TRUE(migrate());
  std::string project;
  std::uint32_t compression = 0;
  std::vector<std::string> documents;
  ASSERT_TRUE(ReadPack3(output(), project, compression, documents));
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_NE(documents[0].find(R"({"standard":5})"), std::string::npos) << documents[0];
  EXPECT_NE(documents[0].find(R"("version":"7.0")"), std::string::npos);
}

TEST_F(CouchDump30, RefusedDumps) {
  // The cases keep a pointer into this string, so it must outlive the table.
  const std::string settingsLine =
      "Missing or invalid 'settings' in 'com.3davavi:defaultsettings' document";
  const struct {
    const char* name;
    std::uint32_t version, major, minor;
    std::vector<std::string> documents;
    std::string raw;
    const char* line;
  } cases[] = {
      {"version 2", 2, 6, 0, {}, "", "Invalid dump version"},
      {"project 7.0", 3, 7, 0, {}, "", "Invalid project db version"},
      {"project 6.1", 3, 6, 1, {}, "", "Invalid project db version"},
      {"no settings", 3, 6, 0, {R"({"id":"com.3davavi:defaultsettings"})"}, "",
       settingsLine.c_str()},
      {"settings a string", 3, 6, 0,
       {R"({"id":"com.3davavi:defaultsettings","settings":"x"})"}, "", settingsLine.c_str()},
      {"size 0", 3, 6, 0, {R"({"id":"a"})"}, steptest::U32(0), "Invalid document size"},
      {"no JSON", 3, 6, 0, {R"({"id":"com.3davavi:scripts")"}, "", "Json parsing error"},
      {"id not text", 3, 6, 0, {R"({"id":4,"x":"com.3davavi:"})"}, "", "id is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // write() can only make version 3 packs, so the version 2 case builds its own with an empty
    // body.
    if (c.version == 3)
      write(c.documents, c.major, c.minor, c.raw);
    else
      steptest::WritePack(input(), c.version, steptest::kLzma, "", {c.major, c.minor});
    // A capture for each case keeps a line logged by an earlier one from satisfying this check.
    qztest::LogCapture capture;
    EXPECT_FALSE(migrate());
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", c.line));
  }
  // A mention in a document that is no JSON, or without a text "id".
  for (const std::string& bad : {std::string(R"({"id":"com.3davavi:scripts")"),
                                 std::string(R"({"id":4,"x":"com.3davavi:"})")}) {
    SCOPED_TRACE(bad);
    write({bad});
    EXPECT_FALSE(migrate());
  }
}

TEST_F(CouchDump30, EveryCutOfTheDumpIsRefusedCleanly) {
  write({R"({"id":"com.3davavi:scripts","version":"6.0"})", R"({"id":"x","type":"conf"})"});
  const std::string whole = steptest::ReadFile(input());
  // The cuts run from the empty file to one byte short of the whole, through the header and the
  // body alike. The full pack is migrated last, which shows that the refusals came from the cuts
  // and not from the content, and that nothing a refused run left at output() blocks a later one.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    steptest::WriteFile(input(), whole.substr(0, cut));
    EXPECT_FALSE(migrate());
  }
  steptest::WriteFile(input(), whole);
  EXPECT_TRUE(migrate());
}

} // namespace
