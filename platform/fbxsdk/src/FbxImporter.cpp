#include "AssimpSceneReader.h"
#include "FbxClassRecord.h"
#include "FbxFileFormat.h"
#include "FileBytes.h"

#include <fbxsdk/FbxImporter.h>
#include <fbxsdk/FbxScene.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

FBXSDK_OBJECT_IMPLEMENT(FbxImporter, FbxIOBase)

namespace {

// A 3DS file up to this size is kept whole, so that assimp reads it from
// memory; a larger one is read by assimp from disk (only its head is read
// here).
constexpr std::uint64_t kKept3dsBytes = std::uint64_t(256) << 10;

// Reads into bytes from its current size on, up to limit bytes in all or
// the end of the file (`ended` then set): the end is the size the file had
// when opened (`size`; 0, as for a file still being written, reads to its
// end), which saves asking for more. False, with errno, on a read error.
// Reads go into the room reserved for them, then into steps of 64 KB.
bool readOn(int file, std::string& bytes, std::size_t limit, std::uint64_t size, bool& ended) {
  while (!ended && bytes.size() < limit) {
    const std::size_t at = bytes.size();
    bytes.resize(std::min(limit, at < bytes.capacity() ? bytes.capacity() : at + (std::size_t(1) << 16)));
    const ssize_t got = ::read(file, bytes.data() + at, bytes.size() - at);
    bytes.resize(at + std::size_t(std::max<ssize_t>(got, 0)));
    if (got < 0 && errno != EINTR) return false;
    ended = got == 0 || (size > 0 && bytes.size() >= size);
  }
  return true;
}

} // namespace

bool FbxImporter::Initialize(const char* fileName, int fileFormat, FbxIOSettings* settings) {
  mStatus.Clear();
  mFileFormat = eDetect;
  mSettings = settings;
  mFileName = fileName ? fileName : "";
  if (mFileName.empty()) {
    mStatus.SetCode(FbxStatus::eInvalidParameter, "no file name given");
    return false;
  }
  // Without waiting: the open of a named pipe would wait for a writer. A
  // pipe or a device, which may never end, is not read; on a regular file
  // the flag changes nothing.
  const int file = ::open(mFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) {
    mStatus.SetCode(FbxStatus::eFailure, "cannot open " + mFileName + ": " + std::strerror(errno));
    return false;
  }
  const struct Closer {
    int file;
    ~Closer() { ::close(file); }
  } closer{file};
  struct stat status {};
  if (::fstat(file, &status) != 0) {
    mStatus.SetCode(FbxStatus::eFailure, "cannot read " + mFileName + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    mStatus.SetCode(FbxStatus::eFailure, "cannot read " + mFileName + ": not a regular file");
    return false;
  }
  const std::uint64_t size = std::uint64_t(status.st_size);
  // The head settles the format; room for the whole file (unless it may be
  // a 3DS file that is not kept), so that the rest follows without a copy.
  mFileBytes = std::string();
  mFileBytes.reserve(std::size_t(size <= kKept3dsBytes ? std::max<std::uint64_t>(size, kHeadBytes) : kHeadBytes));
  bool ended = false;
  if (!readOn(file, mFileBytes, kHeadBytes, size, ended)) {
    mFileBytes = std::string();
    mStatus.SetCode(FbxStatus::eFailure, "cannot read " + mFileName + ": " + std::strerror(errno));
    return false;
  }
  const EFileFormat detected = fbxsdk_impl::detectImportFormat(
      mFileName, reinterpret_cast<const std::uint8_t*>(mFileBytes.data()), mFileBytes.size());
  if (detected == eDetect) {
    mFileBytes = std::string();
    mStatus.SetCode(FbxStatus::eInvalidFile, mFileName + " is no FBX, COLLADA or 3DS file");
    return false;
  }
  const auto family = [](int format) { return format == eFbxAscii ? int(eFbxBinary) : format; };
  if (fileFormat != eDetect && family(fileFormat) != family(detected)) {
    mFileBytes = std::string();
    mStatus.SetCode(FbxStatus::eInvalidFile, mFileName + " is a " + fbxsdk_impl::formatName(detected) + " file, not " +
                                                 fbxsdk_impl::formatName(static_cast<EFileFormat>(fileFormat)));
    return false;
  }
  mFileFormat = detected;
  // A large 3DS file needs only its head; the others are read on, not again.
  if (detected == eFormat3ds && size > kKept3dsBytes) {
    mFileBytes = std::string();
    return true;
  }
  try {
    mFileBytes.reserve(std::size_t(size));
  } catch (const std::bad_alloc&) {
    mFileBytes = std::string();
    mFileFormat = eDetect;
    mStatus.SetCode(FbxStatus::eFailure,
                    "cannot read " + mFileName + ": its " + std::to_string(size) + " bytes do not fit in memory");
    return false;
  }
  if (!readOn(file, mFileBytes, std::string::npos, size, ended)) {
    mFileBytes = std::string();
    mFileFormat = eDetect;
    mStatus.SetCode(FbxStatus::eFailure, "cannot read " + mFileName + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

void FbxImporter::SetEmbeddingExtractionFolder(const char* folder) { mExtractionFolder = folder ? folder : ""; }

bool FbxImporter::Import(FbxDocument* document, bool) {
  mStatus.Clear();
  if (mFileFormat == eDetect) {
    mStatus.SetCode(FbxStatus::eFailure, "the importer was not initialised with a readable file");
    return false;
  }
  FbxScene* scene = FbxCast<FbxScene>(document);
  if (!scene) {
    mStatus.SetCode(FbxStatus::eInvalidParameter, "only scenes can be imported into");
    return false;
  }
  // The bytes Initialize read serve one import, so that the caller's
  // conversion of the scene does not also hold the file in memory; another
  // import of the same file reads it again.
  std::string bytes = std::move(mFileBytes);
  mFileBytes = std::string();
  if (bytes.empty() && mFileFormat != eFormat3ds && !fbxsdk_impl::readWholeFile(mFileName, bytes)) {
    mStatus.SetCode(FbxStatus::eFailure, "cannot read " + mFileName + ": " + std::strerror(errno));
    return false;
  }
  std::string error;
  bool cancelled = false;
  fbxsdk_impl::AssimpSceneReader reader(*scene, mExtractionFolder,
                                        [this](float percentage) { return reportProgress(percentage, "Importing"); });
  if (reader.read(mFileName, mFileFormat, bytes, error, cancelled)) return true;
  mStatus.SetCode(cancelled ? FbxStatus::eCancelled : FbxStatus::eInvalidFile, error);
  return false;
}
