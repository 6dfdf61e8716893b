// Annotations of CAD components: branch maps into text and raster
// annotations (frames, leaders, measure lines, texts with GD&T tags,
// dimension values, tolerance frames), groups of annotations sharing
// geometry, and views read from the scripted kit through a load.

#include "CaoDriverFixture.h"

#include <qzSceneGraph/qzAnnotationMetaData.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSystem/qzStringUtils.h>

#include <gtest/gtest.h>

namespace qzcttest {
namespace {

using qz::qzVariant;
using tMap = qzVariant::qzVariantMapImpl;
using Reader = qz::qzCaoMeshDriver::MarkupReader;
using A = qz::qzAnnotationInterface;
using T = qz::qzAnnotationText;

// The translation sits in elements 12 to 14, which is why the tests expect annotations at (10, 20,
// 30).
const double kMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};

// Sets the entry at a "/"-separated path of nested maps. An entry already there is replaced as a
// whole, so a map written late wipes what was put below it before.
void put(tMap& map, const std::string& path, const qzVariant& value) {
  map.editValuePath(path.c_str(), qzVariant(), '/') = value;
}

/// A map with the common properties: a position (10, 20, 30) and a frame.
tMap markup(const std::string& type, int frame = 0) {
  tMap map;
  put(map, "_Type", type);
  put(map, "_Name", "N");
  put(map, "Properties/Matrix", qzVariant(kMatrix, 16));
  put(map, "Properties/Frame/Type", frame);
  return map;
}

/// A block of one line holding one segment per string.
tMap block(const std::vector<std::string>& strings) {
  // A single string is stored as a plain value and several as a list, both under "OriginalText",
  // so the tests feed the reader both forms.
  qzVariant::qzVariantListImpl texts;
  for (const auto& s : strings) texts.push_back(qzVariant(s));
  tMap segment;
  put(segment, "String/OriginalText", strings.size() == 1 ? qzVariant(strings[0]) : qzVariant(texts));
  tMap line;
  put(line, "Segments/item", segment);
  tMap out;
  put(out, "Lines/item", line);
  return out;
}

// The prefix must end in "/", since the block's own top key is appended to it directly: "Text/"
// and "Lines" give "Text/Lines".
void putBlock(tMap& map, const std::string& prefix, const std::vector<std::string>& strings) {
  for (const auto& [key, value] : block(strings)) put(map, prefix + key, value);
}

// Reduces a text to its strings, one row per line and one entry per segment, so that a whole
// layout is compared in one expectation. Styles and segment types are lost here and need checks of
// their own.
std::vector<std::vector<std::string>> texts(const T& text) {
  std::vector<std::vector<std::string>> out;
  for (const auto& line : text.mLines) {
    auto& row = out.emplace_back();
    for (const auto& segment : line) row.push_back(segment.getText());
  }
  return out;
}

// Reads hand-made maps straight through the markup reader, with no driver or kit bound. The
// default tag table is built anew for each test, and the log capture holds the messages of all
// reads in that test, so a message expected late may stem from an earlier read.
class MarkupTest : public ::testing::Test {
protected:
  qz::qzPointer<A> read(const tMap& map) {
    Reader reader(tags, map);
    return reader.readAnnotation();
  }
  // Answers null when the read fails or gives something other than a text, which keeps the cast
  // valid. The pointer is borrowed from `kept`: the next call replaces that annotation, so results
  // of earlier calls must not be used after it.
  T* readText(const tMap& map) {
    kept = read(map);
    return kept && kept->getAnnotationType() == A::TYPE_TEXT ? static_cast<T*>(kept.get()) : nullptr;
  }
  std::map<std::string, std::string> tags = Reader::defaultMarkupTexts();
  qz::qzPointer<A> kept;
  qztest::LogCapture log;
};

// Many tags share one text: 126 tags lead to only 36 different texts. Adding a tag or a new text
// to the table means updating these counts.
TEST_F(MarkupTest, TagTableHoldsEveryTag) {
  EXPECT_EQ(tags.size(), 126u);
  std::set<std::string> distinct;
  for (const auto& [tag, text] : tags) distinct.insert(text);
  EXPECT_EQ(distinct.size(), 36u);
}

// The shape and the lock both come from the frame number, but the lock can also come from its own
// entry. Frames 51 and 63 are locked with no "Locked" entry, 3 and 72 are not, and 2 is read with
// the entry set. The negative number -3 still gives a rectangle.
TEST_F(MarkupTest, FramesAndLocks) {
  struct Case {
    int frame;
    bool lockedEntry;
    int shape;
    bool locked;
  } cases[] = {{51, false, A::FRAME_RECTANGLE, true}, {3, false, A::FRAME_CIRCLE, false},
               {4, false, A::FRAME_RECTANGLE, false}, {72, false, A::FRAME_HEXAGON, false},
               {2, true, A::FRAME_SQUARE, true},      {0, false, A::FRAME_NONE, false},
               {-3, false, A::FRAME_RECTANGLE, false}, {63, false, A::FRAME_FLAG_BOTH, true}};
  for (const Case& c : cases) {
    tMap map = markup("MARKUP_SYMBOL", c.frame);
    if (c.lockedEntry) put(map, "Properties/Frame/Locked", true);
    const auto annotation = read(map);
    ASSERT_TRUE(annotation) << c.frame;
    EXPECT_EQ(annotation->getAnnotationType(), A::TYPE_RASTER);
    // Shape and lock share one flags word, so the mask takes out the shape before it is compared;
    // otherwise the lock bit of frame 51 would spoil the equality.
    EXPECT_EQ(annotation->mFlags & A::FRAME_SHAPE_MASK, c.shape) << c.frame;
    EXPECT_EQ((annotation->mFlags & A::FLAG_FRAME_LOCKED) != 0, c.locked) << c.frame;
    EXPECT_EQ(annotation->mPosition, A::tVector(10, 20, 30));
    EXPECT_EQ(annotation->GetName(), "N");
  }
}

// A missing matrix or frame type makes the whole read fail rather than fall back to a default.
// Each map starts complete and loses one entry, so that the message can be tied to that entry.
TEST_F(MarkupTest, RequiredEntriesAndUnsupportedTypes) {
  tMap noMatrix = markup("MARKUP_TEXT");
  noMatrix.editValuePath("Properties", qzVariant(), '/').editMap().remove("Matrix");
  EXPECT_FALSE(read(noMatrix));
  EXPECT_TRUE(log.has(qz::DEBUG, "cthbranch", "Fail to parse annotation position 'Properties/Matrix'"));
  tMap noFrame = markup("MARKUP_TEXT");
  noFrame.editValuePath("Properties/Frame", qzVariant(), '/').editMap().remove("Type");
  EXPECT_FALSE(read(noFrame));
  EXPECT_TRUE(log.has(qz::DEBUG, "cthbranch", "Fail to parse annotation frame type 'Properties/Frame/Type'"));
  EXPECT_FALSE(read(markup("MARKUP_CAPTURE")));
  EXPECT_TRUE(log.has(qz::DEBUG, "cthbranch", "Unsupported annotation type MARKUP_CAPTURE"));
}

// Four leader entries go in and two come out. The entry with a list of two points and the plain
// number 7 are skipped with a message each, while the annotation and its good leaders stay.
TEST_F(MarkupTest, LeadersHeadsAndMeasureLines) {
  tMap map = markup("MARKUP_SYMBOL");
  qzVariant::qzVariantListImpl leaders;
  // Builds a leader with a single path point. Without Z the reader takes the height of the
  // annotation's own position, so (1, 2) becomes (1, 2, 30); with Z the point stays (1, 2, 3).
  auto leader = [](int shape, bool withZ) {
    tMap item;
    put(item, "PathPoints/item/X", 1.0);
    put(item, "PathPoints/item/Y", 2.0);
    if (withZ) put(item, "PathPoints/item/Z", 3.0);
    put(item, "HeadSymbol/ShapeType", shape);
    return qzVariant(item);
  };
  leaders.push_back(leader(5, false));
  leaders.push_back(leader(12, true));
  tMap twoPoints;
  qzVariant::qzVariantListImpl points;
  tMap point;
  put(point, "X", 1.0);
  put(point, "Y", 1.0);
  points.push_back(qzVariant(point));
  points.push_back(qzVariant(point));
  put(twoPoints, "PathPoints/item", qzVariant(points));
  put(twoPoints, "HeadSymbol/ShapeType", 0);
  leaders.push_back(qzVariant(twoPoints));
  leaders.push_back(qzVariant(7));
  put(map, "Properties/Leaders/item", qzVariant(leaders));
  const auto annotation = read(map);
  ASSERT_TRUE(annotation);
  ASSERT_EQ(annotation->mLeaders.size(), 2u);
  EXPECT_EQ(annotation->mLeaders[0].mPosition, A::tVector(1, 2, 30));
  EXPECT_EQ(annotation->mLeaders[0].mHead, A::HEAD_ARROW);
  EXPECT_EQ(annotation->mLeaders[1].mPosition, A::tVector(1, 2, 3));
  EXPECT_EQ(annotation->mLeaders[1].mHead, A::HEAD_NONE);
  EXPECT_TRUE(log.has(qz::DEBUG, "cthbranch", "Unexpected entry in 'PathPoints/item'"));
  EXPECT_TRUE(log.has(qz::DEBUG, "cthbranch", "Unexpected format for 'Properties/Leaders/item'"));

  // The measure line runs between the start points of the two witness lines, (1, 2) and (7, 8), at
  // the annotation's height of 30. Its offset is the first witness line's end minus its start: (4
  // - 1, 6 - 2, 0) = (3, 4, 0).
  tMap dimension = markup("MARKUP_DIMENSION_DISTANCE");
  put(dimension, "DimensionProperties/MainValue/FakeOption", 0);
  put(dimension, "DimensionProperties/Value", 5.0);
  put(dimension, "FirstDimensionLine/WitnessLine/StartPoint/X", 1.0);
  put(dimension, "FirstDimensionLine/WitnessLine/StartPoint/Y", 2.0);
  put(dimension, "FirstDimensionLine/WitnessLine/EndPoint/X", 4.0);
  put(dimension, "FirstDimensionLine/WitnessLine/EndPoint/Y", 6.0);
  put(dimension, "SecondDimensionLine/WitnessLine/StartPoint/X", 7.0);
  put(dimension, "SecondDimensionLine/WitnessLine/StartPoint/Y", 8.0);
  // The two sides differ on purpose: false on the first line and true on the second together give
  // the ARROW_OUTIN direction expected below.
  put(dimension, "FirstDimensionLine/SymbolSide", false);
  put(dimension, "SecondDimensionLine/SymbolSide", true);
  const auto measured = read(dimension);
  ASSERT_TRUE(measured);
  // The frame number is 0 here, which leaves a symbol unlocked in the frame test, so this lock
  // comes from the annotation being a dimension.
  EXPECT_TRUE(measured->mFlags & A::FLAG_FRAME_LOCKED);
  ASSERT_EQ(measured->mMeasureLeaders.size(), 1u);
  const auto& line = measured->mMeasureLeaders[0];
  EXPECT_EQ(line.mPointA, A::tVector(1, 2, 30));
  EXPECT_EQ(line.mPointB, A::tVector(7, 8, 30));
  EXPECT_EQ(line.mOffset, A::tVector(3, 4, 0));
  EXPECT_EQ(line.mArrowDirection, A::ARROW_OUTIN);
  // One coordinate missing: no measure line, the annotation stays.
  dimension.editValuePath("SecondDimensionLine/WitnessLine/StartPoint", qzVariant(), '/').editMap().remove("Y");
  const auto partial = read(dimension);
  ASSERT_TRUE(partial);
  EXPECT_TRUE(partial->mMeasureLeaders.empty());
}

// A known tag is replaced by its text, and an unknown one vanishes without a trace. A doubled
// bracket drops the tag even when it is known, so "x<<GTOL-FLAT>>y" gives "xy". An opening bracket
// that is never closed cuts off the rest, as in "a<b", while a lone closing bracket is ordinary
// text.
TEST_F(MarkupTest, MarkupConversion) {
  const tMap empty;
  Reader reader(tags, empty);
  const std::pair<std::string, std::string> cases[] = {
      {"a<PLUSMINUS/>b", "a\u00B1b"},   {"a<NOSUCH/>b", "ab"},  {"<R>", "\u00B1"},
      {"<E>", "\u24C1"},                {"x<<GTOL-FLAT>>y", "xy"}, {"<GTOL-FLAT>", "\u23E5"},
      {"a<b", "a"},                     {"a>b", "a>b"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(reader.convertMarkup(in), out) << in;
}

// Checks single style entries first, then how the blocks around a main text are laid out. A height
// of 6.35 gives 2 em, so one em stands for 3.175 units; a height of 0 leaves the size at 1. A real
// thickness of 1.0 is not bold, and 2.0 is.
TEST_F(MarkupTest, TextStylesAndBlocks) {
  struct Case {
    const char* key;
    qzVariant value;
    float height;
    bool bold;
  } cases[] = {{"Height", qzVariant(6.35), 2.0f, false},  {"Height", qzVariant(0.0), 1.0f, false},
               {"Thickness", qzVariant(1.0), 1.0f, false}, {"Thickness", qzVariant(2.0), 1.0f, true},
               {"Thickness", qzVariant(2), 1.0f, false}};
  for (const Case& c : cases) {
    T::TextProperties style;
    // The key is a plain character pointer, so the literal is wrapped in a std::string to compare
    // the characters and not the addresses.
    style.setProperty(T::PROPERTY_BOLD, c.key == std::string("Thickness") && c.value.getType() != qzVariant::REAL);
    tMap map;
    put(map, std::string("P/TextProperties/") + c.key, c.value);
    Reader::readTextProperties(map, "P/", style);
    EXPECT_FLOAT_EQ(style.getFontHeightEm(), c.height) << c.key;
    if (c.value.getType() == qzVariant::REAL && c.key == std::string("Thickness")) {
      EXPECT_EQ(style.isPropertySet(T::PROPERTY_BOLD), c.bold);
    }
  }

  // Each block is one line of its own, yet the result has three lines and not five: the texts
  // before and after are joined to the main line, while those above and below stay separate.
  tMap map = markup("MARKUP_TEXT");
  putBlock(map, "AroundTexts/Above/", {"above"});
  putBlock(map, "AroundTexts/Before/", {"before"});
  putBlock(map, "Text/", {"main", "<DEGREE/>"});
  putBlock(map, "AroundTexts/After/", {"after"});
  putBlock(map, "AroundTexts/Below/", {"below"});
  // This must follow the call that puts the main block, because that call replaces the whole
  // "Text/Lines" entry and the italic mark with it.
  put(map, "Text/Lines/item/Segments/item/TextProperties/IsItalic", true);
  const T* text = readText(map);
  ASSERT_TRUE(text);
  using Lines = std::vector<std::vector<std::string>>;
  EXPECT_EQ(texts(*text), (Lines{{"above"}, {"before", "main", "\u00B0", "after"}, {"below"}}));
  // Only the segments whose style differs from their block carry one.
  EXPECT_FALSE(text->mLines[1][0].getTextProperties());
  ASSERT_TRUE(text->mLines[1][1].getTextProperties());
  EXPECT_TRUE(text->mLines[1][1].getTextProperties()->isPropertySet(T::PROPERTY_ITALIC));

  // A text with nothing to show and no leader is read, then dropped by the
  // driver's trim; here the reader still answers it.
  const T* blank = readText(markup("MARKUP_TEXT"));
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->mLines.empty());
}

// The smallest dimension that reads: a main value with option 0 and a number. The rounding and
// tolerance tests add their entries to it.
tMap dimension(double value) {
  tMap map = markup("MARKUP_DIMENSION_LENGTH");
  put(map, "DimensionProperties/MainValue/FakeOption", 0);
  put(map, "DimensionProperties/Value", value);
  return map;
}

// A range is used when it equals 1 / (step * 10^decimals): 0.05 is 1 / (2 * 10), giving step 2
// with one decimal, and 0.25 is 1 / 4, giving step 4 with none. Ranges that do not fit, such as
// 0.3 and 1e-12, and a missing range fall back to step 1 with the 3 decimals of "Precisions".
TEST_F(MarkupTest, DimensionRoundingRanges) {
  struct Case {
    qzVariant range;
    unsigned char step;
    char decimals;
  } cases[] = {{qzVariant(0.05), 2, 1}, {qzVariant(0.25), 4, 0}, {qzVariant(0.3), 1, 3}, {qzVariant(1.0), 1, 0},
               {qzVariant(1e-12), 1, 3}, {qzVariant(), 1, 3},     {qzVariant(0.001), 1, 3}};
  for (const Case& c : cases) {
    tMap map = dimension(12.3456);
    put(map, "DimensionProperties/MainValue/Precisions", 3);
    if (!c.range.isNull()) put(map, "DimensionProperties/MainValue/RoundingRange", c.range);
    const T* text = readText(map);
    ASSERT_TRUE(text) << c.range.toString();
    ASSERT_EQ(text->mLines.size(), 1u);
    // The expected text comes from the same rounding helper, with the value narrowed to float, so
    // this checks the choice of step and decimals and not the printed digits.
    EXPECT_EQ(text->mLines[0][0].getText(),
              qz::qzStringUtils::roundNumber(float(12.3456), c.step, c.decimals, false, 3))
        << c.range.toString();
  }
  // Zero is written as a bare "0", without the two decimals asked for.
  EXPECT_EQ(Reader::formatDimensionNumber(0.0, 1, 2, true, 2), "0");
}

// Covers equal tolerances, merged and apart, then texts that replace the number, then dimensions
// that lack required entries.
TEST_F(MarkupTest, DimensionTolerancesAndReplacementTexts) {
  tMap merged = dimension(10);
  put(merged, "DimensionProperties/MainValue/ToleranceUpperValue", 0.1);
  put(merged, "DimensionProperties/MainValue/ToleranceLowerValue", -0.1);
  put(merged, "DimensionProperties/MainValue/ToleranceFormat/MergeSameTolerances", true);
  // The prefix adds a segment in front, so the indexes below are 0 for the prefix, 1 for the
  // number and 2 onwards for the tolerances.
  putBlock(merged, "DimensionProperties/MainValue/Texts/Prefix/", {"<DIAMETER/>"});
  const T* text = readText(merged);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->mLines.size(), 1u);
  ASSERT_EQ(text->mLines[0].size(), 3u);
  EXPECT_EQ(text->mLines[0][0].getText(), "\u00D8");
  EXPECT_EQ(text->mLines[0][2].getText(), "\u00B1" + Reader::formatDimensionNumber(float(0.1), 1, 1, false, 1));
  EXPECT_EQ(text->mLines[0][2].getType(), T::SEGMENT_SUBSCRIPT);

  // With merging off, the same bounds of 0.1 and -0.1 take two segments: the lower one comes first
  // as a subscript and the upper one follows as a superscript.
  put(merged, "DimensionProperties/MainValue/ToleranceFormat/MergeSameTolerances", false);
  text = readText(merged);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->mLines[0].size(), 4u);
  EXPECT_EQ(text->mLines[0][2].getText(), Reader::formatDimensionNumber(float(-0.1), 1, 1, true, 1));
  EXPECT_EQ(text->mLines[0][2].getType(), T::SEGMENT_SUBSCRIPT);
  EXPECT_EQ(text->mLines[0][3].getText(), Reader::formatDimensionNumber(float(0.1), 1, 1, true, 1));
  EXPECT_EQ(text->mLines[0][3].getType(), T::SEGMENT_SUPERSCRIPT);

