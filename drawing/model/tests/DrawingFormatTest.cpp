/*
 * Pins down the stored form of sketches: maps go into a PrimitiveModel or a single primitive,
 * directly or through JSON text, and the tests check what is read, what is refused and what is
 * written back. Most tests are tables of cases, each run on a fresh model so that nothing carries
 * over from the case before. A refused primitive shows as index -1 from addPrimitive(), while a
 * refused sketch shows as false from fromQVariantMap() and an empty model.
 */
#include <Drawing/PrimitiveEllipse.h>
#include <Drawing/PrimitiveFreeForm.h>
#include <Drawing/PrimitiveImage.h>
#include <Drawing/PrimitiveLine.h>
#include <Drawing/PrimitiveModel.h>
#include <Drawing/PrimitiveRectangle.h>
#include <Drawing/PrimitiveText.h>

#include <QzLogCapture.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <climits>

using namespace kv::drawing::model;

namespace {

// A line from (0, 0) to (10, 10); the style goes in as a nested map under "parameters", not beside
// "type".
QVariantMap line(QVariantMap parameters) {
  return {{"type", "Line"}, {"line", QVariantList{0, 0, 10, 10}}, {"parameters", parameters}};
}

// An invalid QVariant leaves the "drawingVersion" key out altogether, which is how sketch({}, ...)
// builds the case without a version.
QVariantMap sketch(QVariant version, QVariantList primitives) {
  QVariantMap map{{"primitives", primitives}};
  if (version.isValid()) map.insert("drawingVersion", version);
  return map;
}

} // namespace

