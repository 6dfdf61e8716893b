// The binary writer's bytes, and the record reader over good, truncated and
// hostile input in both forms.

#include "FbxBinaryWriter.h"
#include "FbxRecordReader.h"
#include "FbxTestSupport.h"

#include <assimp/Importer.hpp>
#include <zlib.h>

#include <cstring>
#include <filesystem>

using namespace fbxtest;
using fbxsdk_impl::FbxBinaryWriter;
using fbxsdk_impl::FbxRecord;
using fbxsdk_impl::FbxRecordDocument;
using fbxsdk_impl::FbxRecordReader;

namespace {

// Runs the reader over bytes in memory. With decode set to false, arrays are not unpacked, which
// the round-trip test uses.
bool parse(const std::string& bytes, FbxRecordDocument& document, std::string& error, bool decode = true) {
  FbxRecordReader::Options options;
  options.decodeArrays = decode;
  return FbxRecordReader::read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), document, error,
                               options);
}

// Copies the four bytes in the machine's own order. FBX binary files are little-endian, so these
// helpers assume a little-endian host: 7400 becomes e8 1c 00 00.
std::string u32(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// A binary file of hand-made records: `body` holds the records, written as
// if they started at byte 27.
std::string binaryFile(const std::string& body, std::uint32_t version = 7400) {
  // The length 23 is given because the signature contains zero bytes, at which a plain C string
  // would stop. With the four version bytes the header is 27 bytes long, and the 13 zero bytes at
  // the end are the record that closes the top level.
  return std::string("Kaydara FBX Binary  \0\x1a\0", 23) + u32(version) + body + std::string(13, '\0');
}

// One 7.4 record with the given values and no children, starting at `at`.
std::string record(std::size_t at, const std::string& name, std::uint32_t count, const std::string& values) {
  // The end is an offset from the start of the file, not a length, which is why the caller must
  // say where the record starts. 13 is three 4-byte fields plus one byte for the name's length. A
  // record "A" at 27 with one 5-byte value ends at 27 + 13 + 1 + 5 = 46.
  const std::size_t end = at + 13 + name.size() + values.size();
  // The count is written as given and not checked against the values, so a test can claim more
  // values than it supplies.
  return u32(static_cast<std::uint32_t>(end)) + u32(count) + u32(static_cast<std::uint32_t>(values.size())) +
         char(name.size()) + name + values;
}

// The element count and the encoding are taken as given, and the stored byte size comes from data.
// Tests can thus make the declared and the actual size disagree. Encoding 0 is raw and 1 is
// deflated.
std::string arrayValue(char type, std::uint32_t length, std::uint32_t encoding, const std::string& data) {
  return std::string(1, type) + u32(length) + u32(encoding) + u32(static_cast<std::uint32_t>(data.size())) + data;
}

std::string deflated(const std::string& raw) {
  // compress takes the room available in size and puts the bytes used back into it, so the buffer
  // starts at the worst case and is cut down afterwards.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

std::string writeSmallFile(const TempFolder& folder) {
  const std::string path = folder.file("small.fbx");
  FbxBinaryWriter writer;
  // EXPECT is used here because a fatal gtest assertion can stand only in a function that returns
  // void.
  EXPECT_TRUE(writer.open(path));
  writer.beginRecord("A");
  writer.int32(1);
  writer.string("x");
  // B begins before A has ended and so becomes its child. A's own values have to be written before
  // that, since they precede the children in the file.
  writer.beginRecord("B");
  writer.int16(-2);
  writer.endRecord();
  writer.endRecord();
  EXPECT_TRUE(writer.finish()) << writer.error();
  return readFile(path);
}

} // namespace

TEST(FbxBinaryWriter, WritesTheExpectedBytes) {
  TempFolder folder;
  const std::string bytes = writeSmallFile(folder);
  std::string expected = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + u32(7400);
  // A at 27: ends at 82, two values in 11 bytes; B at 52: ends at 69.
  expected += u32(82) + u32(2) + u32(11) + "\x01" "A" + "I" + u32(1) + "S" + u32(1) + "x";
  // The name is a literal of its own because B is a hex digit: "\x01B" would be read as a single
  // escape. The value -2 as a 16-bit integer is fffe, stored low byte first.
  expected += u32(69) + u32(1) + u32(3) + "\x01" "B" + std::string("Y\xfe\xff", 3);
  expected += std::string(13, '\0');                      // end of A's children
  expected += std::string(13, '\0');                      // end of the top level
  expected += std::string("\xfa\xbc\xab\x09\xd0\xc8\xd4\x66\xb1\x76\xfb\x83\x1c\xf7\x26\x7e", 16);
  // The records end at 82 + 13 = 95 and the 16 bytes after them at 111. Four zero bytes lead to
  // 115, and 13 more reach the next multiple of 16.
  expected += std::string(4 + 13, '\0');                  // padding to byte 128
  expected += u32(7400) + std::string(120, '\0');
  expected += std::string("\xf8\x5a\x8c\x6a\xde\xf5\xd9\x7e\xec\xe9\x0c\xe3\x75\x8f\x29\x0b", 16);
  EXPECT_EQ(bytes, expected);

  // Reads the same bytes back, so that the writer and the reader are checked against each other as
  // well as against the literal bytes.
  FbxRecordDocument document;
  std::string error;
  ASSERT_TRUE(parse(bytes, document, error)) << error;
  ASSERT_EQ(document.records.size(), 1u);
  const FbxRecord& a = document.records[0];
  EXPECT_EQ(a.name, "A");
  ASSERT_EQ(a.values.size(), 2u);
  EXPECT_EQ(a.values[0].asInteger(), 1);
  EXPECT_EQ(a.values[1].asString(), "x");
  ASSERT_EQ(a.children.size(), 1u);
  EXPECT_EQ(a.children[0].values.at(0).asInteger(), -2);
}

TEST(FbxRecordReader, RoundTripsEveryValueTypeAndCompressedArrays) {
  TempFolder folder;
  const std::string path = folder.file("values.fbx");
  std::vector<double> reals(1000);
  std::vector<std::int32_t> ints(1000);
  for (int i = 0; i < 1000; ++i) {
    reals[i] = i * 0.5;
    ints[i] = -i;
  }
  // The first value needs more than 32 bits, so a writer or reader that narrowed the elements
  // would be found out.
  const std::int64_t wide[2] = {std::int64_t(1) << 40, -7};
  FbxBinaryWriter writer;
  ASSERT_TRUE(writer.open(path));
  writer.beginRecord("Values");
  writer.boolean(true);
  writer.byte('T');
  writer.int16(-300);
  writer.int32(-70000);
  writer.int64(std::int64_t(1) << 50);
  // 0.25 is exact in a float, so it compares equal after being widened to double.
  writer.real32(0.25f);
  writer.real64(-1.0 / 3.0);
  // Strings carry their length, so a zero byte inside must survive; without the explicit 3 the
  // test string itself would end at "a".
  writer.string(std::string("a\0b", 3));
  writer.raw(std::string("\x00\xff", 2));
  writer.real64s(reals.data(), reals.size());
  writer.int32s(ints.data(), ints.size());
  writer.int64s(wide, 2);
  writer.endRecord();
  writer.beginRecord("Empty");
  // Marks a block on a record that has neither values nor children; it must read back as a record
  // with an empty child list.
  writer.markBlock();
  writer.endRecord();
  ASSERT_TRUE(writer.finish());

  FbxRecordDocument document;
  std::string error;
  ASSERT_TRUE(FbxRecordReader::readFile(path, document, error)) << error;
  ASSERT_EQ(document.records.size(), 2u);
  // Refers into document, which the parse at the end of the test fills again, so it must not be
  // used past that point.
  const auto& v = document.records[0].values;
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].asInteger(), 1);
  EXPECT_EQ(v[1].asInteger(), 'T');
  EXPECT_EQ(v[2].asInteger(), -300);
  EXPECT_EQ(v[3].asInteger(), -70000);
  EXPECT_EQ(v[4].asInteger(), std::int64_t(1) << 50);
  EXPECT_EQ(v[5].asReal(), 0.25);
  EXPECT_EQ(v[6].asReal(), -1.0 / 3.0);
  EXPECT_EQ(v[7].asString(), std::string("a\0b", 3));
  EXPECT_EQ(v[8].asString(), std::string("\x00\xff", 2));
  EXPECT_EQ(v[9].reals(), reals);
  // The reader hands integers out as 64-bit whatever their stored width, so the expected 32-bit
  // values are widened first.
  EXPECT_EQ(v[10].integers(), std::vector<std::int64_t>(ints.begin(), ints.end()));
  EXPECT_EQ(v[11].integers(), std::vector<std::int64_t>(wide, wide + 2));
  EXPECT_TRUE(document.records[1].children.empty());

  // Without decoding, arrays keep their length only.
  const std::string bytes = readFile(path);
  // The bytes are the same but decoding is off: the array still knows its 1000 elements while its
  // contents stay empty.
  ASSERT_TRUE(parse(bytes, document, error, false)) << error;
  EXPECT_EQ(document.records[0].values[9].arrayLength, 1000u);
  EXPECT_TRUE(document.records[0].values[9].integers().empty());
}

