/*
 * Checks how build properties are read from JSON or a variant map, and what their getters give for
 * missing, malformed and extreme values. Most tests fill an object from a short JSON text and
 * compare the typed getters with it, with a log capture where warnings matter. Box properties list
 * a low and a high bound per axis, whereas the getters give centre and half extent, so the
 * expected numbers are converted between the two forms. The safety clamp is state of the object
 * outside the JSON, and several cases depend on its surviving a copy or a refill.
 */
#include <LiveGenCore/ofBuildProperties.h>

#include "QzLogCapture.h"


#include <qzSystem/qzOutputStreamVersion.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using of::ofBuildProperties;
using qztest::LogCapture;

namespace {

ofBuildProperties fromJson(const std::string& json) {
  ofBuildProperties properties;
  EXPECT_TRUE(properties.initFromJson(json)) << json;
  return properties;
}

// Compares centre and extents only; the axes of the box are not looked at.
void expectBox(const Wm4::Box3<float>& box, Wm4::Vector3<float> centre, Wm4::Vector3<float> extent) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(box.Center[k], centre[k]) << "axis " << k;
    EXPECT_FLOAT_EQ(box.Extent[k], extent[k]) << "axis " << k;
  }
}

} // namespace

TEST(BuildProperties, EmptyObjectGivesEveryDefault) {
  LogCapture log;
  const ofBuildProperties properties = fromJson("{}");
  EXPECT_EQ(properties.getBuildId(), "");
  EXPECT_EQ(properties.getRootPartName(), "");
  EXPECT_EQ(properties.getGenerationDate(), "");
  EXPECT_EQ(properties.getSourceModelMirrorVersion(), "0~" + std::string(32, '0'));
  EXPECT_EQ(properties.getCompressionMethod(), ofBuildProperties::CL_Invalid);
  // Exactly one warning: a missing compression level is reported, while a missing normal format or
  // unit is not. The assertion also guards the index used below.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].message, "Compression level, invalid value :");
  EXPECT_EQ(log.lines()[0].type, qz::WARNING);
  EXPECT_EQ(properties.getNormalFormat(), ofBuildProperties::NF_Invalid);
  EXPECT_EQ(properties.getBuildUnit(), ofUnit::U_Invalid);
  EXPECT_TRUE(properties.getTags().empty());
  Wm4::Box3<float> box;
  // Starts as true so that the check below proves the getter resets it even when it returns false.
  bool clamped = true;
  EXPECT_FALSE(properties.getFullAABB(box, &clamped));
  EXPECT_FALSE(clamped);
  // Without a box property the output is still filled, with a huge box around the origin.
  expectBox(box, {0, 0, 0}, {1e15f, 1e15f, 1e15f});
  EXPECT_EQ(properties.getStreamVersion(),
            qz::qzStreamVersion(qz::qzMajorOutputStreamVersion, qz::qzMinorOutputStreamVersion));
}

