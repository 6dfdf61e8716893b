/*
 * Models a text annotation as lines of segments, where a segment may own text properties that
 * replace the annotation's defaults. Binary streams have three layouts: before 6.15 the text class
 * reads the shared fields itself, from 6.15 the base class does, and from 6.17 segments carry a
 * type. Saving starts at 6.15, while loading takes the older form too. In variants a segment
 * stores just the properties that differ from the defaults, so the defaults must be read first.
 * The getDiskUsed methods repeat the layouts in numbers and have to change along with them.
 */
#include <qzSceneGraph/qzAnnotationText.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSystem/qzStringUtils.h>

#include "qzAnnotationKeywords.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace qz {

using namespace annotation_detail;

namespace {
const qzStreamVersion kV6_14(6, 14), kV6_15(6, 15), kV6_17(6, 17);
// The largest height that fits: heights are kept as hundredths in 16 bits, and 65535 / 100 is
// 655.35.
constexpr float kMaxHeightEm = 655.35f;

std::string capped(const char* text, std::size_t length) {
  return std::string(text, std::min(length, qzAnnotationText::TextSegment::kMaxLength));
}
} // namespace

// ------------------------------------------------------------------ properties

qzAnnotationText::TextProperties::TextProperties(const std::string& fontName, float heightEm) : mFontName(fontName) {
  setFontHeightEm(heightEm);
}

void qzAnnotationText::TextProperties::storeHeightEm(float em, bool round) {
  // Written as a negation so that NaN, which fails any comparison, also becomes the maximum and is
  // never converted to an integer.
  if (!(em <= kMaxHeightEm)) em = kMaxHeightEm;
  if (em < 0.0f) em = 0.0f;
  const float hundredths = em * 100.0f;
  // 1.239 em is stored as 123 when cut and as 124 when rounded. The min keeps the rounded value
  // within 16 bits.
  mFontHeight = std::uint16_t(round ? std::min(65535.0f, std::nearbyint(hundredths)) : hundredths);
}

void qzAnnotationText::TextProperties::setFontHeightEm(float em) { storeHeightEm(em, false); }

// Returns true only if the stored height changed. The product is cut to an integer, so height 100
// with factor 1.005 stays 100 and gives false. A result below 1, a negative factor or NaN leaves
// the height alone and gives false as well.
bool qzAnnotationText::TextProperties::scaleFontHeight(float factor) {
  const float product = float(mFontHeight) * factor;
  // Heights past the 16 bits clamp rather than wrap to a tiny font.
  std::uint16_t height = 0;
  if (product >= 65535.0f)
    height = 65535;
  else if (product >= 1.0f)
    height = std::uint16_t(product);
  if (height == 0 || height == mFontHeight) return false;
  mFontHeight = height;
  return true;
}

void qzAnnotationText::TextProperties::setProperty(std::uint8_t mask, bool on) {
  mFlags = on ? std::uint8_t(mFlags | mask) : std::uint8_t(mFlags & ~mask);
}

// The low 16 bits are the height and the next two the flags, so 0x00020064 means height 100 and
// flags 2. Higher bits are dropped.
void qzAnnotationText::TextProperties::setWord(std::uint32_t word) {
  mFontHeight = std::uint16_t(word & 0xFFFF);
  mFlags = std::uint8_t((word >> 16) & 0x3);
}

void qzAnnotationText::TextProperties::save(qzBaseStream& stream) const {
  stream.Write(mFontName);
  stream.Write(getWord());
}

void qzAnnotationText::TextProperties::load(qzBaseStream& stream) {
  stream.Read(mFontName);
  std::uint32_t word = 0;
  stream.Read(word);
  setWord(word);
}

// Four bytes for the name's length and four for the packed word, plus the name itself.
int qzAnnotationText::TextProperties::getDiskUsed(const qzBaseStream&) const { return 8 + int(mFontName.size()); }

// With a reference, only differing values are written; without one, all are. A missing key leaves
// the value alone on loading, so the reader must start from a copy of the same reference. That is
// also why a false "bold" is written when the reference is bold.
void qzAnnotationText::TextProperties::saveToVariant(tMap& out, const TextProperties* reference) const {
  if (!reference || reference->mFontHeight != mFontHeight) out["heightem"] = double(mFontHeight / 100.0f);
  if (!reference || reference->isPropertySet(PROPERTY_BOLD) != isPropertySet(PROPERTY_BOLD))
    out["bold"] = isPropertySet(PROPERTY_BOLD);
  if (!reference || reference->isPropertySet(PROPERTY_ITALIC) != isPropertySet(PROPERTY_ITALIC))
    out["italic"] = isPropertySet(PROPERTY_ITALIC);
  if (!reference || reference->mFontName != mFontName) out["font"] = mFontName;
}

