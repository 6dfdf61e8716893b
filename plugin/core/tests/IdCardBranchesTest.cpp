/*
 * Follows a script's answer on its way to id cards: the answer's levels are compared in shape with
 * the PartInstanceInfo records, built into one card per level, then merged or written as JSON. The
 * answer and the infos are paired by index, so the infos are sorted before the check and the
 * build. branchInfo and scriptBranch make matching halves of that input, which lets a test break
 * one side at a time. The last tests send whole JSON texts through idcardfuzz::runAnswer instead.
 */
#include <FakeDictionary.h>

#include <LumerisPlugin/IdCardBranchBuilder.h>
#include <LumerisPlugin/IdCardCopies.h>
#include <LumerisPlugin/IdCardParser.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include "IdCardAnswerRun.h"

#include <JsonQtKit/Json2Qt.h>
#include <TaskCore/PartInstanceInfo.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using kv::client::PartInstanceInfo;
using kv::client::tIdCard;
using kv::client::tIdCardBranch;
namespace branches = kv::client::idcardbranches;
namespace copies = kv::client::idcardcopies;

// A branch of `depth` levels with ids 10 * first + level, every per-level
// field filled, part metadata "Material" per level.
PartInstanceInfo branchInfo(std::uint32_t first, std::size_t depth) {
  PartInstanceInfo info;
  QVariantList partmd;
  for (std::size_t k = 0; k < depth; ++k) {
    // With first 1 and depth 3 the ids are 10, 11 and 12. Depths up to 10 keep the ids of
    // different branches apart.
    info.instanceIds.emplace_back(10 * first + static_cast<std::uint32_t>(k), static_cast<kv::SourceName>(1));
    info.instanceClassIds.emplace_back(500 + static_cast<std::uint32_t>(k), static_cast<kv::SourceName>(0));
    // Starts at 1, so that a field left at 0 cannot pass for the value of the top level.
    info.statusBits.push_back(static_cast<std::uint32_t>(k) + 1);
    info.annotationViews.emplace_back();
    kv::client::AttachedDocumentInfo document;
    document.name = "stored " + std::to_string(k);
    info.attachedDocuments.push_back({document});
    qz::qzGenericTransformation<float> placement;
    // The shift along x equals the level, so a transformation put on the wrong card is noticed.
    placement.SetTranslate(Wm4::Vector3<float>(static_cast<float>(k), 0.0f, 0.0f));
    info.transformations.push_back(placement);
    partmd.append(QVariantMap{{"metadata", QVariantMap{{"Material", QString("M%1").arg(k)}}}});
  }
  // A list indexed by level, as value paths such as partmd.1.metadata.Material need it.
  info.metadata["partmd"] = partmd;
  // The box, the diagonal and the leaf flag describe the branch as a whole, and only its deepest
  // card takes them over.
  info.box.Extent[0] = 4.0f;
  info.obbDiagonalSquared = 9.0f;
  info.isLeaf = true;
  return info;
}

// The script's side of branchInfo: level 1 reads its Material through partmd.1 and so ends up with
// "M1".
QVariantList scriptBranch(std::size_t depth) {
  QVariantList levels;
  for (std::size_t k = 0; k < depth; ++k)
    levels.append(QVariantMap{{"name", QString("Level %1").arg(k)},
                              {"metadata", QVariantMap{{"Material", QVariantMap{{"valuepath",
                                                                               QString("partmd.%1.metadata.Material").arg(k)}}}}}});
  return levels;
}

TEST(IdCardBranches, everyPerLevelFieldMustMatchTheScriptsLevels) {
  // Each lambda shortens a single per-level list, so a check that overlooks one field fails with
  // that field's index in the message.
  const std::function<void(PartInstanceInfo&)> shorten[] = {
      [](PartInstanceInfo& i) { i.instanceIds.pop_back(); },
      [](PartInstanceInfo& i) { i.instanceClassIds.pop_back(); },
      [](PartInstanceInfo& i) { i.statusBits.pop_back(); },
      [](PartInstanceInfo& i) { i.annotationViews.pop_back(); },
      [](PartInstanceInfo& i) { i.attachedDocuments.pop_back(); },
      [](PartInstanceInfo& i) { i.transformations.pop_back(); },
  };
  const QList<QVariant> answer{scriptBranch(3), scriptBranch(2)};
  const std::vector<PartInstanceInfo> good{branchInfo(1, 3), branchInfo(2, 2)};
  EXPECT_TRUE(branches::checkBranchesConsistency(answer, good));
  // First one branch stands against two infos, then the number of branches fits but the second has
  // one level where its info has two.
  EXPECT_FALSE(branches::checkBranchesConsistency({scriptBranch(3)}, good));
  EXPECT_FALSE(branches::checkBranchesConsistency({scriptBranch(3), scriptBranch(1)}, good));
  for (std::size_t i = 0; i < std::size(shorten); ++i) {
    std::vector<PartInstanceInfo> infos = good;
    // Only the second branch of a fresh copy is shortened, which also catches a check that stops
    // after the first branch.
    shorten[i](infos[1]);
    EXPECT_FALSE(branches::checkBranchesConsistency(answer, infos)) << i;
  }
}

