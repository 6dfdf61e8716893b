#pragma once

// Fonts of the tests: the DejaVu files of Debian's fonts-dejavu-core and
// fonts-dejavu-extra, registered by hand so that each test knows exactly
// which files the loader may read.

#include <qzGLText/FontLoader.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qztest {

inline const std::string kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

inline std::string DejaVuFile(const std::string& name) { return kDejaVuFolder + name; }

/// Counts the files the loader reads, then reads them from disk.
struct CountingReader {
  std::vector<std::string> mPaths;
  static bool Read(const std::string& path, std::vector<unsigned char>& bytes, void* user) {
    static_cast<CountingReader*>(user)->mPaths.push_back(path);
    return qz::annotation::FontLoader::ReadFileCallback(path, bytes, nullptr);
  }
};

/// The standard faces of DejaVu Sans plus the regular-only math face.
inline void RegisterTestFonts(qz::annotation::FontLoader& loader) {
  loader.registerFontFile("DejaVu Sans Book", DejaVuFile("DejaVuSans.ttf"));
  loader.registerFontFile("DejaVu Sans Bold", DejaVuFile("DejaVuSans-Bold.ttf"));
  loader.registerFontFile("DejaVu Sans Oblique", DejaVuFile("DejaVuSans-Oblique.ttf"));
  loader.registerFontFile("DejaVu Sans Bold Oblique", DejaVuFile("DejaVuSans-BoldOblique.ttf"));
  loader.registerFontFile("DejaVu Math TeX Gyre Regular", DejaVuFile("DejaVuMathTeXGyre.ttf"));
}

/// A font collection made of whole font files: the "ttcf" header, then each
/// file with its table offsets moved by where the file now starts.
std::vector<unsigned char> MakeFontCollection(const std::vector<std::string>& paths);

} // namespace qztest