  tMap replaced = dimension(10);
  // Option 2 shows the given string in place of the number: the value 10 does not appear in the
  // result, and the tag inside the string is still converted.
  put(replaced, "DimensionProperties/MainValue/FakeOption", 2);
  putBlock(replaced, "DimensionProperties/MainValue/FakeValueString/", {"TYP<$s>"});
  text = readText(replaced);
  ASSERT_TRUE(text);
  EXPECT_EQ(texts(*text), (std::vector<std::vector<std::string>>{{"TYP\u00B0"}}));

  // Option 0 needs a number, so a missing "Value" fails the read. The next map has no
  // "DimensionProperties" at all and fails as well.
  tMap noValue = markup("MARKUP_DIMENSION_DIAMETER");
  put(noValue, "DimensionProperties/MainValue/FakeOption", 0);
  EXPECT_FALSE(read(noValue));
  EXPECT_FALSE(read(markup("MARKUP_DIMENSION_DIAMETER")));
  EXPECT_TRUE(log.has(qz::DEBUG, "cthbranch", "Error while parsing 'DimensionProperties'"));
}

// Each row starts with the sign for its type and a separator, then its value and datums with
// separators between them. Type 7 gives the perpendicular sign; the unknown type 9 gives "?" and
// keeps its row. The text below the frame becomes the last line.
TEST_F(MarkupTest, ToleranceFrames) {
  tMap map = markup("MARKUP_TOLERANCE");
  qzVariant::qzVariantListImpl rows;
  tMap row;
  put(row, "Type", 7);
  putBlock(row, "Value/Text/", {"0.05"});
  putBlock(row, "Datums/Primary/Text/", {"A"});
  rows.push_back(qzVariant(row));
  tMap unknown;
  put(unknown, "Type", 9);
  rows.push_back(qzVariant(unknown));
  put(map, "Lines/item", qzVariant(rows));
  putBlock(map, "AroundTexts/Below/", {"2X"});
  const T* text = readText(map);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->mFlags & A::FLAG_FRAME_LOCKED);
  using Lines = std::vector<std::vector<std::string>>;
  EXPECT_EQ(texts(*text), (Lines{{"\u27C2", " | ", "0.05", " | ", "A"}, {"?", " | "}, {"2X"}}));
  // The sign carries a style of its own because it needs a symbol font, while the separator next
  // to it keeps the style of the block.
  ASSERT_TRUE(text->mLines[0][0].getTextProperties());
  EXPECT_EQ(text->mLines[0][0].getTextProperties()->getFontName(), "Segoe UI Symbol");
  EXPECT_FALSE(text->mLines[0][1].getTextProperties());

  // A row without any type is treated more strictly than one with an unknown type: it makes the
  // whole annotation fail, although the two rows before it are readable.
  rows.push_back(qzVariant(tMap()));
  put(map, "Lines/item", qzVariant(rows));
  EXPECT_FALSE(read(map));
  EXPECT_TRUE(log.has(qz::DEBUG, "cthbranch", "Error while parsing datum"));
}

