// One annotation's branch map into a text or raster annotation: common
// properties, leaders, measure lines, text blocks with their GD&T tags,
// dimension values and tolerance frames.

#include <qzCoreTechno/qzCaoMeshDriver.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace qz {

namespace {

using tMap = qzVariant::qzVariantMapImpl;
using tList = qzVariant::qzVariantListImpl;
using tSegment = qzAnnotationText::TextSegment;

// Font set on the characteristic symbol that opens a tolerance row; the rest of the row does not
// take it from here.
constexpr char kSymbolFont[] = "Segoe UI Symbol";

void logBranch(const std::string& message) { qzLogObject(DEBUG, "cthbranch", qzLog::editPtr()) << message; }

// Path steps are separated by "/". Callers test the answer for null, which stands for a missing
// entry.
const qzVariant* findPath(const tMap& map, const std::string& path) { return map.findPath(path.c_str(), '/'); }

/// A value as a list: a LIST as it is, a single value as a one-item list,
/// nothing as an empty one.
tList asList(const qzVariant* value) {
  tList items;
  if (!value) return items;
  if (value->getType() == qzVariant::LIST) return value->getList();
  // A path may hold one item or a list of them; wrapping the single one lets callers use the same
  // loop for both.
  items.push_back(*value);
  return items;
}

std::string asText(const qzVariant* value) {
  if (!value) return std::string();
  return value->getType() == qzVariant::STRING ? value->getString() : value->toString();
}

// Keeps a missing entry apart from a stored 0: only a missing path gives nullopt, while a value of
// another type still goes through toReal.
std::optional<double> realAt(const tMap& map, const std::string& path) {
  const qzVariant* value = findPath(map, path);
  if (!value) return std::nullopt;
  return value->toReal();
}

/// The kit's frame code to a frame shape, and whether it locks the frame.
std::pair<std::uint8_t, bool> frameShape(std::int64_t code) {
  using A = qzAnnotationInterface;
  // Many locked codes are the unlocked code plus 50: 2 and 52 are both a square, 21 and 71 both a
  // parallelogram. The rule has exceptions, such as 60, 62 and 63, which give the double flag, so
  // the codes are listed one by one. Codes without a case, 1 for instance, become an unlocked
  // rectangle.
  switch (code) {
  case 0: return {A::FRAME_NONE, false};
  case 2: return {A::FRAME_SQUARE, false};
  case 3: return {A::FRAME_CIRCLE, false};
  case 5: return {A::FRAME_DIAMOND, false};
  case 6: return {A::FRAME_TRIANGLE, false};
  case 7: return {A::FRAME_FLAG_RIGHT, false};
  case 8: return {A::FRAME_FLAG_LEFT, false};
  case 9: return {A::FRAME_FLAG_BOTH, false};
  case 10: return {A::FRAME_OBLONG, false};
  case 13: return {A::FRAME_OBLONG_RIGHT, false};
  case 14: return {A::FRAME_OBLONG_LEFT, false};
  case 21: return {A::FRAME_PARALLELOGRAM, false};
  case 51: return {A::FRAME_RECTANGLE, true};
  case 52: return {A::FRAME_SQUARE, true};
  case 53: return {A::FRAME_CIRCLE, true};
  case 55: return {A::FRAME_DIAMOND, true};
  case 56: return {A::FRAME_TRIANGLE, true};
  case 57: return {A::FRAME_FLAG_RIGHT, true};
  case 58: return {A::FRAME_FLAG_LEFT, true};
  case 59:
  case 60:
  case 62:
  case 63: return {A::FRAME_FLAG_BOTH, true};
  case 71: return {A::FRAME_PARALLELOGRAM, true};
  case 72: return {A::FRAME_HEXAGON, false};
  case 73: return {A::FRAME_PENTAGON, false};
  default: return {A::FRAME_RECTANGLE, false};
  }
}

qzAnnotationInterface::HeadType headType(std::int64_t shape) {
  using A = qzAnnotationInterface;
  // An unlisted code gives a leader without a head; the leader itself is kept.
  switch (shape) {
  case 0:
  case 4:
  case 5:
  case 6: return A::HEAD_ARROW;
  case 1: return A::HEAD_CIRCLE;
  case 2: return A::HEAD_TRIANGLE;
  case 3: return A::HEAD_SQUARE;
  case 10: return A::HEAD_PLUS;
  case 11: return A::HEAD_CROSS;
  default: return A::HEAD_NONE;
  }
}

/// The symbol of a tolerance characteristic.
const char* toleranceSymbol(std::int64_t type) {
  switch (type) {
  case 0: return "\u23E4";
  case 1: return "\u23E5";
  case 2: return "\u25CB";
  case 3: return "\u232D";
  case 4: return "\u2312";
  case 5: return "\u2313";
  case 6: return "\u2220";
  case 7: return "\u27C2";
  case 8: return "\u2225";
  case 10: return "\u2316";
  case 11: return "\u25CE";
  case 13: return "\u232F";
  case 14:
  case 15: return "\u2197";
  case 16:
  case 17: return "\u2330";
  default: return "?";
  }
}

/// Every segment of every line, in order.
void appendSegments(qzAnnotationText::tLine& line, const qzAnnotationText::tLines& block) {
  // A cell of a tolerance row must stay on that row's line, so a value of two lines ends up as one
  // run of segments; the line breaks are lost.
  for (const auto& source : block)
    for (const auto& segment : source) line.push_back(segment);
}

// The order matters: the callers read these into blocks[0] to blocks[3] and hand them to
// assembleLines as above, before, after and below. The closing slash is needed because
// readTextBlock appends "Lines/item" directly.
const char* const kAroundPrefixes[4] = {"AroundTexts/Above/", "AroundTexts/Before/", "AroundTexts/After/",
                                        "AroundTexts/Below/"};

} // namespace

