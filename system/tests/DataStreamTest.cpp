/*
 * Checks the bytes a binary stream writes and reads, in both byte orders, and how it fails. Values
 * pass through the stream and a device into a standard string stream, and reading takes the
 * reverse path over bytes given by the test. The stream keeps an ok flag that a short or refused
 * operation clears. After that, typed reads and writes move no more bytes while raw reads still
 * reach the device, so a check that needs a true flag starts with a new stream.
 */
#include <qzSystem/qzDataStream.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>

namespace {

using qz::qzDataStream;

// The loop variable is unsigned: with a signed char a byte from 80 up would shift to a negative
// index into digits. Bytes 03 FF give "03 FF".
std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// A data stream writing into memory through the standard-stream device.
struct MemoryWriter {
  // Built before device and stream, which point at it in turn; the order of the members must stay
  // so.
  std::ostringstream out;
  qz::qzIoDeviceStdStreamProxy device{nullptr, &out};
  qzDataStream stream;
  explicit MemoryWriter(qzDataStream::Endianness order = qzDataStream::LittleEndian)
      : stream(&device, order) {}
  std::string hex() const { return hexOf(out.str()); }
};

struct MemoryReader {
  std::istringstream in;
  qz::qzIoDeviceStdStreamProxy device{&in, nullptr};
  qzDataStream stream;
  // The string stream copies the bytes, so a temporary may be passed.
  explicit MemoryReader(const std::string& bytes,
                        qzDataStream::Endianness order = qzDataStream::LittleEndian)
      : in(bytes), stream(&device, order) {}
};

TEST(DataStream, WireFormOfEachType) {
  struct Case {
    const char* name;
    void (*write)(qzDataStream&);
    const char* little;
    const char* big;
  };
  // Only values wider than a byte depend on the order. A string or byte vector is a 32-bit length
  // in that order followed by its bytes unchanged: abc gives 03 00 00 00 61 62 63 or 00 00 00 03
  // 61 62 63.
  const Case cases[] = {
      {"uint32", [](qzDataStream& s) { s << std::uint32_t{0x01020304}; }, "04 03 02 01",
       "01 02 03 04"},
      {"int16", [](qzDataStream& s) { s << std::int16_t{-2}; }, "FE FF", "FF FE"},
      {"int64", [](qzDataStream& s) { s << std::int64_t{0x0102030405060708}; },
       "08 07 06 05 04 03 02 01", "01 02 03 04 05 06 07 08"},
      {"float", [](qzDataStream& s) { s << 1.0f; }, "00 00 80 3F", "3F 80 00 00"},
      {"double", [](qzDataStream& s) { s << -2.0; }, "00 00 00 00 00 00 00 C0",
       "C0 00 00 00 00 00 00 00"},
      {"true", [](qzDataStream& s) { s << true; }, "FF", "FF"},
      {"false", [](qzDataStream& s) { s << false; }, "00", "00"},
      {"char", [](qzDataStream& s) { s << 'A'; }, "41", "41"},
      {"string", [](qzDataStream& s) { s << std::string("abc"); }, "03 00 00 00 61 62 63",
       "00 00 00 03 61 62 63"},
      {"empty string", [](qzDataStream& s) { s << std::string(); }, "00 00 00 00", "00 00 00 00"},
      {"bytes",
       [](qzDataStream& s) {
         s << std::vector<char>{'\0', '\xFF'};
       },
       "02 00 00 00 00 FF", "00 00 00 02 00 FF"},
  };
  for (const Case& c : cases) {
    MemoryWriter little(qzDataStream::LittleEndian);
    MemoryWriter big(qzDataStream::BigEndian);
    c.write(little.stream);
    c.write(big.stream);
    EXPECT_EQ(little.hex(), c.little) << c.name;
    EXPECT_EQ(big.hex(), c.big) << c.name;
    EXPECT_TRUE(little.stream.isOk() && big.stream.isOk()) << c.name;
  }
}

TEST(DataStream, AnyEndiannessOtherThanBigIsLittle) {
  MemoryWriter writer(static_cast<qzDataStream::Endianness>(7));
  writer.stream << std::uint16_t{0x0102};
  EXPECT_EQ(writer.hex(), "02 01");
}

TEST(DataStream, SwitchingByteOrderAppliesToTheNextValue) {
  MemoryWriter writer;
  writer.stream << std::uint16_t{0x0102};
  writer.stream.setEndianness(qzDataStream::BigEndian);
  writer.stream << std::uint16_t{0x0102};
  EXPECT_EQ(writer.hex(), "02 01 01 02");
  EXPECT_EQ(writer.stream.getEndianness(), qzDataStream::BigEndian);
}

TEST(DataStream, ReadingAnyNonZeroByteGivesTrue) {
  // The length 3 is spelled out because the text ends in a NUL that a plain literal would lose.
  MemoryReader reader(std::string("\x01\x7F\x00", 3));
  bool a = false, b = false, c = true;
  reader.stream >> a >> b >> c;
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_FALSE(c);
  EXPECT_TRUE(reader.stream.isOk());
}

// Everything the stream can carry, written and read back in both orders.
struct Record {
  char c = 0;
  signed char sc = 0;
  unsigned char uc = 0;
  bool flag = false;
  std::int16_t i16 = 0;
  std::uint16_t u16 = 0;
  std::int32_t i32 = 0;
  std::uint32_t u32 = 0;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  float f = 0;
  double d = 0;
  std::string text;
  std::vector<char> bytes;

