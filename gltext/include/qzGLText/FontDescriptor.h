#pragma once

#include <qzGLText/qzGLTextExport.h>

#include <string>

namespace qz::annotation {

/// A font request: a family name and the bold and italic styles. It is the key
/// of every font table of the library: two descriptors are the same request
/// when their styles and canonical family names (lower case, blanks and tabs
/// removed) are equal, so "Courier New", "courier  new" and "CourierNew" name
/// one font. The name as supplied is kept for log lines only. A plain value.
class QZGLTEXT_EXPORT FontDescriptor {
public:
  /// 'Arial' Regular.
  FontDescriptor();
  FontDescriptor(const std::string& familyName, bool bold, bool italic);

  void setFontFamilyName(const std::string& familyName);
  void setStyle(bool bold, bool italic);

  const std::string& getFontFamilyName() const { return mFamilyName; }
  const std::string& getCanonicalFontFamilyName() const { return mCanonicalFamilyName; }
  bool isBold() const { return mBold; }
  bool isItalic() const { return mItalic; }

  /// "'<name as supplied>'" then " Regular", or " Bold" and/or " Italic".
  std::string toString() const;

  /// The canonical form of a family or registry name.
  static std::string Canonicalize(const std::string& name);

  bool operator==(const FontDescriptor& other) const {
    return mBold == other.mBold && mItalic == other.mItalic && mCanonicalFamilyName == other.mCanonicalFamilyName;
  }
  bool operator!=(const FontDescriptor& other) const { return !(*this == other); }
  /// Bold, then italic (false first), then the canonical name byte-wise.
  bool operator<(const FontDescriptor& other) const;

private:
  std::string mFamilyName;
  std::string mCanonicalFamilyName;
  bool mBold = false;
  bool mItalic = false;
};

} // namespace qz::annotation
