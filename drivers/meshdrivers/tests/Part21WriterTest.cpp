/*
 * Checks, byte for byte, how the Part 21 writer turns entity names, attribute values and ids into
 * a STEP file. The fixture loads a small schema from text and puts a byte device over a string, so
 * a test begins a file, generates ids, writes instances and reads the string back. Ids are handed
 * out first and may be written in another order, but each must have been written before the file
 * can end. An error stays with the writer until the next begin, so the tables share one writer and
 * call begin for every row.
 */
#include "MeshDriversTestSupport.h"
#include "QzLogCapture.h"

#include <qzMeshDrivers/Part21Writer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <string>

namespace {

using qz::qzVariant;
using qz::step::Part21Writer;
using qz::step::Part21WriterUserData;
using qztest::LogCapture;
using Values = qzVariant::qzVariantMapImpl;

// The mandatory x and the optional y of a show both answers to a missing value, and b adds z for
// the complex instances. In name the string stands before the reference, so schema order can be
// told from the order in which a test lists the values. The GENERIC attribute of v takes whatever
// kind of value a case needs.
const char kSchema[] = R"(
ENTITY a;
  x : REAL;
  y : OPTIONAL REAL;
END_ENTITY;
ENTITY b
  SUBTYPE OF (a);
  z : OPTIONAL STRING;
END_ENTITY;
ENTITY name;
  text : STRING;
  target : a;
END_ENTITY;
ENTITY v;
  value : GENERIC;
END_ENTITY;
)";

Values values(std::initializer_list<std::pair<const char*, qzVariant>> entries) {
  Values map;
  for (const auto& [key, value] : entries) map[key] = value;
  return map;
}

// Nothing checks the id here, so a test can refer to 0 or to an id that was never generated and
// leave the writer to refuse it.
qzVariant ref(std::uint64_t id) { return qzVariant(Part21WriterUserData(id)); }

qzVariant list(std::initializer_list<qzVariant> elements) {
  qzVariant::qzVariantListImpl items;
  for (const qzVariant& element : elements) items.push_back(element);
  return qzVariant(std::move(items));
}

/// A device that takes `room` bytes and refuses the rest, as a full disk
/// does (a stand-in: a real full file only fails once its buffer is flushed).
class FullAfter : public qz::qzIoDevice {
public:
  explicit FullAfter(std::uint64_t room) : mRoom(room) {}
  std::uint64_t readBytes(char*, std::uint64_t) override { return 0; }
  std::uint64_t writeBytes(const char*, std::uint64_t count) override {
    // A write is taken whole or not at all. A refused one leaves mRoom as it was, so a shorter
    // write may still succeed, but mError stays set for the life of the device.
    if (count > mRoom) {
      mError = true;
      return 0;
    }
    mRoom -= count;
    return count;
  }
  bool hasError() const override { return mError; }
  bool atEnd() const override { return true; }
  bool seekg(std::int64_t, SeekStart) override { return false; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return 0; }
  std::uint64_t tellp() override { return 0; }

private:
  std::uint64_t mRoom;
  bool mError = false;
};

class Part21WriterTest : public ::testing::Test {
protected:
  // A schema that fails to load cannot stop the test from here, so the tests that need it assert
  // mSchema.loaded() first.
  Part21WriterTest() : mSchema(kSchema), mDevice(mBytes) {}

  bool begin() { return mWriter.beginWritePart21("name", &mSchema.schema(), &mDevice); }
  /// What lies between "DATA;" and the end of the output.
  std::string data() const {
    const std::size_t at = mBytes.find("DATA;\r\n");
    return at == std::string::npos ? std::string() : mBytes.substr(at + 7);
  }

  qztest::SchemaFile mSchema;
  // Must stay declared before mDevice, which is constructed over it and writes into it, since
  // members are constructed in declaration order.
  std::string mBytes;
  qz::qzIoDeviceByteContainer<std::string> mDevice;
  Part21Writer mWriter;
};

