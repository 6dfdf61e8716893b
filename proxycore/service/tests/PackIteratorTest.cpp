/*
 * Runs the pack iterator over small packs made by the pack writer, then over altered and cut ones.
 * The usual sequence is to initialize with a path, call getNextBatchOfDocuments until it returns
 * false, and then ask isIteratorOk whether that was the end or a failure, since the false alone
 * does not tell. The version tests change header bytes in a copy of a good file, so they also
 * depend on the layout of its first 16 bytes.
 */
#include "ServiceTestSupport.h"

#include "QzLogCapture.h"

#include <DaemonRelayCore/JsonDocumentPackDocumentsIterator.h>

#include <MigrationEngine/JsonDocumentPackWriter.h>

#include <cstring>

namespace {

namespace fs = std::filesystem;
using kv::server::JsonDocumentPackDocumentsIterator;

constexpr std::int32_t kLzma = 259;

class PackIteratorTest : public servicetest::ScratchTest {
protected:
  // Checks with EXPECT because the ASSERT macros cannot be used in a function that returns a
  // value.
  std::string writePack(const std::vector<std::string>& documents, const char* name = "pack.cdb") {
    const std::string path = (mFolder / name).string();
    kv::JsonDocumentPackWriter writer;
    EXPECT_TRUE(writer.initJsonDocumentPack(path, kLzma, 5));
    for (const std::string& document : documents) EXPECT_TRUE(writer.addDocument(document.data(), document.size()));
    EXPECT_TRUE(writer.closeJsonDocumentPack());
    return path;
  }
  /// The names one iteration yields; `ok` is isIteratorOk after the last call.
  static std::vector<std::string> Names(JsonDocumentPackDocumentsIterator& iterator, bool& ok,
                                        std::vector<kv::proxy::DocType>* types = nullptr) {
    std::vector<std::string> names, batch;
    kv::proxy::DocType type = kv::proxy::DT_Unknown;
    while (iterator.getNextBatchOfDocuments(batch, 1, type)) {
      EXPECT_EQ(batch.size(), 1u);
      names.push_back(batch.empty() ? std::string() : batch[0]);
      if (types) types->push_back(type);
    }
    ok = iterator.isIteratorOk();
    return names;
  }
};

TEST_F(PackIteratorTest, EachDocumentComesAloneWithItsNameAndTypeUntilACleanEnd) {
  // The first document is read by hand below, hence "p" is not among the expected names. The
  // numeric id 42 has to come out as the text "42".
  const std::string path = writePack({R"({"id":"p","type":"projectdocument","n":1})",
                                      R"({"id":"a","type":"attacheddocument"})", R"({"id":"m","type":"partmetadata"})",
                                      R"({"id":"l","type":"linkmetadata"})", R"({"id":42,"type":"conf"})",
                                      R"({"id":"i","type":"instancemetadata"})", R"({"id":"r","type":"raster"})"});
  JsonDocumentPackDocumentsIterator iterator;
  ASSERT_TRUE(iterator.initialize(path));
  std::vector<std::string> batch;
  kv::proxy::DocType type = kv::proxy::DT_Unknown;
  ASSERT_TRUE(iterator.getNextBatchOfDocuments(batch, 1, type));
  EXPECT_EQ(iterator.getCurrentDocument().getValue("n", qz::qzVariant()).toInteger(), 1);
  std::vector<std::string> names;
  std::vector<kv::proxy::DocType> types;
  while (iterator.getNextBatchOfDocuments(batch, 1, type)) {
    ASSERT_EQ(batch.size(), 1u);
    names.push_back(batch[0]);
    types.push_back(type);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "m", "l", "42", "i", "r"}));
  // In pack order: attacheddocument 2, partmetadata 3, linkmetadata 4, conf 5, instancemetadata 6,
  // raster 7. The codes are written as numbers, so renumbering the enum fails here.
  const std::vector<kv::proxy::DocType> expected = {
      kv::proxy::DocType(2), kv::proxy::DocType(3), kv::proxy::DocType(4),
      kv::proxy::DocType(5), kv::proxy::DocType(6), kv::proxy::DocType(7)};
  EXPECT_EQ(types, expected);
  // The end leaves the type as the caller passed it, and is no failure.
  EXPECT_EQ(type, kv::proxy::DocType(7));
  EXPECT_TRUE(batch.empty());
  EXPECT_TRUE(iterator.isIteratorOk());
}

