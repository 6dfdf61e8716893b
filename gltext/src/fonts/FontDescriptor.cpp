/*
 * Identifies a font by family name, bold and italic. The family is kept both as given, for
 * toString, and in a canonical form that the ordering compares.
 */
#include <qzGLText/FontDescriptor.h>

#include <qzSystem/qzStringUtils.h>

namespace qz::annotation {

FontDescriptor::FontDescriptor() : FontDescriptor("Arial", false, false) {}

FontDescriptor::FontDescriptor(const std::string& familyName, bool bold, bool italic)
    : mBold(bold), mItalic(italic) {
  setFontFamilyName(familyName);
}

void FontDescriptor::setFontFamilyName(const std::string& familyName) {
  mFamilyName = familyName;
  mCanonicalFamilyName = Canonicalize(familyName);
}

void FontDescriptor::setStyle(bool bold, bool italic) {
  mBold = bold;
  mItalic = italic;
}

// "DejaVu Sans" and "dejavu sans" both become "dejavusans", so case, spaces and tabs do not tell
// families apart.
std::string FontDescriptor::Canonicalize(const std::string& name) {
  std::string canonical = name;
  qzStringUtils::toLower(canonical);
  qzStringUtils::ReplaceAllOccurences(canonical, " ", "");
  qzStringUtils::ReplaceAllOccurences(canonical, "\t", "");
  return canonical;
}

std::string FontDescriptor::toString() const {
  std::string text = "'" + mFamilyName + "'";
  if (!mBold && !mItalic) text += " Regular";
  if (mBold) text += " Bold";
  if (mItalic) text += " Italic";
  return text;
}

// Non-bold sorts before bold, then non-italic before italic; the canonical family decides only
// between equal styles.
bool FontDescriptor::operator<(const FontDescriptor& other) const {
  if (mBold != other.mBold) return !mBold;
  if (mItalic != other.mItalic) return !mItalic;
  return mCanonicalFamilyName < other.mCanonicalFamilyName;
}

} // namespace qz::annotation