qzCaoMeshDriver::MarkupReader::MarkupReader(const std::map<std::string, std::string>& tags, const tMap& map)
    : markupTexts(tags), branch(map) {}

std::map<std::string, std::string> qzCaoMeshDriver::MarkupReader::defaultMarkupTexts() {
  // Grouped by output text for easy reading, then turned round below into a map from tag to text.
  // The tags keep their angle brackets because convertMarkup looks up the whole piece from "<" to
  // ">".
  static const std::pair<const char*, std::vector<const char*>> kTable[] = {
      {"\x3c", {"<LOWER/>"}}, // less-than sign
      {"\x3e", {"<GREATER/>"}}, // greater-than sign
      {"\xe2\x8f\xa4", {"<STRAIGHT/>", "<GTOL-STRAIGHT>", "<GGTOL-STRAIGHT>", "<IGTOL-STRAIGHT>"}}, // straightness
      {"\xe2\x8c\xb0", {"<TOTALRUNOUT/>", "<&15>", "<GTOL-TRUN>", "<GGTOL-TRUN>", "<IGTOL-TRUN>"}}, // total runout
      {"\xc2\xb1", {"<PLUSMINUS/>", "<$t>", "<MOD-PM>", "<R>"}}, // plus-minus sign
      {"\xc2\xb0", {"<DEGREE/>", "<$s>", "<MOD-DEG>"}}, // degree sign
      {"\xe2\x93\x81", {"<LEASTMATERIAL/>", "<E>", "<MOD-LMC>", "<L>"}}, // circled latin capital letter l
      {"\xe2\x84\xa6", {"<OHM/>", "<GWLD-HEAT>"}}, // ohm sign
      {"\xe2\x88\xa0", {"<ANGULAR/>", "<&7>", "<GTOL-ANGULAR>", "<GGTOL-ANGULAR>", "<IGTOL-ANGULAR>"}}, // angle
      {"\xe2\x86\x94", {"<ARROW/>", "<#h>", "<GTOL-BETW>"}}, // left right arrow
      {"\xe2\x8f\xa5", {"<FLATNESS/>", "<&2>", "<GTOL-FLAT>", "<GGTOL-FLAT>", "<IGTOL-FLAT>"}}, // flatness
      {"\xe2\x8c\x93", {"<SURFPROFILE/>", "<&6>", "<GTOL-SPROF>", "<GGTOL-SPROF>", "<IGTOL-SPROF>"}}, // segment
      {"\xe2\x97\x8b", {"<CIRCULAR/>", "<&3>", "<GTOL-CIRC>", "<GGTOL-CIRC>", "<IGTOL-CIRC>"}}, // white circle
      {"\xe2\x88\xa5", {"<PARALLEL/>", "<&9>", "<GTOL-PARA>", "<GGTOL-PARA>", "<IGTOL-PARA>"}}, // parallel to
      {"\xe2\x8c\xad", {"<CYLINDRIC/>", "<&4>", "<GTOL-CYL>", "<GGTOL-CYL>", "<IGTOL-CYL>"}}, // cylindricity
      {"\xe2\x86\x97", {"<CIRCULARRUNOUT/>", "<&13>", "<GTOL-SRUN>", "<GGTOL-SRUN>", "<IGTOL-SRUN>"}}, // north east arrow
      {"\xe2\x8c\xaf", {"<SYMMETRY/>", "<&12>", "<GTOL-SYMMETRY>", "<GGTOL-SYMMETRY>", "<IGTOL-SYMMETRY>"}}, // symmetry
      {"\xe2\x8c\x96", {"<POSITION/>", "<&10>", "<GTOL-POSI>", "<GGTOL-POSI>", "<IGTOL-POSI>"}}, // position indicator
      {"\xe2\x8c\x92", {"<LINEPROFILE/>", "<&5>", "<GTOL-LPROF>", "<GGTOL-LPROF>", "<IGTOL-LPROF>"}}, // arc
      {"\xe2\x9f\x82", {"<PERPENDICULAR/>", "<&8>", "<LAY-PERP>", "<GTOL-PERP>", "<GGTOL-PERP>", "<IGTOL-PERP>"}}, // perpendicular
      {"\xe2\x93\x82", {"<MAXMATERIAL/>", "<M>", "<MOD-MMC>"}}, // circled latin capital letter m
      {"\xc3\x98", {"<DIAMETER/>", "<O>", "<HOLE-DIAM>", "<MOD-DIAM>"}}, // latin capital letter o with stroke
      {"\xe2\x96\xa1", {"<SQUARE/>", "<#F>", "<MOD-BOX>"}}, // white square
      {"\xe2\x93\x85", {"<PROJTOLZONE/>", "<P>", "<MOD-PTZ>"}}, // circled latin capital letter p
      {"\xe2\x97\x8e", {"<CONCENTRIC/>", "<&11>", "<GTOL-CONC>", "<GGTOL-CONC>", "<IGTOL-CONC>"}}, // bullseye
      {"\xe2\x93\x88", {"<NOACTUALSIZE/>", "<MOD-FMX>"}}, // circled latin capital letter s
      {"\xe2\x93\x89", {"<TANGENTPLANE/>", "<&T>", "<T>", "<MOD-TANP>"}}, // circled latin capital letter t
      {"\xe2\x92\xbb", {"<FREESTATE/>", "<&F>", "<MOD-FREES>", "<F>"}}, // circled latin capital letter f
      {"\xe2\x8c\xb4", {"<COUNTERBORE/>", "<#B>", "<HOLE-SPOT>"}}, // counterbore
      {"\xe2\x8c\xb5", {"<COUNTERSUNK/>", "<#C>", "<HOLE-SINK>"}}, // countersink
      {"\xe2\x86\xa7", {"<DEPTH/>", "<#D>", "<HOLE-DEPTH>"}}, // downwards arrow from bar
      {"\xe2\x8c\xb2", {"<CONICALTAPER/>"}}, // conical taper
      {"\xe2\x8c\xb3", {"<SLOPE/>"}}, // slope
      {"\xe2\x92\xba", {"<ENVELOPE/>", "<MOD-EP>"}}, // circled latin capital letter e
      {"\xc2\xb5", {"<MICRO/>"}}, // micro sign
      {"\xe2\x93\x8a", {"<UNEQUALLY/>"}}, // circled latin capital letter u
  };
  std::map<std::string, std::string> texts;
  // emplace keeps the first entry, so a tag listed under two texts would get the earlier one.
  for (const auto& [text, tags] : kTable)
    for (const char* tag : tags) texts.emplace(tag, text);
  return texts;
}