TEST_F(Part21WriterTest, AFileWithoutInstancesHasTheHeaderAndTheFooter) {
  ASSERT_TRUE(mSchema.loaded());
  ASSERT_TRUE(begin());
  ASSERT_TRUE(mWriter.endWritePart21());
  // Only the digits of the time stamp are left open. regex_match has to consume the whole output,
  // so a missing or extra byte anywhere fails.
  const std::regex form(
      "ISO-10303-21;\r\nHEADER;\r\nFILE_DESCRIPTION\\(\\('No description'\\), '2;1'\\);\r\n"
      "FILE_NAME\\('name','\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d',\\(''\\),\\(''\\),"
      "'QUORZEL Part21 Writer v3\\.0\\.0\\.30 2026-6','QUORZEL',''\\);\r\n"
      "FILE_SCHEMA\\(\\('AUTOMOTIVE_DESIGN','AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF',"
      "'AUTOMOTIVE_DESIGN \\{ 1 0 10303 214 1 1 1 \\}'\\)\\);\r\n"
      "ENDSEC;\r\n\r\nDATA;\r\nENDSEC;\r\nEND-ISO-10303-21;\r\n");
  EXPECT_TRUE(std::regex_match(mBytes, form)) << mBytes;
  EXPECT_FALSE(mWriter.isWriteError());
}

struct InstanceCase {
  const char* what;
  /// Ids generated before the instance is written.
  int ids;
  std::vector<std::string> names;
  Values values;
  // Independent of the ids field, which makes 1 to ids valid: 0, or 2 when only one was generated,
  // has to be refused.
  std::uint64_t id;
  /// The instance line without its CR LF, or empty when it fails.
  std::string line;
  /// The CRITICAL line of a failure, or none.
  std::string log;
};