TEST(BuildProperties, TextsAndEnumerationsAreExact) {
  LogCapture log;
  // The project id is a JSON number and the tags mix types; both come back as text. An empty
  // mirror version counts as missing and gets the default.
  const ofBuildProperties properties = fromJson(
      R"({"buildid":"b1","projectid":7,"sourcemodelmirrorversion":"","compressionlevel":"Lzma",)"
      R"("normalformat":"xy16","unit":"millimeter","tags":["a",2,true]})");
  EXPECT_EQ(properties.getBuildId(), "b1");
  EXPECT_EQ(properties.getProjectId(), "7");
  EXPECT_EQ(properties.getSourceModelMirrorVersion(), "0~" + std::string(32, '0'));
  EXPECT_EQ(properties.getCompressionMethod(), ofBuildProperties::CL_Lzma);
  EXPECT_EQ(properties.getNormalFormat(), ofBuildProperties::NF_xy16);
  EXPECT_EQ(properties.getBuildUnit(), ofUnit::U_Millimeter);
  EXPECT_EQ(properties.getTags(), (std::list<std::string>{"a", "2", "true"}));
  EXPECT_TRUE(log.lines().empty());

  struct Case {
    const char* text;
    ofBuildProperties::CompressionMethod method;
  };
  // Names are case sensitive: "zip" is refused although "Zip" is known.
  for (const Case& c : {Case{"Raw", ofBuildProperties::CL_Raw}, Case{"Zip", ofBuildProperties::CL_Zip},
                        Case{"zip", ofBuildProperties::CL_Invalid}, Case{"Invalid", ofBuildProperties::CL_Invalid}}) {
    EXPECT_EQ(ofBuildProperties::CompressionMethodFromString(c.text), c.method) << c.text;
  }
  EXPECT_TRUE(log.has(qz::WARNING, "", "Compression level, invalid value :zip"));
  EXPECT_EQ(ofBuildProperties::NormalFormatFromString("XY16"), ofBuildProperties::NF_Invalid);
  EXPECT_TRUE(log.has(qz::WARNING, "", "Normal formal, invalid value :XY16"));
  EXPECT_EQ(ofBuildProperties::CompressionMethodToString(ofBuildProperties::CL_Zip), "Zip");
  // A value outside the enumeration gives an empty text, while the invalid enumerator has a name
  // of its own.
  EXPECT_EQ(ofBuildProperties::CompressionMethodToString(ofBuildProperties::CompressionMethod(9)), "");
  EXPECT_EQ(ofBuildProperties::NormalFormatToString(ofBuildProperties::NF_Invalid), "Invalid");
}

TEST(BuildProperties, StreamVersionTexts) {
  const qz::qzStreamVersion fallback(qz::qzMajorOutputStreamVersion, qz::qzMinorOutputStreamVersion);
  struct Case {
    const char* json;
    qz::qzStreamVersion expected;
    bool warns;
  };
  // Each part follows C number prefixes: "0x10" is 16 and "010" is octal 8, so "08" fails because
  // 8 is no octal digit. A missing minor after the dot counts as 0, but a missing dot, a second
  // dot or an oversized number gives the fallback. The last case is a bare JSON number, which is
  // why the other texts carry their own quotes.
  const Case cases[] = {
      {R"("6.32")", {6, 32}, false}, {R"("3.")", {3, 0}, false},   {R"("0x10.1")", {16, 1}, false},
      {R"("010.2")", {8, 2}, false}, {R"("1.2.3")", fallback, true}, {R"("632")", fallback, true},
      {R"("6a.1")", fallback, true}, {R"("")", fallback, true},     {R"("08.1")", fallback, true},
      {R"("99999999999.1")", fallback, true}, {"4.5", {4, 5}, false},
  };
  for (const Case& c : cases) {
    // A fresh capture per case keeps the warning of one text from counting for the next.
    LogCapture log;
    const ofBuildProperties properties = fromJson(std::string(R"({"qzstreamversion":)") + c.json + "}");
    EXPECT_EQ(properties.getStreamVersion(), c.expected) << c.json;
    EXPECT_EQ(log.has(qz::WARNING, "", "Fail to extract stream version"), c.warns) << c.json;
  }
}