void qzAnnotationText::TextProperties::loadFromVariant(const tMap& in, const qzStreamVersion&) {
  if (const qzVariant* height = findValue(in, "heightem"))
    // The written form is the height over 100 in single precision; rounding
    // gives back the height it came from (truncating lost a hundredth).
    storeHeightEm(float(height->toReal()), true);
  if (const qzVariant* bold = findValue(in, "bold")) setProperty(PROPERTY_BOLD, bold->toBool());
  if (const qzVariant* italic = findValue(in, "italic")) setProperty(PROPERTY_ITALIC, italic->toBool());
  if (const qzVariant* font = findValue(in, "font")) mFontName = font->toString();
}

// ------------------------------------------------------------------ segments

qzAnnotationText::TextSegment::TextSegment(const std::string& text, SegmentType type) : mType(type) { setText(text); }

qzAnnotationText::TextSegment::TextSegment(const char* text, SegmentType type) : mType(type) { setText(text, 0); }

qzAnnotationText::TextSegment::TextSegment(const TextSegment& other) { *this = other; }

qzAnnotationText::TextSegment& qzAnnotationText::TextSegment::operator=(const TextSegment& other) {
  if (this == &other) return *this;
  mType = other.mType;
  setText(other.mText.c_str(), 0);
  // Each segment owns its properties, so they are copied rather than shared. None in the source
  // means none here, even if there were some before.
  mProperties = other.mProperties ? std::make_unique<TextProperties>(*other.mProperties) : nullptr;
  return *this;
}

void qzAnnotationText::TextSegment::setText(const std::string& text) { mText = capped(text.data(), text.size()); }

// A length of 0 means the text ends at its terminator, so an empty stretch of a longer buffer
// cannot be passed this way. Null clears the text.
void qzAnnotationText::TextSegment::setText(const char* text, std::size_t length) {
  if (!text) {
    mText.clear();
    return;
  }
  mText = capped(text, length == 0 ? std::strlen(text) : length);
}

void qzAnnotationText::TextSegment::setTextProperties(const TextProperties& properties) {
  if (mProperties)
    *mProperties = properties;
  else
    mProperties = std::make_unique<TextProperties>(properties);
}

float qzAnnotationText::TextSegment::GetFontScaleFactor(SegmentType type) {
  return type == SEGMENT_STANDARD ? 1.0f : 0.63f;
}

void qzAnnotationText::TextSegment::save(qzBaseStream& stream) const {
  // From 6.17 a 16-bit length, the bytes and the type are written. The older form has no type, so
  // a superscript saved there comes back as standard text.
  if (stream.GetVersion() >= kV6_17) {
    stream.Write(std::uint16_t(mText.size()));
    stream.Write(int(mText.size()), mText.data());
    stream.Write(std::uint8_t(mType));
  } else {
    stream.Write(mText);
  }
  stream.Write(std::uint8_t(mProperties ? 1 : 0));
  if (mProperties) mProperties->save(stream);
}

void qzAnnotationText::TextSegment::load(qzBaseStream& stream) {
  // Everything is reset first, because the older form sets no type and a segment without
  // properties must not keep earlier ones.
  mText.clear();
  mProperties.reset();
  mType = SEGMENT_STANDARD;
  if (stream.GetVersion() >= kV6_17) {
    std::uint16_t length = 0;
    stream.Read(length);
    // Checked before the resize, so that a length the stream cannot satisfy does not lead to a
    // read past its end.
    if (!stream.checkRemaining(length, 1, "annotation text")) return;
    mText.resize(length);
    stream.Read(int(length), mText.data());
    std::uint8_t type = 0;
    stream.Read(type);
    mType = SegmentType(type);
  } else {
    std::string text;
    stream.Read(text);
    setText(text.c_str(), 0);
  }
  std::uint8_t hasProperties = 0;
  stream.Read(hasProperties);
  if (hasProperties) {
    mProperties = std::make_unique<TextProperties>();
    mProperties->load(stream);
  }
}

int qzAnnotationText::TextSegment::getDiskUsed(const qzBaseStream& stream) const {
  // From 6.17 the fixed part is 2 bytes of length, 1 of type and 1 for the properties flag;
  // before, 4 of length and the flag. "abc" without properties takes 7 or 8 bytes.
  const int size = int(mText.size()) + (stream.GetVersion() >= kV6_17 ? 4 : 5);
  return size + (mProperties ? mProperties->getDiskUsed(stream) : 0);
}

// ------------------------------------------------------------------ annotation

qzAnnotationText::qzAnnotationText() : qzAnnotationInterface(TYPE_TEXT) {}

qzAnnotationText::qzAnnotationText(const qzAnnotationText& other)
    : qzAnnotationInterface(other), mDefaultTextProperties(other.mDefaultTextProperties), mLines(other.mLines) {}