TEST_F(Part21WriterTest, WritesOneLinePerInstanceInSchemaOrder) {
  const std::string xy = "#1=A(0.5,$);";
  // The integer -9007199254740993 is one beyond 2^53 in size, which a double cannot hold, so it
  // shows that integers do not pass through one. #2 may refer to #4 because 4 is generated, though
  // not yet written. The bad texts are C3 followed by a byte that is no continuation, ED A0 80,
  // which decodes to the surrogate D800, and a three-byte sequence cut after two.
  const InstanceCase cases[] = {
      {"a string and a reference", 5, {"name"}, values({{"target", ref(3)}, {"text", "text"}}), 5,
       "#5=NAME('text',#3);", ""},
      {"an absent optional attribute", 1, {"a"}, values({{"x", 0.5}}), 1, xy, ""},
      {"a complex instance in alphabetical order", 7, {"b", "a"}, values({{"x", 1.0}, {"z", "t"}}), 7,
       "#7=(A(1,$)B('t'));", ""},
      {"a reference to an instance still to come", 4, {"name"}, values({{"target", ref(4)}, {"text", ""}}), 2,
       "#2=NAME('',#4);", ""},
      {"a boolean is a digit", 1, {"v"}, values({{"value", true}}), 1, "#1=V(1);", ""},
      {"false too", 1, {"v"}, values({{"value", false}}), 1, "#1=V(0);", ""},
      {"an integer", 1, {"v"}, values({{"value", std::int64_t(-9007199254740993)}}), 1, "#1=V(-9007199254740993);",
       ""},
      {"an enumeration", 1, {"v"}, values({{"value", qzVariant(Part21WriterUserData(std::string("MILLI")))}}), 1,
       "#1=V(.MILLI.);", ""},
      {"the typed identifier", 1, {"v"},
       values({{"value", qzVariant(Part21WriterUserData(Part21WriterUserData::IdentifierDot))}}), 1,
       "#1=V(IDENTIFIER('.'));", ""},
      {"a vector", 1, {"v"}, values({{"value", qzVariant(std::vector<double>{1, 0.5, -2}.data(), 3)}}), 1,
       "#1=V((1,0.5,-2));", ""},
      {"nested lists", 2, {"v"},
       values({{"value", list({qzVariant(qzVariant::LIST), ref(2), 3})}}), 1,
       "#1=V(((),#2,3));", ""},
      {"a missing mandatory attribute", 1, {"a", "b"}, values({{"y", 1.0}}), 1, "",
       "Missing value for attribute 'x' while writing entity '[a, b]'"},
      {"a reference to id 0", 1, {"v"}, values({{"value", ref(0)}}), 1, "", "Invalid ref 0 in value"},
      {"a reference to an id not generated", 1, {"v"}, values({{"value", ref(2)}}), 1, "", "Invalid ref 2 in value"},
      {"an id not generated", 1, {"v"}, values({{"value", 1}}), 2, "", "Invalid entity id 2"},
      {"id 0", 1, {"v"}, values({{"value", 1}}), 0, "", "Invalid entity id 0"},
      {"an undefined user value", 1, {"v"}, values({{"value", qzVariant(Part21WriterUserData())}}), 1, "", ""},
      {"a value of no Part 21 form", 1, {"v"}, values({{"value", qzVariant(qzVariant::MAP)}}), 1, "", ""},
      {"an entity the schema lacks", 1, {"nope"}, values({}), 1, "", ""},
      {"a complex instance naming one entity twice", 1, {"a", "a"}, values({{"x", 1.0}}), 1, "", ""},
      {"text that is not UTF-8", 1, {"v"}, values({{"value", "\xC3("}}), 1, "",
       "Utf8ToPart21Encoding, exception Invalid UTF-8"},
      {"a surrogate", 1, {"v"}, values({{"value", "\xED\xA0\x80"}}), 1, "",
       "Utf8ToPart21Encoding, exception Invalid code point"},
      {"a cut sequence", 1, {"v"}, values({{"value", "\xE2\x82"}}), 1, "",
       "Utf8ToPart21Encoding, exception Not enough space"},
  };
  ASSERT_TRUE(mSchema.loaded());
  for (const InstanceCase& c : cases) {
    SCOPED_TRACE(c.what);
    mBytes.clear();
    // Clearing the string does not go through the device, so the device's write position is set
    // back as well.
    mDevice.seekp(0, qz::qzIoDevice::FROM_BEGIN);
    ASSERT_TRUE(begin());
    // Ids count up from 1, so this makes 1 to c.ids valid both for the instance itself and for its
    // references.
    for (int i = 0; i < c.ids; ++i) mWriter.generateEntityId();
    LogCapture log;
    const bool written = mWriter.writeEntity(c.names, c.values, Part21WriterUserData(c.id));
    EXPECT_EQ(written, !c.line.empty());
    EXPECT_EQ(mWriter.isWriteError(), c.line.empty());
    if (!c.line.empty()) {
      EXPECT_EQ(data(), c.line + "\r\n");
    }
    // A failing row without a log text has to fail silently: the answer and isWriteError are then
    // its only signs.
    if (c.log.empty()) {
      EXPECT_TRUE(log.lines().empty()) << log.lines().front().message;
    } else {
      EXPECT_TRUE(log.has(qz::CRITICAL, "", c.log)) << (log.lines().empty() ? "" : log.lines().front().message);
    }
  }
}

