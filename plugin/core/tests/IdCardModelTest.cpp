/*
 * Builds cards by hand, writes them with toJson and checks the text either literally or by reading
 * it back through Json2Qt into Qt maps. The literal checks fix the spacing and the choice between
 * string, object and array, while the read-back checks cover quoting and broken characters. The
 * remaining tests cover a default card, the highlight colours, the orderings of part paths and
 * documents, and the merge that keeps favourite entries.
 */
#include <FakeDictionary.h>

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/IdCardFavourites.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <JsonQtKit/Json2Qt.h>
#include <TaskCore/PartInstanceInfo.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kv::client::tIdCard;
using kv::client::tIdCardEntry;

// Builds an entry without children. The attribute key stays empty except in the merge test, where
// favourites are matched by that key and not by the shown name.
tIdCardEntry leaf(const QString& name, const QVariant& value, const QString& key = {}) {
  tIdCardEntry entry;
  entry.mName = name;
  entry.mValue = value;
  entry.mAttributeKey = key;
  return entry;
}

// Builds a group. Its own mValue keeps the default, so what a group writes comes from its
// children.
tIdCardEntry parent(const QString& name, std::vector<tIdCardEntry> children) {
  tIdCardEntry entry;
  entry.mName = name;
  entry.mChildren = std::move(children);
  return entry;
}

TEST(IdCardJson, writesTheCardText) {
  tIdCard card;
  card.mName = "Bolt";
  card.mEntries.push_back(leaf("Material", "Steel"));
  const QString text = card.toJson();
  EXPECT_EQ(text, R"({"name" : "Bolt","metadata" : {"Material":"Steel"},"documents" : []})");
  // The 68 characters include the spaces around the colons after name, metadata and documents; the
  // colon inside the metadata has none.
  EXPECT_EQ(text.size(), 68);
}

// An entry and the exact text expected from toJson(true), which puts the quoted name and a colon
// before the value.
struct EntryCase {
  tIdCardEntry entry;
  const char* json;
};

TEST(IdCardJson, writesEntriesAsStringsObjectsOrArrays) {
  // Children with distinct names give an object, and a single unnamed child still does, under an
  // empty key. Once names repeat, as with two unnamed children or x and x, an object would lose a
  // value, so an array of the bare values is written. Numbers come out quoted: 12 becomes "12".
  const EntryCase cases[] = {
      {leaf("Empty", QVariant()), R"("Empty":"")"},
      {leaf("Count", 12), R"("Count":"12")"},
      {parent("One", {leaf("", "a")}), R"("One":{"":"a"})"},
      {parent("Two", {leaf("", "a"), leaf("", "b")}), R"("Two":["a","b"])"},
      {parent("Named", {leaf("x", 1), leaf("y", 2)}), R"("Named":{"x":"1","y":"2"})"},
      {parent("Same", {leaf("x", 1), leaf("x", 2)}), R"("Same":["1","2"])"},
      {leaf("Quo\"te", "a\"b\\c\nd"), R"("Quo\"te":"a\"b\\c\nd")"},
  };
  for (const EntryCase& c : cases) EXPECT_EQ(c.entry.toJson(true).toStdString(), c.json);
  // With false the name and colon are dropped, and an invalid value still writes an empty string,
  // which keeps the JSON well formed.
  EXPECT_EQ(cases[0].entry.toJson(false), R"("")");
}

// The hierarchy copy parses each card's text back: quotes in the card's
// name and in its entries must survive.
TEST(IdCardJson, cardTextParsesBackWithQuotes) {
  tIdCard card;
  card.mName = "Bolt \"M8\"";
  card.mEntries.push_back(leaf("Note", "say \"hi\"\t\\"));
  // Two unnamed children are written as an array, so the read-back below expects a QVariantList
  // here and not a map.
  card.mEntries.push_back(parent("List", {leaf("", "1"), leaf("", "2")}));
  kv::client::AttachedDocumentInfo document;
  document.name = "plan";
  document.url = "http://host/plan.pdf";
  card.mDocuments.push_back(document);
  const QByteArray text = card.toJson().toUtf8();
  QVariantMap map;
  ASSERT_TRUE(qz::json::Json2Qt::Convert(text.constData(), text.size(), map)) << text.constData();
  EXPECT_EQ(map.value("name").toString(), "Bolt \"M8\"");
  const QVariantMap metadata = map.value("metadata").toMap();
  EXPECT_EQ(metadata.value("Note").toString(), "say \"hi\"\t\\");
  EXPECT_EQ(metadata.value("List").toList(), (QVariantList{"1", "2"}));
  // This has to stop the test on failure, because the next line indexes the first document.
  ASSERT_EQ(map.value("documents").toList().size(), 1);
  EXPECT_EQ(map.value("documents").toList()[0].toMap().value("url").toString(), "http://host/plan.pdf");
}

