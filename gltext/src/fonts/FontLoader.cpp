/*
 * Finds the bytes and face index for a requested font among registered files. Registration only
 * queues a file; a search reads queued files whose names fit and records each face it can open in
 * mFontTable, which later requests consult first. When the exact font is not found, getFontData
 * tries replacements and records the one it picks under the requested descriptor. File contents
 * come through the callback, and FreeType is used here just to read each face's family and style.
 */
#include <qzGLText/FontLoader.h>

#include "GLTextLog.h"

#include <qzSystem/qzStringUtils.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>

namespace qz::annotation {

using impl::Log;

FontLoader::FontLoader() {
  FT_Library library = nullptr;
  const FT_Error error = FT_Init_FreeType(&library);
  if (error) {
    Log(CRITICAL) << "Fail to init FreeType font loader (" << int(error) << ")";
    return;
  }
  mLibrary = library;
}

// FT_Done_FreeType also destroys faces still open on this library, so their owners must close them
// earlier.
FontLoader::~FontLoader() {
  if (mLibrary) {
    const FT_Error error = FT_Done_FreeType(mLibrary);
    if (error) Log(CRITICAL) << "Fail to clear FreeType font loader (" << int(error) << ")";
  }
}

void FontLoader::registerFontFile(const std::string& displayName, const std::string& path) {
  if (path.empty()) return;
  mPendingFiles.push_back({displayName, FontDescriptor::Canonicalize(displayName), path});
}

void FontLoader::setGetFontDataCallback(tGetFontDataCallback callback, void* user) {
  mCallback = callback;
  mCallbackUser = user;
}

// Succeeds only if the callback reports success and delivers at least one byte; without a callback
// it fails with bytes empty.
bool FontLoader::getFontData(const std::string& path, std::vector<unsigned char>& bytes) const {
  bytes.clear();
  if (!mCallback) return false;
  return mCallback(path, bytes, mCallbackUser) && !bytes.empty();
}

bool FontLoader::ReadFileCallback(const std::string& path, std::vector<unsigned char>& bytes, void*) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  // The stream was opened at its end, so the position is the file size; a failed tellg gives -1
  // and is refused along with empty files.
  const std::streamoff size = file.tellg();
  if (size <= 0) return false;
  bytes.resize(std::size_t(size));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!file) {
    bytes.clear();
    return false;
  }
  return true;
}

bool FontLoader::searchForFont(const FontDescriptor& request, FontLocationInfo& location,
                               std::vector<unsigned char>& bytes) {
  const std::string wanted = FontDescriptor::Canonicalize(request.getCanonicalFontFamilyName());
  auto entry = mPendingFiles.begin();
  while (entry != mPendingFiles.end()) {
    // The name is only a cheap filter: "arialbold" passes for "arial", and the descriptor read
    // from the face decides later.
    if (!qzStringUtils::Contains(entry->mCanonicalName, wanted, true)) {
      ++entry;
      continue;
    }
    const std::string path = entry->mPath;
    // Taken off the queue before it is read, so a queued entry is tried once, even if reading or
    // parsing fails. The path is copied first because erasing destroys the entry.
    entry = mPendingFiles.erase(entry);
    if (!getFontData(path, bytes)) continue;

    bool found = false;
    // The real count is known only once a face opens. For a collection of four, face 0 raises it
    // to 4 and the loop goes on to 1, 2 and 3; if face 0 fails, the loop ends.
    FT_Long faceCount = 1;
    for (FT_Long index = 0; index < faceCount; ++index) {
      FT_Face face = nullptr;
      const FT_Error error = mLibrary ? FT_New_Memory_Face(mLibrary, bytes.data(), FT_Long(bytes.size()), index, &face)
                                      : FT_Err_Invalid_Library_Handle;
      if (error) {
        Log(DEBUG) << "Fail to load font file '" << path << "', face index " << std::int64_t(index)
                   << " : Free Type error " << int(error) << ", font data size " << bytes.size() << "Bytes";
        continue;
      }
      faceCount = face->num_faces;
      const FontDescriptor learned(face->family_name ? face->family_name : "",
                                   (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                   (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0);
      const FontLocationInfo place{path, std::int32_t(index)};
      // emplace keeps an existing entry, so the first file to supply a descriptor wins. The loop
      // continues after a match so that the file's other faces are recorded too, since it will not
      // be searched again.
      if (mFontTable.emplace(learned, place).second && learned == request) {
        location = place;
        found = true;
      }
      const FT_Error doneError = FT_Done_Face(face);
      if (doneError) Log(DEBUG) << "Fail to unload font Free Type error " << int(doneError);
    }
    // bytes still holds this file's contents, which spares the caller a second read.
    if (found) return true;
  }
  bytes.clear();
  return false;
}

bool FontLoader::resolveReplacement(const FontDescriptor& request, const FontDescriptor& replacement,
                                    std::int32_t& faceIndex, std::vector<unsigned char>& bytes) {
  FontLocationInfo location;
  bool fromTable = false;
  const auto known = mFontTable.find(replacement);
  if (known != mFontTable.end()) {
    location = known->second;
    fromTable = true;
  } else if (!searchForFont(replacement, location, bytes)) {
    return false;
  }
  Log(WARNING) << "Font " << request.toString() << " was missing, replace it by " << replacement.toString();
  // Records the replacement under the requested descriptor, so the next request finds it in the
  // table without searching or warning again.
  mFontTable[request] = location;
  faceIndex = location.mFaceIndex;
  // A table hit gives only a location, so the file has to be read now; a search has already filled
  // bytes.
  return fromTable ? getFontData(location.mPath, bytes) : true;
}

bool FontLoader::getFontData(const FontDescriptor& request, std::int32_t& faceIndex,
                             std::vector<unsigned char>& bytes) {
  const auto known = mFontTable.find(request);
  if (known != mFontTable.end()) {
    faceIndex = known->second.mFaceIndex;
    // If the known file can no longer be read, the request goes on to the search and the
    // replacements.
    if (getFontData(known->second.mPath, bytes)) return true;
  }
  FontLocationInfo location;
  if (searchForFont(request, location, bytes)) {
    faceIndex = location.mFaceIndex;
    return true;
  }
  // Keeping the family comes before keeping the style: a missing bold is first replaced by the
  // same family's regular face, then by the fallback family in bold.
  const FontDescriptor regular(request.getFontFamilyName(), false, false);
  if (resolveReplacement(request, regular, faceIndex, bytes)) return true;
  const FontDescriptor fallback(mFallbackFamily, request.isBold(), request.isItalic());
  if (resolveReplacement(request, fallback, faceIndex, bytes)) return true;
  Log(CRITICAL) << "Fail to load font " << request.toString() << " or an alternate one";
  bytes.clear();
  return false;
}

} // namespace qz::annotation
