// The SVG and DXF drawings: exact texts where the format is small, and the
// documents read back by Qt's XML parser and by a DXF group-code reader.

#include "MeshDriversTestSupport.h"
#include "QzFullDisk.h"

#include <qzMeshDrivers/DxfDriver.h>
#include <qzMeshDrivers/SvgDriver.h>
#include <qzMeshDrivers/qzVectorialMetadata.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <QDomDocument>
#include <QString>

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using qz::DxfDriver;
using qz::SvgDriver;
using tObjects = qz::qzCoreMeshDriver::tObjects;
using V = Wm4::Vector3<float>;

/// A segment list of the points and indices, 32- or 16-bit.
qz::qzPointer<qz::qzLine> line(const std::vector<V>& points, const std::vector<unsigned>& indices,
                               bool shortIndices = false) {
  // Builds the vertices first, then the index buffer, whose entries are taken over unchecked, so
  // that tests can pass indices beyond the vertices. In a 16-bit buffer a value above 65535 would
  // be cut off, so the short form is for small indices only.
  qz::qzPointer<qz::qzLine> made = new qz::qzLine(int(points.size()), 0, false);
  for (std::size_t i = 0; i < points.size(); ++i) made->setVertexPosition(unsigned(i), points[i]);
  qz::qzPointer<qz::qzIndexBuffer> buffer = new qz::qzIndexBuffer(
      int(indices.size()), shortIndices ? qz::qzIndexBuffer::IBT_16 : qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // The two widths have different accessors: 16-bit entries are written through the short
    // pointer, 32-bit ones through the index operator. There 0xFFFFFFFF is stored as -1.
    if (shortIndices) buffer->GetShortData()[i] = std::uint16_t(indices[i]);
    else (*buffer)[int(i)] = int(indices[i]);
  }
  made->setIndexBuffer(buffer);
  // The SVG test expects this as rgb(255,127,0): 0.5 * 255 = 127.5 is cut, not rounded.
  made->setColor(Wm4::ColorRGB(1.0f, 0.5f, 0.0f));
  return made;
}

/// An identity projection and page mapping.
qz::qzPointer<qz::qzVectorialMetadata> identity() {
  // Sets only the ones: the diagonal of the 4x4 projection and entries 0 and 3 of the page
  // mapping, which carry x to x and y to y. The other entries are expected to be zero in a new
  // object, as is the default page of 210 by 297 mm in kSvgHead.
  qz::qzPointer<qz::qzVectorialMetadata> metadata = new qz::qzVectorialMetadata();
  for (int i : {0, 5, 10, 15}) metadata->mProjection[i] = 1;
  metadata->mPageTransform[0] = metadata->mPageTransform[3] = 1;
  return metadata;
}

qz::qzPointer<qz::qzNode> drawing(const std::vector<qz::qzPointer<qz::qzLine>>& lines,
                                  qz::qzVectorialMetadata* metadata) {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  for (const auto& l : lines) root->attachChild(l);
  // A null metadata leaves the root without a projection, a tree that both drivers refuse to save.
  if (metadata) root->setMetadata(metadata);
  return root;
}

// Saves to memory and checks the outcome against expected. The bytes are returned even after a
// refusal, so a caller can check that nothing was written. A tree passed as drawing(...).get()
// lives until the full expression ends, which is after this returns.
std::string save(const qz::qzCoreMeshDriver& driver, const tObjects& objects, bool expected = true) {
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  EXPECT_EQ(driver.saveMeshes(objects, device, nullptr, {}, false), expected);
  return bytes;
}

const std::string kSvgHead = "<?xml version=\"1.0\"?>\n"
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" "
                             "viewBox=\"0 0 210 297\" >\n";

QDomDocument parsed(const std::string& bytes) {
  QDomDocument document;
  QString error;
  // The argument true turns on namespace processing, without which the search by namespace in
  // paths() would find no group.
  EXPECT_TRUE(document.setContent(QByteArray(bytes.data(), int(bytes.size())), true, &error))
      << error.toStdString() << "\n" << bytes;
  return document;
}

/// The d attributes of the paths of each group.
std::vector<std::vector<std::string>> paths(QDomDocument document) {
  std::vector<std::vector<std::string>> groups;
  const QDomNodeList gs = document.elementsByTagNameNS("http://www.w3.org/2000/svg", "g");
  for (int g = 0; g < gs.count(); ++g) {
    // Added before the paths are read, so a group without paths would show up as an empty list. An
    // expected {} therefore means that no group was written at all.
    groups.emplace_back();
    const QDomNodeList ps = gs.at(g).toElement().elementsByTagName("path");
    for (int p = 0; p < ps.count(); ++p) groups.back().push_back(ps.at(p).toElement().attribute("d").toStdString());
  }
  return groups;
}

