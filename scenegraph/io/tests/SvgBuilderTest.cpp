/*
 * Builds small drawings with qzSvgBuilder and compares the generated text with literal SVG, so
 * attribute order, spacing and number format are all part of what is pinned. Two helpers carry
 * most tests: svg() generates the whole document, and pathData() adds a path to a builder of its
 * own and cuts the path data out of the result. Elements go straight into the body or wait in a
 * named group until it closes or the document is generated, and what was added also sets the
 * estimated box that becomes the viewBox. ReorderContourPath is tested on bare primitives, without
 * a builder.
 */
#include "IoTestSupport.h"

#include <qzSceneGraph/SvgPathEllipse.h>
#include <qzSceneGraph/SvgPathLine.h>
#include <qzSceneGraph/SvgPathPrimitiveInterface.h>
#include <qzSceneGraph/SvgPathTesselatedCurve.h>
#include <qzSceneGraph/SvgProperties.h>
#include <qzSceneGraph/qzSvgBuilder.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qz::svg;
using V2 = Wm4::Vector2<float>;

// Stops inside the root tag, so that a test can append the root attributes, then a size and a
// viewBox, and close the tag itself.
const std::string kHead = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
const std::string kRootAttributes =
    " stroke-width=\"1\" stroke=\"black\" fill=\"none\" vector-effect=\"non-scaling-stroke\"";

// Takes the builder by non-const reference because generating closes the groups that are still
// open.
std::string svg(qzSvgBuilder& builder) {
  std::string text;
  builder.generateSvg(text);
  return text;
}

/// The path data of the primitives at the precision.
std::string pathData(const tSvgPath& path, int precision) {
  qzSvgBuilder builder(precision);
  builder.addPath(path);
  const std::string text = svg(builder);
  // The leading space keeps the search from stopping at id=", which also ends in d=". The four
  // characters skipped are the space, the d, the equals sign and the quote.
  const std::size_t at = text.find(" d=\"") + 4;
  return text.substr(at, text.find('"', at) - at);
}

TEST(SvgBuilder, AFreshBuilderAndOneCircle) {
  qzSvgBuilder builder;
  EXPECT_TRUE(builder.empty());
  // With nothing added there is no box to estimate, so the root tag carries no viewBox.
  EXPECT_EQ(svg(builder), kHead + kRootAttributes + ">\n</svg>");

  qzSvgBuilder circle(2);
  circle.addCircle(V2(1, 2), 0.5f);
  EXPECT_FALSE(circle.empty());
  // Centre (1, 2) and radius 0.5 give the corners (0.5, 1.5) and (1.5, 2.5). The viewBox then
  // holds the lower corner and the size, 1 by 1, not the two corners.
  EXPECT_EQ(circle.getEstimatedBBMin(), V2(0.5f, 1.5f));
  EXPECT_EQ(circle.getEstimatedBBMax(), V2(1.5f, 2.5f));
  EXPECT_EQ(svg(circle), kHead + kRootAttributes + " viewBox=\"0.50 1.50 1.00 1.00\">" +
                             "\n<circle cx=\"1.00\" cy=\"2.00\" r=\"0.50\"/>\n</svg>");

  // Generating into a string replaces its content, however long it was.
  std::string text(5000, 'x');
  circle.generateSvg(text);
  EXPECT_EQ(text, svg(circle));
}

