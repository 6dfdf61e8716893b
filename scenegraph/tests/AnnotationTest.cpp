// Annotations, their leaders, text and rasters, views and the annotation
// metadata: both persistent forms read back, the documents' messages word
// for word, the trees walked.

#include "QzLogCapture.h"
#include "SceneTestSupport.h"
#include "TruncationCheck.h"

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationTreeFunctor.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

namespace {

using namespace qztest;
using qz::qzAnnotationInterface;
using qz::qzAnnotationRaster;
using qz::qzAnnotationText;
using qz::qzAnnotationView;
using qz::qzPointer;
using qz::qzStreamVersion;
using qz::qzVariant;
using tMap = qzVariant::qzVariantMapImpl;
using tList = qzVariant::qzVariantListImpl;
using tErrors = std::vector<std::string>;
using tVector = Wm4::Vector3<float>;
using tColor = Wm4::Vector3<unsigned char>;

// The versions sit at the edges of format changes: measure leaders and segment types appear in
// binary records by 6.17, while leader heads, children and metadata appear by 6.22. 6.21 is kept
// to read the older variant form of a leader.
const qzStreamVersion kV615(6, 15), kV617(6, 17), kV621(6, 21), kV622(6, 22), kV632(6, 32);

/// Stands in for the owners of annotations at every version (views write
/// theirs only from 6.27): its record after qzObject's part is the count
/// and each annotation's type byte and binary form.
class TestAnnotationOwner : public qz::qzObjectWithoutControllers<qz::qzObject> {
public:
  inline static const qz::qzRtti TYPE{"test.AnnotationOwner", &qz::qzObject::TYPE};
  const qz::qzRtti& GetType() const override { return TYPE; }
  // The type byte is written here and not by the annotation's own save, so Load can pick the class
  // to create before it reads the body.
  void Save(qz::qzBaseStream& stream) const override {
    qz::qzObject::Save(stream);
    stream.Write(std::uint32_t(annotations.size()));
    for (const auto& a : annotations) {
      stream.Write(std::uint8_t(a->getAnnotationType()));
      a->save(stream);
    }
  }
  // Has to mirror Save byte for byte: 4 for the count, then 1 for the type byte plus the
  // annotation's own size. A new field in Save needs its size added here, or saveAlone fails.
  int GetDiskUsed(const qz::qzBaseStream& stream) const override {
    int size = qz::qzObject::GetDiskUsed(stream) + 4;
    for (const auto& a : annotations) size += 1 + a->getDiskUsed(stream);
    return size;
  }
  void Load(qz::qzBaseStream& stream, qz::qzLink* link) override {
    qz::qzObject::Load(stream, link);
    std::uint32_t count = 0;
    stream.Read(count);
    // Each entry takes at least its type byte, so a count larger than the bytes left is refused
    // before the loop allocates anything.
    if (!stream.checkRemaining(count, 1, "annotations")) return;
    // The error flag is tested on every pass, so a record cut short ends the loop after the
    // failing annotation instead of running on to count.
    for (std::uint32_t i = 0; i < count && !stream.isStreamError(); ++i) {
      std::uint8_t type = 0;
      stream.Read(type);
      // Holding the new annotation in a qzPointer from the start ties its lifetime to this pass
      // until the vector takes its own reference. A type byte that is neither text nor raster sets
      // the stream error and leaves the entries read so far in place.
      qzPointer<qzAnnotationInterface> a;
      if (type == qzAnnotationInterface::TYPE_TEXT) a = new qzAnnotationText();
      else if (type == qzAnnotationInterface::TYPE_RASTER) a = new qzAnnotationRaster();
      else return stream.setStreamError();
      a->load(stream);
      annotations.push_back(a);
    }
  }
  // The owner is returned even if Load failed; the failure is carried by the stream's error state,
  // not by a null result.
  static qz::qzRttiInterface* Factory(qz::qzBaseStream& stream) {
    auto* owner = new TestAnnotationOwner();
    owner->Load(stream, new qz::qzLink(owner));
    return owner;
  }
  std::vector<qzPointer<qzAnnotationInterface>> annotations;
};

class AnnotationTest : public ::testing::Test {
protected:
  // loadAlone can create the owner only once its factory is registered under the type name, and
  // childless annotations refer to the shared dummy child list, so both steps come before a test
  // body creates or loads anything.
  AnnotationTest() {
    qz::qzRttiInterface::RegisterFactoryFunction(TestAnnotationOwner::TYPE.GetName(), &TestAnnotationOwner::Factory);
    qzAnnotationInterface::InitDummySubAnnots();
  }
  // Runs after the test body, when the annotations held by its locals are already released and
  // nothing of theirs refers to the shared list any more.
  ~AnnotationTest() override { qzAnnotationInterface::ClearDummySubAnnots(); }
  // As a member it is built before the constructor body registers the factory and destroyed after
  // the destructor body clears the dummy list, so it encloses both.
  SceneRegistry registry;
};

qzPointer<qzAnnotationText> text(const std::string& content) {
  qzPointer<qzAnnotationText> annotation = new qzAnnotationText();
  annotation->setText(content);
  return annotation;
}

// Children are added through editSubAnnots because getSubAnnots of a childless annotation returns
// a list shared with other annotations. The entry keeps the child alive, so callers may let go of
// theirs. A null child is accepted, and the tree walk test adds one on purpose.
void addChild(qzAnnotationInterface& parent, qzAnnotationInterface* child,
              qzAnnotationInterface::AnchorLocation anchor = qzAnnotationInterface::ANCHOR_TR) {
  qzAnnotationInterface::SubAnnot entry;
  entry.mAnnot = child;
  entry.mAnchor = anchor;
  parent.editSubAnnots().push_back(entry);
}

// A text annotation using every field: leaders with heads, a measure, a
// styled segment, metadata, a text child holding a raster grandchild.
qzPointer<qzAnnotationText> richText() {
  // The line break matters: it yields two lines, so mLines[1] exists when the styled segment is
  // appended to it below.
  auto a = text("first line\nsecond");
  a->SetName("rich");
  a->mPosition = tVector(1.0f, 2.0f, 3.0f);
  a->setColor(tColor(255, 128, 0));
  // One byte holds both the frame shape, in its low bits, and the separate flags, hence the
  // bitwise or.
  a->mFlags = qzAnnotationInterface::FRAME_HEXAGON | qzAnnotationInterface::FLAG_SCALE_LOCKED;
  qzAnnotationInterface::Leader leader(tVector(4.0f, 5.0f, 6.0f));
  leader.mHead = qzAnnotationInterface::HEAD_ARROW;
  a->mLeaders.push_back(leader);
  a->mLeaders.emplace_back(tVector(-1.0f, 0.0f, 0.0f));
  qzAnnotationInterface::MeasureLeader measure;
  measure.mPointB = tVector(2.0f, 0.0f, 0.0f);
  measure.mArrowDirection = qzAnnotationInterface::ARROW_OUTIN;
  a->mMeasureLeaders.push_back(measure);
  qzAnnotationText::TextProperties bold("Courier", 0.75f);
  bold.setProperty(qzAnnotationText::PROPERTY_BOLD, true);
  // Appended behind the segment "second", so it is mLines[1][1], the place where the binary test
  // looks for it.
  a->mLines[1].emplace_back("sup", qzAnnotationText::SEGMENT_SUPERSCRIPT);
  a->mLines[1].back().setTextProperties(bold);
  a->mMetadata["owner"] = "me";
  auto child = text("child");
  qzPointer<qzAnnotationRaster> grandchild = new qzAnnotationRaster();
  grandchild->mRasterName = "logo";
  grandchild->mSizeEm = Wm4::Vector2<float>(2.0f, 0.5f);
  addChild(*child, grandchild, qzAnnotationInterface::ANCHOR_BC);
  // No anchor is given, so the child gets ANCHOR_TR while the grandchild has ANCHOR_BC. The
  // document round trip checks the child's.
  addChild(*a, child);
  return a;
}

// Turns an annotation into its variant map so that whole trees can be compared with one equality.
// The expectation does not abort, so a failed save still returns the map as far as it was filled.
tMap variantOf(const qzAnnotationInterface& annotation) {
  tMap map;
  EXPECT_TRUE(annotation.saveToVariant(map));
  return map;
}

// The view overload has no success value to check, since toVariantMap is used for its output
// alone.
tMap variantOf(const qzAnnotationView& view) {
  tMap map;
  view.toVariantMap(map);
  return map;
}

TEST_F(AnnotationTest, DefaultsAndTheSharedEmptyChildList) {
  auto a = text("");
  EXPECT_EQ(a->getColor(), tColor(255, 255, 255));
  // Flags of 1 mean the rectangle shape with no further flag set, which the "frameshape" keyword
  // below confirms.
  EXPECT_EQ(a->mFlags, 1);
  EXPECT_EQ(a->getSubAnnotsCount(), 0u);
  EXPECT_TRUE(a->getSubAnnots().empty());
  // The addresses are compared, not the contents: two separate childless annotations return the
  // very same list object.
  EXPECT_EQ(&a->getSubAnnots(), &text("")->getSubAnnots());
  const tMap map = variantOf(*a);
  EXPECT_FALSE(map.contains("children"));
  EXPECT_EQ(map.find("frameshape")->second, qzVariant("rectangle"));
  EXPECT_EQ(map.find("color")->second, qzVariant("ffffff"));
  // Float channels are cut, not rounded: 0.5 * 255 is 127.5 and is stored as 127.
  a->setColorF(Wm4::ColorRGB(1.0f, 0.0f, 0.5f));
  EXPECT_EQ(a->getColor(), tColor(255, 0, 127));
}

TEST_F(AnnotationTest, ColourTextsOfDocuments) {
  struct Case {
    const char* text;
    bool valid;
    tColor color;
  };
  // Either letter case is accepted, but a text needs exactly six hex digits: "fff" is refused for
  // its length and "00000g" for its last digit. The empty text counts as no colour given, so it is
  // valid and expects the colour set beforehand.
  const Case cases[] = {{"ff8000", true, {255, 128, 0}}, {"FF8000", true, {255, 128, 0}},
                        {"000000", true, {0, 0, 0}},      {"00000g", false, {}},
                        {"zzzzzz", false, {}},            {"fff", false, {}},
                        {"", true, {10, 20, 30}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto a = text("");
    // A start colour other than the default white shows that a refused text leaves the old colour
    // alone and does not reset it.
    a->setColor(tColor(10, 20, 30));
    tMap map;
    map["color"] = c.text;
    tErrors errors;
    // A bad colour is reported in errors but does not fail the load, so callers have to look at
    // both results.
    EXPECT_TRUE(a->loadFromVariant(map, kV632, errors));
    EXPECT_EQ(a->getColor(), c.valid ? c.color : tColor(10, 20, 30));
    EXPECT_EQ(errors, c.valid ? tErrors{} : tErrors{"invalid 'color' field"});
  }
}

TEST_F(AnnotationTest, KeywordsOfShapesAnchorsHeadsAndArrowsRoundTrip) {
  auto a = text("x");
  // The shape takes the low four bits, hence 16 values. 15 has no keyword of its own, so it is
  // written as "rectangle" and comes back as 1; the others return unchanged.
  for (int shape = 0; shape < 16; ++shape) {
    a->mFlags = std::uint8_t(shape);
    qzPointer<qzAnnotationText> back = new qzAnnotationText();
    tErrors errors;
    ASSERT_TRUE(back->loadFromVariant(variantOf(*a), kV632, errors));
    EXPECT_EQ(back->mFlags, shape == 15 ? 1 : shape) << "shape 15 is written as rectangle";
  }
  // The empty word, wrong case and unknown words all fall back to rectangle without failing the
  // load. The loop above left a's flags at 15, so the 1 must come from the first of these loads.
  for (const char* word : {"", "Rectangle", "nonsense"}) {
    tMap map;
    map["frameshape"] = word;
    tErrors errors;
    ASSERT_TRUE(a->loadFromVariant(map, kV632, errors));
    EXPECT_EQ(a->mFlags, 1) << word;
  }
  auto parent = text("p");
  // Children are added in the order of the enum values, 13 of them, so after the round trip an
  // entry's index equals its anchor. Leaders and measures below use the same scheme.
  for (int anchor = 0; anchor <= 12; ++anchor) addChild(*parent, text("c"), qzAnnotationInterface::AnchorLocation(anchor));
  for (int head = 0; head <= 6; ++head) {
    qzAnnotationInterface::Leader leader;
    leader.mHead = qzAnnotationInterface::HeadType(head);
    parent->mLeaders.push_back(leader);
  }
  for (int arrow = 0; arrow <= 3; ++arrow) {
    qzAnnotationInterface::MeasureLeader measure;
    measure.mArrowDirection = qzAnnotationInterface::ArrowDirection(arrow);
    parent->mMeasureLeaders.push_back(measure);
  }
  qzPointer<qzAnnotationText> back = new qzAnnotationText();
  tErrors errors;
  ASSERT_TRUE(back->loadFromVariant(variantOf(*parent), kV632, errors));
  EXPECT_TRUE(errors.empty());
  int anchor = 0;
  // The entries are compared with a running number, which checks the order of the children along
  // with their anchors.
  for (const auto& entry : back->getSubAnnots()) EXPECT_EQ(entry.mAnchor, anchor++);
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(back->mLeaders[std::size_t(i)].mHead, i);
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(back->mMeasureLeaders[std::size_t(i)].mArrowDirection, i);

  tMap leader;
  leader["head"] = "Arrow";
  qzAnnotationInterface::Leader read;
  // A position that is not the default shows that a map without "position" resets it to the origin
  // and does not keep the old value.
  read.mPosition = tVector(9.0f, 9.0f, 9.0f);
  ASSERT_TRUE(read.loadFromVariant(qzVariant(leader), kV622));
  EXPECT_EQ(read.mHead, qzAnnotationInterface::HEAD_NONE) << "keywords compare exactly";
  EXPECT_EQ(read.mPosition, tVector(0.0f, 0.0f, 0.0f));
}

// Below 6.22 a leader is a bare list of three numbers; from 6.22 it is a map with named fields.
// The version passed in decides which form is accepted, not the shape of the value.
TEST_F(AnnotationTest, LeaderFormsBeforeAndFrom622) {
  tList point;
  point << qzVariant(1) << qzVariant(2.0) << qzVariant(3);
  qzAnnotationInterface::Leader leader;
  // The old list form has no place for a head, so reading it must leave this value untouched.
  leader.mHead = qzAnnotationInterface::HEAD_CROSS;
  ASSERT_TRUE(leader.loadFromVariant(qzVariant(point), kV621));
  EXPECT_EQ(leader.mPosition, tVector(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(leader.mHead, qzAnnotationInterface::HEAD_CROSS);
  // The same list that was accepted at 6.21 is refused at 6.22, since a map is expected from there
  // on.
  EXPECT_FALSE(leader.loadFromVariant(qzVariant(point), kV622));

  tMap measure;
  measure["A"] = point;
  qzAnnotationInterface::MeasureLeader m;
  EXPECT_FALSE(m.loadFromVariant(qzVariant(measure), kV622)) << "B is missing";
  // A failed load is not undone: A was read before the missing B was noticed, so a caller must not
  // use the object after false as if it were unchanged.
  EXPECT_EQ(m.mPointA, tVector(1.0f, 2.0f, 3.0f));
  // Set to something other than the default arrow found in the written map, so that a wrongly read
  // field would show.
  m.mArrowDirection = qzAnnotationInterface::ARROW_INOUT;
  qzVariant written;
  qzAnnotationInterface::MeasureLeader().saveToVariant(written);
  ASSERT_TRUE(m.loadFromVariant(written, qzStreamVersion(6, 20)));
  EXPECT_EQ(m.mArrowDirection, qzAnnotationInterface::ARROW_INOUT) << "not read before 6.22";
  EXPECT_EQ(m.mOffset, tVector(1.0f, 0.0f, 0.0f));

  tVector v(7.0f, 7.0f, 7.0f);
  tList two;
  two << qzVariant(1) << qzVariant(2);
  tList withText;
  withText << qzVariant(1) << qzVariant("a") << qzVariant(3);
  // Too few numbers or a text among them is a failure, but a missing key counts as success. In all
  // three cases v keeps its sevens, even though the first element of withText is a valid 1, so no
  // partial vector is written.
  EXPECT_FALSE(qzAnnotationInterface::ParseVector3f(qzVariant(two), v));
  EXPECT_FALSE(qzAnnotationInterface::ParseVector3f(qzVariant(withText), v));
  EXPECT_TRUE(qzAnnotationInterface::ParseVector3f(tMap(), "missing", v));
  EXPECT_EQ(v, tVector(7.0f, 7.0f, 7.0f));
  const tList json = qzAnnotationInterface::Vector3fToJson(tVector(0.1f, 0.0f, -1.0f));
  // The float is widened, so the document holds the double nearest to nothing but the float
  // itself. Comparing with the literal 0.1 would fail.
  EXPECT_EQ(json[0], qzVariant(double(0.1f)));
}

TEST_F(AnnotationTest, OffsetsAreRecomputedOntoThePosition) {
  auto a = text("m");
  a->mPosition = tVector(5.0f, 7.0f, 0.0f);
  // One offset has a direction and the other has none. A zero vector cannot be normalised, so it
  // has to stay zero and not turn into invalid numbers.
  qzAnnotationInterface::MeasureLeader along, zero;
  along.mOffset = tVector(2.0f, 0.0f, 0.0f);
  zero.mOffset = tVector(0.0f, 0.0f, 0.0f);
  a->mMeasureLeaders = {along, zero};
  a->recomputeOffsetVectorLength();
  // The offset keeps its direction and takes the length of the position projected onto it: (5, 7,
  // 0) along the x axis gives 5, whatever length it had before, here 2.
  EXPECT_EQ(a->mMeasureLeaders[0].mOffset, tVector(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(a->mMeasureLeaders[1].mOffset, tVector(0.0f, 0.0f, 0.0f));

  auto child = text("c");
  addChild(*a, child);
  a->mLeaders.emplace_back(tVector(1.0f, 1.0f, 1.0f));
  qz::qzGenericTransformation<float> t;
  t.SetTranslate(tVector(0.0f, 0.0f, 10.0f));
  t.SetUniformScale(2.0f);
  // Points are scaled first and then moved: (5, 7, 0) becomes (10, 14, 0) and then (10, 14, 10).
  // Leaders and the measure's end points follow the same rule, while offsets, being differences
  // between points, are only scaled.
  a->transform(t);
  EXPECT_EQ(a->mPosition, tVector(10.0f, 14.0f, 10.0f));
  EXPECT_EQ(a->mLeaders[0].mPosition, tVector(2.0f, 2.0f, 12.0f));
  EXPECT_EQ(a->mMeasureLeaders[0].mPointA, tVector(0.0f, 0.0f, 10.0f));
  EXPECT_EQ(a->mMeasureLeaders[0].mOffset, tVector(10.0f, 0.0f, 0.0f)) << "scaled, not moved";
  EXPECT_EQ(child->mPosition, tVector(0.0f, 0.0f, 0.0f)) << "children keep their coordinates";
}

TEST_F(AnnotationTest, TextLinesFromPlainTextTrimAndToString) {
  struct Case {
    const char* plain;
    std::vector<std::string> lines;
  };
  // CR LF, a lone CR and LF each end one line, and a final break opens no further line. So "\n" is
  // one empty line, while the empty text has no lines at all.
  const Case cases[] = {{"", {}}, {"a\r\nb\rc\n", {"a", "b", "c"}}, {"\n", {""}}, {"a\n\nb", {"a", "", "b"}}};
  for (const Case& c : cases) {
    auto a = text(c.plain);
    ASSERT_EQ(a->mLines.size(), c.lines.size()) << c.plain;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      // Even an empty line holds one segment with empty text, so code reading the first segment of
      // such a line finds one.
      ASSERT_EQ(a->mLines[i].size(), 1u);
      EXPECT_EQ(a->mLines[i][0].getText(), c.lines[i]);
    }
  }
  std::string out;
  text("a\n\nb")->toString(out);
  // Breaks are written between lines and not after the last one, so the empty middle line survives
  // as two breaks in a row.
  EXPECT_EQ(out, "a\n\nb");

  qzAnnotationText trimmed;
  // Three situations at once: empty segments on both sides of a real one, a line with nothing but
  // an empty segment, and a line without segments. Only the line with "x" is left after the trim.
  trimmed.mLines = {{qzAnnotationText::TextSegment("", qzAnnotationText::SEGMENT_STANDARD),
                     qzAnnotationText::TextSegment("x", qzAnnotationText::SEGMENT_STANDARD),
                     qzAnnotationText::TextSegment("", qzAnnotationText::SEGMENT_STANDARD)},
                    {qzAnnotationText::TextSegment("", qzAnnotationText::SEGMENT_STANDARD)},
                    {}};
  trimmed.trim(true, true);
  ASSERT_EQ(trimmed.mLines.size(), 1u);
  ASSERT_EQ(trimmed.mLines[0].size(), 1u);
  EXPECT_EQ(trimmed.mLines[0][0].getText(), "x");

  qzAnnotationText::TextSegment longer(std::string(70000, 'a'), qzAnnotationText::SEGMENT_STANDARD);
  // The length is capped at the largest 16-bit value. Plain wrapping would give 70000 - 65536 =
  // 4464.
  EXPECT_EQ(longer.getLength(), 65535);
}

TEST_F(AnnotationTest, FontHeightsClampAndSurviveRoundTrips) {
  qzAnnotationText::TextProperties p;
  // Heights are kept as hundredths of an em in 16 bits. 1000 em would be 100000, so the setter
  // stops at 65534, and negative heights become 0.
  p.setFontHeightEm(1000.0f);
  EXPECT_EQ(p.getFontHeight(), 65534);
  p.setFontHeightEm(-1.0f);
  EXPECT_EQ(p.getFontHeight(), 0);
  p.setFontHeightEm(1.0f);
  // 100 scaled by 0.001 would be 0.1, which is below the smallest step, so the call refuses and
  // keeps the old height instead of storing 0.
  EXPECT_FALSE(p.scaleFontHeight(0.001f));
  EXPECT_EQ(p.getFontHeight(), 100);
  // 60000 doubled is 120000, which does not fit in 16 bits. Scaling stops at 65535, one above the
  // limit of setFontHeightEm.
  p.setFontHeightEm(600.0f);
  EXPECT_TRUE(p.scaleFontHeight(2.0f));
  EXPECT_EQ(p.getFontHeight(), 65535) << "clamped, not wrapped";
  qzAnnotationText::TextProperties bold = qzAnnotationText::TextProperties();
  bold.setProperty(qzAnnotationText::PROPERTY_BOLD, true);
  EXPECT_NE(bold, qzAnnotationText::TextProperties());

  for (int height : {53, 100, 1, 65535, 29}) {
    auto a = text("h");
    a->mDefaultTextProperties.setFontHeightEm(float(height) / 100.0f);
    // The stored value is the reference, not the requested height, because the setter applies its
    // own limit first: 65535 in the list lies above the 65534 it allows.
    const std::uint16_t stored = a->mDefaultTextProperties.getFontHeight();
    for (int trip = 0; trip < 10; ++trip) {
      qzPointer<qzAnnotationText> back = new qzAnnotationText();
      tErrors errors;
      ASSERT_TRUE(back->loadFromVariant(variantOf(*a), kV632, errors));
      // Each trip starts from the result of the one before, so a rounding loss of a single step
      // would add up over ten trips and be seen.
      a = back;
    }
    EXPECT_EQ(a->mDefaultTextProperties.getFontHeight(), stored) << height;
  }
}

TEST_F(AnnotationTest, TextVariantSegmentsAndMessages) {
  tMap map;
  tList lines, line;
  tMap plain, styled;
  // The height equals the default of 1 em, so this segment should end up without properties of its
  // own. The type in capitals matches no keyword and is read as standard.
  plain["text"] = "same";
  plain["heightem"] = 1.0;
  plain["type"] = "SUB";
  styled["text"] = "big";
  styled["heightem"] = 2.0;
  styled["type"] = "sup";
  // The number 3 is no segment, and the text added to lines below is no line. Both are reported
  // and skipped while their valid neighbours are kept.
  line << qzVariant(plain) << qzVariant(styled) << qzVariant(3);
  lines << qzVariant(line) << qzVariant("not a line");
  map["lines"] = lines;
  map["defaulttextprop"] = 5;
  qzPointer<qzAnnotationText> a = new qzAnnotationText();
  tErrors errors;
  ASSERT_TRUE(a->loadFromVariant(map, kV632, errors));
  // The messages come in reading order: default properties first, then segments within a line,
  // then the line itself. The load still returns true.
  EXPECT_EQ(errors, (tErrors{"invalid 'defaulttextprop' field", "invalid segment", "invalid line"}));
  ASSERT_EQ(a->mLines.size(), 1u);
  ASSERT_EQ(a->mLines[0].size(), 2u);
  EXPECT_EQ(a->mLines[0][0].getTextProperties(), nullptr) << "equal to the default";
  EXPECT_EQ(a->mLines[0][0].getType(), qzAnnotationText::SEGMENT_STANDARD);
  ASSERT_NE(a->mLines[0][1].getTextProperties(), nullptr);
  EXPECT_EQ(a->mLines[0][1].getTextProperties()->getFontHeight(), 200);
  EXPECT_EQ(a->mLines[0][1].getType(), qzAnnotationText::SEGMENT_SUPERSCRIPT);
  const tMap written = variantOf(*a);
  // These references point into written, which has to stay alive and unchanged while they are in
  // use.
  const tMap& first = written.find("lines")->second.getList()[0].getList()[0].getMap();
  EXPECT_EQ(first.size(), 2u) << "only text and type";
  const tMap& second = written.find("lines")->second.getList()[0].getList()[1].getMap();
  // A segment writes only the properties that differ from the default, so the height appears and
  // the font, which is the same, does not.
  EXPECT_EQ(second.find("heightem")->second, qzVariant(2.0));
  EXPECT_FALSE(second.contains("font"));

  // Without a "lines" key the plain "text" is split at its breaks, the same way setText does it.
  tMap fallback;
  fallback["text"] = "x\ny";
  qzPointer<qzAnnotationText> b = new qzAnnotationText();
  ASSERT_TRUE(b->loadFromVariant(fallback, kV632, errors));
  EXPECT_EQ(b->mLines.size(), 2u);

  // Messages are appended to the list passed in, so it has to be emptied before an exact
  // comparison.
  errors.clear();
  // Unlike a bad field, a version that is too old makes the whole load fail.
  EXPECT_FALSE(b->loadFromVariant(fallback, qzStreamVersion(6, 16), errors));
  EXPECT_EQ(errors, tErrors{"invalid version for annotation interface"});
}

TEST_F(AnnotationTest, RasterVariantForm) {
  qzPointer<qzAnnotationRaster> r = new qzAnnotationRaster();
  tMap map = variantOf(*r);
  EXPECT_EQ(map.find("sizeem")->second, qzVariant(qzAnnotationInterface::Vector2fToJson({1.0f, 1.0f})));
  EXPECT_EQ(map.find("rastername")->second, qzVariant(""));
  // The annotation does not write its own type. The key belongs to an entry in a view's
  // "annotations" list, where the reader needs it to choose the class.
  EXPECT_FALSE(map.contains("type"));
  struct Case {
    qzVariant size;
    bool ok;
    const char* message;
  };
  tList three;
  three << qzVariant(1) << qzVariant(2) << qzVariant(3);
  // For a raster a bad size is fatal, unlike a bad colour, and a wrong number of elements has a
  // message different from that for a wrong kind of value. The null case stands for a map without
  // the key.
  const Case cases[] = {{qzVariant(three), false, "invalid 'sizeem' length"},
                        {qzVariant("big"), false, "invalid 'sizeem' field"},
                        {qzVariant(), true, nullptr}};
  for (const Case& c : cases) {
    tMap in;
    if (!c.size.isNull()) in["sizeem"] = c.size;
    // Set anew in each pass, so the empty name after the good load comes from that load and not
    // from an earlier one.
    r->mRasterName = "old";
    tErrors errors;
    EXPECT_EQ(r->loadFromVariant(in, kV632, errors), c.ok);
    EXPECT_EQ(errors, c.message ? tErrors{c.message} : tErrors{});
    if (c.ok) {
      EXPECT_EQ(r->mSizeEm, Wm4::Vector2<float>(1.0f, 1.0f));
      EXPECT_EQ(r->mRasterName, "") << "a missing name empties it";
    }
  }
}

TEST_F(AnnotationTest, RichAnnotationsRoundTripThroughDocuments) {
  auto view = qzPointer<qzAnnotationView>(new qzAnnotationView());
  view->SetName("review");
  view->mNormal = tVector(0.0f, 1.0f, 0.0f);
  view->mMetadata["author"] = "someone";
  // The temporary from richText lives until the end of this statement, by which time the vector's
  // own pointer holds the annotation. Storing the raw pointer for later use would leave it
  // dangling.
  view->mAnnotations.emplace_back(richText().get());
  qzPointer<qzAnnotationRaster> raster = new qzAnnotationRaster();
  raster->mRasterName = "photo";
  view->mAnnotations.emplace_back(raster.get());
  const tMap written = variantOf(*view);
  tErrors errors;
  auto back = qzAnnotationView::FromVariantMap(written, errors);
  ASSERT_TRUE(back);
  EXPECT_TRUE(errors.empty());
  // Comparing the two written maps covers the nested children and styles in one step; a field lost
  // in reading would be missing from the second map.
  EXPECT_EQ(variantOf(*back), written);
  ASSERT_EQ(back->mAnnotations.size(), 2u);
  const auto& child = back->mAnnotations[0]->getSubAnnots().front();
  EXPECT_EQ(child.mAnchor, qzAnnotationInterface::ANCHOR_TR);
  EXPECT_EQ(child.mAnnot->getSubAnnots().front().mAnnot->getAnnotationType(), qzAnnotationInterface::TYPE_RASTER);

  // A view with nothing set must also be readable without messages, so the writer has to emit the
  // keys that the reader insists on.
  auto defaults = qzAnnotationView::FromVariantMap(variantOf(qzAnnotationView()), errors);
  ASSERT_TRUE(defaults);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(variantOf(*defaults), variantOf(qzAnnotationView()));
}

TEST_F(AnnotationTest, ViewDocumentsOfOlderVersionsAndTheirMessages) {
  tMap old;
  old["ver"] = "6.21";
  tErrors errors;
  EXPECT_FALSE(qzAnnotationView::FromVariantMap(old, errors));
  EXPECT_EQ(errors, tErrors{"missing 'textannotations' field"});

  struct Case {
    const char* version;
    std::vector<std::pair<std::string, qzVariant>> keys;
    bool ok;
    tErrors messages;
  };
  tMap textMap = variantOf(*text("t"));
  tList texts;
  // One valid text followed by a number: the bad element adds a message, but the failure of the
  // 6.21 case comes with the malformed raster list.
  texts << qzVariant(textMap) << qzVariant(3);
  // 6.21 keeps texts and rasters in two lists, 6.25 and later in one. A missing or malformed
  // annotation list is fatal, while a bad origin or metadata is only reported. At 6.25 metadata is
  // not looked at, so its value of 4 gives no message; at 6.27 its absence does.
  const Case cases[] = {
      {"6.16", {}, false, {"invalid version 6.16"}},
      {"", {}, false, {"invalid version "}},
      {"6.21", {{"textannotations", texts}, {"rasterannotations", 1}}, false,
       {"invalid 'annotations' field content", "invalid 'rasterannotations' field"}},
      {"6.25", {{"annotations", tList{}}, {"metadata", 4}, {"origin", "o"}}, true, {"invalid 'origin' field"}},
      {"6.27", {{"annotations", tList{}}}, true, {"invalid 'metadata' field"}},
      {"6.32", {}, false, {"invalid 'metadata' field", "missing 'annotations' field"}},
      {"6.32", {{"annotations", 1}, {"metadata", tMap{}}}, false, {"invalid 'annotations' field"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    tMap in;
    in["ver"] = c.version;
    for (const auto& [key, value] : c.keys) in[key] = value;
    // The list is shared by all cases and loads append to it, so each case starts from an empty
    // one.
    errors.clear();
    EXPECT_EQ(bool(qzAnnotationView::FromVariantMap(in, errors)), c.ok);
    EXPECT_EQ(errors, c.messages);
  }
  tMap elements;
  elements["ver"] = "6.32";
  elements["metadata"] = tMap{};
  tMap unknownType = textMap;
  unknownType["type"] = "sketch";
  tMap badPosition = textMap;
  badPosition["type"] = "text";
  badPosition["position"] = 1;
  elements["annotations"] = tList{};
  // Each of the three elements fails for a different reason: an unknown type, a known type with a
  // bad field, and a value that is no map. Each is dropped with its own message and the view
  // itself is still returned.
  elements["annotations"].editList() << qzVariant(unknownType) << qzVariant(badPosition) << qzVariant("x");
  errors.clear();
  auto view = qzAnnotationView::FromVariantMap(elements, errors);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->mAnnotations.empty());
  EXPECT_EQ(errors, (tErrors{"invalid annotation type", "invalid 'position' field", "invalid 'annotations' field content"}));
}

// A chain of `depth` children below a root.
qzPointer<qzAnnotationText> chain(int depth) {
  auto root = text("0");
  // A raw pointer is enough here: addChild stores the child in its parent's list before the local
  // pointer goes away, so the root keeps the whole chain alive.
  qzAnnotationInterface* last = root;
  for (int i = 1; i <= depth; ++i) {
    auto child = text(std::to_string(i));
    addChild(*last, child);
    last = child;
  }
  return root;
}

// The depth counts the levels below the root: with a cap of 64, a root with 64 nested children is
// read and one with 65 is refused. The limit applies to reading, since the deeper trees are still
// written in both forms.
TEST_F(AnnotationTest, ChildTreesDeeperThanTheCapAreRefusedInBothForms) {
  const int cap = qzAnnotationInterface::kMaxChildDepth;
  for (int depth : {cap, cap + 1, 4 * cap}) {
    SCOPED_TRACE(depth);
    const bool ok = depth <= cap;
    auto root = chain(depth);
    tErrors errors;
    // A fresh target for each depth, so nothing left by an earlier load can affect the result.
    qzPointer<qzAnnotationText> back = new qzAnnotationText();
    EXPECT_EQ(back->loadFromVariant(variantOf(*root), kV632, errors), ok);
    EXPECT_EQ(errors.empty(), ok);
    qzPointer<TestAnnotationOwner> owner = new TestAnnotationOwner();
    owner->annotations.emplace_back(root.get());
    // 6.22 is used because the binary form carries children at that version; in the older ones the
    // chain would be dropped and the cap never reached.
    const std::string bytes = saveAlone(owner, kV622);
    ASSERT_FALSE(bytes.empty());
    // Created after the save, so the captured message can only come from the load that follows.
    LogCapture log;
    EXPECT_EQ(bool(loadAlone(bytes, kV622)), ok);
    if (!ok) {
      EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "annotation children nested deeper than 64 levels"));
    }
  }
}

TEST_F(AnnotationTest, BinaryFormsCountWhatTheyWriteAtEachVersion) {
  // The same annotations are written at each version, and fields newer than that version are left
  // out silently. The expectations below switch at the version where each field enters the record.
  for (qzStreamVersion version : {kV615, kV617, kV622, kV632}) {
    SCOPED_TRACE(version.GetMinor());
    qzPointer<TestAnnotationOwner> owner = new TestAnnotationOwner();
    owner->annotations.emplace_back(richText().get());
    qzPointer<qzAnnotationRaster> raster = new qzAnnotationRaster();
    raster->mRasterName = "12345";
    owner->annotations.emplace_back(raster.get());
    // The stream's save fails when a record writes other than it counts.
    const std::string bytes = saveAlone(owner, version);
    ASSERT_FALSE(bytes.empty());
    auto loaded = loadAlone(bytes, version);
    ASSERT_TRUE(loaded);
    // Refers into the loaded object, so loaded has to stay in scope for all the checks below.
    const auto& back = static_cast<TestAnnotationOwner*>(loaded.get())->annotations;
    ASSERT_EQ(back.size(), 2u);
    auto* t = static_cast<qzAnnotationText*>(back[0].get());
    EXPECT_EQ(t->GetName(), "rich");
    EXPECT_EQ(t->getColor(), tColor(255, 128, 0));
    EXPECT_EQ(t->mLeaders.size(), 2u);
    EXPECT_EQ(t->mLeaders[0].mHead, version >= kV622 ? qzAnnotationInterface::HEAD_ARROW : qzAnnotationInterface::HEAD_NONE);
    EXPECT_EQ(t->mMeasureLeaders.size(), version >= kV617 ? 1u : 0u);
    EXPECT_EQ(t->getSubAnnotsCount(), version >= kV622 ? 1u : 0u);
    EXPECT_EQ(t->mMetadata.size(), version >= kV622 ? 1u : 0u);
    ASSERT_EQ(t->mLines.size(), 2u);
    // At 6.15 the superscript is lost and read as standard, but the segment's own properties are
    // kept, as the bold check shows.
    EXPECT_EQ(t->mLines[1][1].getType(),
              version >= kV617 ? qzAnnotationText::SEGMENT_SUPERSCRIPT : qzAnnotationText::SEGMENT_STANDARD);
    ASSERT_NE(t->mLines[1][1].getTextProperties(), nullptr);
    EXPECT_TRUE(t->mLines[1][1].getTextProperties()->isPropertySet(qzAnnotationText::PROPERTY_BOLD));
    EXPECT_EQ(static_cast<qzAnnotationRaster*>(back[1].get())->mRasterName, "12345");
    // An empty stream that serves only to carry the version, on which the sizes depend.
    qz::qzBaseStream sizer;
    sizer.SetVersion(version);
    if (version == kV622) {
      // The raster's part beyond the base is 17 bytes: 4 for the length of the name, 5 for "12345"
      // and 8 for the two floats of the size.
      EXPECT_EQ(raster->getDiskUsed(sizer), raster->qzAnnotationInterface::getDiskUsed(sizer) + 17);
    }
  }
  LogCapture quiet;
  qzPointer<TestAnnotationOwner> owner = new TestAnnotationOwner();
  owner->annotations.emplace_back(text("old").get());
  EXPECT_TRUE(saveAlone(owner, qzStreamVersion(6, 14)).empty()) << "annotations are written from 6.15";
}

TEST_F(AnnotationTest, AChildTypeOfThreeSetsTheStreamError) {
  auto parent = text("");
  // The name serves as a landmark for finding the child's type byte in the record, so it must not
  // occur elsewhere in the bytes.
  parent->SetName("PARENT");
  addChild(*parent, new qzAnnotationRaster());
  qzPointer<TestAnnotationOwner> owner = new TestAnnotationOwner();
  owner->annotations.emplace_back(parent.get());
  std::string bytes = saveAlone(owner, kV622);
  // After the name: leader and measure counts, position, colour, flags,
  // child count, then the child's anchor and type bytes.
  const std::size_t typeAt = bytes.find("PARENT") + 6 + 4 + 4 + 12 + 3 + 1 + 4 + 1;
  // Confirms that the offset really hits the type byte before it is overwritten. If a field is
  // added ahead of the children, this line stops the test instead of letting it patch some other
  // byte.
  ASSERT_EQ(bytes[typeAt], qzAnnotationInterface::TYPE_RASTER);
  // 3 is neither the text type nor the raster type, and the record's length stays the same, so the
  // type is the only thing wrong with it.
  bytes[typeAt] = 3;
  LogCapture log;
  bool failed = false;
  EXPECT_FALSE(loadAlone(bytes, kV622, &failed));
  EXPECT_TRUE(failed);
  EXPECT_TRUE(log.has(qz::WARNING, "qzstream", "unknown annotation type 3"));
}

TEST_F(AnnotationTest, ViewRecordsKeepTextsFirstAndRefuseOldVersions) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  view->SetName("mixed");
  view->mOrigin = tVector(1.0f, 0.0f, 0.0f);
  view->mMetadata["k"] = 1;
  // Text and raster are interleaved on purpose. The record stores all texts and then all rasters,
  // each group in its own order, so r1, t, r2 comes back as t, r1, r2. Code must not rely on
  // positions in mAnnotations across a binary save.
  for (const char* name : {"r1", "t", "r2"}) {
    qzPointer<qzAnnotationInterface> a;
    if (name[0] == 'r') a = new qzAnnotationRaster();
    else a = new qzAnnotationText();
    a->SetName(name);
    view->mAnnotations.push_back(a);
  }
  auto loaded = loadAlone(saveAlone(view, kV632), kV632);
  ASSERT_TRUE(loaded);
  auto* back = static_cast<qzAnnotationView*>(loaded.get());
  ASSERT_EQ(back->mAnnotations.size(), 3u);
  EXPECT_EQ(back->mAnnotations[0]->GetName(), "t");
  EXPECT_EQ(back->mAnnotations[1]->GetName(), "r1");
  EXPECT_EQ(back->mAnnotations[2]->GetName(), "r2");
  EXPECT_EQ(back->mOrigin, tVector(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(back->mMetadata, view->mMetadata);
  LogCapture quiet;
  EXPECT_TRUE(saveAlone(view, qzStreamVersion(6, 20)).empty()) << "the record counted from 6.13 cannot be written";
  // A record older than views are refused whole (and the leak checker sees
  // that nothing of it stays).
  EXPECT_FALSE(loadAlone(saveAlone(view, kV632), qzStreamVersion(6, 12)));
  // Run on full records because each field boundary is a place where reading may stop. The owner
  // is tried at 6.22 and again at 6.15, since the two layouts differ.
  expectEveryTruncationFailsOrEndsOnARecord(view, kV632);
  qzPointer<TestAnnotationOwner> owner = new TestAnnotationOwner();
  owner->annotations.emplace_back(richText().get());
  expectEveryTruncationFailsOrEndsOnARecord(owner, kV622);
  expectEveryTruncationFailsOrEndsOnARecord(owner, kV615);
}

TEST_F(AnnotationTest, ViewRecordsOfTheOlderTextLayoutAreRead) {
  // The bytes are built by hand because views are not written at these versions. 6.14 differs from
  // 6.13 in having a name for the text.
  for (int minor : {13, 14}) {
    SCOPED_TRACE(minor);
    const qzStreamVersion version(6, minor);
    qzAnnotationView keyOwner;
    Bytes b;
    b.marker().objectPart(keyOwner, true, "old view");
    // Nine floats: the origin (1, 2, 3), followed by two direction vectors.
    b.f32(1).f32(2).f32(3).f32(0).f32(0).f32(1).f32(1).f32(0).f32(0);
    b.u32(1); // texts; no raster count before 6.15
    if (minor >= 14) b.str("note");
    // Height and style share one 32-bit word: 150 in the low 16 bits is 1.5 em, and bit 17 is read
    // as italic.
    b.str("Verdana").u32(150 | 1u << 17);
    b.u32(1).f32(4).f32(5).f32(6); // one leader, no head byte
    b.u32(1).u32(1).str("hello").u8(0);
    // In this layout the position and colour come after the text, and the flags byte is last.
    b.f32(7).f32(8).f32(9).u8(10).u8(20).u8(30);
    // 0x83 combines shape 3 with the top bit, so the check further down shows that the whole byte
    // is kept and not just the shape.
    b.u8(minor >= 14 ? 0x83 : 1);
    auto loaded = loadAlone(b.endRecord().data, version);
    ASSERT_TRUE(loaded);
    auto* view = static_cast<qzAnnotationView*>(loaded.get());
    EXPECT_EQ(view->GetName(), "old view");
    EXPECT_EQ(view->mOrigin, tVector(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(view->mAnnotations.size(), 1u);
    auto* t = static_cast<qzAnnotationText*>(view->mAnnotations[0].get());
    // The 6.13 layout has no name to read, so the text's name stays empty.
    EXPECT_EQ(t->GetName(), minor >= 14 ? "note" : "");
    EXPECT_EQ(t->mDefaultTextProperties.getFontName(), "Verdana");
    EXPECT_EQ(t->mDefaultTextProperties.getFontHeight(), 150);
    EXPECT_TRUE(t->mDefaultTextProperties.isPropertySet(qzAnnotationText::PROPERTY_ITALIC));
    ASSERT_EQ(t->mLeaders.size(), 1u);
    EXPECT_EQ(t->mLeaders[0].mPosition, tVector(4.0f, 5.0f, 6.0f));
    std::string content;
    t->toString(content);
    EXPECT_EQ(content, "hello");
    EXPECT_EQ(t->mPosition, tVector(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(t->getColor(), tColor(10, 20, 30));
    EXPECT_EQ(t->mFlags, minor >= 14 ? 0x83 : 1);
  }
}

TEST_F(AnnotationTest, CopiesAreDeepClonesCarryTheNameAndPlanesTransform) {
  qzAnnotationView view;
  view.SetName("v");
  view.mMetadata["m"] = 1;
  view.mAnnotations.emplace_back(richText().get());
  // The copy constructor clones the annotations and their children all the way down, so editing
  // the copied child cannot reach the original.
  qzAnnotationView copy(view);
  ASSERT_EQ(copy.mAnnotations.size(), 1u);
  EXPECT_NE(copy.mAnnotations[0].get(), view.mAnnotations[0].get());
  auto* copiedChild = static_cast<qzAnnotationText*>(copy.mAnnotations[0]->getSubAnnots().front().mAnnot.get());
  EXPECT_NE(copiedChild, view.mAnnotations[0]->getSubAnnots().front().mAnnot.get());
  copiedChild->setText("changed");
  // Compared with a newly built richText, which proves that the original still has all its values
  // after the copy was changed.
  EXPECT_EQ(variantOf(*view.mAnnotations[0]), variantOf(*richText()));

  qzAnnotationView shared;
  // With SHARE_ANNOTATIONS both views hold the same objects, so a change made through one is seen
  // in the other.
  shared.copyFrom(view, qzAnnotationView::SHARE_ANNOTATIONS);
  EXPECT_EQ(shared.mAnnotations[0].get(), view.mAnnotations[0].get());
  // NO_ANNOTATIONS also empties the list the target already had, instead of leaving it as it was.
  shared.copyFrom(view, qzAnnotationView::NO_ANNOTATIONS);
  EXPECT_TRUE(shared.mAnnotations.empty());

  // A null pointer asks Clone to create the object. The result has the name but neither
  // annotations nor metadata, so it is no replacement for the copy constructor.
  qz::qzRttiInterface* clone = nullptr;
  ASSERT_TRUE(view.Clone(clone));
  qzPointer<qzAnnotationView> cloned = static_cast<qzAnnotationView*>(clone);
  EXPECT_EQ(cloned->GetName(), "v");
  EXPECT_TRUE(cloned->mAnnotations.empty());
  EXPECT_TRUE(cloned->mMetadata.empty());

  qz::qzGenericTransformation<float> plane;
  // The default view's plane is the world's xy plane, so its transform changes nothing.
  qzAnnotationView().getPlaneTransform(plane);
  EXPECT_EQ(plane.ApplyForward(tVector(1.0f, 2.0f, 3.0f), true), tVector(1.0f, 2.0f, 3.0f));
  qzAnnotationView turned;
  turned.mNormal = tVector(1.0f, 0.0f, 0.0f);
  turned.mAxis = tVector(0.0f, 1.0f, 0.0f);
  turned.getPlaneTransform(plane);
  // The plane's x direction maps to mAxis and its y direction to the cross product of normal and
  // axis: (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
  EXPECT_EQ(plane.ApplyForward(tVector(1.0f, 0.0f, 0.0f), true), tVector(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(plane.ApplyForward(tVector(0.0f, 1.0f, 0.0f), true), tVector(0.0f, 0.0f, 1.0f));
  qz::qzGenericTransformation<float> move;
  move.SetTranslate(tVector(0.0f, 0.0f, 5.0f));
  move.SetUniformScale(2.0f);
  turned.transform(move);
  EXPECT_EQ(turned.mOrigin, tVector(0.0f, 0.0f, 5.0f));
  // The normal is not brought back to unit length, so after a scaling by 2 code that needs a unit
  // vector has to normalise it.
  EXPECT_EQ(turned.mNormal, tVector(2.0f, 0.0f, 0.0f)) << "directions are scaled, not moved";
}

// An annotation replaced by a copy of one of its own children, which only
// its child list holds: the child must outlive the assignment.
TEST_F(AnnotationTest, AssigningFromAnOwnChildCopiesItBeforeLettingGo) {
  // After the inner block its local pointers are gone and the parent's list is the child's only
  // holder. The assignment replaces that very list, so the source must be copied or held before
  // the list is released.
  qzPointer<qzAnnotationText> parent = text("parent");
  {
    auto child = text("child");
    qzPointer<qzAnnotationRaster> grandchild = new qzAnnotationRaster();
    grandchild->mRasterName = "logo";
    addChild(*child, grandchild);
    addChild(*parent, child);
  }
  *parent = static_cast<const qzAnnotationText&>(*parent->getSubAnnots().front().mAnnot);
  std::string plain;
  parent->toString(plain);
  EXPECT_EQ(plain, "child");
  // The parent now has the child's children in place of its own: the one entry left is the raster
  // that used to be the grandchild.
  ASSERT_EQ(parent->getSubAnnotsCount(), 1u);
  EXPECT_EQ(static_cast<qzAnnotationRaster&>(*parent->getSubAnnots().front().mAnnot).mRasterName, "logo");

  qzPointer<qzAnnotationRaster> raster = new qzAnnotationRaster();
  {
    qzPointer<qzAnnotationRaster> child = new qzAnnotationRaster();
    child->mRasterName = "inner";
    addChild(*raster, child);
  }
  *raster = static_cast<const qzAnnotationRaster&>(*raster->getSubAnnots().front().mAnnot);
  EXPECT_EQ(raster->mRasterName, "inner");
  // The inner raster had no children, so the assignment leaves the outer one with none, although
  // the source itself was one.
  EXPECT_EQ(raster->getSubAnnotsCount(), 0u);
}

TEST_F(AnnotationTest, AnnotationMetadataHoldsViewsAsLinks) {
  qzPointer<qz::qzAnnotationMetaData> record = new qz::qzAnnotationMetaData();
  record->fillWithTestSample(tVector(0.0f, 0.0f, 0.0f));
  ASSERT_EQ(record->getViews().size(), 27u);
  // Filling appends to the views already present, so a second call doubles the 27 to 54.
  record->fillWithTestSample(tVector(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(record->getViews().size(), 54u);
  // Three views are enough for the checks and keep the truncation run at the end, which goes
  // through the record's length, short.
  record->editViews().resize(3);
  auto loaded = loadAlone(saveAlone(record, kV632), kV632);
  ASSERT_TRUE(loaded);
  const auto& views = static_cast<qz::qzAnnotationMetaData*>(loaded.get())->getViews();
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[1]->GetName(), "Shapes");
  EXPECT_EQ(views[1]->mAnnotations.size(), 30u);
  EXPECT_EQ(variantOf(*views[2]), variantOf(*record->getViews()[2]));

  qz::qzAnnotationMetaData copy(*record);
  // The copy constructor clones the views as well, so the two records share no view object but
  // have equal content.
  EXPECT_NE(copy.getViews()[0].get(), record->getViews()[0].get());
  EXPECT_EQ(variantOf(*copy.getViews()[0]), variantOf(*record->getViews()[0]));
  qz::qzWorldUnitsMetaData otherKind;
  // With a target supplied, Clone writes into that object, and refuses one of another class.
  qz::qzRttiInterface* wrong = &otherKind;
  EXPECT_FALSE(record->Clone(wrong));
  qz::qzRttiInterface* target = &copy;
  ASSERT_TRUE(record->Clone(target));
  // Cloning into the copy brings over the views but not their annotations, the same rule as for a
  // single view. The earlier deep copy in the target is replaced.
  EXPECT_TRUE(copy.getViews()[0]->mAnnotations.empty());

  qzPointer<qz::qzAnnotationMetaData> empty = new qz::qzAnnotationMetaData();
  qz::qzBaseStream old;
  old.SetVersion(qzStreamVersion(6, 12));
  // At 6.12, before views existed, the record takes up no bytes at all.
  EXPECT_EQ(empty->GetDiskUsed(old), 0);
  expectEveryTruncationFailsOrEndsOnARecord(record, kV632);
}

// Writes the callbacks down as text so that order, nesting and the root mark can be compared in
// one go. Both overrides use entry.mAnnot without a test for null, relying on the walk to skip
// empty entries.
class RecordingWalk : public qz::annotation::IterateOverAnnotationTreeFunctorInterface {
public:
  std::vector<std::string> calls;

protected:
  void startProcessingAnnot(const tSubAnnot& entry, bool root) override {
    calls.push_back("start " + entry.mAnnot->GetName() + (root ? " root" : ""));
  }
  void endProcessingAnnot(const tSubAnnot& entry, bool root) override {
    calls.push_back("end " + entry.mAnnot->GetName() + (root ? " root" : ""));
  }
};

TEST_F(AnnotationTest, TreesAreWalkedDepthFirst) {
  auto named = [](const char* name) {
    auto a = text(name);
    a->SetName(name);
    return a;
  };
  auto r = named("R"), a = named("A"), b = named("B"), c = named("C");
  addChild(*a, c);
  addChild(*r, a);
  // An empty entry between two real ones must be passed over without any callback and without
  // ending the walk, so B still has to follow A.
  addChild(*r, nullptr);
  addChild(*r, b);
  RecordingWalk walk;
  walk.iterateOverAnnotationTree(r.get());
  // A node's end comes after the calls for all its children, so C lies inside A and everything
  // inside R. Only R is marked as root.
  EXPECT_EQ(walk.calls, (std::vector<std::string>{"start R root", "start A", "start C", "end C", "end A", "start B",
                                                  "end B", "end R root"}));
  // Starting at 5 shows that the functor adds to the caller's variable and does not reset it. The
  // tree gives 4 (R, A, B, C), the single text gives 1, and the null root and null child give
  // nothing, so 10 is expected.
  std::uint32_t counter = 5;
  qz::annotation::CountAnnotationFunctor count(counter);
  count.iterateOverAnnotationTree({nullptr, r, qzPointer<qzAnnotationInterface>(text("alone").get())});
  EXPECT_EQ(counter, 5u + 4u + 1u);
}

} // namespace