TEST(IdCardBranches, buildsOneCardPerLevel) {
  querytest::FakeDictionary dictionary;
  // Given in the wrong order on purpose: sorting must bring the branch that starts with id 10 to
  // the front, where it meets the answer's three levels.
  std::vector<PartInstanceInfo> infos{branchInfo(2, 2), branchInfo(1, 3)};
  branches::sortBranchInfos(infos);
  EXPECT_EQ(infos[0].instanceIds[0].value(), 10u);
  QVariantList first = scriptBranch(3);
  // toMap returns a copy, so the changed map has to be written back into the list.
  QVariantMap top = first[0].toMap();
  // 9 here and -3 on the next level lie outside 0 to 5 and are expected back as 5 and 0.
  top["highlightlevel"] = 9;
  top["cascadeattacheddocs"] = false;
  top["documents"] = QVariantMap{{"a plan", "http://host/a plan.pdf"}, {"z sheet", "http://host/z"}};
  first[0] = top;
  QVariantMap middle = first[1].toMap();
  middle["highlightlevel"] = -3;
  middle["cascadeannotations"] = false;
  first[1] = middle;
  const QList<QVariant> answer{first, scriptBranch(2)};
  ASSERT_TRUE(branches::checkBranchesConsistency(answer, infos));
  kv::client::IdCardParser parser;
  const std::vector<tIdCardBranch> built = branches::buildBranches(answer, infos, dictionary, parser);
  ASSERT_EQ(built.size(), 2u);
  ASSERT_EQ(built[0].size(), 3u);
  ASSERT_EQ(built[1].size(), 2u);
  const tIdCard& root = built[0][0];
  EXPECT_EQ(root.mName, "Level 0");
  EXPECT_EQ(root.mHighlightLevel, 5);
  EXPECT_FALSE(root.mCascadeAttachedDocs);
  EXPECT_TRUE(root.mCascadeAnnotations);
  // Two documents come from the script and one from the info, and all three are sorted together.
  ASSERT_EQ(root.mDocuments.size(), 3u);
  // The documents' own order: names descending.
  EXPECT_EQ(root.mDocuments[0].name, "z sheet");
  EXPECT_EQ(root.mDocuments[1].name, "stored 0");
  // The space in the script's url has to come out percent-encoded.
  EXPECT_EQ(root.mDocuments[2].url, "http://host/a%20plan.pdf");
  EXPECT_EQ(built[0][1].mHighlightLevel, 0);
  EXPECT_FALSE(built[0][1].mCascadeAnnotations);
  for (std::size_t k = 0; k < 3; ++k) {
    const tIdCard& card = built[0][k];
    EXPECT_TRUE(card.mIsFilled);
    EXPECT_EQ(card.mLevel, static_cast<int>(k));
    EXPECT_EQ(card.mPartInstanceId, infos[0].instanceIds[k]);
    EXPECT_EQ(card.mPartInstanceClassId, infos[0].instanceClassIds[k]);
    EXPECT_EQ(card.mStatusBitField, k + 1);
    EXPECT_EQ(card.mTransformation.GetTranslate().X(), static_cast<float>(k));
    ASSERT_EQ(card.mEntries.size(), 1u);
    EXPECT_EQ(card.mEntries[0].mValue, QString("M%1").arg(k));
    // Only level 2, the deepest of three, is the leaf and carries the box and the diagonal; the
    // levels above it hold -1.
    EXPECT_EQ(card.mIsLeafInstance, k == 2);
    EXPECT_EQ(card.mBox.Extent[0], k == 2 ? 4.0f : -1.0f);
    EXPECT_EQ(card.mOBBDiagonalSquared, k == 2 ? 9.0f : -1.0f);
  }
}