TEST_F(PackIteratorTest, TheDocumentIsStolenOnceAndSwappedWithWhatTheCallerHeld) {
  const std::string path = writePack({R"({"id":"d","type":"conf","v":7})", R"({"id":"e","type":"conf"})"});
  JsonDocumentPackDocumentsIterator iterator;
  ASSERT_TRUE(iterator.initialize(path));
  std::vector<std::string> batch;
  kv::proxy::DocType type;
  ASSERT_TRUE(iterator.getNextBatchOfDocuments(batch, 1, type));
  qz::qzVariant::qzVariantMapImpl taken;
  taken["callers"] = qz::qzVariant("former");
  iterator.stealCurrentDocument(taken);
  EXPECT_EQ(taken.getValue("v", qz::qzVariant()).toInteger(), 7);
  EXPECT_EQ(iterator.getCurrentDocument().getValue("callers", qz::qzVariant()).toString(), "former");
  // A second steal of the same document does not swap back: the caller ends up with an empty map,
  // not with the "callers" entry that the iterator now holds.
  iterator.stealCurrentDocument(taken);
  EXPECT_TRUE(taken.empty());
  // The next read gives the next document to steal.
  ASSERT_TRUE(iterator.getNextBatchOfDocuments(batch, 1, type));
  iterator.stealCurrentDocument(taken);
  EXPECT_EQ(taken.getValue("id", qz::qzVariant()).toString(), "e");
}

TEST_F(PackIteratorTest, ABadDocumentOrBatchSizeStopsTheIterationAsAFailure) {
  const std::string unnamed = "JsonDocumentPackDocumentstIterator : Failed to get id of document";
  const std::string unparsed = "JsonDocumentPackDocumentstIterator : Failed to parse json";
  struct Case {
    const char* name;
    std::string second; // the document after a good one
    std::uint64_t maxCount;
    std::string line; // "" for none
  };
  // A number will do as an id but not as a type, and type names are case-sensitive, so "Conf" is
  // unknown. The array is valid JSON yet counts as unparsed, because the top level must be an
  // object. The last two rows hold good documents: there the batch size alone, being other than 1,
  // makes the call fail, and without a log line.
  const Case cases[] = {
      {"empty id", R"({"id":"","type":"conf"})", 1, unnamed},
      {"no id", R"({"type":"conf"})", 1, unnamed},
      {"unknown type", R"({"id":"x","type":"Conf"})", 1, unnamed},
      {"no type", R"({"id":"x"})", 1, unnamed},
      {"numeric type", R"({"id":"x","type":5})", 1, unnamed},
      {"an array", R"([{"id":"x","type":"conf"}])", 1, unparsed},
      {"not JSON", R"({"id":"x","type":"conf")", 1, unparsed},
      {"batch size 0", R"({"id":"x","type":"conf"})", 0, ""},
      {"batch size 2", R"({"id":"x","type":"conf"})", 2, ""},
  };
  for (const Case& c : cases) {
    const std::string path = writePack({R"({"id":"good","type":"raster"})", c.second});
    JsonDocumentPackDocumentsIterator iterator;
    ASSERT_TRUE(iterator.initialize(path)) << c.name;
    std::vector<std::string> batch;
    kv::proxy::DocType type;
    ASSERT_TRUE(iterator.getNextBatchOfDocuments(batch, 1, type)) << c.name;
    // Starts after the good document has been read, so the count below covers the failing call
    // alone.
    qztest::LogCapture log;
    batch = {"stale"};
    EXPECT_FALSE(iterator.getNextBatchOfDocuments(batch, c.maxCount, type)) << c.name;
    EXPECT_FALSE(iterator.isIteratorOk()) << c.name;
    EXPECT_EQ(log.lines().size(), c.line.empty() ? 0u : 1u) << c.name;
    if (!c.line.empty()) EXPECT_EQ(log.count(c.line), 1) << c.name;
  }
}