// Grouping carries over shared ids: {1, 2} and {3} have nothing in common, but {2, 3} links both,
// so all three get one number. The annotation with id 9 shares nothing and gets none, as do the
// empty and the missing list. The two with id 20 form the second group.
TEST(AnnotationGroups, SharedGeometryNumbersGroups) {
  // An empty list and no list at all are different inputs, hence the extra flag.
  auto annotation = [](std::vector<int> ids, bool withList = true) {
    qz::qzPointer<A> made = new T();
    if (withList) {
      qzVariant list(qzVariant::LIST);
      for (int id : ids) list.editList().push_back(qzVariant(id));
      made->mMetadata[qz::sReferencedEntities] = list;
    }
    return made;
  };
  std::vector<qz::qzPointer<A>> annotations = {annotation({1, 2}), annotation({3}),   annotation({9}),
                                               annotation({2, 3}), annotation({}),    annotation({}, false),
                                               annotation({20}),   annotation({20})};
  TestDriver::updateAnnotationGeometryReferences(annotations);
  // Answers 0 for an annotation without a group entry, which works as a marker because real groups
  // are numbered from 1.
  auto group = [&](int i) {
    const auto found = annotations[i]->mMetadata.find(qz::sAnnotationGroup);
    return found == annotations[i]->mMetadata.end() ? 0 : int(found->second.toInteger());
  };
  EXPECT_NE(group(0), 0);
  EXPECT_EQ(group(0), group(1));
  EXPECT_EQ(group(0), group(3));
  EXPECT_EQ(group(2), 0);
  EXPECT_EQ(group(4), 0);
  EXPECT_EQ(group(5), 0);
  EXPECT_NE(group(6), 0);
  EXPECT_EQ(group(6), group(7));
  // Compares as a set, so the groups must be numbered 1 and 2 without a gap, but either may come
  // first.
  EXPECT_EQ(std::set<int>({group(0), group(6)}), std::set<int>({1, 2}));
}