  // The values use high bytes, signs and embedded NULs, so a swapped or dropped byte changes the
  // record.
  static Record sample() {
    Record r;
    r.c = 'z';
    r.sc = -100;
    r.uc = 200;
    r.flag = true;
    r.i16 = -31000;
    r.u16 = 65000;
    r.i32 = std::numeric_limits<std::int32_t>::min();
    r.u32 = 4000000000u;
    r.i64 = std::numeric_limits<std::int64_t>::min() + 1;
    r.u64 = std::numeric_limits<std::uint64_t>::max() - 1;
    r.f = -1.5e-20f;
    r.d = 3.141592653589793;
    // Eight bytes: the accented letter takes two, and the NUL near the end must not cut the
    // string.
    r.text = std::string("h\xC3\xA9llo\0x", 8);
    r.bytes = {'\0', '\n', '\xFF'};
    return r;
  }
  // The bytes carry no field names or types, so read must take the fields in this same order.
  void write(qzDataStream& s) const {
    s << c << sc << uc << flag << i16 << u16 << i32 << u32 << i64 << u64 << f << d << text << bytes;
  }
  void read(qzDataStream& s) {
    s >> c >> sc >> uc >> flag >> i16 >> u16 >> i32 >> u32 >> i64 >> u64 >> f >> d >> text >> bytes;
  }
  // Compares member by member; the floating-point values must come back exactly.
  bool operator==(const Record&) const = default;
};

TEST(DataStream, RoundTripInBothByteOrders) {
  for (auto order : {qzDataStream::LittleEndian, qzDataStream::BigEndian}) {
    MemoryWriter writer(order);
    Record::sample().write(writer.stream);
    ASSERT_TRUE(writer.stream.isOk());
    MemoryReader reader(writer.out.str(), order);
    Record back;
    back.read(reader.stream);
    EXPECT_TRUE(reader.stream.isOk());
    EXPECT_TRUE(back == Record::sample()) << "order " << order;
  }
}

TEST(DataStream, EveryTruncationFailsCleanlyAndStaysFailed) {
  MemoryWriter writer;
  Record::sample().write(writer.stream);
  const std::string full = writer.out.str();
  // Stops before the full length, so at least the last byte is missing. The extra read at the end
  // of each round checks that a failed stream does not recover.
  for (std::size_t length = 0; length < full.size(); ++length) {
    MemoryReader reader(full.substr(0, length));
    Record back;
    back.read(reader.stream);
    EXPECT_FALSE(reader.stream.isOk()) << "length " << length;
    std::uint8_t after = 0;
    reader.stream >> after;
    EXPECT_FALSE(reader.stream.isOk());
  }
}

TEST(DataStream, ShortStringLeavesItEmptyAndLaterReadsFail) {
  // Two bytes cannot fill the 32-bit length, and the old text must be gone after the failure.
  MemoryReader reader(std::string("\x05\x00", 2));
  std::string text = "old";
  reader.stream >> text;
  EXPECT_FALSE(reader.stream.isOk());
  EXPECT_TRUE(text.empty());

  // A length of 5 with two bytes behind it. The literal is split so that ab is not taken as part
  // of the hex escape.
  MemoryReader cut(std::string("\x05\x00\x00\x00"
                               "ab",
                               6));
  std::vector<char> bytes{'x'};
  cut.stream >> bytes;
  EXPECT_FALSE(cut.stream.isOk());
  EXPECT_TRUE(bytes.empty());
}

// Records the largest request made of it: the stream's storage follows its
// requests, so this bounds what a forged length can make it allocate.
class RequestWatchingDevice : public qz::qzIoDeviceStdStreamProxy {
public:
  using qzIoDeviceStdStreamProxy::qzIoDeviceStdStreamProxy;
  // Notes the size asked for before passing the call on, so even a request that falls short
  // counts.
  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    largest = std::max(largest, count);
    return qzIoDeviceStdStreamProxy::readBytes(destination, count);
  }
  std::uint64_t largest = 0;
};

