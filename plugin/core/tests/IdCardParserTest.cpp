/*
 * Feeds hand-made script results to IdCardParser, together with part metadata and a dictionary,
 * and checks the entries it adds to the card and the errors it logs. Tests that check the log
 * create the capture first, let the parser go out of scope and then count messages, because errors
 * are gathered and reported as one summary. Later tests cover the nesting limit, the text of
 * ranges and the natural order of entries, which must agree with naturalLessThan.
 */
#include <FakeDictionary.h>
#include <QzLogCapture.h>

#include <LumerisPlugin/IdCardParser.h>

#include <TaskCore/PartInstanceInfo.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using kv::client::IdCardParser;
using kv::client::tIdCard;
using kv::client::tIdCardEntry;

// Three levels of part metadata; level 1 holds a two-element list, a number
// and a range attribute in both its forms.
kv::client::PartInstanceInfo threeLevels() {
  kv::client::PartInstanceInfo info;
  QVariantList partmd;
  // A value path such as partmd.2.metadata.Material names the list, the index in it, this inner
  // map and then the attribute.
  partmd.append(QVariantMap{{"metadata", QVariantMap{{"Material", "Aluminium"}}}});
  partmd.append(QVariantMap{{"metadata", QVariantMap{{"Colors", QVariantList{"red", "blue"}},
                                                     {"Length", 12},
                                                     {"Span", QVariantMap{{"gte", 1}, {"lt", 5}}},
                                                     {"Spans", QVariantList{QVariantMap{{"gt", 0}},
                                                                            QVariantMap{{"lte", 10}}}},
                                                     {"Open", QVariantMap{}},
                                                     {"Bad", 3}}}});
  // Material differs between the first and last level, so a path that picks the wrong index shows
  // up as Aluminium instead of Steel.
  partmd.append(QVariantMap{{"metadata", QVariantMap{{"Material", "Steel"}}}});
  info.metadata["partmd"] = partmd;
  return info;
}

// Marks four attributes as ranges, which makes the parser format their maps as interval text. Bad
// is marked too although its metadata is the number 3, which sets up the malformed range.
struct Dictionary : querytest::FakeDictionary {
  Dictionary() {
    for (const char* name : {"Span", "Spans", "Open", "Bad"}) add(name, qz::qzVariant::STRING).mIsRange = true;
  }
};

// A row fills in either key and value or error, not both. The error text starts with the quote
// that closes the path in the logged message.
struct ResolveCase {
  const char* path;
  const char* key;        // expected attribute key; null when the path fails
  QVariant value;
  const char* error;      // the text after the path; null when none
};

TEST(IdCardParser, resolvesValuePathsAndReportsEachFailure) {
  // An index after a list attribute picks an element, yet the key stays that of the attribute:
  // Colors.1 gives blue under Colors. The index x is not a number and is reported as 0, although 0
  // itself would be in range. The name linkmd is not in the metadata at all and fails like an
  // index past the end. The trailing dots in the last row make an empty key.
  const ResolveCase cases[] = {
      {"partmd.2.metadata.Material", "Material", "Steel", nullptr},
      {"partmd.1.metadata.Colors.1", "Colors", "blue", nullptr},
      {"partmd.1.metadata.Span", "Span", QString::fromUtf8("[1,5["), nullptr},
      {"partmd.1.metadata.Open", "Open", QString::fromUtf8("[-\u221E,\u221E]"), nullptr},
      {"partmd.1.metadata.Spans", "Spans", QString::fromUtf8("]0,\u221E] , [-\u221E,10]"), nullptr},
      {"partmd.0.metadata", nullptr, {}, "', path is too short"},
      {"partmd.7.metadata.Length", nullptr, {}, "', root index is out of range"},
      {"partmd.-1.metadata.Length", nullptr, {}, "', root index is out of range"},
      {"linkmd.0.metadata.Length", nullptr, {}, "', root index is out of range"},
      {"partmd.1.metadata.Colors.4", nullptr, {}, "', index 4 is out of range [0 ; 2["},
      {"partmd.1.metadata.Colors.x", nullptr, {}, "', index 0 is out of range [0 ; 2["},
      {"partmd.1.metadata.Length.x", nullptr, {}, "', unexpected variant type"},
      {"partmd.1.metadata.Width", nullptr, {}, "', key 'Width' is missing"},
      {"partmd.1.metadata..", nullptr, {}, "', key '' is missing"},
  };
  const Dictionary dictionary;
  const kv::client::PartInstanceInfo info = threeLevels();
  for (const ResolveCase& c : cases) {
    // A new capture for each row, so that the count and the empty check below see the messages of
    // that row alone.
    qztest::LogCapture log;
    {
      // The parser lives in its own block, so it is destroyed before the log is read.
      IdCardParser parser;
      tIdCard card;
      const QVariantMap metadata{{"E", QVariantMap{{"valuepath", c.path}}}};
      parser.parseMetadata(metadata, card, dictionary, info);
      // A path that fails still leaves its entry on the card, with the name but without key or
      // value.
      ASSERT_EQ(card.mEntries.size(), 1u);
      const tIdCardEntry& entry = card.mEntries[0];
      EXPECT_EQ(entry.mName, "E");
      if (c.key) {
        EXPECT_EQ(entry.mAttributeKey, c.key) << c.path;
        EXPECT_EQ(entry.mValue, c.value) << c.path;
      } else {
        EXPECT_TRUE(entry.mAttributeKey.isEmpty()) << c.path;
        EXPECT_FALSE(entry.mValue.isValid()) << c.path;
      }
    }
    if (c.error) {
      const std::string expected = "Got 1 error(s) while parsing script result :\nFail to resolve metadata value path '" +
                                   std::string(c.path) + c.error;
      EXPECT_EQ(log.count(expected), 1) << c.path;
    } else {
      // A path that resolves must log nothing at all, not even a summary with zero errors.
      EXPECT_TRUE(log.lines().empty()) << c.path;
    }
  }
}