TEST_F(PackIteratorTest, OnlyPacksOfVersionThreeAreIterated) {
  const std::string whole = ReadFile(writePack({R"({"id":"x","type":"conf"})"}));
  std::uint32_t version = 0;
  std::memcpy(&version, whole.data(), 4);
  ASSERT_EQ(version, 3u);
  // Version 2 has no project version after the compression kind.
  std::string older = whole.substr(0, 8) + whole.substr(16);
  // Bytes 0 to 3 hold the version, 4 to 7 the compression kind and 8 to 15 the project version,
  // which the line above cuts out. The version's low byte comes first on a little-endian machine,
  // so 3 0 0 0 becomes 2 0 0 0 here.
  older[0] = 2;
  std::string newer = whole;
  newer[0] = 4;
  struct Case {
    const char* name;
    std::string bytes;
    std::string line;
  };
  // The message for version 2 runs straight into the number. Six bytes hold the whole version but
  // only half of the compression kind, so the header cannot be read.
  const Case cases[] = {{"version 2", older, "Cannot restore .cdb file due to incorrect version2"},
                        // The pack reader knows no layout of version 4 and refuses the header itself.
                        {"version 4", newer, "JsonDocumentPackReader : Invalid dump version"},
                        {"a header cut short", whole.substr(0, 6), "JsonDocumentPackReader : Fail to read header of "}};
  for (const Case& c : cases) {
    WriteFile(mFolder / "other.cdb", c.bytes);
    qztest::LogCapture log;
    JsonDocumentPackDocumentsIterator iterator;
    EXPECT_FALSE(iterator.initialize((mFolder / "other.cdb").string())) << c.name;
    EXPECT_FALSE(iterator.isIteratorOk()) << c.name;
    EXPECT_TRUE(log.has(qz::CRITICAL, "", c.line)) << c.name;
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
  }
  qztest::LogCapture log;
  JsonDocumentPackDocumentsIterator iterator;
  EXPECT_FALSE(iterator.initialize((mFolder / "missing.cdb").string()));
  EXPECT_FALSE(log.has(qz::CRITICAL, "", "JsonDocumentPackDocumentstIterator"));
}

TEST_F(PackIteratorTest, APackCutAtEveryLengthYieldsAPrefixAndNeverACleanEnd) {
  std::vector<std::string> documents, names;
  for (int i = 0; i < 6; ++i) {
    // Padding of 0, 40 and so on up to 200 characters gives documents of different lengths.
    documents.push_back(R"({"id":"doc)" + std::to_string(i) + R"(","type":"partmetadata","pad":")" +
                        std::string(40 * i, 'x') + "\"}");
    names.push_back("doc" + std::to_string(i));
  }
  const std::string whole = ReadFile(writePack(documents));
  qztest::LogCapture quiet;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    WriteFile(mFolder / "cut.cdb", whole.substr(0, length));
    JsonDocumentPackDocumentsIterator iterator;
    if (!iterator.initialize((mFolder / "cut.cdb").string())) continue;
    bool ok = true;
    const std::vector<std::string> got = Names(iterator, ok);
    // Has to stop the test, not just record a failure: the three-iterator std::equal below reads
    // as many names as got holds.
    ASSERT_LE(got.size(), names.size()) << length;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), names.begin())) << length;
    // Fails only for a clean end with fewer than six documents. All six pass with either verdict,
    // since a cut may fall behind the last document.
    EXPECT_FALSE(ok && got.size() < names.size()) << "a pack cut at " << length << " ends cleanly after "
                                                  << got.size() << " documents";
  }
}

} // namespace
