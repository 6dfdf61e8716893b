/*
 * Pins down the conversions between source model ids and mirror file paths, material ids and name
 * prefixes, material states and 15-byte records, and length units. Most of them are checked in
 * both directions, with malformed input beside the good. Failure is reported differently from one
 * to the next: a path gives id 0, a name gives false, a short record gives default values, and an
 * unknown unit gives a factor of 1.
 */
#include <LiveGenCore/ofMirror.h>
#include <LiveGenCore/ofUnit.h>

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPointer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using of::ofMirror;

TEST(Mirror, IdsAndPaths) {
  // The id splits at 512: the remainder is the folder and the quotient the file, so 1000 = 1 * 512
  // + 488 becomes /488/1.
  EXPECT_EQ(ofMirror::GetFolderIdFromSrcModelId(1000), 488u);
  EXPECT_EQ(ofMirror::GetFileIdFromSrcModelId(1000), 1u);
  EXPECT_EQ(ofMirror::GetMirrorFilePathUtf8(1000, "", ofMirror::sUtf8HighResMirrorFileExt), "/488/1.qub");
  EXPECT_EQ(ofMirror::GetFolderIdFromSrcModelId(4294967295u), 511u);
  EXPECT_EQ(ofMirror::GetFileIdFromSrcModelId(4294967295u), 8388607u);
  EXPECT_EQ(ofMirror::GetSrcModelIdFromParts(8388607u, 511u), 4294967295u);
  // No 256-byte cut: the whole suffix arrives.
  const std::string longSuffix(400, 's');
  EXPECT_EQ(ofMirror::GetMirrorFilePathUtf8(4294967295u, longSuffix, "bin"), "/511/8388607" + longSuffix + ".bin");

  struct Case {
    const char* path;
    std::uint32_t id;
  };
  // Either slash separates, and an underscore suffix or the extension is ignored. Numbers follow C
  // prefixes: 0x10 is 16 and 010 is 8, while 08 is no valid octal number and fails the whole path.
  const Case cases[] = {
      {"/488/1.qub", 1000},     {"\\488\\1.qub", 1000}, {"a/488/1_s.bin", 1000}, {"c:\\m\\488/1", 1000},
      {"1.qub", 0},             {"/abc/1.qub", 0},      {"/488/x1.qub", 0},      {"/488/08.qub", 0},
      {"/0x10/010.qub", 8 * 512 + 16}, {"/-1/1.qub", 0}, {"/4294967296/1.qub", 0}, {"/1/", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ofMirror::GetSrcModelIdFromFilePath(c.path), c.id) << c.path;
  std::uint32_t folder = 77;
  EXPECT_TRUE(ofMirror::GetSrcModelIdPartFromFolder("a/", folder));
  EXPECT_EQ(folder, 0u) << "an empty component reads 0";
}

TEST(Mirror, MaterialIdPrefix) {
  EXPECT_EQ(ofMirror::PreFixNameWithMaterialId("part", 12), "12_part");
  struct Case {
    const char* name;
    bool result;
    std::uint32_t id;
    const char* rest;
  };
  // The name is split at the first underscore. True means only that one was found: "ab_cd_e"
  // succeeds but leaves the id at its old 99, whereas an empty prefix writes 0.
  const Case cases[] = {
      {"12_part", true, 12, "part"}, {"part", false, 0, ""}, {"", false, 0, ""},
      {"ab_cd_e", true, 99, "cd_e"}, {"_x", true, 0, "x"},  {"3_", true, 3, ""},
  };
  for (const Case& c : cases) {
    std::uint32_t id = 99;
    std::string rest = "old";
    EXPECT_EQ(ofMirror::ExtractMaterialIdFromName(c.name, id, rest), c.result) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(rest, c.rest) << c.name;
  }
}

TEST(Mirror, MaterialRecords) {
  const std::vector<std::uint8_t> expected{0, 0, 0, 0, 0, 0, 0, 0xCC, 0xCC, 0xCC, 0, 0, 0, 0, 0xFF};
  EXPECT_EQ(ofMirror::DbDefaultMaterial(), expected);

  qz::qzPointer<qz::qzMaterialState> material(new qz::qzMaterialState());
  material->setShininess(12.5f);
  material->setAmbient({1.0f, 0.5f, 0.0f});
  material->setSpecular({1.5f, -0.5f, std::numeric_limits<float>::quiet_NaN()});
  material->setAlpha(0.5f);
  material->setSpecularLevel(1e30f);
  // The old content must be replaced, not appended to: the size has to come out as 15, not 18.
  std::vector<std::uint8_t> record{1, 2, 3};
  ofMirror::Material2Db(*material, record);
  ASSERT_EQ(record.size(), 15u);
  EXPECT_EQ(record[4], 255);
  // Colours are scaled by 255 and truncated: 0.5 gives 127.5, stored as 127. It therefore reads
  // back as 127/255, about 0.498, not as 0.5.
  EXPECT_EQ(record[5], 127);
  EXPECT_EQ(record[14], 127);
  // Out of range: 1.5 -> 382 -> 126, -0.5 -> -127 -> 129, NaN -> 0, huge -> saturated low bits.
  EXPECT_EQ(record[10], 126);
  EXPECT_EQ(record[11], 129);
  EXPECT_EQ(record[12], 0);
  EXPECT_EQ(record[13], 0xFF);

  qz::qzPointer<qz::qzMaterialState> back(new qz::qzMaterialState());
  // Emissive colour and material id are not part of the record, so a successful read must leave
  // them as they were.
  back->setEmissive({0.25f, 0.25f, 0.25f});
  back->setMaterialId(9);
  ofMirror::Db2Material(*back, record);
  EXPECT_FLOAT_EQ(back->getShininess(), 12.5f);
  EXPECT_FLOAT_EQ(back->getAmbient()[1], 127.0f / 255.0f);
  EXPECT_FLOAT_EQ(back->getAlpha(), 127.0f / 255.0f);
  EXPECT_FLOAT_EQ(back->getEmissive()[0], 0.25f);
  EXPECT_EQ(back->getMaterialId(), 9u);

  record.pop_back();
  ofMirror::Db2Material(*back, record);
  qz::qzPointer<qz::qzMaterialState> fresh(new qz::qzMaterialState());
  EXPECT_TRUE(*back == *fresh) << "a 14-byte record resets to the defaults";
}

TEST(Units, NamesAndFactors) {
  EXPECT_DOUBLE_EQ(ofUnit::Convert(ofUnit::U_Inch, ofUnit::U_Millimeter, 2.0), 50.8);
  EXPECT_DOUBLE_EQ(ofUnit::Convert(ofUnit::U_Millimeter, ofUnit::U_Meter, 1500.0), 1.5);
  EXPECT_DOUBLE_EQ(ofUnit::GetMulFactorToConvertUnit(ofUnit::U_Inch, ofUnit::U_Centimeter), 2.54);
  // An unknown unit on either side turns the conversion into a pass-through instead of an error.
  EXPECT_DOUBLE_EQ(ofUnit::Convert(ofUnit::U_Invalid, ofUnit::U_Meter, 7.0), 7.0);
  EXPECT_DOUBLE_EQ(ofUnit::GetMulFactorToConvertUnit(ofUnit::U_Meter, ofUnit::Unit(42)), 1.0);
  // Parsing takes the full lower-case names only, so the short forms are for display and can't be
  // read back.
  EXPECT_EQ(ofUnit::StringToUnit("mm"), ofUnit::U_Invalid);
  EXPECT_EQ(ofUnit::StringToUnit("Meter"), ofUnit::U_Invalid);
  EXPECT_EQ(ofUnit::StringToUnit("meter"), ofUnit::U_Meter);
  EXPECT_EQ(ofUnit::UnitToString(ofUnit::U_Decimeter), "decimeter");
  EXPECT_EQ(ofUnit::UnitToStringShort(ofUnit::U_Inch), "in");
  EXPECT_EQ(ofUnit::UnitToString(ofUnit::U_Invalid), "");
  EXPECT_EQ(ofUnit::GetAllUnitAsString(", "), "millimeter, centimeter, decimeter, meter, inch");
}