TEST(FbxRecordReader, EveryTruncationFailsCleanlyUntilTheRecordsAreComplete) {
  TempFolder folder;
  std::vector<double> reals(200, 1.5);
  const std::string path = folder.file("t.fbx");
  FbxBinaryWriter writer;
  ASSERT_TRUE(writer.open(path));
  writer.beginRecord("Objects");
  writer.beginRecord("Geometry");
  writer.int64(42);
  // The 11 bytes are "g", a zero byte, a byte of value 1 and the eight letters of "Geometry".
  writer.string(std::string("g\0\1Geometry", 11));
  writer.beginRecord("Vertices");
  writer.real64s(reals.data(), reals.size());
  writer.endRecord();
  writer.endRecord();
  writer.endRecord();
  ASSERT_TRUE(writer.finish());
  const std::string bytes = readFile(path);
  FbxRecordDocument full;
  std::string error;
  ASSERT_TRUE(parse(bytes, full, error));
  // The records end with the top-level end record; the footer after it
  // (160 to 176 bytes) is not needed.
  std::size_t recordsEnd = bytes.size();
  // Tries each proper prefix, from no bytes up to one short of the whole file.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    FbxRecordDocument document;
    error.clear();
    const bool ok = parse(bytes.substr(0, length), document, error);
    // recordsEnd starts at the full size, meaning not found yet. The first length that parses
    // replaces it, and from then on each longer prefix must parse too. If none ever did, it would
    // keep the full size and the upper bound after the loop would fail.
    if (ok && recordsEnd == bytes.size()) recordsEnd = length;
    if (length < recordsEnd) {
      EXPECT_FALSE(ok) << length;
      // Below the full signature the bytes are no binary file at all.
      if (length >= 27) {
        EXPECT_NE(error.find("at byte"), std::string::npos) << length << ": " << error;
      }
    } else {
      EXPECT_TRUE(ok) << length << ": " << error;
    }
  }
  // The footer is 16 + 4 + 4 + 120 + 16 = 160 bytes plus the padding, which takes 16 at most. In
  // the small file of the first test it is 173 bytes, 13 of them padding.
  EXPECT_GE(recordsEnd, bytes.size() - 176);
  EXPECT_LE(recordsEnd, bytes.size() - 160);
  // The shortest accepted prefix ends exactly with the closing record, so the reader does not stop
  // earlier, at the last real record.
  EXPECT_EQ(bytes.substr(recordsEnd - 13, 13), std::string(13, '\0'));
}

