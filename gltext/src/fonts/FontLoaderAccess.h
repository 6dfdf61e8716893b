#pragma once

// The loader's private resolution, for the fonts that open what it finds
// (and for the tests, which check the face index it gives).

#include <qzGLText/FontLoader.h>

namespace qz::annotation::impl {

struct FontLoaderAccess {
  static bool GetFontData(FontLoader& loader, const FontDescriptor& request, std::int32_t& faceIndex,
                          std::vector<unsigned char>& bytes) {
    return loader.getFontData(request, faceIndex, bytes);
  }
  static FT_LibraryRec_* GetFreeTypeLibrary(const FontLoader& loader) { return loader.getFreeTypeLibrary(); }
};

} // namespace qz::annotation::impl