qzAnnotationText& qzAnnotationText::operator=(const qzAnnotationText& other) {
  if (this == &other) return *this;
  // The own fields first: the base part may release the source when it is
  // one of our children.
  mDefaultTextProperties = other.mDefaultTextProperties;
  mLines = other.mLines;
  qzAnnotationInterface::operator=(other);
  return *this;
}

qzAnnotationText::~qzAnnotationText() = default;

void qzAnnotationText::setText(const std::string& text) {
  mLines.clear();
  std::string plain = text;
  // The pair has to go first; otherwise its "\r" would turn into a second line break. "a\r\nb\rc"
  // becomes three lines.
  qzStringUtils::ReplaceAllOccurences(plain, "\r\n", "\n");
  qzStringUtils::ReplaceAllOccurences(plain, "\r", "\n");
  for (const std::string& piece : qzStringUtils::Split(plain, '\n', false))
    mLines.push_back(tLine{TextSegment(piece, SEGMENT_STANDARD)});
}

// Joins the segments of a line directly and puts a break between lines, none after the last.
// Segment types and properties are lost.
void qzAnnotationText::toString(std::string& out) const {
  out.clear();
  for (std::size_t i = 0; i < mLines.size(); ++i) {
    if (i > 0) out += '\n';
    for (const TextSegment& segment : mLines[i]) out += segment.getText();
  }
}

// Segments are trimmed before lines, since a line that loses its last segment then counts as empty
// and can go too. Empty lines between filled ones stay as spacing.
void qzAnnotationText::trim(bool leading, bool trailing) {
  for (tLine& line : mLines) {
    if (trailing)
      while (!line.empty() && line.back().empty()) line.pop_back();
    if (leading)
      while (!line.empty() && line.front().empty()) line.erase(line.begin());
  }
  if (trailing)
    while (!mLines.empty() && mLines.back().empty()) mLines.pop_back();
  if (leading)
    while (!mLines.empty() && mLines.front().empty()) mLines.erase(mLines.begin());
}

void qzAnnotationText::loadLines(qzBaseStream& stream) {
  std::uint32_t count = 0;
  stream.Read(count);
  // A line takes at least the 4 bytes of its segment count, so a count the rest of the stream
  // cannot hold is turned down before memory is set aside. The segment check works the same way, 4
  // bytes being the smallest segment. If that one fails, the lines resized so far remain.
  if (!stream.checkRemaining(std::int64_t(count), 4, "annotation text lines")) return;
  mLines.resize(count);
  for (tLine& line : mLines) {
    std::uint32_t segments = 0;
    stream.Read(segments);
    if (!stream.checkRemaining(std::int64_t(segments), 4, "annotation text segments")) return;
    line.resize(segments);
    for (TextSegment& segment : line) segment.load(stream);
  }
}

// Counts 4 bytes for the number of lines and 4 per line for its segments. The 64-bit sum lets the
// callers compare it with INT_MAX.
std::int64_t qzAnnotationText::linesDiskUsed(const qzBaseStream& stream) const {
  std::int64_t size = 4;
  for (const tLine& line : mLines) {
    size += 4;
    for (const TextSegment& segment : line) size += segment.getDiskUsed(stream);
  }
  return size;
}

void qzAnnotationText::save(qzBaseStream& stream) const {
  if (stream.GetVersion() < kV6_15) {
    stream.setStreamError();
    return;
  }
  qzAnnotationInterface::save(stream);
  mDefaultTextProperties.save(stream);
  stream.Write(std::uint32_t(mLines.size()));
  for (const tLine& line : mLines) {
    stream.Write(std::uint32_t(line.size()));
    for (const TextSegment& segment : line) segment.save(stream);
  }
}

void qzAnnotationText::load(qzBaseStream& stream) {
  if (stream.GetVersion() < kV6_15) {
    loadPrior_6_15(stream);
    return;
  }
  qzAnnotationInterface::load(stream);
  mDefaultTextProperties.load(stream);
  loadLines(stream);
}

// Before 6.15 the text annotation carried the shared fields itself.
void qzAnnotationText::loadPrior_6_15(qzBaseStream& stream) {
  // The name came in with 6.14, and the same test picks the form of the frame setting at the end.
  const bool named = stream.GetVersion() >= kV6_14;
  if (named) {
    std::string name;
    stream.Read(name);
    SetName(name);
  }
  mDefaultTextProperties.load(stream);
  std::uint32_t count = 0;
  stream.Read(count);
  // Leaders at these versions have no head byte, so each takes 12 bytes.
  if (!stream.checkRemaining(std::int64_t(count), 12, "annotation leaders")) return;
  mLeaders.resize(count);
  for (Leader& leader : mLeaders) leader.load(stream);
  loadLines(stream);
  stream.Read(mPosition);
  stream.Read(3, &mColor[0]);
  if (named) {
    stream.Read(mFlags);
  } else {
    bool framed = false;
    stream.Read(framed);
    // The older form knows only framed or not, which becomes flags value 1 or 0.
    mFlags = framed ? 1 : 0;
  }
}