// Leaves exactly one of text and raster set, with annotation pointing to the same object. The
// other methods test text for null to tell the two kinds apart, so both are cleared first.
void qzCaoMeshDriver::MarkupReader::createAnnotation(bool asRaster) {
  text = nullptr;
  raster = nullptr;
  if (asRaster) {
    raster = new qzAnnotationRaster();
    annotation = raster;
  } else {
    text = new qzAnnotationText();
    annotation = text;
  }
}

// Picks the readers by the "_Type" entry and answers null when the annotation can't be built: an
// unsupported type, no usable matrix or frame type, or a dimension value or tolerance row that
// fails. Bad leaders and incomplete dimension lines do not fail it; the annotation just lacks
// them.
qzPointer<qzAnnotationInterface> qzCaoMeshDriver::MarkupReader::readAnnotation() {
  const auto typeEntry = branch.find("_Type");
  const std::string type = typeEntry == branch.end() ? std::string() : asText(&typeEntry->second);
  const bool isText = type == "MARKUP_TEXT", isDatum = type == "MARKUP_DATUM";
  const bool isDimension = type == "MARKUP_DIMENSION_DISTANCE" || type == "MARKUP_DIMENSION_DIAMETER" ||
                           type == "MARKUP_DIMENSION_LENGTH";
  const bool isSymbol = type == "MARKUP_SYMBOL", isTolerance = type == "MARKUP_TOLERANCE";
  if (!isText && !isDatum && !isDimension && !isSymbol && !isTolerance) {
    logBranch("Unsupported annotation type " + type);
    return nullptr;
  }
  createAnnotation(isSymbol);
  // Comes before the other readers because they build on it: leaders and measure lines take the
  // annotation's position, and text blocks start from its default text style.
  if (!readCommonProperties()) return nullptr;
  // Set after the common properties, so these kinds are locked whatever the frame code or the
  // "Locked" entry says.
  if (isDatum || isDimension || isTolerance) annotation->mFlags |= qzAnnotationInterface::FLAG_FRAME_LOCKED;
  if (isText || isDatum) {
    // The "Text/" style refines the default read from "Properties/". It has to be in place before
    // the blocks are read, since each one starts from a copy of the default.
    readTextProperties(branch, "Text/", text->mDefaultTextProperties);
    tLines blocks[4], main;
    for (int i = 0; i < 4; ++i) readTextBlock(branch, kAroundPrefixes[i], blocks[i]);
    readTextBlock(branch, "Text/", main);
    assembleLines(blocks[0], blocks[1], {}, main, blocks[2], blocks[3]);
    readLeaders();
  } else if (isDimension) {
    if (!readDimensionValue()) return nullptr;
    // The result is not checked because missing lines are allowed: the dimension then shows its
    // text without a measure leader.
    readDimensionLines();
  } else if (isTolerance) {
    if (!readToleranceFrames()) return nullptr;
    readLeaders();
  } else {
    readLeaders();
  }
  const auto metadata = branch.find("_Metadata");
  if (metadata == branch.end())
    annotation->mMetadata = tMap();
  else if (metadata->second.getType() == qzVariant::MAP)
    annotation->mMetadata = metadata->second.getMap();
  else
    annotation->mMetadata = metadata->second.toMap();
  return annotation;
}