TEST(BuildProperties, BoxesAndTheSafetyClamp) {
  ofBuildProperties properties = fromJson(R"({"fullaabb":[-10,10,-20,20,0,5],"limitaabb":[0,1,2,3,4]})");
  Wm4::Box3<float> box;
  bool clamped = true;
  ASSERT_TRUE(properties.getFullAABB(box, &clamped));
  EXPECT_FALSE(clamped);
  // The z bounds 0 and 5 become centre 2.5 and half extent 2.5.
  expectBox(box, {0, 0, 2.5f}, {10, 20, 2.5f});
  EXPECT_FALSE(properties.getLimitAABB(box, nullptr));

  // Five limit numbers: the input comes back unchanged.
  const Wm4::Box3<float> input({1, 2, 3}, Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y,
                               Wm4::Vector3<float>::UNIT_Z, 4, 5, 6);
  Wm4::Box3<float> output;
  EXPECT_FALSE(properties.getClampedAABB(input, output));
  expectBox(output, {1, 2, 3}, {4, 5, 6});

  ofBuildProperties mm = fromJson(R"({"unit":"millimeter","fullaabb":[-5000000,10,0,1,0,1]})");
  // The clamp is given as full edge lengths around the origin: 2000 m reach 1000 m to each side,
  // which is 1,000,000 in the millimetres of this build.
  mm.setSafetyClampAABB({2000, 2000, 2000}, ofUnit::U_Meter);
  ASSERT_TRUE(mm.getFullAABB(box, &clamped));
  EXPECT_TRUE(clamped);
  // The low bound of -5,000,000 is cut to -1,000,000, while the high bound of 10 lies inside and
  // stays.
  EXPECT_FLOAT_EQ(box.Center[0] - box.Extent[0], -1000000.0f);
  EXPECT_FLOAT_EQ(box.Center[0] + box.Extent[0], 10.0f);

  // A copy carries the clamp, a refill keeps it, the JSON knows nothing of it.
  ofBuildProperties copy = mm;
  // The new text names no unit, and -3,000,000 on z would pass the default clamp, so a clamped
  // result can only come from the clamp carried over.
  ASSERT_TRUE(copy.initFromJson(R"({"fullaabb":[0,1,0,1,-3000000,0]})"));
  ASSERT_TRUE(copy.getFullAABB(box, &clamped));
  EXPECT_TRUE(clamped) << "the copy carries the clamp and the refill keeps it";
  std::string json;
  ASSERT_TRUE(mm.toJson(json));
  EXPECT_EQ(json.find("clamp"), std::string::npos);

  // Without a known unit the clamp stays the default.
  ofBuildProperties unitless = fromJson(R"({"fullaabb":[-5000000,10,0,1,0,1]})");
  // The metres cannot be converted without a build unit, so -5,000,000 passes unclamped below.
  unitless.setSafetyClampAABB({2000, 2000, 2000}, ofUnit::U_Meter);
  ASSERT_TRUE(unitless.getFullAABB(box, &clamped));
  EXPECT_FALSE(clamped);

  // The clamp never goes beyond a tenth of the largest float, NaN included.
  ofBuildProperties wide = fromJson(R"({"unit":"millimeter","fullaabb":["a",1,0,1,0,1]})");
  // The x edge exceeds what a float can hold once it is in millimetres, and the y edge is no
  // number at all; the call has to cope with both.
  wide.setSafetyClampAABB({1e38f, std::numeric_limits<float>::quiet_NaN(), 1}, ofUnit::U_Meter);
  ASSERT_TRUE(wide.getFullAABB(box, &clamped));
  EXPECT_TRUE(clamped);
  // A tenth of the largest float, 3.4028235e38. The text "a" gives no low bound, so the clamp
  // itself shows here.
  EXPECT_FLOAT_EQ(box.Center[0] - box.Extent[0], -3.4028235e37f);

  // Non-numeric entries are unbounded, then limited by the clamp.
  const ofBuildProperties open = fromJson(R"({"fullaabb":["a",1,0,1,0,null]})");
  ASSERT_TRUE(open.getFullAABB(box, &clamped));
  EXPECT_TRUE(clamped);
  EXPECT_FLOAT_EQ(box.Center[0] - box.Extent[0], -3.4028235e37f);
  EXPECT_FLOAT_EQ(box.Center[2] + box.Extent[2], 3.4028235e37f);
}

