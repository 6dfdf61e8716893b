/*
 * Turns a URL named in the scene into a path beside the file being read, or into a loaded image.
 * Both functions join relative URLs to mFolder, which load() sets before the parse and reset()
 * clears, so they belong inside a parse.
 */
#include "VrmlUrls.h"

#include "VrmlReaderPrivate.h"

#include <qzVrmlDriver/VrmlReaderOwner.h>

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>

#include <fcntl.h>
#include <unistd.h>

namespace qz {

std::string vrmlResolveUrl(VrmlReaderPrivate& reader, const std::string& url) {
  if (!qzDirUtils::IsPathRelativeUtf8(url)) return url;
  const std::string candidate = reader.mFolder + "/" + url;
  const std::string local =
      qzStringUtils::convertCharset(candidate, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  // Opened without waiting, so that a pipe named by the file does not hold
  // the load; nothing is read.
  const int file = ::open(local.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return url;
  ::close(file);
  // The joined path goes back in UTF-8; the local spelling serves only to open it.
  return candidate;
}

qzImage* vrmlLoadImage(VrmlReaderPrivate& reader, const std::string& url,
                       const tVrmlLocation& location) {
  const std::string path =
      qzDirUtils::IsPathRelativeUtf8(url) ? reader.mFolder + "/" + url : url;
  // The key is the text of the path, so "a.png" and "./a.png" are cached apart.
  const auto [entry, added] = reader.mImageCache.try_emplace(path);
  if (!added && entry->second) return entry->second.get();
  bool loaded = false;
  if (qzIoManager::exists()) {
    loaded = qzIoManager::get().getImageIOManager().loadImage(
        entry->second,
        qzStringUtils::convertCharset(path, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE),
        qzDirUtils::ExtractFileBaseName(path), static_cast<qzImage::FormatMode>(36));
  }
  if (!loaded || !entry->second) {
    // An image left behind by a failed load would otherwise be returned as cached next time.
    reader.mImageCache.erase(entry);
    reader.mOwner.addErrorMessage(3, location.first_line, url);
    return nullptr;
  }
  return entry->second.get();
}

} // namespace qz