// The matrix and the frame type are required, and without either the annotation is dropped. A
// missing name becomes an empty one.
bool qzCaoMeshDriver::MarkupReader::readCommonProperties() {
  const auto name = branch.find("_Name");
  annotation->SetName(name == branch.end() ? std::string() : asText(&name->second));
  const qzVariant* matrix = findPath(branch, "Properties/Matrix");
  if (!matrix || matrix->getType() != qzVariant::MAT4D) {
    logBranch("Fail to parse annotation position 'Properties/Matrix'");
    return false;
  }
  const double* m = matrix->getMat4d();
  // Only the translation, elements 12 to 14, is used here, narrowed to float.
  annotation->mPosition = qzAnnotationInterface::tVector(float(m[12]), float(m[13]), float(m[14]));
  const qzVariant* frame = findPath(branch, "Properties/Frame/Type");
  if (!frame) {
    logBranch("Fail to parse annotation frame type 'Properties/Frame/Type'");
    return false;
  }
  const auto [shape, locks] = frameShape(frame->toInteger());
  std::uint8_t& flags = annotation->mFlags;
  // Clears the old shape bits before setting the new ones and leaves the other flags alone. The
  // arithmetic runs in int, hence the cast back to eight bits.
  flags = std::uint8_t((flags & ~qzAnnotationInterface::FRAME_SHAPE_MASK) | shape);
  if (locks) flags |= qzAnnotationInterface::FLAG_FRAME_LOCKED;
  const qzVariant* locked = findPath(branch, "Properties/Frame/Locked");
  // Can only add the lock: code 52 gives a locked square even when "Locked" is false.
  if (locked && locked->toBool()) flags |= qzAnnotationInterface::FLAG_FRAME_LOCKED;
  if (text) readTextProperties(branch, "Properties/", text->mDefaultTextProperties);
  return true;
}