int qzAnnotationText::getDiskUsedPrior_6_15(const qzBaseStream& stream) const {
  std::int64_t size = stream.GetVersion() >= kV6_14 ? 4 + std::int64_t(GetName().size()) : 0;
  // The 12 covers the properties' 8 fixed bytes and the leader count. The 16 below is the position
  // (12), the colour (3) and one byte for the flags or the frame setting.
  size += 12 + std::int64_t(mDefaultTextProperties.getFontName().size());
  for (const Leader& leader : mLeaders) size += leader.getDiskUsed(stream);
  size += linesDiskUsed(stream) + 16;
  return size > INT_MAX ? -1 : int(size);
}

// Gives -1 when the base fails or the total passes INT_MAX, so callers must test for it before
// adding sizes up. The 8 is the fixed part of the default properties.
int qzAnnotationText::getDiskUsed(const qzBaseStream& stream) const {
  if (stream.GetVersion() < kV6_15) return getDiskUsedPrior_6_15(stream);
  const int base = qzAnnotationInterface::getDiskUsed(stream);
  if (base < 0) return -1;
  const std::int64_t size = std::int64_t(base) + 8 + std::int64_t(mDefaultTextProperties.getFontName().size()) +
                            linesDiskUsed(stream);
  return size > INT_MAX ? -1 : int(size);
}

bool qzAnnotationText::saveToVariant(tMap& out) const {
  if (!qzAnnotationInterface::saveToVariant(out)) return false;
  tMap defaults;
  mDefaultTextProperties.saveToVariant(defaults, nullptr);
  out["defaulttextprop"] = std::move(defaults);
  tList lines;
  for (const tLine& line : mLines) {
    tList segments;
    for (const TextSegment& segment : line) {
      tMap map;
      // Passing the defaults as reference keeps the map down to what this segment changes.
      if (segment.getTextProperties()) segment.getTextProperties()->saveToVariant(map, &mDefaultTextProperties);
      map["text"] = segment.getText();
      map["type"] = segment.getType() == SEGMENT_SUBSCRIPT     ? "sub"
                    : segment.getType() == SEGMENT_SUPERSCRIPT ? "sup"
                                                               : "std";
      segments.push_back(std::move(map));
    }
    lines.push_back(std::move(segments));
  }
  out["lines"] = std::move(lines);
  return true;
}

// Returning true does not mean that all was read: bad defaults, lines and segments are noted in
// errors and passed over, so the caller should look there too. False comes from the base part or
// from a version before 6.17, where the base fields are already loaded.
bool qzAnnotationText::loadFromVariant(const tMap& in, const qzStreamVersion& version, tErrors& errors) {
  if (!qzAnnotationInterface::loadFromVariant(in, version, errors)) return false;
  if (version < kV6_17) {
    errors.emplace_back("invalid version for text annotation");
    return false;
  }
  if (const qzVariant* defaults = findValue(in, "defaulttextprop")) {
    if (defaults->getType() == qzVariant::MAP)
      mDefaultTextProperties.loadFromVariant(defaults->getMap(), version);
    else
      errors.emplace_back("invalid 'defaulttextprop' field");
  }
  const qzVariant* lines = findValue(in, "lines");
  // Without a list of lines the plain "text" entry is split into standard segments instead.
  if (!lines || lines->getType() != qzVariant::LIST) {
    setText(stringValue(in, "text"));
    return true;
  }
  for (const qzVariant& line : lines->getList()) {
    if (line.getType() != qzVariant::LIST) {
      errors.emplace_back("invalid line");
      continue;
    }
    // The line is added before its segments are read, so one whose segments are all invalid stays
    // as an empty line and later lines keep their places.
    tLine& segments = mLines.emplace_back();
    for (const qzVariant& element : line.getList()) {
      if (element.getType() != qzVariant::MAP) {
        errors.emplace_back("invalid segment");
        continue;
      }
      const tMap& map = element.getMap();
      TextSegment segment(stringValue(map, "text"), SEGMENT_STANDARD);
      // Starts from the defaults because the map holds differences only. Properties are attached
      // just when the result differs, so other segments go on following the defaults if those
      // change later.
      TextProperties properties = mDefaultTextProperties;
      properties.loadFromVariant(map, version);
      if (properties != mDefaultTextProperties) segment.setTextProperties(properties);
      const std::string type = stringValue(map, "type");
      // A missing or unknown type counts as standard text.
      segment.setType(type == "sub" ? SEGMENT_SUBSCRIPT : type == "sup" ? SEGMENT_SUPERSCRIPT : SEGMENT_STANDARD);
      segments.push_back(std::move(segment));
    }
  }
  return true;
}

} // namespace qz