// Quotes and backslashes are doubled, and characters outside printable ASCII become hexadecimal:
// four digits after X2 up to FFFF, eight after X4 above it. C3 A9, for example, decodes to (3 <<
// 6) | 0x29 = E9 and is written as 00E9. Each character gets a run of its own, so CR LF makes two.
TEST_F(Part21WriterTest, EncodesStringsAsIso10303Requires) {
  const struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"a'b\\c", "'a''b\\\\c'"},
      {"\xC3\xA9", "'\\X2\\00E9\\X0\\'"},
      {"\xF0\x9F\x98\x80", "'\\X4\\0001F600\\X0\\'"},
      {"tab\there\r\n", "'tab\\X2\\0009\\X0\\here\\X2\\000D\\X0\\\\X2\\000A\\X0\\'"},
      {std::string("nul\0", 4) + "\x7F", "'nul\\X2\\0000\\X0\\\\X2\\007F\\X0\\'"},
      {"\xEF\xBF\xBF", "'\\X2\\FFFF\\X0\\'"},
      {"\xF4\x8F\xBF\xBF", "'\\X4\\0010FFFF\\X0\\'"},
      {"\"quoted\" ~", "'\"quoted\" ~'"},
  };
  ASSERT_TRUE(mSchema.loaded());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    mBytes.clear();
    mDevice.seekp(0, qz::qzIoDevice::FROM_BEGIN);
    ASSERT_TRUE(begin());
    // The id is generated as an argument, so it exists before writeEntity runs, and begin has
    // restarted the count, so it is #1 in each row.
    ASSERT_TRUE(mWriter.writeEntity("v", values({{"value", c.text}}), mWriter.generateEntityId()));
    EXPECT_EQ(data(), "#1=V(" + c.written + ");\r\n");
  }
}

// Finite values keep every digit of the stored binary number, so 0.1 takes 55 decimals. An
// exponent appears below 0.0001 and from 1e100 up: 0.0001 and 1e99 are still written plainly, 1e-5
// and 1e100 are not. Infinities become the largest finite double, rounded to six digits.
TEST_F(Part21WriterTest, WritesTheExactDecimalOfEveryReal) {
  const double infinity = std::numeric_limits<double>::infinity();
  const struct Case {
    double value;
    std::string written;
  } cases[] = {
      {0.5, "0.5"},
      {1.0, "1"},
      {-2.25, "-2.25"},
      {0.0, "0"},
      {1e20, "100000000000000000000"},
      {0.1, "0.1000000000000000055511151231257827021181583404541015625"},
      {1e-5, "1.0000000000000000818030539140313095458623138256371021270751953125E-05"},
      {0.0001, "0.000100000000000000004792173602385929598312941379845142364501953125"},
      {1e99, "99999999999999996733616880411669127384953318580655547291796177947129584592172786260873986845546"
             "9056"},
      {1e100, "1.000000000000000015902891109759918046836080856394528138978132755774783877217038106081346998585681"
              "51E+100"},
      {infinity, "1.79769E+308"},
      {-infinity, "-1.79769E+308"},
      {std::nan(""), "nan"},
  };
  ASSERT_TRUE(mSchema.loaded());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    mBytes.clear();
    mDevice.seekp(0, qz::qzIoDevice::FROM_BEGIN);
    ASSERT_TRUE(begin());
    ASSERT_TRUE(mWriter.writeEntity("v", values({{"value", c.value}}), mWriter.generateEntityId()));
    EXPECT_EQ(data(), "#1=V(" + c.written + ");\r\n");
  }
}

TEST_F(Part21WriterTest, EndsOnlyWhenEveryIdWasWritten) {
  ASSERT_TRUE(mSchema.loaded());
  ASSERT_TRUE(begin());
  const Part21WriterUserData first = mWriter.generateEntityId();
  mWriter.generateEntityId();
  ASSERT_TRUE(mWriter.writeEntity("a", values({{"x", 1.0}}), first));
  LogCapture log;
  EXPECT_FALSE(mWriter.endWritePart21());
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Entities were not streamed"));
  EXPECT_EQ(mBytes.find("ENDSEC;\r\nEND-ISO"), std::string::npos);
  // The error is sticky: nothing more is written, and nothing is logged.
  log.clear();
  // Id 2 was generated and never written, so nothing but the earlier error stands in the way of
  // this instance.
  EXPECT_FALSE(mWriter.writeEntity("a", values({{"x", 1.0}}), Part21WriterUserData(std::uint64_t(2))));
  EXPECT_FALSE(mWriter.endWritePart21());
  EXPECT_TRUE(log.lines().empty());
  // A new file starts afresh.
  mBytes.clear();
  mDevice.seekp(0, qz::qzIoDevice::FROM_BEGIN);
  ASSERT_TRUE(begin());
  EXPECT_FALSE(mWriter.isWriteError());
  // The count restarts at 1, so ids kept from the previous file must not be used in this one.
  EXPECT_EQ(mWriter.generateEntityId().getRef(), 1u);
}