// Adds one leader per usable item. A broken item is logged and skipped, so the remaining leaders
// still appear.
void qzCaoMeshDriver::MarkupReader::readLeaders() {
  for (const qzVariant& item : asList(findPath(branch, "Properties/Leaders/item"))) {
    if (item.getType() != qzVariant::MAP) {
      logBranch("Unexpected format for 'Properties/Leaders/item'");
      continue;
    }
    const tMap& leader = item.getMap();
    qzAnnotationInterface::Leader made(annotation->mPosition);
    const auto x = realAt(leader, "PathPoints/item/X"), y = realAt(leader, "PathPoints/item/Y");
    if (!x || !y) {
      logBranch("Unexpected entry in 'PathPoints/item'");
      continue;
    }
    made.mPosition.X() = float(*x);
    made.mPosition.Y() = float(*y);
    // Z is optional, unlike X and Y; without it the leader keeps the Z it was constructed with.
    if (const auto z = realAt(leader, "PathPoints/item/Z")) made.mPosition.Z() = float(*z);
    const qzVariant* shape = findPath(leader, "HeadSymbol/ShapeType");
    // The shape entry must exist, but its code may be unknown: a missing entry drops the leader,
    // an unlisted code only its head.
    if (!shape) {
      logBranch("Unexpected entry in 'HeadSymbol/ShapeType'");
      continue;
    }
    made.mHead = headType(shape->toInteger());
    annotation->mLeaders.push_back(made);
  }
}

// Makes one measure leader from the two witness lines, or none, without a log line, when a
// coordinate or a symbol side is missing. With a first line from (10, 0) to (10, 25) and a second
// starting at (60, 0), point A is (10, 0), point B is (60, 0) and the offset is (0, 25, 0).
void qzCaoMeshDriver::MarkupReader::readDimensionLines() {
  static const char* const kPaths[6] = {
      "FirstDimensionLine/WitnessLine/StartPoint/X",  "FirstDimensionLine/WitnessLine/StartPoint/Y",
      "FirstDimensionLine/WitnessLine/EndPoint/X",    "FirstDimensionLine/WitnessLine/EndPoint/Y",
      "SecondDimensionLine/WitnessLine/StartPoint/X", "SecondDimensionLine/WitnessLine/StartPoint/Y"};
  float values[6];
  for (int i = 0; i < 6; ++i) {
    const auto value = realAt(branch, kPaths[i]);
    if (!value) return;
    // The index ties to kPaths: 0 and 1 are the first start, 2 and 3 the first end, 4 and 5 the
    // second start. Reordering the paths would mix up the points below.
    values[i] = float(*value);
  }
  const qzVariant* firstSide = findPath(branch, "FirstDimensionLine/SymbolSide");
  const qzVariant* secondSide = findPath(branch, "SecondDimensionLine/SymbolSide");
  if (!firstSide || !secondSide) return;
  // The paths give only X and Y, so both points lie at the depth of the annotation, which must be
  // set by now.
  const float z = annotation->mPosition.Z();
  qzAnnotationInterface::MeasureLeader leader;
  leader.mPointA = qzAnnotationInterface::tVector(values[0], values[1], z);
  leader.mPointB = qzAnnotationInterface::tVector(values[4], values[5], z);
  leader.mOffset = qzAnnotationInterface::tVector(values[2] - values[0], values[3] - values[1], 0.0f);
  const bool first = firstSide->toBool(), second = secondSide->toBool();
  // The first half of the name follows the first side and the second half the second: true then
  // false gives ARROW_INOUT.
  leader.mArrowDirection = first ? (second ? qzAnnotationInterface::ARROW_ININ : qzAnnotationInterface::ARROW_INOUT)
                                 : (second ? qzAnnotationInterface::ARROW_OUTIN : qzAnnotationInterface::ARROW_OUTOUT);
  annotation->mMeasureLeaders.push_back(leader);
}

