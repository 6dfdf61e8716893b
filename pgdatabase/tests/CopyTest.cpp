// The binary COPY writer's bytes, its refusals, and loads through the
// command helper into the test cluster and back.

#include "PgTestSupport.h"

#include <qzPgDatabase/qzPostgreCopyCommandHelper.h>
#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <qzSystem/qzIoDeviceByteContainer.h>

namespace {

using namespace qz::pg;

// Takes int values so that characters and bytes above 0x7F can stand in one list; in a char list
// 0xFF would be a narrowing error where char is signed. The cast keeps the low eight bits.
std::vector<char> Bytes(std::initializer_list<int> values) {
  std::vector<char> out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Writes one tuple with one field of each kind and compares the whole stream byte for byte, so a
// change of length, byte order or framing shows at once.
TEST(Copy, GoldenBytes) {
  std::vector<char> stream;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(stream);
  qzPostgreCopyStreamWriter writer;
  // The 4 is the number of fields in a tuple. It reappears in the stream as the 16-bit count 0, 4
  // in front of the fields.
  ASSERT_TRUE(writer.setParameters(&device, 4));
  writer << pgStreamFileHeader() << pgStreamTupleBegin() << std::int64_t{1} << std::string("a")
         << Bytes({0x00, 0xFF}) << pgStreamNull() << pgStreamTupleEnd() << pgStreamFileFooter();
  ASSERT_TRUE(writer.isValid());
  // Numbers are big-endian. A field is a 32-bit length and then its bytes: the 64-bit 1 gives
  // length 8 and ends in 1. NULL is length -1 with no bytes after it, and the trailer is -1 in
  // place of a field count.
  const std::vector<char> expected = Bytes({
      'P', 'G', 'C', 'O', 'P', 'Y', '\n', 0xFF, '\r', '\n', 0, // signature
      0, 0, 0, 0, 0, 0, 0, 0,                                  // flags, extension length
      0, 4,                                                    // field count
      0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1,                      // int8 1
      0, 0, 0, 1, 'a',                                         // text
      0, 0, 0, 2, 0x00, 0xFF,                                  // bytea
      0xFF, 0xFF, 0xFF, 0xFF,                                  // NULL
      0xFF, 0xFF});                                            // trailer
  EXPECT_EQ(stream, expected);
}

// Breaks the format in one way per case and checks that the writer becomes invalid and stays so,
// even for correct input that follows.
TEST(Copy, WriterRefusesMalformedStreams) {
  std::vector<char> stream;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(stream);
  qzPostgreCopyStreamWriter writer;
  EXPECT_FALSE(writer.setParameters(nullptr, 2));
  EXPECT_FALSE(writer.setParameters(&device, 0));

  struct Case {
    const char* mName;
    void (*mWrite)(qzPostgreCopyStreamWriter&);
  };
  // The tuples have two fields here, so one is too few and a third too many. In the last case 1ull
  // << 31 is 2147483648, one more than a signed 32-bit length can hold; it must be refused before
  // any data is read, as "x" is far shorter.
  const Case cases[] = {
      {"too few fields", [](qzPostgreCopyStreamWriter& w) { w << pgStreamTupleBegin() << 1 << pgStreamTupleEnd(); }},
      {"too many fields", [](qzPostgreCopyStreamWriter& w) { w << pgStreamTupleBegin() << 1 << 2 << 3; }},
      {"field outside a tuple", [](qzPostgreCopyStreamWriter& w) { w << 1; }},
      {"footer inside a tuple", [](qzPostgreCopyStreamWriter& w) { w << pgStreamTupleBegin() << pgStreamFileFooter(); }},
      {"field over 2^31 - 1 bytes",
       [](qzPostgreCopyStreamWriter& w) { w << pgStreamTupleBegin(); w.writeRawData("x", 1ull << 31); }},
  };
  for (const Case& c : cases) {
    stream.clear();
    ASSERT_TRUE(writer.setParameters(&device, 2));
    writer << pgStreamFileHeader();
    c.mWrite(writer);
    EXPECT_FALSE(writer.isValid()) << c.mName;
    // Taken after the refusal, since the header and the start of a tuple may already be in the
    // stream. The well-formed tuple that follows must not add to it.
    const std::size_t size = stream.size();
    writer << pgStreamTupleBegin() << 1 << 2 << pgStreamTupleEnd();
    EXPECT_EQ(stream.size(), size) << c.mName << ": nothing more is written";
  }
}

// Takes rows from the writer through the server and back, so the server itself judges whether the
// binary format is right.
TEST(Copy, HelperLoadsAndReadsBackThroughTheServer) {
  auto connection = qzpgtest::Open();
  qzPostgreSynchronousGenericQuery query(*connection);
  ASSERT_TRUE(query.execSynchronous(
      "CREATE TEMP TABLE loaded (id int8, name text, flags int2, data bytea, ok bool, x float8)"));
  constexpr int kRows = 100000;
  std::vector<char> stream;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(stream);
  qzPostgreCopyStreamWriter writer;
  ASSERT_TRUE(writer.setParameters(&device, 6));
  writer << pgStreamFileHeader();
  for (int i = 0; i < kRows; ++i) {
    // Binary COPY converts nothing: a field must have the width of its column, in the table's
    // column order. Hence the casts, long long for int8 and short for int2; a plain int would send
    // four bytes and be refused.
    writer << pgStreamTupleBegin() << static_cast<long long>(i) << ("n" + std::to_string(i))
           << static_cast<short>(i % 100) << Bytes({i & 0xFF, 0, 0xFF});
    writer << (i % 2 == 0);
    // Rows 0, 7, 14 and so on carry NULL in the last column. A NULL counts as a field, so the
    // tuple still has its six.
    if (i % 7 == 0) writer << pgStreamNull();
    else writer << i * 0.5;
    writer << pgStreamTupleEnd();
  }
  writer << pgStreamFileFooter();
  ASSERT_TRUE(writer.isValid());

  // Two COPY statements in one text take the helper's buffers in order.
  qzPostgreCopyCommandHelper helper;
  // One buffer feeds one COPY statement, so the same stream is added twice for the two statements
  // below.
  helper.addSrcBuffer(stream);
  helper.addSrcBuffer(stream);
  ASSERT_TRUE(query.execSynchronous("COPY loaded FROM STDIN WITH BINARY; COPY loaded FROM STDIN WITH BINARY",
                                    &qzPostgreCopyCommandHelper::CopyFromCallback, nullptr, &helper))
      << query.getLastErrorMsg();
  ASSERT_TRUE(query.execSynchronous("SELECT count(*), sum(id), count(x), sum(flags) FROM loaded"));
  // Both loads must have arrived: 200000 rows. The ids of one load add up to 100000 * 99999 / 2 =
  // 4999950000, and of two to 9999900000, which is beyond 32 bits and the reason for the 2LL.
  EXPECT_EQ(query.getResult().getValueAsText(0, 0), std::to_string(2 * kRows));
  EXPECT_EQ(query.getResult().getValueAsText(0, 1), std::to_string(2LL * kRows * (kRows - 1) / 2));

  // COPY TO STDOUT gives the server's own bytes: loading one copy back out
  // gives, tuple for tuple, what the writer wrote.
  ASSERT_TRUE(query.execSynchronous("CREATE TEMP TABLE once AS SELECT DISTINCT ON (id) * FROM loaded ORDER BY id"));
  qzPostgreCopyCommandHelper out;
  // The ORDER BY is needed for the comparison: a table has no order of its own, and the writer
  // wrote its ids ascending.
  ASSERT_TRUE(query.execSynchronous("COPY (SELECT * FROM once ORDER BY id) TO STDOUT WITH BINARY", nullptr,
                                    &qzPostgreCopyCommandHelper::CopyToCallback, &out));
  // Covers header, tuples and trailer, since the buffer holds the complete output of the COPY.
  EXPECT_EQ(out.getDstBuffer(), stream);

  // No buffer left for a second statement: the COPY ends with an error.
  qzPostgreCopyCommandHelper single;
  // The first statement uses up the single buffer. The message of the callback that finds none for
  // the second has to reach the caller as the query's error.
  single.addSrcBuffer(stream);
  EXPECT_FALSE(query.execSynchronous("COPY loaded FROM STDIN WITH BINARY; COPY loaded FROM STDIN WITH BINARY",
                                     &qzPostgreCopyCommandHelper::CopyFromCallback, nullptr, &single));
  EXPECT_NE(query.getLastErrorMsg().find("No source buffer left"), std::string::npos)
      << query.getLastErrorMsg();
}

} // namespace