// The stored form as JSON text, as the documents keep it: what our writer
// gives is what another reader sees.
TEST(DrawingFormat, RectangleWritesItsStoredForm) {
  PrimitiveRectangle rectangle;
  rectangle.setRect(QRectF(10, 20, 30, 40));
  // The entry put in beforehand must survive: toQVariantMap() adds to the caller's map and does
  // not replace it.
  QVariantMap map{{"kept", true}};
  ASSERT_TRUE(rectangle.toQVariantMap(map));
  // Comparing text is reliable because QJsonObject keeps its keys sorted, whatever order the
  // writer inserted them in.
  EXPECT_EQ(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact),
            QByteArray(R"({"kept":true,"parameters":{"borderColor":"#ff000000","borderSize":1,)"
                       R"("fillColor":"#ff000000"},"rect":[10,20,30,40],"type":"Rectangle"})"));
  // The text above cannot show this, since JSON prints the double 10.0 as 10; the type is checked
  // on the map itself.
  EXPECT_EQ(map["rect"].toList().at(0).userType(), QMetaType::Double);

  // Through JSON and back: colours never set come back opaque black.
  const QVariantMap stored = QJsonDocument::fromJson(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson())
                                 .object()
                                 .toVariantMap();
  PrimitiveModel model;
  // The result is the index of the new primitive, so 0 means accepted as the first one, and the
  // unchecked cast below relies on that.
  ASSERT_EQ(model.addPrimitive(stored), 0);
  const auto* read = static_cast<const PrimitiveRectangle*>(model.get(0));
  EXPECT_EQ(read->rect(), QRectF(10, 20, 30, 40));
  EXPECT_EQ(read->borderColor(), QColor(0, 0, 0, 255));
  EXPECT_EQ(read->fillColor(), QColor(0, 0, 0, 255));
  EXPECT_EQ(read->borderSize(), 1);
}

// A sketch is refused as a whole only for its version, whereas a bad primitive is skipped and the
// rest still load in order: line, three-number rectangle, ellipse gives Line, Ellipse.
TEST(DrawingFormat, SketchVersionsAndSkippedPrimitives) {
  const QVariantMap ellipse{{"type", "Ellipse"}, {"rect", QVariantList{1, 2, 3, 4}}};
  const QVariantMap shortRect{{"type", "Rectangle"}, {"rect", QVariantList{1, 2, 3}}};
  // A null warning means that the case must log nothing at all, so skipped primitives have to be
  // silent too.
  struct Case {
    const char* name;
    QVariantMap map;
    bool result;
    QStringList types;
    const char* warning;
  } cases[] = {
      {"newer version", sketch(3, {ellipse}), false, {}, "Fail to load DrawingModel, incompatible version"},
      // Too large for an int: still newer, never wrapped round into 2.
      {"version 2^32 + 2", sketch(qlonglong(4294967298LL), {ellipse}), false, {},
       "Fail to load DrawingModel, incompatible version"},
      {"version 1e300", sketch(1e300, {ellipse}), false, {}, "Fail to load DrawingModel, incompatible version"},
      {"no version", sketch({}, {ellipse}), false, {}, "Fail to load DrawingModel, unknown version"},
      {"version 1", sketch(1, {ellipse, line({})}), true, {"Ellipse", "Line"}, nullptr},
      {"version as text", sketch("two", {ellipse, line({})}), true, {"Ellipse", "Line"}, nullptr},
      {"version as a JSON double", sketch(2.0, {ellipse}), true, {"Ellipse"}, nullptr},
      {"no primitives", QVariantMap{{"drawingVersion", 2}}, true, {}, nullptr},
      {"bad rectangle between", sketch(2, {line({}), shortRect, ellipse}), true, {"Line", "Ellipse"}, nullptr},
      {"not a map", sketch(2, {QVariant(5), ellipse}), true, {"Ellipse"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that a warning from one case cannot satisfy or spoil the check
    // of the next.
    qztest::LogCapture log;
    PrimitiveModel model;
    model.addPrimitive(ellipse); // a failed read still empties the model
    EXPECT_EQ(model.fromQVariantMap(c.map), c.result);
    QStringList types;
    for (int i = 0; i < model.count(); ++i) types << model.get(i)->type();
    // For the refused versions the expected list is empty, so this also shows that the ellipse
    // added beforehand is gone.
    EXPECT_EQ(types, c.types);
    if (c.warning) {
      EXPECT_TRUE(log.has(qz::WARNING, "", c.warning));
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

TEST(DrawingFormat, SketchRoundTripKeepsOrderAndState) {
  PrimitiveModel model;
  model.addPrimitive(line({{"borderColor", "#80ff0000"}, {"borderSize", 2}, {"arrowHeadStart", 3},
                           {"arrowHeadEnd", 5}, {"arrowHeadStartSize", 4}, {"arrowHeadEndSize", 11}}));
  model.addPrimitive({{"type", "FreeForm"}, {"pos", QVariantList{3, 4}}, {"polygon", QVariantList{0, 0, 5, 0, 5, 5}},
                      {"parameters", QVariantMap{{"fillColor", "#ff00ff00"}}}});
  model.addPrimitive({{"type", "Text"}, {"pos", QVariantList{1, 2}}, {"width", 120.5}, {"html", "<b>a</b>"},
                      {"isRichText", true}, {"parameters", QVariantMap{{"fontFamily", "DejaVu Sans"}, {"fontSize", 14}}}});
  model.addPrimitive({{"type", "Image"}, {"center", QVariantList{7, 8}}, {"scale", 0.5}, {"resourceid", "img_x.png"}});
  QVariantMap first;
  ASSERT_TRUE(model.toQVariantMap(first));
  // The writer puts in the version itself; without it the copy below would be refused.
  EXPECT_EQ(first["drawingVersion"], QVariant(2));
  // Going through text turns every number into a JSON number, so the copy is read from the types a
  // stored document gives, not from the ints used above.
  const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(first)).toJson();

  PrimitiveModel copy;
  ASSERT_TRUE(copy.fromQVariantMap(QJsonDocument::fromJson(json).object().toVariantMap()));
  QVariantMap second;
  copy.toQVariantMap(second);
  // Equal text covers order and all written state at once; the checks after it catch a value that
  // was lost already on the first read and so is missing from both texts.
  EXPECT_EQ(QJsonDocument(QJsonObject::fromVariantMap(second)).toJson(), json);
  const auto* text = static_cast<const PrimitiveText*>(copy.get(2));
  EXPECT_EQ(text->font().family(), "DejaVu Sans");
  EXPECT_EQ(text->font().pointSize(), 14);
  // 120.5 has an exact float representation, so no tolerance is needed.
  EXPECT_EQ(text->width(), 120.5f);
  EXPECT_TRUE(text->isRichText());
  EXPECT_EQ(copy.get(3)->resourceId(), QByteArray("img_x.png"));
}

TEST(DrawingFormat, LineParameters) {
  // A size that is absent becomes three times the border size, but at least 9: border 5 gives 15,
  // while border 2 gives 6 and so 9. A negative stored size is ignored and leaves 9, even with
  // border 4, where three times would be 12. Border 1000000000 would give 3000000000, above
  // INT_MAX, and must stop at INT_MAX instead of wrapping to a negative size. End type 7 is not
  // accepted and leaves the default 1.
  struct Case {
    const char* name;
    QVariantMap parameters;
    int startSize, endSize, endType;
  } cases[] = {
      {"thick line, no sizes", {{"borderSize", 5}}, 15, 15, 1},
      {"thin line, no sizes", {{"borderSize", 2}}, 9, 9, 1},
      {"unknown end type", {{"arrowHeadEnd", 7}}, 9, 9, 1},
      {"negative size", {{"borderSize", 4}, {"arrowHeadEndSize", -3}, {"arrowHeadStartSize", 2}}, 2, 9, 1},
      {"sizes as JSON doubles", {{"arrowHeadEnd", 2.0}, {"arrowHeadEndSize", 20.0}}, 9, 20, 2},
      // Three times a stored border size can leave the int range.
      {"huge border, no sizes", {{"borderSize", 1000000000}}, INT_MAX, INT_MAX, 1},
      {"hugely negative border, no sizes", {{"borderSize", -1000000000}}, 9, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrimitiveModel model;
    ASSERT_EQ(model.addPrimitive(line(c.parameters)), 0);
    const auto* read = static_cast<const PrimitiveLine*>(model.get(0));
    EXPECT_EQ(read->arrowHeadStartSize(), c.startSize);
    EXPECT_EQ(read->arrowHeadEndSize(), c.endSize);
    EXPECT_EQ(read->arrowHeadEnd(), c.endType);
    // No case sets the start type, so it keeps its default 0, unlike the end type, whose default
    // is 1.
    EXPECT_EQ(read->arrowHeadStart(), 0);
  }
}

TEST(DrawingFormat, TextForms) {
  PrimitiveModel model;
  // The older form: position and width from "rect", "pos" and "width" ignored.
  ASSERT_EQ(model.addPrimitive({{"type", "Text"}, {"rect", QVariantList{5, 6, 200, 40}}, {"pos", QVariantList{1, 1}},
                                {"width", 3}}),
            0);
  const auto* old = static_cast<const PrimitiveText*>(model.get(0));
  EXPECT_EQ(old->pos(), QPointF(5, 6));
  EXPECT_EQ(old->width(), 200.0f);
  // Empty parameters give the default style.
  EXPECT_EQ(old->font().family(), PrimitiveText::sDefaultFontFamily);
  // The literal is checked beside the constant, so that a change of the constant, which alters how
  // stored texts without a font look, fails here.
  EXPECT_EQ(old->font().family(), "Euclid Flex B");
  EXPECT_EQ(old->font().pointSizeF(), 26.0);
  EXPECT_EQ(old->color(), QColor(0, 0, 0, 255));
  EXPECT_EQ(old->fillColor(), QColor(Qt::transparent));
  EXPECT_EQ(old->borderColor(), QColor(Qt::transparent));
  EXPECT_EQ(old->borderSize(), 0);

  // With neither "rect" nor "pos" a text has no position and is refused; a "rect" of two numbers
  // does not count as one.
  EXPECT_EQ(model.addPrimitive({{"type", "Text"}, {"width", 3}}), -1);
  EXPECT_EQ(model.addPrimitive({{"type", "Text"}, {"rect", QVariantList{1, 2}}}), -1);

  // Sizes of zero or below fall back to 26, also when they come as text; 12 and 12.0 read alike.
  const struct {
    QVariant size;
    double expected;
  } sizes[] = {{0, 26}, {-5, 26}, {"-5", 26}, {12, 12}, {12.0, 12}};
  // A fresh text each time, so that 26 comes from the fallback and not from the size set before.
  for (const auto& size : sizes) {
    PrimitiveText text;
    text.setParameters({{"fontSize", size.size}});
    EXPECT_EQ(text.font().pointSizeF(), size.expected) << size.size.toString().toStdString();
  }
}

// What a form needs differs: an image must have a non-empty id but may have a malformed centre,
// while a free form must have a position and an even count of polygon numbers, zero included.
TEST(DrawingFormat, ImageAndFreeFormAcceptance) {
  struct Case {
    const char* name;
    QVariantMap map;
    bool accepted;
  } cases[] = {
      {"image without id", {{"type", "Image"}, {"center", QVariantList{1, 2}}}, false},
      {"image with empty id", {{"type", "Image"}, {"resourceid", ""}}, false},
      {"image with 3-element centre", {{"type", "Image"}, {"resourceid", "a"}, {"center", QVariantList{1, 2, 3}}}, true},
      {"free form of 5 numbers", {{"type", "FreeForm"}, {"pos", QVariantList{0, 0}}, {"polygon", QVariantList{1, 2, 3, 4, 5}}},
       false},
      {"free form, empty polygon", {{"type", "FreeForm"}, {"pos", QVariantList{1, 1}}, {"polygon", QVariantList{}}}, true},
      {"free form without pos", {{"type", "FreeForm"}, {"polygon", QVariantList{1, 2}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrimitiveModel model;
    EXPECT_EQ(model.addPrimitive(c.map) == 0, c.accepted);
  }
  PrimitiveModel model;
  model.addPrimitive({{"type", "Image"}, {"resourceid", "a"}, {"center", QVariantList{1, 2, 3}}});
  const auto* image = static_cast<const PrimitiveImage*>(model.get(0));
  // The three-number centre was not read in part as (1, 2); it was ignored and the default stayed.
  EXPECT_EQ(image->center(), QPointF(0, 0));
  EXPECT_EQ(image->scale(), 1.0);

  PrimitiveFreeForm freeForm;
  // The setter is more lenient than the stored form: it pairs up 1, 2 and 3, 4 and drops the odd
  // 5, where a map with the same five numbers is refused.
  freeForm.setPolygon({1, 2, 3, 4, 5});
  EXPECT_EQ(freeForm.getPolygon(), (QPolygonF() << QPointF(1, 2) << QPointF(3, 4)));
}

// A stored sketch cut at every length is either refused or loads fewer
// primitives, never crashes.
TEST(DrawingFormat, TruncatedJsonSketches) {
  PrimitiveModel source;
  source.addPrimitive(line({{"borderSize", 3}}));
  source.addPrimitive({{"type", "Text"}, {"pos", QVariantList{1, 2}}, {"html", "x"}});
  source.addPrimitive({{"type", "Image"}, {"resourceid", "r"}});
  QVariantMap map;
  source.toQVariantMap(map);
  const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
  // The bound is inclusive, so the last round reads the whole text.
  for (int length = 0; length <= json.size(); ++length) {
    // A cut text does not parse and gives a null document, whose object() is empty; the model then
    // gets a map without a version and must refuse it.
    const QJsonDocument document = QJsonDocument::fromJson(json.left(length));
    PrimitiveModel model;
    const bool loaded = model.fromQVariantMap(document.object().toVariantMap());
    ASSERT_LE(model.count(), 3) << length;
    if (!loaded) {
      ASSERT_EQ(model.count(), 0) << length;
    }
  }
}