// Overwrites only the properties that are present with a usable type and leaves the others as the
// caller set them, which is how styles are inherited. The prefix is empty or ends with "/".
void qzCaoMeshDriver::MarkupReader::readTextProperties(const tMap& map, const std::string& prefix, tStyle& style) {
  const qzVariant* font = findPath(map, prefix + "TextProperties/FontName");
  if (font && font->getType() == qzVariant::STRING) style.setFontName(font->getString());
  const qzVariant* height = findPath(map, prefix + "TextProperties/Height");
  if (height && height->isNumeric()) {
    const double value = height->toReal();
    // Height 3.175 is one em, so 6.35 gives 2. Zero and negative heights keep the inherited size.
    if (value > 0) style.setFontHeightEm(float(value / 3.175));
  }
  const qzVariant* thickness = findPath(map, prefix + "TextProperties/Thickness");
  // Only a REAL counts: exactly 1.0 switches bold off, any other value switches it on.
  if (thickness && thickness->getType() == qzVariant::REAL)
    style.setProperty(qzAnnotationText::PROPERTY_BOLD, thickness->toReal() != 1.0);
  const qzVariant* italic = findPath(map, prefix + "TextProperties/IsItalic");
  if (italic && italic->getType() == qzVariant::BOOL)
    style.setProperty(qzAnnotationText::PROPERTY_ITALIC, italic->toBool());
}

// Replaces known tags by their text and drops unknown ones with all they enclose: "5<DEGREE/>
// x<FOO>y" gives "5", the degree sign and " xy", if the map holds only the first tag. Inserted
// text is not scanned again, so the "<" that "<LOWER/>" yields starts no new tag. A ">" outside a
// tag is copied.
std::string qzCaoMeshDriver::MarkupReader::convertMarkup(const std::string& source) const {
  std::string out;
  out.reserve(source.size());
  for (std::size_t i = 0; i < source.size();) {
    if (source[i] != '<') {
      out += source[i++];
      continue;
    }
    std::size_t end = i;
    int depth = 0;
    // Counts nested brackets to find the ">" that closes the first "<": "<A<B>C>" is looked up as
    // one tag, not as "<A<B>" followed by "C>".
    for (; end < source.size(); ++end) {
      if (source[end] == '<') ++depth;
      else if (source[end] == '>' && --depth == 0) break;
    }
    if (end == source.size()) break; // never closed: the rest goes
    const auto known = markupTexts.find(source.substr(i, end - i + 1));
    if (known != markupTexts.end()) out += known->second;
    i = end + 1;
  }
  return out;
}

// Appends the lines found under the prefix to out without clearing it; a missing block adds
// nothing. Does nothing for a raster annotation, which has no text style to start from.
void qzCaoMeshDriver::MarkupReader::readTextBlock(const tMap& map, const std::string& prefix, tLines& out) const {
  if (!text) return;
  tStyle blockStyle = text->mDefaultTextProperties;
  readTextProperties(map, prefix, blockStyle);
  for (const qzVariant& lineItem : asList(findPath(map, prefix + "Lines/item"))) {
    if (lineItem.getType() != qzVariant::MAP) {
      logBranch("Unexpected format for 'Lines/item'");
      continue;
    }
    // A fresh copy for each line, and below for each segment, so that one line's font or height
    // does not carry over to the next.
    tStyle lineStyle = blockStyle;
    readTextProperties(lineItem.getMap(), std::string(), lineStyle);
    // Added before its segments are read, so a line without any stays as an empty line and the
    // lines after it keep their place.
    qzAnnotationText::tLine& line = out.emplace_back();
    for (const qzVariant& segmentItem : asList(findPath(lineItem.getMap(), "Segments/item"))) {
      if (segmentItem.getType() != qzVariant::MAP) {
        logBranch("Unexpected format for 'Lines/item/Segments/item'");
        continue;
      }
      tStyle segmentStyle = lineStyle;
      readTextProperties(segmentItem.getMap(), std::string(), segmentStyle);
      // One segment may hold several strings; each becomes a segment of its own on the same line.
      for (const qzVariant& string : asList(findPath(segmentItem.getMap(), "String/OriginalText"))) {
        tSegment& segment = line.emplace_back(convertMarkup(string.toString()), qzAnnotationText::SEGMENT_STANDARD);
        if (segmentStyle != blockStyle) segment.setTextProperties(segmentStyle);
      }
    }
  }
}

// With join, the first source line continues the last destination line and the others follow as
// new lines: [a] [b] joined with [c] [d] gives [a] [b c] [d]. Without join it gives four lines.
void qzCaoMeshDriver::MarkupReader::appendLines(tLines& destination, const tLines& source, bool join) {
  // Needed for the join as well, which reads the first source line.
  if (source.empty()) return;
  auto from = source.begin();
  if (join && !destination.empty()) {
    destination.back().insert(destination.back().end(), from->begin(), from->end());
    ++from;
  }
  destination.insert(destination.end(), from, source.end());
}