/// Views and annotations served by the scripted kit, read through a load.
class AnnotationLoadTest : public CaoDriverTest {
protected:
  // Answers the first metadata of exactly the annotation type, or null when there is none. The
  // exact type check is what makes the cast valid.
  static const qz::qzAnnotationMetaData* annotationsOf(const qz::qzSpatial& spatial) {
    for (std::uint32_t i = 0; i < spatial.getMetadataQuantity(); ++i)
      if (spatial.getMetadataAt(i)->IsExactly(qz::qzAnnotationMetaData::TYPE))
        return static_cast<const qz::qzAnnotationMetaData*>(spatial.getMetadataAt(i));
    return nullptr;
  }
  // Fills the real and the integer field from the same number, the integer one cut towards zero,
  // so one helper serves several leaf types. A matrix leaf ignores the number and takes the shared
  // matrix.
  u64 leaf(const std::string& name, const std::string& type, double number, const std::string& text = {}) {
    KitObject object;
    object.leaf = true;
    object.name = name;
    object.nodeTypeName = type;
    object.leafDouble = number;
    object.leafInteger = int(number);
    object.leafText = text;
    if (type == "LEAFMATRIX") std::copy(kMatrix, kMatrix + 16, object.leafMatrix);
    return kit->add(object);
  }
  // Children are given by id, so they must be added to the kit first; nested calls do this from
  // the inside out.
  u64 node(const std::string& name, std::vector<u64> children, const std::string& type = "NODE") {
    KitObject object;
    object.branch = true;
    object.name = name;
    object.hasName = true;
    object.nodeTypeName = type;
    object.children = std::move(children);
    return kit->add(object);
  }
  /// An annotation with a position, a frame and a main text.
  u64 annotation(const std::string& type, const std::string& content, std::vector<u64> referenced) {
    // Builds as kit objects the same tree that `markup` and `putBlock` build as maps, so the
    // driver's walk has to produce those maps itself. Frame number 51 gives the lock checked
    // later.
    const u64 properties =
        node("Properties", {leaf("Matrix", "LEAFMATRIX", 0), node("Frame", {leaf("Type", "LEAFINTEGER", 51)})});
    const u64 text = node(
        "Text",
        {node("Lines", {node("item", {node("Segments", {node("item", {node("String", {leaf(
                                                                          "OriginalText", "LEAFSTRING", 0,
                                                                          content)})})})})})});
    const u64 id = node("D1", {properties, text}, type);
    kit->at(id).referenced = std::move(referenced);
    return id;
  }
};

