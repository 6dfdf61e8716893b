#pragma once

#include <qzGLText/FontDescriptor.h>
#include <qzGLText/qzGLTextExport.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

struct FT_LibraryRec_;

namespace qz::annotation {

namespace impl {
struct FontLoaderAccess;
}

namespace impl {
struct FontLoaderAccess;
}

/// Turns font requests into the bytes of a font file and the index of a face
/// in it. Files are registered by display name and path; a file is read (by
/// the host's callback, never by the loader) only when a request's family is
/// part of its display name, and then every face it holds is learned by the
/// family and style FreeType reports. A request missing from what is learned
/// falls back to the regular style of its family, then to the fallback family
/// in the requested style, each replacement logged once with a WARNING and
/// remembered.
///
/// Owns its FreeType library handle, its tables and its pending files. Used
/// by the thread that renders annotations only; not copyable. Nothing throws:
/// failures are false results with log lines.
class QZGLTEXT_EXPORT FontLoader {
public:
  struct FontLocationInfo {
    std::string mPath;
    std::int32_t mFaceIndex = 0;
  };
  /// Reads the whole file at the path into the vector; true when at least
  /// one byte was read.
  using tGetFontDataCallback = bool (*)(const std::string& path, std::vector<unsigned char>& bytes, void* user);

  /// The last fallback of every request: the family every Linux desktop has.
  static constexpr const char* kDefaultFallbackFamily = "DejaVu Sans";

  FontLoader();
  ~FontLoader();
  FontLoader(const FontLoader&) = delete;
  FontLoader& operator=(const FontLoader&) = delete;

  /// Registers every font file fontconfig lists, named "Family Style": for
  /// each family its regular, bold and italic faces of normal width come
  /// before its other weights and widths, so that the first face learned
  /// for a descriptor is the standard one. A file is registered once.
  static void RegisterSystemFonts(FontLoader& loader);
  /// A font file under a display name; an empty path is ignored, the same
  /// file twice gives two entries.
  void registerFontFile(const std::string& displayName, const std::string& path);
  void setGetFontDataCallback(tGetFontDataCallback callback, void* user);
  /// The family of the last fallback ("DejaVu Sans" unless set).
  void setFallbackFontFamily(const std::string& family) { mFallbackFamily = family; }
  const std::string& getFallbackFontFamily() const { return mFallbackFamily; }

  /// The callback's bytes of the file; false when it fails or reads nothing.
  bool getFontData(const std::string& path, std::vector<unsigned char>& bytes) const;

  /// Files registered and not examined yet.
  std::size_t getPendingFileCount() const { return mPendingFiles.size(); }
  /// Faces learned and replacements chosen so far.
  const std::map<FontDescriptor, FontLocationInfo>& getFontTable() const { return mFontTable; }

  /// A reader over plain files, for hosts without a file layer of their own.
  static bool ReadFileCallback(const std::string& path, std::vector<unsigned char>& bytes, void* user);

private:
  friend struct impl::FontLoaderAccess;

  struct PendingFile {
    std::string mName;
    std::string mCanonicalName;
    std::string mPath;
  };

  bool getFontData(const FontDescriptor& request, std::int32_t& faceIndex, std::vector<unsigned char>& bytes);
  bool searchForFont(const FontDescriptor& request, FontLocationInfo& location, std::vector<unsigned char>& bytes);
  /// Steps of a replacement: the table, else the pending files.
  bool resolveReplacement(const FontDescriptor& request, const FontDescriptor& replacement,
                          std::int32_t& faceIndex, std::vector<unsigned char>& bytes);
  FT_LibraryRec_* getFreeTypeLibrary() const { return mLibrary; }

  std::list<PendingFile> mPendingFiles;
  std::map<FontDescriptor, FontLocationInfo> mFontTable;
  tGetFontDataCallback mCallback = nullptr;
  void* mCallbackUser = nullptr;
  FT_LibraryRec_* mLibrary = nullptr;
  std::string mFallbackFamily = kDefaultFallbackFamily;
};

} // namespace qz::annotation