// Stacks above and below as lines of their own and runs before, prefix, main and after together.
// With above [A], main [M], after [X] and below [B] the result is [A], [M X], [B].
void qzCaoMeshDriver::MarkupReader::assembleLines(const tLines& above, const tLines& before, const tLines& prefix,
                                                  const tLines& main, const tLines& after, const tLines& below) {
  if (!text) return;
  tLines& lines = text->mLines;
  appendLines(lines, above, false);
  appendLines(lines, before, false);
  // Says whether a line is open for the next block to continue. While before is empty it is false,
  // so the main text does not get glued to the last line of above. It turns true with the first
  // non-empty prefix or main.
  bool inLine = !before.empty();
  for (const tLines* block : {&prefix, &main, &after}) {
    appendLines(lines, *block, inLine);
    inLine = inLine || (!block->empty() && block != &after);
  }
  appendLines(lines, below, false);
}

std::string qzCaoMeshDriver::MarkupReader::formatDimensionNumber(double value, unsigned char step, char decimals,
                                                                 bool explicitSign, unsigned char precision) {
  // Zero has one form, without decimals and without a sign even when explicitSign is set.
  if (value == 0) return "0";
  return qzStringUtils::roundNumber(value, step, decimals, explicitSign, precision);
}

// Writes the dimension's text: either the replacement text alone or the number with its tolerances
// and surrounding texts. A missing "FakeOption" or value is logged and answers false, which makes
// readAnnotation drop the annotation.
bool qzCaoMeshDriver::MarkupReader::readDimensionValue() {
  if (!text) return false;
  const std::string base = "DimensionProperties/MainValue/";
  const qzVariant* option = findPath(branch, base + "FakeOption");
  if (!option) {
    logBranch("Error while parsing 'DimensionProperties'");
    return false;
  }
  // Option 2 shows the replacement text in place of everything else; the value, the tolerances and
  // the around texts are not read.
  if (option->toInteger() == 2) {
    readTextBlock(branch, base + "FakeValueString/", text->mLines);
    return true;
  }
  tLines blocks[4], prefix;
  for (int i = 0; i < 4; ++i) readTextBlock(branch, base + "Texts/" + kAroundPrefixes[i], blocks[i]);
  readTextBlock(branch, base + "Texts/Prefix/", prefix);

  const qzVariant* precisionEntry = findPath(branch, base + "Precisions");
  // Clamped before the narrowing to eight bits, where 256 would otherwise wrap to 0: 300 becomes
  // 255 and -3 becomes 0. A missing entry counts as 1.
  const auto precision =
      static_cast<unsigned char>(std::clamp<std::int64_t>(precisionEntry ? precisionEntry->toInteger() : 1, 0, 255));
  // Defaults for a range that is missing, out of bounds or matches no table entry: step 1 with the
  // decimals of "Precisions". A range of 0.3, for example, gives k = 3 and no match.
  unsigned char step = 1;
  char decimals = char(precision);
  if (const auto range = realAt(branch, base + "RoundingRange")) {
    const float r = float(*range);
    if (r == 1.0f) {
      decimals = 0;
    } else if (r > 1e-9f && r < 1.0f) {
      // The step is the divisor H of the number table and the decimals e
      // for which 1 / (H x 10^e) is the range. Below 1e-9 the reciprocal
      // would not fit the integer, and no table entry larger than K can
      // match (its quotient would be 0).
      const auto k = static_cast<std::uint64_t>(std::llround(1.0 / double(r)));
      // Range 0.05 gives k = 20. H = 1 yields e = 1 and 0.1, no match; H = 2 yields e = 1 and 1 /
      // 20 = 0.05, so step is 2 and decimals 1. Range 0.25 gives k = 4 and matches at H = 4 with e
      // = 0.
      for (unsigned h : {1u, 2u, 4u, 5u, 8u, 16u}) {
        if (h > k) continue;
        const int e = int(std::log10(double(k / h)));
        // The comparison is relative, within 0.1 percent, because the range went through float and
        // is seldom exact.
        if (std::fabs(1.0 / (double(h) * std::pow(10.0, e)) - double(r)) / double(r) < 0.001) {
          step = static_cast<unsigned char>(h);
          decimals = char(e);
          break;
        }
      }
    }
  }
  const auto upperEntry = realAt(branch, base + "ToleranceUpperValue");
  const auto lowerEntry = realAt(branch, base + "ToleranceLowerValue");
  // Kept apart from the numbers so that a tolerance given as 0 is still shown and a missing one is
  // not.
  const bool hasUpper = upperEntry.has_value(), hasLower = lowerEntry.has_value();
  const float upper = hasUpper ? float(*upperEntry) : 0.0f, lower = hasLower ? float(*lowerEntry) : 0.0f;
  const qzVariant* mergeEntry = findPath(branch, base + "ToleranceFormat/MergeSameTolerances");
  const bool merge = mergeEntry && mergeEntry->toBool();

  const auto value = realAt(branch, "DimensionProperties/Value");
  if (!value) {
    logBranch("Error while parsing 'DimensionProperties'");
    return false;
  }
  // One line holds the value and its tolerances as segments, so that prefix and after can join it.
  tLines valueBlock(1);
  qzAnnotationText::tLine& line = valueBlock.front();
  line.emplace_back(formatDimensionNumber(float(*value), step, decimals, false, precision),
                    qzAnnotationText::SEGMENT_STANDARD);
  // Merging needs both tolerances: -0.1 and 0.1 become one plus-minus segment with 0.1. Otherwise
  // each one present gets its own segment, with the sign asked for: the lower as subscript, then
  // the upper as superscript.
  if (merge && hasLower && hasUpper && std::fabs(lower) == std::fabs(upper)) {
    line.emplace_back("\u00B1" + formatDimensionNumber(std::fabs(lower), step, decimals, false, precision),
                      qzAnnotationText::SEGMENT_SUBSCRIPT);
  } else {
    if (hasLower)
      line.emplace_back(formatDimensionNumber(lower, step, decimals, true, precision),
                        qzAnnotationText::SEGMENT_SUBSCRIPT);
    if (hasUpper)
      line.emplace_back(formatDimensionNumber(upper, step, decimals, true, precision),
                        qzAnnotationText::SEGMENT_SUPERSCRIPT);
  }
  assembleLines(blocks[0], blocks[1], prefix, valueBlock, blocks[2], blocks[3]);
  return true;
}