// Points k at (k, 2k, 0): on the SVG page (k, 297 - 2k).
const std::vector<V> kRow{V(0, 0, 0), V(1, 2, 0), V(2, 4, 0), V(3, 6, 0), V(4, 8, 0)};

TEST(SvgDriver, ATreeWithoutLinesIsTheHeadAndTheEnd) {
  EXPECT_EQ(save(SvgDriver(), {drawing({}, identity()).get()}), kSvgHead + "</svg>\n");
}

TEST(SvgDriver, ConsecutiveSegmentsShareAPath) {
  const std::string expected = kSvgHead +
                               "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
                               "stroke=\"rgb(255,127,0)\" stroke-width=\"0.846667\">\n"
                               "  <path d=\"M0,297 L1,295 L2,293 \"/>\n"
                               "  <path d=\"M3,291 L4,289 \"/>\n"
                               "</g>\n</svg>\n";
  // Pairs 0-1 and 1-2 meet at point 1 and continue one path; 3-4 starts at another point than 2
  // and needs a new M. The page's y axis points down, so point 1 at y = 2 lands at 297 - 2 = 295.
  // Both index widths must give the same bytes.
  for (const bool shortIndices : {false, true}) {
    SCOPED_TRACE(shortIndices);
    const std::string bytes =
        save(SvgDriver(), {drawing({line(kRow, {0, 1, 1, 2, 3, 4}, shortIndices)}, identity()).get()});
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(paths(parsed(bytes)), (std::vector<std::vector<std::string>>{{"M0,297 L1,295 L2,293 ", "M3,291 L4,289 "}}));
  }
}

TEST(SvgDriver, SegmentsThatReachNoPointOfThePageAreLeftOut) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct Case {
    // A bad segment is dropped on its own and the pairing stays in step: {0, 9, 1, 2} loses 0-9
    // and keeps 1-2. An odd last index has no partner and is ignored. A line left without segments
    // writes no group.
    const char* what;
    std::vector<V> points;
    std::vector<unsigned> indices;
    std::vector<std::vector<std::string>> groups;
  } cases[] = {
      {"fewer than two indices", kRow, {0}, {}},
      {"an odd last index", kRow, {0, 1, 2}, {{"M0,297 L1,295 "}}},
      {"an index past the vertices", kRow, {0, 9, 1, 2}, {{"M1,295 L2,293 "}}},
      {"a huge index", kRow, {0xFFFFFFFFu, 1, 1, 2}, {{"M1,295 L2,293 "}}},
      {"a point not finite", {V(0, 0, 0), V(inf, 0, 0), V(1, 1, 0)}, {0, 1, 0, 2}, {{"M0,297 L1,296 "}}},
      {"no segment left", {V(0, 0, 0), V(inf, 0, 0)}, {0, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(paths(parsed(save(SvgDriver(), {drawing({line(c.points, c.indices)}, identity()).get()}))), c.groups);
  }
  // A zero w: the projection's last row is 0 at the origin.
  qz::qzPointer<qz::qzVectorialMetadata> flat = identity();
  // Entry 3 instead of 15 makes w equal to x. Point 0 has w = 0, so segment 0-1 is left out.
  // Points 1 and 2 become (1/1, 2/1) and (2/2, 4/2), both (1, 2), so the remaining segment starts
  // and ends at 1,295.
  flat->mProjection[15] = 0;
  flat->mProjection[3] = 1;
  EXPECT_EQ(paths(parsed(save(SvgDriver(), {drawing({line(kRow, {0, 1, 1, 2})}, flat.get()).get()}))),
            (std::vector<std::vector<std::string>>{{"M1,295 L1,295 "}}));
}

TEST(SvgDriver, PageSizeTitleAndDescription) {
  qz::qzPointer<qz::qzVectorialMetadata> metadata = identity();
  metadata->mWidthMm = 100;
  metadata->mHeightMm = 50;
  metadata->mTitle = "a<b&c";
  metadata->mDescription = "\"quoted\" 'and' >";
  const std::string bytes = save(SvgDriver(), {drawing({}, metadata.get()).get()});
  EXPECT_NE(bytes.find("width=\"100mm\" height=\"50mm\" viewBox=\"0 0 100 50\" >\n<title>a&lt;b&amp;c</title>\n"),
            std::string::npos);
  const QDomDocument document = parsed(bytes);
  // Reading the text back through the parser shows that the escapes stand for the original
  // characters and that nothing was escaped twice.
  EXPECT_EQ(document.documentElement().firstChildElement("title").text().toStdString(), "a<b&c");
  EXPECT_EQ(document.documentElement().firstChildElement("desc").text().toStdString(), metadata->mDescription);

  // Control characters of a title from elsewhere are dropped, so the
  // drawing still parses.
  metadata->mTitle = std::string("a\x01\x1b[2Jb\tc\0d", 11);
  // The explicit length of 11 keeps the zero byte and the d behind it in the title. That byte,
  // \x01 and \x1b disappear; the tab, which XML allows, stays, and so does the "[2J" after the
  // escape character, as ordinary text.
  const QDomDocument controls = parsed(save(SvgDriver(), {drawing({}, metadata.get()).get()}));
  EXPECT_EQ(controls.documentElement().firstChildElement("title").text().toStdString(), "a[2Jb\tcd");
}

/// The values of a DXF file as (group code, value) pairs.
std::vector<std::pair<int, std::string>> groupCodes(const std::string& bytes) {
  // A DXF text alternates between a line with a group code and a line with its value. If the
  // writer lost or added a line, the codes would no longer be numbers and std::stoi would throw,
  // which fails the test.
  std::vector<std::pair<int, std::string>> pairs;
  std::istringstream in(bytes);
  std::string code, value;
  while (std::getline(in, code) && std::getline(in, value)) pairs.emplace_back(std::stoi(code), value);
  return pairs;
}

/// The LINE entities as their end points (x1, y1, z1, x2, y2, z2) in text.
std::vector<std::vector<std::string>> dxfLines(const std::string& bytes) {
  const auto pairs = groupCodes(bytes);
  EXPECT_GE(pairs.size(), 4u);
  std::vector<std::vector<std::string>> lines;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i] != std::make_pair(0, std::string("LINE"))) continue;
    // The six slots start as empty strings, so a coordinate the writer leaves out shows up as ""
    // in the comparison.
    lines.emplace_back(6);
    // An entity reaches up to the next group code 0, which starts the following entity or ends the
    // section.
    for (std::size_t k = i + 1; k < pairs.size() && pairs[k].first != 0; ++k) {
      const int code = pairs[k].first;
      // Codes 10, 20, 30 are the start point and 11, 21, 31 the end point, stored in slots 0 to 5.
      // Others, such as 8 for the layer, give -1 and are skipped. Values stay text so that the
      // number format is tested too.
      const int slot = code == 10 ? 0 : code == 20 ? 1 : code == 30 ? 2 : code == 11 ? 3 : code == 21 ? 4 : code == 31 ? 5 : -1;
      if (slot >= 0) lines.back()[std::size_t(slot)] = pairs[k].second;
    }
  }
  return lines;
}

