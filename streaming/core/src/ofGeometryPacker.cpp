/*
 * Packs geometry blobs into a series of files numbered from 0, with an index that maps a source
 * model build id to file number, offset and length. The order is startPackingUtf8, then the
 * addGeometryFile calls, then endPacking. Only file 0 has the index: its place is reserved at the
 * start and filled at the end from the entries gathered in memory. A failed write or close while
 * packing sets mWriteFailed, which refuses further blobs and makes endPacking return false until a
 * new start resets it.
 */
#include <LiveGenCore/ofGeometryPacker.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>


namespace of {

namespace {

constexpr std::uint32_t kPackVersion = 3;
constexpr std::uint64_t kAlignment = 4096;

void critical(const std::string& text) { qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << text; }

bool writeAll(std::FILE* file, const void* data, std::size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

} // namespace

ofGeometryPacker::ofGeometryPacker() = default;

ofGeometryPacker::~ofGeometryPacker() { closeFile(); }

std::string ofGeometryPacker::packFilePath(std::uint32_t number) const {
  return mFolder + "/" + mName + "_" + std::to_string(number) + "." + mExtension;
}

bool ofGeometryPacker::closeFile() {
  if (!mFile) return true;
  // fclose flushes what stdio still buffers: a full disk may show only here.
  const bool closed = std::fclose(mFile) == 0;
  mFile = nullptr;
  if (!closed) mWriteFailed = true;
  return closed;
}

bool ofGeometryPacker::startPackingUtf8(std::uint32_t maxSourceModelBuildId, const std::string& folderUtf8,
                                        const std::string& nameUtf8, const std::string& extensionUtf8) {
  // Comes before the reset, because closing a leftover file may itself set mWriteFailed.
  closeFile();
  mPackFileId = 0;
  mIndexOffset = 0;
  mWriteOffset = 0;
  mIndexSize = 0;
  mWriteFailed = false;
  mEntries.clear();
  mFolder = folderUtf8;
  mName = nameUtf8;
  mExtension = extensionUtf8;
  // The entry count is a u32 of the file: the largest id leaves no room for it.
  if (folderUtf8.empty() || !qz::qzDirUtils::DirExistsUtf8(folderUtf8) || maxSourceModelBuildId == UINT32_MAX)
    return false;
  const std::uint32_t count = maxSourceModelBuildId + 1;
  mEntries.assign(count, {});
  // Each entry is 12 bytes, three 32-bit values; the 64-bit factor keeps the product from wrapping
  // above some 357 million entries.
  mIndexSize = 12ull * count;
  const std::string path = packFilePath(0);
  mFile = std::fopen(path.c_str(), "wb");
  if (!mFile) {
    critical("ofGeometryPacker fail to create " + path);
    return false;
  }
  mIndexOffset = 8;
  mWriteOffset = mIndexOffset + mIndexSize;
  if (!writeAll(mFile, &kPackVersion, 4) || !writeAll(mFile, &count, 4) ||
      fseeko(mFile, off_t(mWriteOffset), SEEK_SET) != 0) {
    mWriteFailed = true;
    closeFile();
    return false;
  }
  return true;
}

bool ofGeometryPacker::openNextFile() {
  closeFile();
  ++mPackFileId;
  const std::string path = packFilePath(mPackFileId);
  mFile = std::fopen(path.c_str(), "wb");
  if (!mFile) {
    critical("ofGeometryPacker fail to create " + path);
    return false;
  }
  mWriteOffset = kAlignment;
  if (!writeAll(mFile, &kPackVersion, 4)) {
    mWriteFailed = true;
    return false;
  }
  return true;
}

bool ofGeometryPacker::addGeometryFile(const char* data, std::uint32_t length, std::uint32_t sourceModelBuildId) {
  if (sourceModelBuildId >= mEntries.size() || length == 0 || !data || !mFile || mWriteFailed) return false;
  // Rounds up to a multiple of 4096: 128 becomes 4096, 9096 becomes 12288, and 8192 stays.
  mWriteOffset = (mWriteOffset + kAlignment - 1) / kAlignment * kAlignment;
  if (mWriteOffset + length >= mPackFileLimit && !openNextFile()) return false;
  if (fseeko(mFile, off_t(mWriteOffset), SEEK_SET) != 0 || !writeAll(mFile, data, length) ||
      std::fflush(mFile) != 0) {
    mWriteFailed = true;
    return false;
  }
  // Set only after the flush succeeded, so the index does not point at a blob that failed to
  // write. A repeated id replaces the entry while the earlier bytes stay in the file. The offset
  // is held in 32 bits, so mPackFileLimit must not exceed 4 GiB.
  mEntries[sourceModelBuildId] = {mPackFileId, std::uint32_t(mWriteOffset), length};
  mWriteOffset += length;
  return true;
}

bool ofGeometryPacker::endPacking(std::uint32_t* maxPackFileId) {
  if (maxPackFileId) *maxPackFileId = mPackFileId;
  closeFile();
  if (mWriteFailed) return false;
  const std::string path = packFilePath(0);
  // File 0 may have been closed long ago, when a later one was begun; r+b keeps its contents,
  // where wb would empty it.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) {
    critical("Fail to reopen " + path);
    return false;
  }
  const bool written = fseeko(file, off_t(mIndexOffset), SEEK_SET) == 0 &&
                       writeAll(file, mEntries.data(), std::size_t(mIndexSize));
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

} // namespace of