// Turns each item of "Lines" into one text line: symbol, value, then the datums present, separated
// by " | ". The rows gather in a local block, so a row without a type fails the call before any
// line reaches the annotation. No items at all is no failure; the around texts then stand alone.
bool qzCaoMeshDriver::MarkupReader::readToleranceFrames() {
  if (!text) return false;
  tLines blocks[4], rows;
  for (int i = 0; i < 4; ++i) readTextBlock(branch, kAroundPrefixes[i], blocks[i]);
  tStyle symbolStyle = text->mDefaultTextProperties;
  symbolStyle.setFontName(kSymbolFont);
  for (const qzVariant& item : asList(findPath(branch, "Lines/item"))) {
    // An item that is no map is treated like one without a type.
    const qzVariant* type = item.getType() == qzVariant::MAP ? findPath(item.getMap(), "Type") : nullptr;
    if (!type) {
      logBranch("Error while parsing datum");
      return false;
    }
    const tMap& row = item.getMap();
    qzAnnotationText::tLine& line = rows.emplace_back();
    tSegment& symbol = line.emplace_back(toleranceSymbol(type->toInteger()), qzAnnotationText::SEGMENT_STANDARD);
    // Must happen before the next emplace_back, which may move the segments and leave the
    // reference dangling. The style is set only where it differs from the default.
    if (symbolStyle != text->mDefaultTextProperties) symbol.setTextProperties(symbolStyle);
    line.emplace_back(" | ", qzAnnotationText::SEGMENT_STANDARD);
    tLines value;
    readTextBlock(row, "Value/Text/", value);
    appendSegments(line, value);
    for (const char* datum : {"Datums/Primary/Text/", "Datums/Secondary/Text/", "Datums/Tertiary/Text/"}) {
      tLines block;
      readTextBlock(row, datum, block);
      // An absent datum leaves no empty cell: a row with only a primary and a tertiary datum shows
      // the two side by side.
      if (block.empty()) continue;
      line.emplace_back(" | ", qzAnnotationText::SEGMENT_STANDARD);
      appendSegments(line, block);
    }
  }
  // The first row continues the last line of the before text, and the after text continues the
  // last row.
  assembleLines(blocks[0], blocks[1], {}, rows, blocks[2], blocks[3]);
  return true;
}

} // namespace qz