TEST(DataStream, ForgedLengthNeverOutgrowsTheInput) {
  // Read in little-endian order these lengths are 4294967295 and 2147483648, with ten bytes behind
  // them. The second prefix begins with NULs, hence the explicit 4 below.
  for (const char* prefix : {"\xFF\xFF\xFF\xFF", "\x00\x00\x00\x80"}) {
    std::istringstream in(std::string(prefix, 4) + std::string(10, 'a'));
    RequestWatchingDevice device(&in, nullptr);
    qzDataStream stream(&device, qzDataStream::LittleEndian);
    std::vector<char> bytes;
    stream >> bytes;
    EXPECT_FALSE(stream.isOk());
    EXPECT_TRUE(bytes.empty());
    EXPECT_LE(device.largest, 64u * 1024u);
  }
}

TEST(DataStream, LongValuesArriveWhole) {
  // Longer than the first trusted step, so the growth path is taken.
  std::string text(300000, 'q');
  // One different character inside the text shows a piece that lands in the wrong place.
  text[123456] = 'x';
  MemoryWriter writer;
  writer.stream << text;
  MemoryReader reader(writer.out.str());
  std::string back;
  reader.stream >> back;
  EXPECT_TRUE(reader.stream.isOk());
  EXPECT_EQ(back, text);
}

TEST(DataStream, NullDeviceFailsEveryOperation) {
  qzDataStream stream(nullptr, qzDataStream::LittleEndian);
  stream << std::int32_t{1};
  EXPECT_FALSE(stream.isOk());

  qzDataStream raw(nullptr, qzDataStream::LittleEndian);
  EXPECT_FALSE(raw.writeRawData("ab", 2));
  EXPECT_FALSE(raw.isOk());

  qzDataStream reading(nullptr, qzDataStream::LittleEndian);
  char buffer[4];
  EXPECT_EQ(reading.readRawBytes(buffer, 4), 0u);
  EXPECT_FALSE(reading.isOk());
  // Starts true, since a failed read of a bool must set it to false.
  bool flag = true;
  reading >> flag;
  EXPECT_FALSE(flag);
}

TEST(DataStream, ClearedFlagStopsWritesButNotRawReads) {
  MemoryWriter writer;
  writer.stream.setError();
  writer.stream << std::int32_t{7};
  EXPECT_FALSE(writer.stream.writeRawData("ab", 2));
  EXPECT_TRUE(writer.out.str().empty());

  MemoryReader reader("abcdef");
  reader.stream.setError();
  std::int32_t value = 99;
  // The failed flag leaves value untouched at 99, yet raw reads still fetch bytes; a null buffer
  // or a count of 0 gives 0.
  reader.stream >> value;
  EXPECT_EQ(value, 99);
  char buffer[8] = {};
  EXPECT_EQ(reader.stream.readRawBytes(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(reader.stream.readRawBytes(nullptr, 3), 0u);
  EXPECT_EQ(reader.stream.readRawBytes(buffer, 0), 0u);
  EXPECT_FALSE(reader.stream.isOk());
}

TEST(DataStream, ShortRawReadClearsTheFlagAndCountsWhatCame) {
  MemoryReader reader("abc");
  char buffer[8];
  EXPECT_EQ(reader.stream.readRawBytes(buffer, 8), 3u);
  EXPECT_FALSE(reader.stream.isOk());
}

TEST(DataStream, CopiesShareTheDevice) {
  MemoryWriter writer;
  // Both streams write to one device, so the bytes come out in call order.
  qzDataStream copy = writer.stream;
  writer.stream << 'a';
  copy << 'b';
  EXPECT_EQ(writer.out.str(), "ab");
}

} // namespace