// One view with four annotations and one empty view go through a full load. The empty view is left
// out, and two of the four annotations survive.
TEST_F(AnnotationLoadTest, ViewsOfAComponent) {
  KitObject view;
  view.view = true;
  view.name = "Front";
  view.hasName = true;
  // Three vectors in a row: origin, normal and axis. The normal (0, 0, 2) comes back with length 1
  // as (0, 0, 1), while the zero axis must stay zero and not be divided by its length.
  const float plane[9] = {1, 2, 3, 0, 0, 2, 0, 0, 0};
  std::copy(plane, plane + 9, view.plane);
  // The referenced ids are unordered and hold 7 twice; they come back sorted and without repeats
  // as 3, 5, 7. Id 5 also appears on the last annotation, which puts both into one group.
  view.annotations = {annotation("MARKUP_DATUM", "A", {7, 3, 7, 5}), annotation("MARKUP_TEXT", "", {}),
                      annotation("MARKUP_NOTE", "x", {}), annotation("MARKUP_TEXT", "B<MOD-MMC>", {5})};
  kit->at(view.annotations[0]).hasColor = true;
  kit->at(view.annotations[0]).color[0] = 200;
  const u64 viewId = kit->add(view);
  KitObject emptyView;
  emptyView.view = true;
  const u64 emptyId = kit->add(emptyView);
  kit->mainObject = kit->component(kPart, "Part", {});
  kit->at(kit->mainObject).views = {viewId, emptyId};

  tMap options;
  options[qz::qzMeshManager::sOptionLoadAnnotations] = true;
  // Asks for the raw maps as well, which are later found under "hbranch" for all four annotations,
  // dropped ones included.
  options[qz::qzMeshManager::sOptionReturnOriginalAnnotationData] = true;
  ASSERT_TRUE(load(options));
  // Each list the load opened in the kit must be closed again by the time it returns.
  EXPECT_EQ(kit->openLists(), 0);
  qz::qzNode* top = topNode();
  ASSERT_TRUE(top);
  const auto* metadata = annotationsOf(*top);
  ASSERT_TRUE(metadata);
  ASSERT_EQ(metadata->getViews().size(), 1u);
  const qz::qzAnnotationView& front = *metadata->getViews()[0];
  EXPECT_EQ(front.GetName(), "Front");
  EXPECT_EQ(front.mOrigin, A::tVector(1, 2, 3));
  EXPECT_EQ(front.mNormal, A::tVector(0, 0, 1));
  EXPECT_EQ(front.mAxis, A::tVector(0, 0, 0));
  // The blank text and the unknown type are dropped; their raw maps stay.
  ASSERT_EQ(front.mAnnotations.size(), 2u);
  const auto raw = front.mMetadata.find("hbranch");
  ASSERT_NE(raw, front.mMetadata.end());
  EXPECT_EQ(raw->second.getList().size(), 4u);
  EXPECT_TRUE(log.has(qz::DEBUG, "cthbranch", "Unsupported annotation type MARKUP_NOTE"));

  const auto& datum = static_cast<const T&>(*front.mAnnotations[0]);
  EXPECT_TRUE(datum.mFlags & A::FLAG_FRAME_LOCKED);
  EXPECT_EQ(datum.getColor()[0], 200);
  EXPECT_EQ(texts(datum), (std::vector<std::vector<std::string>>{{"A"}}));
  const qzVariant& ids = datum.mMetadata.find(qz::sReferencedEntities)->second;
  ASSERT_EQ(ids.getList().size(), 3u);
  EXPECT_EQ(ids.getList()[0], qzVariant(std::int64_t(3)));
  EXPECT_EQ(ids.getList()[2], qzVariant(std::int64_t(7)));
  const auto& second = static_cast<const T&>(*front.mAnnotations[1]);
  EXPECT_EQ(texts(second), (std::vector<std::vector<std::string>>{{"B\u24C2"}}));
  // Both point at 5: one group.
  EXPECT_EQ(datum.mMetadata.find(qz::sAnnotationGroup)->second.toInteger(), 1);
  EXPECT_EQ(second.mMetadata.find(qz::sAnnotationGroup)->second.toInteger(), 1);

  // Without the option nothing is read.
  ASSERT_TRUE(load());
  // The second load clears the earlier results first, so this looks at the new scene; pointers
  // taken from the first one must not be used from here on.
  EXPECT_FALSE(annotationsOf(*topNode()));
}

} // namespace
} // namespace qzcttest