// The script's numbers come as doubles: a level beyond the int range or
// not a number is clamped like any other, never wrapped round into 0 to 5.
TEST(IdCardBranches, highlightLevelsOfAnyNumberAreClamped) {
  struct Case {
    QVariant level;
    int expected;
  };
  // 2.6 is rounded to 3, not cut to 2. 4294967297 is 2^32 + 1 and -4294967295 is 1 - 2^32: in 32
  // bits both would wrap to 1, which looks valid, so the clamp has to come before the conversion
  // to int.
  const Case cases[] = {{9.0, 5},         {-3.0, 0}, {2.6, 3},          {QVariant(), 0},
                        {"4", 4},         {4294967297.0, 5}, {-4294967295.0, 0}, {1e300, 5},
                        {-1e300, 0},      {std::numeric_limits<double>::infinity(), 5},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  querytest::FakeDictionary dictionary;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level.toString().toStdString());
    const std::vector<PartInstanceInfo> infos{branchInfo(1, 1)};
    QVariantMap card{{"name", "Top"}, {"metadata", QVariantMap{{"Entry", QVariantMap{{"highlightlevel", c.level}}}}}};
    // For the invalid level the card lacks the key altogether while its entry holds a null value,
    // and both must give 0.
    if (c.level.isValid()) card["highlightlevel"] = c.level;
    const QList<QVariant> answer{QVariantList{card}};
    kv::client::IdCardParser parser;
    const std::vector<tIdCardBranch> built = branches::buildBranches(answer, infos, dictionary, parser);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0][0].mHighlightLevel, c.expected);
    ASSERT_EQ(built[0][0].mEntries.size(), 1u);
    EXPECT_EQ(built[0][0].mEntries[0].mHighlightLevel, c.expected);
  }
}

// All levels share the entry "Name", while "Own 0" and "Own 1" differ in name but have the same
// attribute key. A merge can thus show that the key alone does not make two entries duplicates.
tIdCard favouriteLevel(int level, const char* value, bool cascade) {
  tIdCard card;
  card.mLevel = level;
  card.mName = QString("Level %1").arg(level);
  card.mPartInstanceId = kv::tPartInstanceId(static_cast<std::uint32_t>(level + 1), static_cast<kv::SourceName>(0));
  card.mCascadeAttachedDocs = cascade;
  kv::client::tIdCardEntry name;
  name.mName = "Name";
  name.mAttributeKey = "name";
  name.mValue = value;
  kv::client::tIdCardEntry own;
  own.mName = QString("Own %1").arg(level);
  own.mAttributeKey = "length";
  own.mValue = level;
  card.mEntries = {name, own};
  kv::client::AttachedDocumentInfo document;
  document.name = "doc " + std::to_string(level);
  card.mDocuments = {document};
  return card;
}

TEST(IdCardCopies, favouriteModeMergesFromTheSelectedLevelUp) {
  querytest::FakeDictionary dictionary;
  kv::client::SessionSettingsModel settings;
  settings.setFilteredIdCardKeys({"name", "length"});
  for (const bool cascade : {false, true}) {
    // Only the root's flag changes between the rounds. When it is false the root's document stays
    // off the merged card, which leaves one document instead of two.
    const std::vector<tIdCard> cards{favouriteLevel(0, "root", cascade), favouriteLevel(1, "middle", true),
                                     favouriteLevel(2, "leaf", true)};
    // Level 1 is selected, so the leaf below it is left out and the root above it is merged in.
    const tIdCard merged = copies::mergeFavouriteCard(cards, 1, settings, dictionary);
    EXPECT_EQ(merged.mName, "Level 1");
    EXPECT_EQ(merged.mLevel, 1);
    ASSERT_EQ(merged.mEntries.size(), 3u);
    // For the entry that both levels have, the selected level's value wins over the root's.
    EXPECT_EQ(merged.mEntries[0].mValue, "middle");
    EXPECT_EQ(merged.mEntries[1].mName, "Own 1");
    EXPECT_EQ(merged.mEntries[2].mName, "Own 0");
    EXPECT_EQ(merged.mDocuments.size(), cascade ? 2u : 1u);
    // Two in both rounds, so the flag for the documents has no effect on the annotation views.
    EXPECT_EQ(merged.mCascadedAnnotationViews.size(), 2u);
  }
  // Levels beyond the held cards are skipped.
  const tIdCard beyond = copies::mergeFavouriteCard({favouriteLevel(0, "root", true)}, 4, settings, dictionary);
  EXPECT_EQ(beyond.mName, "Level 0");
}

TEST(IdCardCopies, cardsTextListsTheDeepestLevelFirst) {
  std::vector<tIdCard> cards(3);
  for (int k = 0; k < 3; ++k) cards[k].mName = QString("L%1").arg(k);
  const QByteArray text = copies::cardsJson(cards).toUtf8();
  QVariantList parsed;
  // The text is parsed back and not compared as a string, so spacing and the order of members do
  // not matter.
  ASSERT_TRUE(qz::json::Json2Qt::Convert(text.constData(), text.size(), parsed)) << text.constData();
  ASSERT_EQ(parsed.size(), 3);
  EXPECT_EQ(parsed[0].toMap().value("name"), "L2");
  EXPECT_EQ(parsed[2].toMap().value("name"), "L0");
  EXPECT_EQ(copies::cardsJson({}), "[]");
}