// Control characters, backslashes, separators and broken text in names,
// values and documents: the card text parses back and keeps what it can.
TEST(IdCardJson, cardTextParsesBackWithAnyCharacters) {
  // The literals are split after \x01 and \x1F because b and c are hex digits and would otherwise
  // be read as part of the escape. The two QChar texts hold half a surrogate pair each, which has
  // no valid UTF-8 form.
  const QString texts[] = {QString::fromUtf8("a\x01" "b\x1F" "c\x7F"), "back\\slash\\", "\"\"",
                           QString::fromUtf8("line\xE2\x80\xA8" "sep"), QString("lone") + QChar(0xD800),
                           QString(QChar(0xDC00)) + "low", "/*{}[]:,*/"};
  for (const QString& name : texts) {
    tIdCard card;
    card.mName = name;
    card.mEntries.push_back(leaf(name, name));
    // The added x keeps this key apart from the leaf's, so both entries can be looked up in the
    // same metadata map.
    card.mEntries.push_back(parent(name + "x", {leaf("", name), leaf("", name)}));
    kv::client::AttachedDocumentInfo document;
    // The bytes FF and C3 are not valid UTF-8 here, so the name must be repaired on writing or the
    // card text would not decode cleanly.
    document.name = "bad\xFF\xC3 name\x02";
    document.url = name.toStdString();
    card.mDocuments.push_back(document);
    // The first push_back stored a copy, so changing the name here leaves that document alone;
    // both carry the same url.
    document.name = "plan";
    card.mDocuments.push_back(document);
    const QByteArray text = card.toJson().toUtf8();
    QVariantMap map;
    ASSERT_TRUE(qz::json::Json2Qt::Convert(text.constData(), text.size(), map)) << text.constData();
    // The expected text is the name after one trip through UTF-8: a lone surrogate becomes a
    // replacement character, and the other texts come back unchanged.
    const QString kept = QString::fromUtf8(name.toUtf8());
    EXPECT_EQ(map.value("name").toString(), kept) << text.constData();
    EXPECT_EQ(map.value("metadata").toMap().value(kept).toString(), kept) << text.constData();
    EXPECT_EQ(map.value("metadata").toMap().value(kept + "x").toList(), (QVariantList{kept, kept}));
    const QVariantList documents = map.value("documents").toList();
    ASSERT_EQ(documents.size(), 2) << text.constData();
    EXPECT_EQ(documents[0].toMap().value("name").toString(), QString::fromUtf8("bad\xFF\xC3 name\x02"));
    EXPECT_EQ(documents[1].toMap().value("url").toString(), kept);
  }
}

TEST(IdCard, defaultCardAndHighlightColours) {
  const tIdCard card;
  // A fresh card holds -1 and a zero axis component, not a zero-sized box with identity axes.
  EXPECT_EQ(card.mBox.Extent[0], -1.0f);
  EXPECT_EQ(card.mBox.Axis[2].Z(), 0.0f);
  EXPECT_EQ(card.mOBBDiagonalSquared, -1.0f);
  EXPECT_TRUE(card.mCascadeAttachedDocs);
  EXPECT_TRUE(card.mCascadeAnnotations);
  EXPECT_TRUE(card.mPartInstanceId.isNull());

  // Levels 1 to 5 have a colour. Anything outside, negative or far too large, must give an invalid
  // QColor and not read past a table.
  const struct {
    int level;
    QColor colour;
  } cases[] = {{0, QColor()},          {1, QColor(127, 255, 0)},  {2, QColor(255, 255, 0)},
               {3, QColor(255, 165, 0)}, {4, QColor(218, 112, 214)}, {5, QColor(200, 0, 0)},
               {6, QColor()},          {-1, QColor()},           {1000, QColor()}};
  for (const auto& c : cases) EXPECT_EQ(kv::client::getIdCardHighlightColor(c.level), c.colour) << c.level;
}