TEST(FbxRecordReader, AsciiPrefixesParseOrFailWithALine) {
  const std::string text = "; FBX 7.4.0 project file\n"
                           "FBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\n"
                           "Objects:  {\n"
                           "\tModel: 7, \"Model::Box\", \"Mesh\" {\n"
                           "\t\tProperties70:  {\n\t\t\tP: \"Show\", \"bool\", \"\", \"\",0\n\t\t}\n"
                           "\t\tVertices: *6 {\n\t\t\ta: 0,1.5,-2,3e2,4,5\n\t\t}\n"
                           "\t\tShading: T\n\t}\n}\n";
  FbxRecordDocument document;
  std::string error;
  ASSERT_TRUE(parse(text, document, error)) << error;
  EXPECT_EQ(document.version, 7400u);
  const FbxRecord& model = document.records.at(1).children.at(0);
  EXPECT_EQ(model.values.at(0).asInteger(), 7);
  EXPECT_EQ(model.values.at(1).asString(), "Model::Box");
  // The numbers mix integers, a fraction, a sign and an exponent; 3e2 must come back as 300, and
  // the six items match the declared *6.
  EXPECT_EQ(model.child("Vertices")->values.at(0).reals(), (std::vector<double>{0, 1.5, -2, 300, 4, 5}));
  // A bare word without quotes is read as a string.
  EXPECT_EQ(model.child("Shading")->values.at(0).asString(), "T");
  EXPECT_EQ(model.child("Properties70")->children.at(0).values.at(4).asInteger(), 0);
  for (std::size_t length = 0; length < text.size(); ++length) {
    FbxRecordDocument prefix;
    error.clear();
    // A prefix may also be a complete document, for instance when the cut falls between two
    // top-level records, so success is allowed; a failure has to say in which line.
    if (!parse(text.substr(0, length), prefix, error)) {
      EXPECT_NE(error.find("line"), std::string::npos) << length;
    }
  }
}

