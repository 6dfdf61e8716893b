#pragma once

#include <qzSceneGraph/qzAnnotationInterface.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

/// The annotation that carries text: a default style and lines of styled
/// runs (segments). Binary form from 6.15: the annotation part, the default
/// style, the lines (older streams hold an earlier layout that is still
/// read). Variant form from 6.17: the annotation keys, "defaulttextprop"
/// and "lines" (or a plain "text").
class QZSCENEGRAPH_EXPORT qzAnnotationText : public qzAnnotationInterface {
public:
  enum BooleanTextProperties : std::uint8_t { PROPERTY_BOLD = 1, PROPERTY_ITALIC = 2 };
  enum SegmentType : std::uint8_t { SEGMENT_STANDARD = 0, SEGMENT_SUBSCRIPT = 1, SEGMENT_SUPERSCRIPT = 2 };

  /// A font name and one 32-bit word: the height in hundredths of an em
  /// (bits 0-15) and the bold and italic bits (16, 17). Equal when words and
  /// names are equal.
  class QZSCENEGRAPH_EXPORT TextProperties {
  public:
    TextProperties() = default;
    TextProperties(const std::string& fontName, float heightEm);

    const std::string& getFontName() const { return mFontName; }
    void setFontName(const std::string& name) { mFontName = name; }
    float getFontHeightEm() const { return mFontHeight / 100.0f; }
    std::uint16_t getFontHeight() const { return mFontHeight; }
    /// Clamped to [0, 655.35] (NaN gives 655.35), times 100, truncated.
    void setFontHeightEm(float em);
    /// The height times factor, truncated and clamped to 65535; false, and
    /// no change, when that gives 0 or the same height.
    bool scaleFontHeight(float factor);
    bool isPropertySet(std::uint8_t mask) const { return (mFlags & mask) != 0; }
    void setProperty(std::uint8_t mask, bool on);
    std::uint32_t getWord() const { return std::uint32_t(mFontHeight) | std::uint32_t(mFlags) << 16; }

    void save(qzBaseStream& stream) const;
    void load(qzBaseStream& stream);
    int getDiskUsed(const qzBaseStream& stream) const;
    /// Writes "heightem", "bold", "italic" and "font", each only when it
    /// differs from the reference (all without one).
    void saveToVariant(tMap& out, const TextProperties* reference) const;
    /// Reads the keys present; "heightem" is rounded to the nearest
    /// hundredth, so a height survives any number of round trips.
    void loadFromVariant(const tMap& in, const qzStreamVersion& version);

    bool operator==(const TextProperties& other) const {
      return getWord() == other.getWord() && mFontName == other.mFontName;
    }
    bool operator!=(const TextProperties& other) const { return !(*this == other); }

  private:
    void setWord(std::uint32_t word);
    void storeHeightEm(float em, bool round);

    std::string mFontName = "Arial";
    std::uint16_t mFontHeight = 100;
    std::uint8_t mFlags = 0;
  };

  /// A run of UTF-8 text (at most kMaxLength bytes) with its type and,
  /// optionally, a style of its own.
  class QZSCENEGRAPH_EXPORT TextSegment {
  public:
    static constexpr std::size_t kMaxLength = 65535;

    TextSegment() = default;
    TextSegment(const std::string& text, SegmentType type);
    TextSegment(const char* text, SegmentType type);
    TextSegment(const TextSegment& other);
    TextSegment& operator=(const TextSegment& other);
    TextSegment(TextSegment&&) noexcept = default;
    TextSegment& operator=(TextSegment&&) noexcept = default;

    void setText(const std::string& text);
    /// A length of 0 measures up to the terminating zero; null is empty.
    void setText(const char* text, std::size_t length);
    const std::string& getText() const { return mText; }
    bool empty() const { return mText.empty(); }
    std::uint16_t getLength() const { return std::uint16_t(mText.size()); }

    SegmentType getType() const { return mType; }
    void setType(SegmentType type) { mType = type; }
    /// Null when the annotation's default applies.
    const TextProperties* getTextProperties() const { return mProperties.get(); }
    void setTextProperties(const TextProperties& properties);
    void clearTextProperties() { mProperties.reset(); }

    /// 1 for standard segments, 0.63 for subscripts and superscripts.
    static float GetFontScaleFactor(SegmentType type);

    void save(qzBaseStream& stream) const;
    void load(qzBaseStream& stream);
    int getDiskUsed(const qzBaseStream& stream) const;

  private:
    std::string mText;
    std::unique_ptr<TextProperties> mProperties;
    SegmentType mType = SEGMENT_STANDARD;
  };

  using tLine = std::vector<TextSegment>;
  using tLines = std::vector<tLine>;

  qzAnnotationText();
  qzAnnotationText(const qzAnnotationText& other);
  qzAnnotationText& operator=(const qzAnnotationText& other);
  ~qzAnnotationText() override;

  /// One standard segment per line of the plain text (CR LF and CR count as
  /// line feeds; a final line feed adds no empty line).
  void setText(const std::string& text);
  /// The lines joined by line feeds.
  void toString(std::string& out) const;
  /// Drops empty segments at the ends of every line, then lines left
  /// without segments at the ends of the text.
  void trim(bool leading, bool trailing);

  void load(qzBaseStream& stream) override;
  int getDiskUsed(const qzBaseStream& stream) const override;
  void save(qzBaseStream& stream) const override;
  bool saveToVariant(tMap& out) const override;
  bool loadFromVariant(const tMap& in, const qzStreamVersion& version, tErrors& errors) override;

  TextProperties mDefaultTextProperties;
  tLines mLines;

private:
  void loadPrior_6_15(qzBaseStream& stream);
  int getDiskUsedPrior_6_15(const qzBaseStream& stream) const;
  void loadLines(qzBaseStream& stream);
  std::int64_t linesDiskUsed(const qzBaseStream& stream) const;
};

} // namespace qz
