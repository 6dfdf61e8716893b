// The index information document read into attribute records.
#include "IndexInformationReader.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using kv::kvimpl::IndexInformationReader;
using tRecords = std::vector<IndexInformationReader::tAttributeInfo>;

// One parse of a document, with both outputs kept side by side. The reader gets a pointer and a
// length, so the empty string reaches it as zero bytes.
struct Read {
  tRecords records;
  IndexInformationReader::tEffectivities effectivities;
  explicit Read(const std::string& json) { IndexInformationReader::Read(json.data(), json.size(), records, effectivities); }
  // Gives the first record of that name, or null if there is none. The pointer goes into `records`
  // and is valid as long as this object lives. Tests that dereference it directly rely on the name
  // being present.
  const IndexInformationReader::tAttributeInfo* find(const char* name) const {
    for (const auto& record : records)
      if (record.mName == name) return &record;
    return nullptr;
  }
};

// Opens three objects and closes them again after the entries. The entries must be joined by
// commas, with none after the last.
std::string Metadata(const std::string& entries) { return R"({"internal":{"metadata":{)" + entries + "}}}"; }

TEST(IndexInformationReader, DocumentsWithoutAttributesGiveNone) {
  qztest::LogCapture log;
  // From no text at all to entries that are not objects: text that does not parse, missing levels,
  // and an array where an object is expected. Each gives empty outputs and, as the last check
  // shows, not a single log line.
  for (const char* json : {"", "not json", "{}", R"({"internal":{}})", R"({"internal":{"metadata":[1]}})",
                           R"({"internal":{"metadata":{"a":1,"b":"x"}}})"}) {
    SCOPED_TRACE(json);
    const Read read(json);
    EXPECT_TRUE(read.records.empty());
    EXPECT_TRUE(read.effectivities.empty());
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(IndexInformationReader, NestedPathsAndEffectivityFields) {
  qztest::LogCapture log;
  const Read read(Metadata(R"("k":{"nested":["a","b"],"type":"string"},)"
                           R"("e":{"nested":["a","effectivity","x"]},)"
                           R"("Conf.effectivity.Start":{"nested":["metadata","Conf","effectivity"]},)"
                           R"("Conf.Name":{"nested":["metadata","Conf"],"type":"keyword"},)"
                           R"("top":{"type":"text"})"));
  // Five entries give three records. "e" is dropped, and "Conf.effectivity.Start" becomes an
  // effectivity and not an attribute.
  ASSERT_EQ(read.records.size(), 3u);
  EXPECT_EQ(read.find("k")->mNestedPath, "a.b");
  EXPECT_EQ(read.find("e"), nullptr);
  EXPECT_EQ(read.find("top")->mNestedPath, "");
  // "e" does not fit its path "a" (metadata.e has one item beyond it): dropped, logged.
  const std::map<std::string, std::set<std::string>> expected = {{"metadata.Conf", {"Start"}}};
  EXPECT_EQ(read.effectivities, expected);
  // The link is the nested path: "Conf.Name" lies under "metadata.Conf", the key that holds
  // "Start", so it gets that name. "k" lies under "a.b", which has no effectivities.
  EXPECT_EQ(read.find("Conf.Name")->mApplicableEffectivities, std::set<std::string>{"Start"});
  EXPECT_TRUE(read.find("k")->mApplicableEffectivities.empty());
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Unexpected effectivity field e"));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(IndexInformationReader, TypesValuesAndBounds) {
  qztest::LogCapture log;
  const Read read(Metadata(R"("d":{"type":"date_range","format":"f1||f2||"},)"
                           R"("i":{"type":"integer","values":["item10","item2","item1"]},)"
                           R"("r":{"type":"double","min":-1.5,"max":"x"},)"
                           R"("l":{"type":"long_range","min":3,"max":9},)"
                           R"("b":{"type":"boolean"},)"
                           R"("o":{"type":"object"},)"
                           R"("u":{"type":"x"})"));
  const auto& d = *read.find("d");
  EXPECT_EQ(d.mType, qz::qzVariant::DATETIME);
  EXPECT_TRUE(d.mIsRange);
  // The format is split at "||", and the empty piece after the last separator is dropped.
  EXPECT_EQ(d.mDateFormats, (QStringList{"f1", "f2"}));
  // "d" gives neither min nor max, so both bounds are the defaults for a date.
  EXPECT_EQ(d.mMin.toReal(), 0.0);
  EXPECT_EQ(d.mMax.toReal(), 1902883967990000.0);
  const auto& i = *read.find("i");
  EXPECT_EQ(i.mType, qz::qzVariant::INTEGER);
  EXPECT_FALSE(i.mIsRange);
  // Digits are compared as numbers. A plain text sort would put "item10" before "item2".
  EXPECT_EQ(i.mValues, (QStringList{"item1", "item2", "item10"}));
  EXPECT_EQ(i.mMin.getType(), qz::qzVariant::INTEGER);
  // The default lower bound is one above the smallest 32-bit value, which makes the two integer
  // bounds symmetric.
  EXPECT_EQ(i.mMin.toInteger(), -2147483647);
  EXPECT_EQ(i.mMax.toInteger(), 2147483647);
  const auto& r = *read.find("r");
  EXPECT_EQ(r.mType, qz::qzVariant::REAL);
  EXPECT_EQ(r.mMin.toReal(), -1.5);
  // "max" is the text "x" and not a number, yet the bound still has the attribute's own type.
  EXPECT_EQ(r.mMax.getType(), qz::qzVariant::REAL);
  const auto& l = *read.find("l");
  EXPECT_TRUE(l.mIsRange);
  EXPECT_EQ(l.mMin.toInteger(), 3);
  EXPECT_EQ(l.mMax.toInteger(), 9);
  EXPECT_EQ(read.find("b")->mType, qz::qzVariant::BOOL);
  // "o" and "u" both end up UNKNOWN. The log line is what tells them apart.
  EXPECT_EQ(read.find("o")->mType, qz::qzVariant::UNKNOWN);
  EXPECT_EQ(read.find("u")->mType, qz::qzVariant::UNKNOWN);
  // Only the unknown type is reported; "object" is known to hold nothing searchable.
  EXPECT_TRUE(log.has(qz::WARNING, "", "Unknown index type x for attribute u"));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(IndexInformationReader, ManyEntriesReadInKeyOrder) {
  std::string entries;
  // Counting from 100000 gives all the numbers six digits, so text order and number order agree
  // and the first and last names are known.
  for (int i = 0; i < 20000; ++i) entries += (i ? "," : "") + ("\"k" + std::to_string(100000 + i) + "\":{\"type\":\"text\"}");
  const Read read(Metadata(entries));
  ASSERT_EQ(read.records.size(), 20000u);
  EXPECT_EQ(read.records.front().mName, "k100000");
  EXPECT_EQ(read.records.back().mName, "k119999");
}

} // namespace