TEST(FbxRecordReader, RefusesBadHeadersVersionsAndNesting) {
  struct Case {
    const char* what;
    std::string bytes;
    // A part of the expected error text, so that a case cannot pass by failing for some other
    // reason.
    const char* message;
  };
  std::string deep, deepAscii;
  {
    // 66 records, each the only child of the one before.
    std::vector<std::size_t> starts;
    std::string body;
    // First pass: writes the 66 headers, 14 bytes each, with 0 as the end, because a record's end
    // is known only once everything inside it has been written. The starts are kept as file
    // offsets.
    for (int i = 0; i < 66; ++i) {
      starts.push_back(27 + body.size());
      body += u32(0) + u32(0) + u32(0) + "\x01" "N";
    }
    // Second pass: closes the records from the innermost outwards and fills in their ends. The
    // innermost has no children and so no closing record: it starts at 27 + 65 * 14 = 937 and ends
    // at 951. The one around it adds 13 zero bytes and ends at 964.
    for (int i = 65; i >= 0; --i) {
      if (i < 65) body += std::string(13, '\0');
      const std::uint32_t end = static_cast<std::uint32_t>(27 + body.size());
      // Takes 27 off again, since body lacks the file header that the offsets count.
      std::memcpy(&body[starts[i] - 27], &end, 4);
    }
    deep = binaryFile(body);
    for (int i = 0; i < 100; ++i) deepAscii += "N: {\n";
    for (int i = 0; i < 100; ++i) deepAscii += "}\n";
  }
  // The two count cases fail at different points. Six values in five bytes can be refused from the
  // header alone, as a value takes at least its type byte. Two values in five bytes pass that test
  // and run out when the second is read. In the string case 100 characters are declared and none
  // follow.
  const Case cases[] = {
      {"short", std::string("Kaydara FBX Binary  \0", 21), "too short"},
      {"version 6100", binaryFile("", 6100), "unsupported FBX binary version 6100"},
      {"version 8000", binaryFile("", 8000), "unsupported FBX binary version 8000"},
      {"end beyond file", binaryFile(u32(99999) + u32(0) + u32(0) + "\x01" "A"), "outside its parent"},
      {"name longer than record", binaryFile(u32(27 + 13 + 1) + u32(0) + u32(0) + "\x09" + "A"), "name longer"},
      {"too many values", binaryFile(record(27, "A", 6, "I" + u32(1))), "more values than bytes"},
      {"values past their list", binaryFile(record(27, "A", 2, "I" + u32(1))), "cut short"},
      {"unknown type", binaryFile(record(27, "A", 1, "Q")), "unknown value type"},
      {"string past record", binaryFile(record(27, "A", 1, "S" + u32(100))), "cut short"},
      {"nesting", deep, "nested deeper"},
      {"ASCII nesting", deepAscii, "nested deeper"},
      {"ASCII string", "A: \"open", "not closed"},
      {"ASCII array count", "A: *3 {\n a: 1,2\n}", "2 items, 3 declared"},
      {"ASCII missing brace", "A: {\n B: 1\n", "'}' missing"},
  };
  for (const Case& c : cases) {
    FbxRecordDocument document;
    std::string error;
    EXPECT_FALSE(parse(c.bytes, document, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

TEST(FbxRecordReader, TopLevelRecordsNotAskedForAreSteppedOverByTheirEnd) {
  // B's inside is damaged (more values than bytes), which only a read of B
  // finds; a B whose header is damaged fails even when not asked for.
  const std::string a = record(27, "A", 1, "I" + u32(1));
  // Claims six values but holds five bytes. As ends are file offsets, each record has to be built
  // for its place: A takes 27 to 46, B 46 to 65 and C begins at 65.
  const std::string b = record(27 + a.size(), "B", 6, "I" + u32(2));
  const std::string c = record(27 + a.size() + b.size(), "C", 1, "I" + u32(3));
  // Headers of a B not asked for that the step over must not take: an end
  // past the file, one before the record's start, one within its own
  // header, and a name longer than the record.
  const std::uint32_t at = std::uint32_t(27 + a.size());
  struct Bad {
    std::string header;
    std::string error;
  };
  // Here at is 46, so the second header puts its end at 41, before its own start. The last one
  // ends at 61, which leaves two bytes for a name that claims nine.
  const Bad bad[] = {
      {u32(99999) + u32(0) + u32(0) + "\x01" "B", "outside its parent"},
      {u32(at - 5) + u32(0) + u32(0) + "\x01" "B", "outside its parent"},
      {u32(at + 13) + u32(0) + u32(0) + "\x00", "outside its parent"},
      {u32(at + 15) + u32(0) + u32(0) + "\x09" "BB", "record name longer than the record"},
  };
  FbxRecordReader::Options options;
  options.topLevel = {"A", "C"};
  // Holds options by reference, so clearing the list further down changes what the same lambda
  // reads.
  const auto read = [&options](const std::string& bytes, FbxRecordDocument& document, std::string& error) {
    return FbxRecordReader::read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), document, error,
                                 options);
  };
  FbxRecordDocument document;
  std::string error;
  ASSERT_TRUE(read(binaryFile(a + b + c), document, error)) << error;
  // A record that was not asked for is left out of the result altogether, not kept as an empty
  // entry, so C moves up to index 1.
  ASSERT_EQ(document.records.size(), 2u);
  EXPECT_EQ(document.records[0].name, "A");
  EXPECT_EQ(document.records[1].name, "C");
  EXPECT_EQ(document.records[1].values.at(0).asInteger(), 3);
  for (const Bad& header : bad) {
    FbxRecordDocument cut;
    // Stepping over a record relies on its end, so a damaged header has to be an error even here;
    // otherwise reading would go on at a wrong place.
    EXPECT_FALSE(read(binaryFile(a + header.header + c), cut, error)) << header.error;
    EXPECT_NE(error.find(header.error), std::string::npos) << error;
  }
  // An empty list means that all top-level records are read, so the same bytes now fail inside B.
  options.topLevel.clear();
  FbxRecordDocument whole;
  EXPECT_FALSE(read(binaryFile(a + b + c), whole, error));
  EXPECT_NE(error.find("more values than bytes"), std::string::npos) << error;
}

TEST(FbxRecordReader, ObjectsWhoseContentIsNotAskedForKeepOnlyTheirValues) {
  // Objects { Model 1 { P 2 }, Geometry 3 { Bad } }, then C: Bad's inside
  // is damaged (more values than bytes), which only a read of the
  // geometry's content finds.
  const std::size_t objects = 27, model = objects + 20, p = model + 18 + 5;
  // The offsets work out as Objects at 27, Model at 47 and P at 70. P takes 13 + 1 + 5 = 19 bytes
  // and so ends at 89.
  const std::string pRecord = record(p, "P", 1, "I" + u32(2));
  // The 13 bytes are the record that closes Model's children, which puts Geometry at 102.
  const std::size_t geometry = p + pRecord.size() + 13;
  // Geometry's header with its name takes 21 bytes and its value 5, so Bad starts at 128.
  const std::size_t bad = geometry + 21 + 5;
  const std::string badRecord = record(bad, "Bad", 6, "I" + u32(4));
  // Bad ends at 149. One closing record ends Geometry at 162 and another ends Objects at 175,
  // where C starts.
  const std::size_t objectsEnd = bad + badRecord.size() + 13 + 13;
  // Writes a record's start only, without values or children. record() cannot serve here because
  // it works out an end that leaves no room for children.
  const auto head = [](std::size_t end, const char* name, std::uint32_t count, std::uint32_t bytes) {
    return u32(std::uint32_t(end)) + u32(count) + u32(bytes) + char(std::strlen(name)) + name;
  };
  const std::string closing(13, '\0');
  // The order and sizes of these pieces must match the offsets computed above, since each header
  // already names its end.
  const std::string body = head(objectsEnd, "Objects", 0, 0) + head(geometry, "Model", 1, 5) + "I" + u32(1) +
                           pRecord + closing + head(bad + badRecord.size() + 13, "Geometry", 1, 5) + "I" + u32(3) +
                           badRecord + closing + closing + record(objectsEnd, "C", 1, "I" + u32(5));
  FbxRecordReader::Options options;
  // Under Objects the Model is read in full, while the Geometry keeps its value 3 and gets no
  // children, so the damage in Bad goes unnoticed.
  options.objectContent = {"Model"};
  const std::string file = binaryFile(body);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  FbxRecordDocument document;
  std::string error;
  ASSERT_TRUE(FbxRecordReader::read(bytes, file.size(), document, error, options)) << error;
  ASSERT_EQ(document.records.size(), 2u);
  const FbxRecord& read = document.records[0];
  ASSERT_EQ(read.children.size(), 2u);
  EXPECT_EQ(read.children[0].name, "Model");
  ASSERT_EQ(read.children[0].children.size(), 1u);
  EXPECT_EQ(read.children[0].children[0].values.at(0).asInteger(), 2);
  EXPECT_EQ(read.children[1].name, "Geometry");
  EXPECT_EQ(read.children[1].values.at(0).asInteger(), 3);
  EXPECT_TRUE(read.children[1].children.empty());
  EXPECT_EQ(document.records[1].values.at(0).asInteger(), 5);
  // With the list empty the content of all objects is read, and the error must name the damaged
  // record.
  options.objectContent.clear();
  EXPECT_FALSE(FbxRecordReader::read(bytes, file.size(), document, error, options));
  EXPECT_NE(error.find("more values than bytes in record Bad"), std::string::npos) << error;
}

TEST(FbxRecordReader, ArraysAreInflatedToTheirDeclaredSizeOnly) {
  // 64 bytes before compression, which is eight doubles.
  const std::string eight = deflated(std::string(64, '\x01'));
  struct Case {
    const char* what;
    std::string value;
    const char* message; // null: accepted
  };
  // A 'd' element takes 8 bytes. Two raw ones match 16 bytes, while three would need 24. The
  // compressed 64 bytes are too long for four elements (32 bytes) and too short for nine (72). The
  // 1 << 27 elements would claim 1 GiB from a handful of bytes, which must be refused by its size.
  const Case cases[] = {
      {"raw", arrayValue('d', 2, 0, std::string(16, '\0')), nullptr},
      {"compressed", arrayValue('d', 8, 1, eight), nullptr},
      {"raw size mismatch", arrayValue('d', 3, 0, std::string(16, '\0')), "does not match"},
      {"longer than declared", arrayValue('d', 4, 1, eight), "longer than declared"},
      {"shorter than declared", arrayValue('d', 9, 1, eight), "fewer bytes"},
      {"bomb", arrayValue('d', 1u << 27, 1, eight), "claims more bytes"},
      {"damaged", arrayValue('i', 4, 1, std::string("\x78\x9c\xff\xff\xff", 5)), "damaged"},
      {"encoding", arrayValue('f', 1, 2, std::string(4, '\0')), "unknown array encoding"},
      {"data past record", arrayValue('l', 1, 0, "") + "", "does not match"},
  };
  for (const Case& c : cases) {
    FbxRecordDocument document;
    std::string error;
    // Wraps the array as the one value of an otherwise correct record, so an error can come only
    // from the array itself.
    const bool ok = parse(binaryFile(record(27, "A", 1, c.value)), document, error);
    if (!c.message) {
      EXPECT_TRUE(ok) << c.what << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
  }
}

// transparentTest.fbx had its zero bytes turned into blanks; assimp refuses
// it as well.
TEST(FbxRecordReader, ReadsEverySampleFbxFileThatAssimpReads) {
  int read = 0;
  for (const char* folder : {"FBX", "FBX/embedded_ascii"})
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QZ_ASSIMP_MODELS) + "/" + folder)) {
      std::string extension = entry.path().extension().string();
      // Both spellings of the extension count, as the sample names are not uniform in case.
      if (!entry.is_regular_file() || (extension != ".fbx" && extension != ".FBX")) continue;
      FbxRecordDocument document;
      std::string error;
      Assimp::Importer importer;
      const bool assimpReads = importer.ReadFile(entry.path().string(), 0) != nullptr;
      // The two must agree in both directions: a file that assimp refuses must fail here too.
      EXPECT_EQ(FbxRecordReader::readFile(entry.path().string(), document, error), assimpReads) << error;
      if (assimpReads) {
        EXPECT_NE(document.record("Objects"), nullptr) << entry.path();
      }
      read += assimpReads;
    }
  // Keeps the test from passing on folders that are empty or incomplete, where the loop would
  // check little or nothing.
  EXPECT_GE(read, 18);
}