TEST_F(Part21WriterTest, AnIdIsWrittenOnce) {
  ASSERT_TRUE(mSchema.loaded());
  ASSERT_TRUE(begin());
  for (int i = 0; i < 5; ++i) mWriter.generateEntityId();
  const Part21WriterUserData five(std::uint64_t(5));
  ASSERT_TRUE(mWriter.writeEntity("v", values({{"value", 1}}), five));
  LogCapture log;
  EXPECT_FALSE(mWriter.writeEntity("v", values({{"value", 1}}), five));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Entity 5 was already streamed"));
}

TEST_F(Part21WriterTest, NeedsADeviceAndASchema) {
  LogCapture log;
  EXPECT_FALSE(mWriter.writeEntity("v", values({{"value", 1}}), mWriter.generateEntityId()));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Missing output device or schema"));
  // Both failures log the same text, so the first has to be dropped for the second check to prove
  // anything.
  log.clear();
  EXPECT_FALSE(mWriter.beginWritePart21("name", nullptr, &mDevice));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Missing output device or schema"));
  EXPECT_TRUE(mWriter.isWriteError());
  EXPECT_TRUE(mBytes.empty());
}

TEST_F(Part21WriterTest, AFullDeviceFailsTheFile) {
  ASSERT_TRUE(mSchema.loaded());
  // The header takes about 325 bytes. A room of 10 cannot hold it, while 400 leaves some 75,
  // enough for seven ten-byte lines such as #1=V(0); with its CR LF before the eighth is refused.
  const struct Case {
    std::uint64_t room;
    std::string log;
  } cases[] = {
      {10, "Fail to write header"},
      {400, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    FullAfter device(c.room);
    LogCapture log;
    const bool begun = mWriter.beginWritePart21("name", &mSchema.schema(), &device);
    if (!c.log.empty()) {
      EXPECT_FALSE(begun);
      EXPECT_TRUE(log.has(qz::CRITICAL, "", c.log));
      continue;
    }
    ASSERT_TRUE(begun);
    // The header fitted; the first line that does not fails, and the end.
    bool written = true;
    for (int i = 0; i < 100 && written; ++i) {
      written = mWriter.writeEntity("v", values({{"value", i}}), mWriter.generateEntityId());
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(mWriter.isWriteError());
    EXPECT_FALSE(mWriter.endWritePart21());
  }
}

TEST(Part21WriterUserDataTest, ComparesTypeIdAndText) {
  using Data = Part21WriterUserData;
  EXPECT_EQ(Data(), Data(Data::Undefined));
  EXPECT_EQ(Data(std::uint64_t(3)).getType(), Data::Reference);
  EXPECT_EQ(Data(std::string("A")).getType(), Data::Enumeration);
  EXPECT_FALSE(Data(std::uint64_t(3)) == Data(std::uint64_t(4)));
  EXPECT_FALSE(Data(std::string("A")) == Data(std::string("a")));
  EXPECT_FALSE(Data(Data::Reference) == Data(Data::IdentifierDot));
  const qzVariant a(Data(std::uint64_t(3)));
  EXPECT_TRUE(a == qzVariant(Data(std::uint64_t(3))));
  EXPECT_FALSE(a == qzVariant(Data(std::uint64_t(5))));
  // Another kind of user data never equals it.
  struct Other : qzVariant::UserDataInterface {
    UserDataInterface* createCopy() const override { return new Other; }
    bool isEqualTo(const UserDataInterface*) const override { return true; }
  };
  // Other claims to equal everything, so these checks pass only if the left-hand side looks at the
  // kind of the other object itself.
  const Other foreign;
  EXPECT_FALSE(Data().isEqualTo(&foreign));
  EXPECT_FALSE(a == qzVariant(foreign));
}

} // namespace
