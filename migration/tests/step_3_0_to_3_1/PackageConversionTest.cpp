// The conversions of an unpacked 3.0 package: build properties into one JSON
// document, the empty dynamic low-definition file read back by LiveGenCore.

#include "QzLogCapture.h"
#include "Step30TestSupport.h"
#include "StoredDataDecoders.h"

#include <JsonKit/Json2Variant.h>
#include <LiveGenCore/DynamicLowDefFileStreaming.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using steptest::Sql;

// Runs two conversions of the step one at a time, each against a small database and a scratch
// folder. migrateBuildProperties turns property rows into a single JSON document;
// GenerateDynamicLowdef takes the compression level from such a document and writes the
// low-definition file into the data folder. The database is made in the form the conversion
// expects, or deliberately in a wrong one, and useDatabase points the shared context at it.
// Results are judged by querying the table, loading the file and reading the captured log.
class PackageConversion : public ::testing::Test {
protected:
  // Only names and paths are stored, so a test may drop and remake the database under the same
  // name afterwards without calling this again. The project name "p1" shows up later as the single
  // tag of the converted document.
  void useDatabase(const std::string& db) {
    mParts.mParameters.mPgParameters.mDbName = db;
    mParts.mParameters.mProjectDbName = "p1";
    mParts.mParameters.mDataFolder = mFolder.path();
  }
  // Must stay the name the step itself writes in the data folder, or the checks for a missing file
  // would pass without meaning.
  std::string lowDef() const { return mFolder.file("DynamicLowDef.bin.compressed"); }

  MigrationStep_3_0_to_3_1 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mFolder;
};

// Covers each kind of treatment: buildid is kept, buildversion is raised from 6.0 to 7.0, and the
// text of limitaabb is parsed into an array. The old tag and the rotation tolerance 0.5 are
// replaced by ["p1"] and 0, while fullaabb and the translation tolerance, absent from the rows,
// are added as [] and 0. The root part number remains a string.
TEST_F(PackageConversion, PropertiesBecomeOneDocument) {
  const std::string db = "step30_properties";
  steptest::MakeKeyValueBuildDb(db, {{"buildid", "b1"},
                                     {"compressionlevel", "Zip"},
                                     {"buildversion", "6.0"},
                                     {"limitaabb", "[0,0,0,10,10,10]"},
                                     {"rootpartnumber", "42"},
                                     {"tags", "old"},
                                     {"xformtolerancerotation", "0.5"}});
  useDatabase(db);
  ASSERT_TRUE(mStep.migrateBuildProperties(mParts.context()));
  EXPECT_EQ(Sql("SELECT count(*) FROM \"ZeRirAro\".\"BuildProperties\"", db), "1");
  // json_typeof is part of the text so that "42" and 42 differ, and sorting by key makes the order
  // of the document irrelevant.
  EXPECT_EQ(Sql("SELECT string_agg(key || '=' || json_typeof(value) || ':' || value::text, ' ' "
                "ORDER BY key) FROM json_each((SELECT jsondata FROM "
                "\"ZeRirAro\".\"BuildProperties\" WHERE id = 1))",
                db),
            "buildid=string:\"b1\" buildversion=string:\"7.0\" compressionlevel=string:\"Zip\" "
            "fullaabb=array:[] limitaabb=array:[0,0,0,10,10,10] "
            "rootpartnumber=string:\"42\" tags=array:[\"p1\"] "
            "xformtolerancerotation=number:0 xformtolerancetranslation=number:0");
  // The table holds one row at most.
  EXPECT_NE(steptest::QueryError(
                "INSERT INTO \"ZeRirAro\".\"BuildProperties\" (jsondata) VALUES ('{}')", db),
            "");
  // The readers of the 3.1 form now find the package's version there.
  qz::qzIoDeviceDelegable::DelegableType type = 0;
  EXPECT_TRUE(kv::migration::steps::readBuildCompressionType(mParts.context(),
                                                             mParts.mParameters.mPgParameters,
                                                             type));
  EXPECT_EQ(type, steptest::kZip);
}

TEST_F(PackageConversion, PropertiesThatAreNotRowsAreLeftAsTheyAre) {
  const std::string db = "step30_properties_bad";
  // A box that is not JSON fails the reading; the old rows stay.
  steptest::MakeKeyValueBuildDb(db, {{"buildid", "b1"}, {"limitaabb", "[0,0"}});
  useDatabase(db);
  EXPECT_FALSE(mStep.migrateBuildProperties(mParts.context()));
  // Both original rows are still there, so the parsing failed before the table was replaced.
  EXPECT_EQ(Sql("SELECT count(*) FROM \"ZeRirAro\".\"BuildProperties\"", db), "2");
  // Already in the 3.1 form: no property_name column.
  steptest::MakeJsonBuildDb(db, R"({"buildversion":"7.0"})");
  // Running the conversion again on a converted database is therefore a failure, not a silent
  // success, and the document keeps its content.
  EXPECT_FALSE(mStep.migrateBuildProperties(mParts.context()));
  EXPECT_EQ(Sql("SELECT jsondata->>'buildversion' FROM \"ZeRirAro\".\"BuildProperties\"", db),
            "7.0");
}