TEST(IdCardParser, aMalformedRangeIsAnErrorAndClearsTheValue) {
  const Dictionary dictionary;
  const kv::client::PartInstanceInfo info = threeLevels();
  qztest::LogCapture log;
  {
    IdCardParser parser;
    tIdCard card;
    // The path itself resolves to 3, but the dictionary calls Bad a range and 3 is neither a map
    // of bounds nor a list of them. The entry stays, and the key already found is dropped along
    // with the value.
    parser.parseMetadata(QVariantMap{{"E", QVariantMap{{"valuepath", "partmd.1.metadata.Bad"}}}}, card, dictionary,
                         info);
    ASSERT_EQ(card.mEntries.size(), 1u);
    EXPECT_TRUE(card.mEntries[0].mAttributeKey.isEmpty());
    EXPECT_FALSE(card.mEntries[0].mValue.isValid());
  }
  EXPECT_EQ(log.count("Got 1 error(s) while parsing script result :\nMalformated range object 'partmd.1.metadata.Bad"), 1);
}

TEST(IdCardParser, keepsFiveErrorTextsAndCountsThemAll) {
  const Dictionary dictionary;
  const kv::client::PartInstanceInfo info = threeLevels();
  // The map is walked in key order, E0 to E6, so the failing indices 3 to 9 are met in ascending
  // order. The metadata has three levels, so each of them is out of range.
  QVariantMap metadata;
  for (int i = 0; i < 7; ++i)
    metadata[QString("E%1").arg(i)] = QVariantMap{{"valuepath", QString("partmd.%1.metadata.Length").arg(i + 3)}};
  qztest::LogCapture log;
  {
    IdCardParser parser;
    tIdCard card;
    parser.parseMetadata(metadata, card, dictionary, info);
  }
  // The count covers all seven failures, while the texts stop after indices 3 to 7; the dots stand
  // for the last two.
  std::string expected = "Got 7 error(s) while parsing script result :\n";
  for (int i = 0; i < 5; ++i) {
    if (i) expected += "\n";
    expected += "Fail to resolve metadata value path 'partmd." + std::to_string(i + 3) +
                ".metadata.Length', root index is out of range";
  }
  expected += "\n...";
  EXPECT_EQ(log.count(expected), 1);
  // The summary is a single log record, however many failures it holds.
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(IdCardParser, readsTheEntryTree) {
  const Dictionary dictionary;
  const kv::client::PartInstanceInfo info = threeLevels();
  const QVariantMap metadata{
      {"Group",
       QVariantMap{{"highlightlevel", 12},
                   {"url", "http://host/doc"},
                   {"properties", QVariantMap{{"b10", QVariantMap{{"highlightlevel", -4}}},
                                              {"B2", QVariantMap{{"valuepath", "partmd.2.metadata.Material"}}},
                                              {"a", QVariantMap{}}}},
                   {"items", QVariantList{QVariantMap{}}}}},
      {"List", QVariantMap{{"items", QVariantList{QVariantMap{}, 5, QVariantMap{{"items", QVariantList{7}}}}}}},
      {"Plain", "not a map"},
  };
  qztest::LogCapture log;
  tIdCard card;
  {
    IdCardParser parser;
    parser.parseMetadata(metadata, card, dictionary, info);
  }
  // The entry that is not a map is left out.
  ASSERT_EQ(card.mEntries.size(), 2u);
  const tIdCardEntry& group = card.mEntries[0];
  EXPECT_EQ(group.mName, "Group");
  // The level 12 is brought down to 5, the highest with a colour, and the -4 of b10 further down
  // is raised to 0.
  EXPECT_EQ(group.mHighlightLevel, 5);
  EXPECT_EQ(group.mUrl, "http://host/doc");
  // "items" is ignored beside "properties"; children sorted naturally.
  ASSERT_EQ(group.mChildren.size(), 3u);
  // By character codes B2 would come before a. The natural order ignores case and compares digit
  // runs as numbers, so 2 comes before 10.
  EXPECT_EQ(group.mChildren[0].mName, "a");
  EXPECT_EQ(group.mChildren[1].mName, "B2");
  EXPECT_EQ(group.mChildren[1].mValue, "Steel");
  EXPECT_EQ(group.mChildren[2].mName, "b10");
  EXPECT_EQ(group.mChildren[2].mHighlightLevel, 0);
  EXPECT_TRUE(group.mChildren[0].mUrl.isEmpty());

  // Of the list's items, the two maps stay (the second without its refused
  // item) and the number is left out.
  const tIdCardEntry& list = card.mEntries[1];
  EXPECT_EQ(list.mName, "List");
  ASSERT_EQ(list.mChildren.size(), 2u);
  for (const tIdCardEntry& child : list.mChildren) EXPECT_TRUE(child.mName.isEmpty());
  EXPECT_TRUE(list.mChildren[0].mChildren.empty());
  EXPECT_TRUE(list.mChildren[1].mChildren.empty());
  // List items have no name, so a refused item adds an empty step to the path: the 5 is reported
  // as List/, and the 7 one level further down as List//.
  EXPECT_EQ(log.count("Invalid idcard entry List/"), 1);
  EXPECT_EQ(log.count("Invalid idcard entry List//"), 1);
  EXPECT_EQ(log.count("Invalid idcard entry Plain"), 1);
}

// A script may nest its entries as deep as it likes; the reader stops at
// 32 levels so that no walk over the tree runs out of stack.
TEST(IdCardParser, entriesDeeperThan32LevelsAreInvalid) {
  const Dictionary dictionary;
  const kv::client::PartInstanceInfo info;
  // 32 is the deepest tree kept whole and 33 the first that is cut. 100000 shows that the reader
  // stops at the limit and does not descend first.
  for (const int depth : {32, 33, 100000}) {
    QVariant value = QVariantMap{};
    // Wraps the innermost empty map depth - 1 times; the outer k passed to parseMetadata adds the
    // last level.
    for (int i = 1; i < depth; ++i) value = QVariantMap{{"properties", QVariantMap{{"k", value}}}};
    qztest::LogCapture log;
    tIdCard card;
    {
      IdCardParser parser;
      parser.parseMetadata(QVariantMap{{"k", value}}, card, dictionary, info);
    }
    int levels = 0;
    // Follows the first child down in a loop and counts named entries: depth 32 gives 32, and 33
    // and 100000 give 32 as well.
    for (const tIdCardEntry* entry = &card.mEntries[0]; entry && !entry->mName.isEmpty();
         entry = entry->mChildren.empty() ? nullptr : &entry->mChildren[0])
      ++levels;
    EXPECT_EQ(levels, std::min(depth, 32)) << depth;
    // The refused entry is the one at level 33, so its path has 33 steps. Nothing below it is
    // read, so even the deepest tree logs this once.
    QStringList path;
    for (int i = 0; i < 33; ++i) path.append("k");
    EXPECT_EQ(log.count("Invalid idcard entry " + path.join('/').toStdString()), depth > 32 ? 1 : 0) << depth;
    // Writing the text walks the whole kept tree, so this also shows that a tree at the limit can
    // be written.
    std::string json = card.mEntries[0].toJson(true).toStdString();
    EXPECT_FALSE(json.empty());
    // Unwind the nested script value without recursing as deep as it does.
    while (value.type() == QVariant::Map) {
      // The copy keeps the inner levels alive while the assignment releases just the outermost
      // one. At the innermost map the lookup finds nothing and gives an invalid QVariant, which
      // ends the loop.
      const QVariant inner = value.toMap().value("properties").toMap().value("k");
      value = inner;
    }
  }
}

struct RangeCase {
  QVariantMap bounds;
  const char* text;
};

TEST(IdCardParser, formatsRanges) {
  // A bracket turned away from the numbers excludes its bound, and a missing bound becomes
  // infinity. When both forms are given the strict one wins: gt 2 beats gte 1 and lt 3 beats lte
  // 4, giving ]2,3[.
  const RangeCase cases[] = {
      {{{"gte", 1}, {"lt", 5}}, "[1,5["},
      {{}, "[-\u221E,\u221E]"},
      {{{"gt", 0}}, "]0,\u221E]"},
      {{{"lte", 10}}, "[-\u221E,10]"},
      {{{"gt", 2}, {"gte", 1}, {"lt", 3}, {"lte", 4}}, "]2,3["},
  };
  for (const RangeCase& c : cases) EXPECT_EQ(IdCardParser::formatRange(c.bounds), QString::fromUtf8(c.text));
}

// Collects the names of one level; children need a call of their own.
std::vector<QString> names(const std::vector<tIdCardEntry>& entries) {
  std::vector<QString> out;
  for (const tIdCardEntry& entry : entries) out.push_back(entry.mName);
  return out;
}

TEST(IdCardOrderings, entriesInNaturalOrderAtEveryDepth) {
  std::vector<tIdCardEntry> entries(3);
  entries[0].mName = "x10";
  entries[1].mName = "x2";
  entries[2].mName = "Alpha";
  entries[0].mChildren.resize(3);
  entries[0].mChildren[0].mName = "bolt 10";
  entries[0].mChildren[1].mName = "Bolt 9";
  entries[0].mChildren[2].mName = "bolt 1";
  IdCardParser::sortEntries(entries);
  EXPECT_EQ(names(entries), (std::vector<QString>{"Alpha", "x2", "x10"}));
  // The entry x10 has moved from the front to index 2 and must have taken its children along,
  // sorted in turn.
  EXPECT_EQ(names(entries[2].mChildren), (std::vector<QString>{"bolt 1", "Bolt 9", "bolt 10"}));
  // Names that differ only in case are equivalent: neither is less than the other.
  EXPECT_FALSE(kv::client::naturalLessThan("Material", "MATERIAL"));
  EXPECT_FALSE(kv::client::naturalLessThan("MATERIAL", "Material"));
  EXPECT_TRUE(kv::client::naturalLessThan("x2", "X10"));
}

// The sort compares keys made once per name; its order must stay that of
// naturalLessThan, in code-point order and in the user's collation.
TEST(IdCardOrderings, sortedEntriesAreInTheOrderOfNaturalLessThan) {
  // The pieces provoke ties and hard cases: case pairs, an accented letter, separators, and digits
  // that join into longer runs, such as 9 and 10 into 910 or 0 and 07 into 007.
  const QString pieces[] = {"Material", "material", QString::fromUtf8("\xC3\x89paisseur"), " ", "-", "x", "0", "07", "10", "9", "."};
  std::vector<tIdCardEntry> entries(400);
  unsigned seed = 3;
  for (tIdCardEntry& entry : entries)
    for (int k = 0; k < 4; ++k) {
      // A fixed seed gives the same 400 names on each run. The upper bits are used because the low
      // bits of such a generator repeat quickly, and 11 must match the number of pieces.
      seed = seed * 1103515245u + 12345u;
      entry.mName += pieces[(seed >> 16) % 11];
    }
  // Copied into a string because a later setlocale call may overwrite the returned buffer.
  const std::string saved = std::setlocale(LC_COLLATE, nullptr);
  for (const char* locale : {"C", "fr_FR.UTF-8"}) {
    // setlocale returns null for a locale that is not installed, and that round is then skipped.
    if (!std::setlocale(LC_COLLATE, locale)) continue;
    std::vector<tIdCardEntry> sorted = entries;
    IdCardParser::sortEntries(sorted);
    ASSERT_EQ(sorted.size(), entries.size());
    // Neighbours may be equivalent, so the check is that a name is not less than the one before
    // it, rather than that it is greater.
    for (std::size_t i = 1; i < sorted.size(); ++i)
      EXPECT_FALSE(kv::client::naturalLessThan(sorted[i].mName, sorted[i - 1].mName))
          << locale << ": " << sorted[i - 1].mName.toStdString() << " before " << sorted[i].mName.toStdString();
  }
  // The collation belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_COLLATE, saved.c_str());
}

} // namespace