TEST(SvgBuilder, ElementAttributesInOrder) {
  SvgProperties thin;
  thin.mStrokeWidth = 0.25f;
  thin.mStrokeOpacity = 0.5f;
  // Above 1, and so left out: the expected element for these properties has no fill-opacity. The
  // limits 0 and 1 in the next set are both written.
  thin.mFillOpacity = 1.5f;
  SvgProperties edges;
  edges.mStrokeWidth = 0;
  edges.mStrokeOpacity = 0;
  edges.mFillOpacity = 1;
  edges.mStrokeWidth = 12.345f;
  const SvgProperties stroke = SvgProperties::StrokeOnly("red", 2, true, "round");
  const struct {
    const SvgProperties* properties;
    const char* id;
    const char* cls;
    const char* transform;
    // The rows run at builder precision 0, yet widths and opacities keep their decimals: 0.25
    // stays 0.25, 12.345 becomes 12.3 and an opacity of 0.5 becomes 0.50. The precision governs
    // coordinates only. An empty id or class is dropped like a null one, while an empty transform
    // is still written.
    std::string element;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, "\n<line x1=\"0\" y1=\"1\" x2=\"2\" y2=\"3\"/>"},
      {nullptr, "", "", "", "\n<line transform=\"\" x1=\"0\" y1=\"1\" x2=\"2\" y2=\"3\"/>"},
      {&thin, "l", "c", "scale(2)",
       "\n<line id=\"l\" class=\"c\" stroke-width=\"0.25\" stroke-opacity=\"0.50\" transform=\"scale(2)\" "
       "x1=\"0\" y1=\"1\" x2=\"2\" y2=\"3\"/>"},
      {&edges, nullptr, nullptr, nullptr,
       "\n<line stroke-width=\"12.3\" stroke-opacity=\"0.00\" fill-opacity=\"1.00\" x1=\"0\" y1=\"1\" x2=\"2\" "
       "y2=\"3\"/>"},
      {&stroke, nullptr, nullptr, nullptr,
       "\n<line stroke-width=\"2\" stroke=\"red\" stroke-linecap=\"round\" fill=\"none\" "
       "vector-effect=\"non-scaling-stroke\" x1=\"0\" y1=\"1\" x2=\"2\" y2=\"3\"/>"},
      {nullptr, "<&\"'>", "a&b", "t\"x", "\n<line id=\"&lt;&amp;&quot;&apos;&gt;\" class=\"a&amp;b\" "
                                          "transform=\"t&quot;x\" x1=\"0\" y1=\"1\" x2=\"2\" y2=\"3\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    qzSvgBuilder builder(0);
    builder.addLine(V2(0, 1), V2(2, 3), nullptr, c.properties, c.id, c.cls, c.transform);
    // Searching up to the closing tag also proves that nothing follows the element.
    EXPECT_NE(svg(builder).find(c.element + "\n</svg>"), std::string::npos) << svg(builder);
  }

  qzSvgBuilder rect(1);
  rect.setSize(V2(210, 297), "mm");
  rect.addRect(V2(1, 2), V2(3, 4));
  EXPECT_EQ(svg(rect), kHead + kRootAttributes + " width=\"210.0mm\" height=\"297.0mm\" viewBox=\"1.0 2.0 3.0 4.0\">" +
                           "\n<rect x=\"1.0\" y=\"2.0\" width=\"3.0\" height=\"4.0\"/>\n</svg>");
  // A size with a zero side is no size: the root tag then has no width either, and the 210 by 297
  // set before is gone.
  rect.setSize(V2(210, 0), "mm");
  rect.setViewBox(V2(0, 0), V2(10, 0)); // not a box: the estimate stays
  EXPECT_EQ(svg(rect).find("width=\"210"), std::string::npos);
  EXPECT_NE(svg(rect).find("viewBox=\"1.0 2.0 3.0 4.0\""), std::string::npos);
  // The arguments are two corners, so (-1, -1) and (9, 9) give a box 10 wide and 10 high.
  rect.setViewBox(V2(-1, -1), V2(9, 9));
  EXPECT_NE(svg(rect).find("viewBox=\"-1.0 -1.0 10.0 10.0\""), std::string::npos);
}