// Builds a part path from pairs of id value and source, in the order given.
kv::client::PartInstanceInfo pathOf(std::initializer_list<std::pair<std::uint32_t, kv::SourceName>> ids) {
  kv::client::PartInstanceInfo info;
  for (const auto& id : ids) info.instanceIds.emplace_back(id.first, id.second);
  return info;
}

TEST(IdCardOrderings, branchesByIdValueAndDocumentsByNameThenUrl) {
  const auto s0 = static_cast<kv::SourceName>(0);
  const auto s3 = static_cast<kv::SourceName>(3);
  // Paths a and b tie on the first id, 1, although its sources differ, and 5 against 7 then
  // decides. The last pair, 9 against 2, would say the opposite but is not reached.
  const auto a = pathOf({{1, s0}, {5, s0}, {9, s0}});
  const auto b = pathOf({{1, s3}, {7, s0}, {2, s0}});
  // Same id values as a with other sources: neither path is less, so the ordering treats them as
  // the same branch.
  const auto sameAsA = pathOf({{1, s3}, {5, s3}, {9, s0}});
  EXPECT_TRUE(kv::client::idCardPathLessThan(a, b));
  EXPECT_FALSE(kv::client::idCardPathLessThan(b, a));
  EXPECT_FALSE(kv::client::idCardPathLessThan(a, sameAsA));
  EXPECT_FALSE(kv::client::idCardPathLessThan(sameAsA, a));
  // The high source bits would put b first if they counted.
  const auto high = pathOf({{2, s0}});
  const auto low = pathOf({{3, s3}});
  EXPECT_TRUE(kv::client::idCardPathLessThan(high, low));

  std::vector<kv::client::AttachedDocumentInfo> documents(3);
  documents[0].name = "b";
  documents[1].name = "a";
  documents[1].url = "u2";
  documents[2].name = "a";
  documents[2].url = "u1";
  documents[0].url = "u0";
  // The documents' own ordering: names, then urls, both descending.
  std::sort(documents.begin(), documents.end());
  // The urls are unique, so they identify the documents: b comes first, then the two named a with
  // u2 before u1.
  EXPECT_EQ(documents[0].url, "u0");
  EXPECT_EQ(documents[1].url, "u2");
  EXPECT_EQ(documents[2].url, "u1");
}

TEST(IdCardFavourites, mergesFavouriteEntriesDeeperLevelFirst) {
  querytest::FakeDictionary dictionary;
  kv::client::SessionSettingsModel settings;
  settings.setFilteredIdCardKeys({"name", "length"});
  EXPECT_TRUE(kv::client::isFilteredIdCardKey("name", settings));
  EXPECT_FALSE(kv::client::isFilteredIdCardKey("Name", settings));

  // Of these, Name stays and Weight goes. Group stays with Len alone, and Other goes because none
  // of its children is a favourite.
  const std::vector<tIdCardEntry> deep{leaf("Name", "deep", "name"), leaf("Weight", 3, "weight"),
                                       parent("Group", {leaf("Len", 4, "length"), leaf("W", 1, "weight")}),
                                       parent("Other", {leaf("W", 2, "weight")})};
  // Merged second, the root's Name loses to the deeper one already present. Length is still added,
  // although Group already holds a child with the key length.
  const std::vector<tIdCardEntry> root{leaf("Name", "root", "name"), leaf("Length", 9, "length")};
  std::vector<tIdCardEntry> merged;
  EXPECT_TRUE(kv::client::mergeFilteredIdCardEntries("", deep, merged, settings, dictionary));
  EXPECT_TRUE(kv::client::mergeFilteredIdCardEntries("", root, merged, settings, dictionary));
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].mValue, "deep");
  EXPECT_EQ(merged[1].mName, "Group");
  ASSERT_EQ(merged[1].mChildren.size(), 1u);
  EXPECT_EQ(merged[1].mChildren[0].mName, "Len");
  EXPECT_EQ(merged[2].mName, "Length");
  std::vector<tIdCardEntry> none;
  // With nothing to keep, the merge returns false and leaves the target untouched.
  EXPECT_FALSE(kv::client::mergeFilteredIdCardEntries("", {leaf("W", 1, "weight")}, none, settings, dictionary));
  EXPECT_TRUE(none.empty());
}

} // namespace
