// The system font list on Linux: fontconfig stands where the font registry
// of other systems is. Every font file it knows is registered under
// "Family Style", the form registry display names take.

#include <qzGLText/FontLoader.h>

#include "SystemFontMatch.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace qz::annotation {
namespace {

struct SystemFont {
  std::string mFamily;
  std::string mStyle;
  std::string mPath;
  /// 0 for a regular, bold, italic or bold italic face of normal width.
  int mRank = 1;
};

std::string GetString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

int GetInteger(FcPattern* pattern, const char* object, int fallback) {
  int value = fallback;
  if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch) return fallback;
  return value;
}

// Faces whose weight, width and slant are the standard ones come first, so
// that a family's light or condensed faces (which FreeType often reports
// under the same family and without style flags) are learned after the
// regular face they would otherwise stand in for.
int StandardRank(FcPattern* pattern) {
  const int weight = GetInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  const int width = GetInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
  const bool standardWeight = weight == FC_WEIGHT_REGULAR || weight == FC_WEIGHT_BOOK ||
                              weight == FC_WEIGHT_MEDIUM || weight == FC_WEIGHT_BOLD;
  return standardWeight && width == FC_WIDTH_NORMAL ? 0 : 1;
}

std::vector<SystemFont> ListSystemFonts() {
  std::vector<SystemFont> fonts;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return fonts;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_WEIGHT, FC_WIDTH, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      SystemFont entry{GetString(font, FC_FAMILY), GetString(font, FC_STYLE), GetString(font, FC_FILE),
                       StandardRank(font)};
      if (!entry.mPath.empty()) fonts.push_back(std::move(entry));
    }
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return fonts;
}

} // namespace

void FontLoader::RegisterSystemFonts(FontLoader& loader) {
  std::vector<SystemFont> fonts = ListSystemFonts();
  // fontconfig lists in no fixed order: sort, so that every run registers
  // the same files in the same order.
  std::sort(fonts.begin(), fonts.end(), [](const SystemFont& a, const SystemFont& b) {
    return std::tie(a.mRank, a.mFamily, a.mStyle, a.mPath) < std::tie(b.mRank, b.mFamily, b.mStyle, b.mPath);
  });
  // A collection is listed once per face; the loader learns all faces of a
  // file the first time it reads it.
  std::set<std::string> seen;
  for (const SystemFont& font : fonts) {
    if (!seen.insert(font.mPath).second) continue;
    loader.registerFontFile(font.mStyle.empty() ? font.mFamily : font.mFamily + " " + font.mStyle, font.mPath);
  }
}

std::string impl::MatchSystemFontFile(const std::string& pattern) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  std::string path;
  if (FcPattern* request = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()))) {
    FcConfigSubstitute(config, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, request, &result)) {
      if (result == FcResultMatch) path = GetString(match, FC_FILE);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(request);
  }
  FcConfigDestroy(config);
  return path;
}

} // namespace qz::annotation