// A number too large for a float (or a NaN handed over in a map) is no
// bound at all: the box it gives stays inside the clamp and says so.
TEST(BuildProperties, NonFiniteCoordinatesStayInsideTheClamp) {
  struct Case {
    const char* box;
    float low, high;
  };
  // In the first two cases a low bound that is too large falls back to the low side of the clamp,
  // not the high side its sign suggests. 1e39 still fits a double but not a float, so it tests the
  // narrowing. The third case does the same for a high bound.
  const Case cases[] = {
      {"[1e999,5,0,1,0,1]", -1000000.0f, 5.0f},
      {"[1e39,5,0,1,0,1]", -1000000.0f, 5.0f},
      {"[0,-1e999,0,1,0,1]", 0.0f, 1000000.0f},
      {"[-1e999,1e999,0,1,0,1]", -1000000.0f, 1000000.0f},
  };
  for (const Case& c : cases) {
    ofBuildProperties properties = fromJson(std::string(R"({"unit":"millimeter","fullaabb":)") + c.box + "}");
    properties.setSafetyClampAABB({2000, 2000, 2000}, ofUnit::U_Meter);
    Wm4::Box3<float> box;
    bool clamped = false;
    ASSERT_TRUE(properties.getFullAABB(box, &clamped)) << c.box;
    EXPECT_TRUE(clamped) << c.box;
    EXPECT_FLOAT_EQ(box.Center[0] - box.Extent[0], c.low) << c.box;
    EXPECT_FLOAT_EQ(box.Center[0] + box.Extent[0], c.high) << c.box;
  }

  qz::qzVariant::qzVariantMapImpl map;
  qz::qzVariant::qzVariantListImpl list;
  // JSON has no way to write a NaN, so this value goes in through a map.
  for (double v : {std::nan(""), 5.0, 0.0, 1.0, 0.0, 1.0}) list.push_back(qz::qzVariant(v));
  map["fullaabb"] = qz::qzVariant(list);
  ofBuildProperties fromMap;
  fromMap.initFromMap(map);
  Wm4::Box3<float> box;
  bool clamped = false;
  ASSERT_TRUE(fromMap.getFullAABB(box, &clamped));
  EXPECT_TRUE(clamped);
  EXPECT_FLOAT_EQ(box.Center[0] - box.Extent[0], -3.4028235e37f);
  // Half of the distance from -3.4028235e37 to 5, in which the 5 vanishes in float precision.
  EXPECT_FLOAT_EQ(box.Extent[0], 1.7014117e37f) << "the default clamp below, 5 above";
}

TEST(BuildProperties, ClampedBoxIntersectsOverlappingAxesOnly) {
  const ofBuildProperties properties = fromJson(R"({"limitaabb":[0,10,0,10,0,10]})");
  // x lies wholly beyond the limit, y and z overlap it.
  const Wm4::Box3<float> input({25, 5, -2}, Wm4::Vector3<float>::UNIT_X, Wm4::Vector3<float>::UNIT_Y,
                               Wm4::Vector3<float>::UNIT_Z, 5, 10, 4);
  Wm4::Box3<float> output;
  ASSERT_TRUE(properties.getClampedAABB(input, output));
  // The input spans 20 to 30 on x, outside the limit of 0 to 10, so x stays as it was. On y, -5 to
  // 15 is cut to 0 to 10, giving centre 5 and extent 5. On z, -6 to 2 is cut to 0 to 2, giving
  // centre 1 and extent 1.
  expectBox(output, {25, 5, 1}, {5, 5, 1});
}

TEST(BuildProperties, JsonInAndOut) {
  ofBuildProperties properties = fromJson(R"({"buildid":"x"})");
  EXPECT_FALSE(properties.initFromJson(""));
  EXPECT_EQ(properties.getBuildId(), "x") << "an empty text changes nothing";
  // Unlike an empty text, valid JSON that is not an object and broken JSON both drop the
  // properties held before.
  EXPECT_FALSE(properties.initFromJson("[1,2]"));
  EXPECT_TRUE(properties.getAllProperties().empty());
  EXPECT_FALSE(properties.initFromJson("{\"a\":"));
  EXPECT_TRUE(properties.getAllProperties().empty());

  qz::qzVariant::qzVariantMapImpl map;
  map["buildid"] = "b";
  // An empty list has to survive as a list; it must not turn into null or disappear on the way
  // out.
  map["fullaabb"] = qz::qzVariant::qzVariantListImpl();
  properties.initFromMap(map);
  std::string json;
  ASSERT_TRUE(properties.toJson(json));
  EXPECT_EQ(json, R"({"buildid":"b","fullaabb":[]})");
  ofBuildProperties back;
  ASSERT_TRUE(back.initFromJson(json));
  qz::qzVariant::qzVariantMapImpl out;
  back.toVariantMap(out);
  // Comparing the whole maps covers the value types as well as the texts.
  EXPECT_EQ(out, map);
}