TEST(SvgBuilder, GroupsAreFlatRunsJoinedWhenClosed) {
  qzSvgBuilder builder(0);
  // Elements for a group that is not open are not lost. Here "b" begins two lines later, so the
  // line stands in front of every group.
  builder.addLine(V2(0, 0), V2(1, 1), "b"); // no such group: straight into the body
  builder.beginGroup("a", nullptr, "ga");
  builder.beginGroup("b");
  builder.beginGroup("");
  builder.beginGroup(nullptr);
  builder.addCircle(V2(0, 0), 1, "a");
  builder.addCircle(V2(0, 0), 2, "b");
  // Groups without elements leave no trace in the output, whether named, unnamed or null, and
  // ending an unknown or null group does nothing.
  builder.beginGroup("empty");
  builder.endGroup("empty");
  builder.endGroup("unknown");
  builder.endGroup(nullptr);
  builder.addCircle(V2(0, 0), 3, "a");
  builder.beginGroup("a", nullptr, "again"); // closes the first run of "a"
  builder.addCircle(V2(0, 0), 4, "a");
  const std::string line = "\n<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/>";
  auto circle = [](int r) { return "\n<circle cx=\"0\" cy=\"0\" r=\"" + std::to_string(r) + "\"/>"; };
  // The first run of "a" comes first because it was closed while building. Of the two groups still
  // open at generation, the second run of "a" precedes "b", although "b" was begun earlier.
  const std::string body = line + "\n<g id=\"ga\">" + circle(1) + circle(3) + "\n</g>" +
                           "\n<g id=\"again\">" + circle(4) + "\n</g>" + "\n<g>" + circle(2) + "\n</g>";
  const std::string text = svg(builder);
  // The search starts behind the XML declaration, whose own closing bracket would otherwise be
  // found first.
  EXPECT_EQ(text.substr(text.find('>', kHead.size()) + 1), body + "\n</svg>");
  // Generation moved the open groups into the body.
  EXPECT_EQ(svg(builder), text);

  qzSvgBuilder open;
  open.beginGroup("a");
  // An open group counts as content even before it holds an element, and clearing drops it too.
  EXPECT_FALSE(open.empty());
  open.clearSvgBuilder();
  EXPECT_TRUE(open.empty());
}

TEST(SvgBuilder, PathData) {
  const float pi = 3.14159265358979f;
  tSvgPath lines;
  lines.push_back(std::make_unique<SvgPathLine>(V2(0, 0), V2(1, 0)));
  lines.push_back(std::make_unique<SvgPathLine>(V2(1, 0), V2(1, 1)));
  lines.back()->mConnectToPrevious = true;
  lines.back()->mClosePath = true;
  // A connected line draws an L to its own start instead of an M, hence the repeated point 1.0
  // 0.0. A new M would begin another subpath, and Z would then close only that one.
  EXPECT_EQ(pathData(lines, 1), "M 0.0 0.0 L 1.0 0.0 L 1.0 0.0 L 1.0 1.0 Z");

  tSvgPath full;
  full.push_back(std::make_unique<SvgPathEllipse>(V2(0, 0), V2(2, 1), 0.0f, 2 * pi));
  // An SVG arc whose two ends coincide draws nothing, so a full turn is split at a quarter: a
  // small arc to (0, 1), then a large one back to (2, 0). The -0 is the cosine of the float
  // nearest to a quarter turn, a tiny negative number rounded to no decimals.
  EXPECT_EQ(pathData(full, 0), "M 2 0 A 2 1 0 0 1 -0 1 L -0 1 A 2 1 0 1 1 2 0");
  tSvgPath arc;
  arc.push_back(std::make_unique<SvgPathEllipse>(V2(0, 0), V2(2, 1), 0.0f, pi / 2));
  EXPECT_EQ(pathData(arc, 0), "M 2 0 A 2 1 0 0 1 -0 1");
  arc.front()->mReversed = true;
  // Reversing swaps the two ends and also turns the sweep flag from 1 to 0. Without the flag the
  // arc would bulge to the other side.
  EXPECT_EQ(pathData(arc, 0), "M -0 1 A 2 1 0 0 0 2 0");
  tSvgPath large;
  large.push_back(std::make_unique<SvgPathEllipse>(V2(0, 0), V2(2, 1), 0.0f, 1.5f * pi));
  // Three quarters of a turn is more than half, so the large-arc flag is 1.
  EXPECT_EQ(pathData(large, 0), "M 2 0 A 2 1 0 1 1 0 -1");

  auto curve = std::make_unique<SvgPathTesselatedCurve>();
  // A curve without points has no first point to give and answers the origin.
  EXPECT_EQ(curve->getStartPoint(), V2(0, 0));
  curve->mPoints = {V2(0, 0), V2(1, 1), V2(2, 0)};
  curve->mReversed = true;
  curve->mClosePath = true;
  tSvgPath curves;
  curves.push_back(std::move(curve));
  curves.push_back(std::make_unique<SvgPathTesselatedCurve>());
  EXPECT_EQ(pathData(curves, 0), "M 2 0 L 1 1 L 0 0 Z M ");

  qzSvgBuilder builder(0);
  builder.addPath(lines.front(), nullptr, nullptr, "one");
  builder.addPath(tSvgPath());
  builder.addPath(full);
  // The ellipse of radii 2 and 1 sets the box by itself, as the line from (0, 0) to (1, 0) lies
  // inside it.
  EXPECT_EQ(builder.getEstimatedBBMin(), V2(-2, -1));
  EXPECT_EQ(builder.getEstimatedBBMax(), V2(2, 1));
  EXPECT_NE(svg(builder).find("\n<path id=\"one\" d=\"M 0 0 L 1 0\"/>\n<path d=\"\"/>"), std::string::npos);
}