TEST_F(PackageConversion, DynamicLowDefinitionIsAnEmptyGroupList) {
  const std::string db = "step30_lowdef";
  const struct {
    const char* level;
    of::ofBuildProperties::CompressionMethod method;
  } cases[] = {{"Raw", of::ofBuildProperties::CL_Raw},
               {"Zip", of::ofBuildProperties::CL_Zip},
               {"Lzma", of::ofBuildProperties::CL_Lzma}};
  useDatabase(db);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    steptest::MakeJsonBuildDb(db, std::string(R"({"compressionlevel":")") + c.level + "\"}");
    // The leftover is longer than the 8 bytes of the Raw result, so a write that did not truncate
    // would leave a tail behind.
    steptest::WriteFile(lowDef(), "an older file, longer than the new one");
    ASSERT_TRUE(MigrationStep_3_0_to_3_1::GenerateDynamicLowdef(mParts.context()));
    // The explicit length 8 keeps the zero bytes, as a plain literal would end after the first
    // byte. The compressed forms are checked only by loading them.
    if (std::string(c.level) == "Raw")
      EXPECT_EQ(steptest::ReadFile(lowDef()), std::string("\x01\0\0\0\0\0\0\0", 8));
    // Starts with one group, so an empty list afterwards proves that the loader cleared it.
    std::vector<of::DynamicLowDef::ClientConnexityData> groups(1);
    EXPECT_TRUE(of::DynamicLowDef::FileStreaming::LoadDynamicLowDefUtf8(lowDef(), c.method, groups));
    EXPECT_TRUE(groups.empty());
  }
}

TEST_F(PackageConversion, DynamicLowDefinitionNeedsAKnownLevel) {
  const std::string db = "step30_lowdef_bad";
  useDatabase(db);
  // Level names are case-sensitive: "zip" is refused although "Zip" is known, and so is an empty
  // name.
  for (const char* level : {"zip", ""}) {
    SCOPED_TRACE(level);
    steptest::MakeJsonBuildDb(db, std::string(R"({"compressionlevel":")") + level + "\"}");
    qztest::LogCapture capture;
    EXPECT_FALSE(MigrationStep_3_0_to_3_1::GenerateDynamicLowdef(mParts.context()));
    EXPECT_EQ(capture.count("GenerateDynamicLowdef : Failed to create compressor device"), 1);
    // A refused level must not leave an empty file that could pass for a result.
    EXPECT_FALSE(std::filesystem::exists(lowDef()));
  }
  // No level at all: false without a line.
  steptest::MakeJsonBuildDb(db, "{}");
  // Removes the row itself, so the query for the level finds nothing, unlike the empty level
  // above, which is found and refused.
  Sql("DELETE FROM \"ZeRirAro\".\"BuildProperties\"", db);
  qztest::LogCapture capture;
  EXPECT_FALSE(MigrationStep_3_0_to_3_1::GenerateDynamicLowdef(mParts.context()));
  // Has to come before the next case, which logs a critical line into this same capture.
  EXPECT_FALSE(capture.has(qz::CRITICAL, "", "GenerateDynamicLowdef"));
  // A folder that cannot take the file.
  steptest::MakeJsonBuildDb(db, R"({"compressionlevel":"Raw"})");
  // This folder is never created, so the level is accepted and the failure comes from opening the
  // file.
  mParts.mParameters.mDataFolder = mFolder.file("missing");
  EXPECT_FALSE(MigrationStep_3_0_to_3_1::GenerateDynamicLowdef(mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "GenerateDynamicLowdef : Failed to create " +
                                                mFolder.file("missing")));
}

TEST_F(PackageConversion, DynamicLowDefinitionOnAFullDiskFails) {
  const std::string db = "step30_lowdef_full";
  useDatabase(db);
  // On Linux /dev/full opens normally and fails each write for lack of space, so creating the file
  // succeeds and only writing can fail. The link is made once and must survive all three levels,
  // which holds as long as the step writes through it.
  std::filesystem::create_symlink("/dev/full", lowDef());
  for (const char* level : {"Raw", "Zip", "Lzma"}) {
    SCOPED_TRACE(level);
    steptest::MakeJsonBuildDb(db, std::string(R"({"compressionlevel":")") + level + "\"}");
    qztest::LogCapture capture;
    EXPECT_FALSE(MigrationStep_3_0_to_3_1::GenerateDynamicLowdef(mParts.context()));
    // The compressors keep the bytes until they end: the write fails as
    // the file closes.
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", "GenerateDynamicLowdef : Failed to write " + lowDef()));
  }
}

} // namespace