TEST(IdCardCopies, hierarchyHoldsOneObjectPerBuiltBranch) {
  std::vector<PartInstanceInfo> infos{branchInfo(1, 2), branchInfo(2, 1), branchInfo(3, 1)};
  // Three infos but only two built branches: the third info has no cards and must get no object in
  // the output.
  std::vector<tIdCardBranch> built(2);
  built[0].resize(2);
  // The quotes in this name and in the note's value must be escaped in the JSON, or the text would
  // not parse back below.
  built[0][1].mName = "Bolt \"M8\"";
  kv::client::tIdCardEntry note;
  note.mName = "Note";
  note.mValue = "a \"quoted\" value";
  built[0][1].mEntries.push_back(note);
  built[1].resize(1);
  const QByteArray text = copies::hierarchyJson(infos, built);
  QVariantList parsed;
  ASSERT_TRUE(qz::json::Json2Qt::Convert(text.constData(), text.size(), parsed)) << text.constData();
  ASSERT_EQ(parsed.size(), 2);
  const QVariantMap first = parsed[0].toMap();
  EXPECT_EQ(first.value("partinstanceids").toList(),
            (QVariantList{qlonglong(infos[0].instanceIds[0].rawData()), qlonglong(infos[0].instanceIds[1].rawData())}));
  EXPECT_EQ(first.value("partinstanceclassids").toList().size(), 2);
  EXPECT_EQ(first.value("input").toMap().value("partmd").toList().size(), 2);
  const QVariantList output = first.value("output").toList();
  ASSERT_EQ(output.size(), 2);
  EXPECT_EQ(output[1].toMap().value("name"), "Bolt \"M8\"");
  EXPECT_EQ(output[1].toMap().value("metadata").toMap().value("Note"), "a \"quoted\" value");
}

} // namespace

namespace {

// The fuzz harness's seed: two branches, entries of every kind, failing
// paths, ranges and a quoted card name.
const char kAnswer[] = R"json({"answer":{"selectedBranchIndex":1,"hierarchicalMetadataBranches":[[{"name":"Top","highlightlevel":2,"documents":{"plan":"http://host/plan.pdf"},"metadata":{"Material":{"valuepath":"partmd.0.metadata.Material","url":"http://host/m"},"Group":{"properties":{"x2":{"valuepath":"partmd.1.metadata.Colors.1"},"x10":{"valuepath":"partmd.1.metadata.rangeLength"}}}}},{"name":"Bolt \"M8\"","cascadeannotations":false,"metadata":{"List":{"items":[{"valuepath":"partmd.1.metadata.Colors.0"},{"valuepath":"partmd.1.metadata.Colors.4"},7]}}}],[{"name":"Other","metadata":{"Bad":{"valuepath":"partmd.9.metadata.x"},"rangeSpan":{"valuepath":"partmd.1.metadata.rangeSpans"}}}]]},"data":{"partmd":[{"metadata":{"Material":"Steel"}},{"metadata":{"Colors":["red","blue"],"rangeLength":{"gte":1,"lt":5},"rangeSpans":[{"gt":0},{"lte":10}]}}]}})json";

TEST(IdCardBranches, everyTruncationOfAnAnswerIsReadSafely) {
  const std::string answer = kAnswer;
  // The count agrees with the cards in the seed: two levels in the first branch and one in the
  // second.
  EXPECT_EQ(idcardfuzz::runAnswer(answer.data(), answer.size()), 3u);
  // A cut text is followed by the rest of the answer and not by a terminator, so the reader must
  // go by the length alone. The results are not compared; each run only has to finish.
  for (std::size_t length = 0; length < answer.size(); ++length) idcardfuzz::runAnswer(answer.data(), length);
}

// Entries that are no maps are refused and left out: two of them must not
// give the card two members named "" that its JSON reader refuses (the run
// aborts on a card that does not parse back).
TEST(IdCardBranches, refusedEntriesAreLeftOutOfTheCard) {
  const std::string answer = R"json({"answer":{"hierarchicalMetadataBranches":[[{"metadata":{"":9,"e":""}}]]}})json";
  // The card itself still counts, although both of its entries are refused.
  EXPECT_EQ(idcardfuzz::runAnswer(answer.data(), answer.size()), 1u);
}

} // namespace