TEST(DxfDriver, WithoutLinesOnlyTheSectionIsWritten) {
  EXPECT_EQ(save(DxfDriver(), {drawing({}, identity()).get()}), "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
}

TEST(DxfDriver, EachIndexPairIsALineOnTheDrawingPlane) {
  // The second line has 16-bit indices {4, 3, 2}: the pair 4-3 is written and the 2 without a
  // partner is dropped. Unlike in the SVG, y is not turned around: point 1 stays at (1, 2).
  const std::string bytes = save(
      DxfDriver(), {drawing({line(kRow, {0, 1, 2, 3}), line(kRow, {4, 3, 2}, true)}, identity()).get()});
  EXPECT_EQ(bytes.substr(0, 21), "0\nSECTION\n2\nENTITIES\n");
  EXPECT_EQ(bytes.substr(bytes.size() - 15), "0\nENDSEC\n0\nEOF\n");
  EXPECT_NE(bytes.find("0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0.0\n11\n1\n21\n2\n31\n0.0\n"), std::string::npos);
  EXPECT_EQ(dxfLines(bytes), (std::vector<std::vector<std::string>>{{"0", "0", "0.0", "1", "2", "0.0"},
                                                                     {"2", "4", "0.0", "3", "6", "0.0"},
                                                                     {"4", "8", "0.0", "3", "6", "0.0"}}));
}

TEST(DxfDriver, NumbersPlacementsAndSegmentsLeftOut) {
  // A page mapping that swaps the axes, and a placed line: the points land
  // at (0.000123, 1.5) and (-4, 123456788.5); the second segment reaches
  // no finite point and the third names no vertex.
  qz::qzPointer<qz::qzVectorialMetadata> metadata = identity();
  // Moves the ones from entries 0 and 3 to 1 and 2, so that x and y change places on the page.
  metadata->mPageTransform[0] = metadata->mPageTransform[3] = 0;
  metadata->mPageTransform[1] = metadata->mPageTransform[2] = 1;
  const float inf = std::numeric_limits<float>::infinity();
  qz::qzPointer<qz::qzLine> placed =
      line({V(1, 0.000123f, 7), V(123456788.0f, -4, 0), V(inf, 0, 0)}, {0, 1, 1, 2, 1, 7});
  // Shifts the points before they are projected: x = 1 + 0.5 = 1.5 comes out as the second
  // coordinate after the swap. The z values, 7 + 5 for the first point, have no effect, as z is
  // written as 0.0. Large numbers appear with six significant digits, hence 1.23457e+08.
  placed->editLocalTransform(true).SetTranslate(V(0.5f, 0, 5));
  EXPECT_EQ(dxfLines(save(DxfDriver(), {drawing({placed}, metadata.get()).get()})),
            (std::vector<std::vector<std::string>>{{"0.000123", "1.5", "0.0", "-4", "1.23457e+08", "0.0"}}));
}

TEST(LineDrawings, WhatIsRefusedAndWhatFails) {
  const SvgDriver svg;
  const DxfDriver dxf;
  const qz::qzPointer<qz::qzNode> root = drawing({line(kRow, {0, 1})}, identity());
  const qz::qzPointer<qz::qzNode> bare = drawing({line(kRow, {0, 1})}, nullptr);
  const qz::qzPointer<qz::qzMaterialState> notSpatial = new qz::qzMaterialState();
  // Neither driver accepts anything but exactly one root that is a spatial object and carries
  // metadata. The entries are no object, two objects, an object that is not spatial, a null, and a
  // tree without metadata.
  const tObjects refused[] = {{}, {root.get(), root.get()}, {notSpatial.get()}, {nullptr}, {bare.get()}};
  qztest::FullDevice full;
  qztest::ScopedTempDir dir;
  qz::qzCatalog<qz::qzImage> images("images");
  for (const qz::qzCoreMeshDriver* driver : std::vector<const qz::qzCoreMeshDriver*>{&svg, &dxf}) {
    // The empty result shows that the input is checked before the first byte is written.
    for (const tObjects& objects : refused) EXPECT_EQ(save(*driver, objects, false), "");
    // The tree itself is valid here, so the failure has to come from the target: a device without
    // space, and in the next line a folder that does not exist.
    EXPECT_FALSE(driver->saveMeshes({root.get()}, full.path(), nullptr, {}, false));
    EXPECT_FALSE(driver->saveMeshes({root.get()}, dir.file("missing/x"), nullptr, {}, false));
    ASSERT_TRUE(driver->saveMeshes({root.get()}, dir.file("drawing"), nullptr, {}, false));
    // Saving to a path and saving to a device must give the same bytes.
    EXPECT_EQ(qztest::readFile(dir.file("drawing")), save(*driver, {root.get()}));
    tObjects none;
    // Both drivers only write. Loading is refused from a path as well as from a device, even for a
    // file they have just made, and the list of objects stays empty.
    EXPECT_FALSE(driver->loadMeshes(none, dir.file("drawing"), nullptr, {}, images));
    std::string bytes = qztest::readFile(dir.file("drawing"));
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    EXPECT_FALSE(driver->loadMeshes(none, device, nullptr, {}, images));
    EXPECT_TRUE(none.empty());
  }
  EXPECT_TRUE(full.isIntact());
  EXPECT_EQ(svg.canSave("svg", {}), qz::qzCoreMeshDriver::PREFERRED_HANDLER);
  EXPECT_EQ(dxf.canSave("dxf", {}), qz::qzCoreMeshDriver::PREFERRED_HANDLER);
  // Extensions are matched by case, so the upper-case forms are refused by the very driver that
  // prefers the lower-case one.
  for (const char* extension : {"SVG", "DXF", "stl"}) {
    EXPECT_EQ(svg.canSave(extension, {}), qz::qzCoreMeshDriver::CANNOT_HANDLE);
    EXPECT_EQ(dxf.canSave(extension, {}), qz::qzCoreMeshDriver::CANNOT_HANDLE);
  }
  // The driver's own extension is used, so the refusal comes from the lack of loading and not from
  // an unknown name.
  EXPECT_EQ(svg.canLoad({nullptr, "svg"}, {}), qz::qzCoreMeshDriver::CANNOT_HANDLE);
  EXPECT_EQ(dxf.canLoad({nullptr, "dxf"}, {}), qz::qzCoreMeshDriver::CANNOT_HANDLE);
}

} // namespace