TEST(SvgBuilder, ContoursChainByTheNearestEnd) {
  tSvgPath path;
  path.push_back(std::make_unique<SvgPathLine>(V2(0, 0), V2(1, 0)));
  path.push_back(std::make_unique<SvgPathLine>(V2(5, 5), V2(6, 6)));
  path.push_back(std::make_unique<SvgPathLine>(V2(1, 1), V2(1, 0)));
  path.back()->mConnectToPrevious = true;
  // Plain pointers identify the primitives after the reordering, which moves their owners about
  // but not the objects.
  const auto* a = path.front().get();
  const auto* b = std::next(path.begin())->get();
  const auto* c = path.back().get();
  // The first line ends at (1, 0). The third line also ends there, so it is taken next and
  // reversed, and runs on to (1, 1). From there (5, 5) is nearer than (6, 6), so the second line
  // comes last and keeps its direction.
  ReorderContourPath(path);
  ASSERT_EQ(path.size(), 3u);
  auto at = path.begin();
  EXPECT_EQ(at->get(), a);
  EXPECT_FALSE((at++)->get()->mReversed);
  EXPECT_EQ(at->get(), c);
  EXPECT_TRUE(at->get()->mReversed);
  EXPECT_TRUE((at++)->get()->mConnectToPrevious);
  EXPECT_EQ(at->get(), b);
  EXPECT_FALSE(at->get()->mReversed);

  tSvgPath odd;
  // Distances from a NaN end are NaN, and comparing them is always false. The flag set beforehand
  // must still be cleared rather than left over.
  odd.push_back(std::make_unique<SvgPathLine>(V2(0, 0), V2(NAN, 0)));
  odd.push_back(std::make_unique<SvgPathLine>(V2(1, 0), V2(2, 0)));
  odd.back()->mReversed = true;
  ReorderContourPath(odd);
  EXPECT_FALSE(odd.back()->mReversed);
}

TEST(SvgBuilder, HostileTextsCannotBreakTheDocument) {
  qzSvgBuilder builder(1);
  // The style is written inside a CDATA section, which the sequence ]]> would end early. A refused
  // text leaves the style set before in place, as the output below shows.
  EXPECT_FALSE(builder.setStyle(".a { } ]]> <script/>"));
  EXPECT_TRUE(builder.setStyle(".a { stroke: red; }\n"));
  EXPECT_FALSE(builder.setStyle("]]>"));
  SvgProperties properties;
  properties.mStroke = "red\" onload=\"x";
  properties.mFill = "<fill>";
  builder.setSize(V2(10, 10), "mm\"><x");
  builder.beginGroup("g", &properties, "<&\"", "'&'", "translate(1,2)\"<");
  builder.addCircle(V2(1, 1), 1, "g", &properties, "<&\"id", "</svg>", "&amp;");
  builder.addRect(V2(0, 0), V2(2, 2), nullptr, nullptr, "r']]>");
  const std::string text = svg(builder);
  EXPECT_NE(text.find("\n<style>\n/* <![CDATA[ */\n.a { stroke: red; }\n/* ]]> */\n</style>"), std::string::npos);
  EXPECT_NE(text.find(" id=\"&lt;&amp;&quot;id\" class=\"&lt;/svg&gt;\" stroke=\"red&quot; onload=&quot;x\""),
            std::string::npos);

  qztest::TempFolder folder;
  const std::string path = folder.file("hostile.svg");
  qztest::writeFile(path, text);
  // The text checks above have run by now, so a machine without the tool skips only the parse of
  // the whole document.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>&1").c_str()), 0) << text;
}

} // namespace
