#include <LiveGenCore/GeometryPackHeader.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace of {

namespace {

constexpr std::uint32_t kPackVersion = 3;

void log(qz::qzLogType type, const std::string& text) { qz::qzLogObject(type, "", qz::qzLog::editPtr()) << text; }

std::uint64_t fileSize(int handle) {
  struct stat info {};
  return handle >= 0 && ::fstat(handle, &info) == 0 ? std::uint64_t(info.st_size) : 0;
}

bool preadAll(int handle, char* data, std::uint64_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(handle, data, std::size_t(std::min<std::uint64_t>(size, 1u << 30)), off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= std::uint64_t(got);
    offset += std::uint64_t(got);
  }
  return true;
}

} // namespace

void GeometryPackHeader::clear() {
  mEntries.clear();
  mPrefix.clear();
  mMaxPackFileId = 0;
}

std::string GeometryPackHeader::getPackFilePathUtf8(std::uint32_t packFileId) const {
  return mPrefix + std::to_string(packFileId) + ".bin";
}

bool GeometryPackHeader::loadPackHeader(const std::string& folderUtf8, const std::string& nameUtf8) {
  clear();
  const std::string prefix = folderUtf8 + "/" + nameUtf8 + "_";
  mPrefix = prefix;
  const std::string path = getPackFilePathUtf8(0);
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) {
    log(qz::CRITICAL, "Fail to open " + path);
    clear();
    return false;
  }
  const std::uint64_t size = fileSize(handle);
  bool ok = false;
  std::uint32_t version = 0;
  std::uint32_t count = 0;
  if (!preadAll(handle, reinterpret_cast<char*>(&version), 4, 0) || version != kPackVersion) {
    log(qz::WARNING, "Invalid pack file version " + path);
  } else if (!preadAll(handle, reinterpret_cast<char*>(&count), 4, 4)) {
    log(qz::WARNING, "Fail to read entry count " + path);
  } else if (12ull * count > size - 8) {
    log(qz::WARNING, "Fail to read header entries " + path);
  } else {
    mEntries.resize(count);
    if (!preadAll(handle, reinterpret_cast<char*>(mEntries.data()), 12ull * count, 8)) {
      log(qz::WARNING, "Fail to read header entries " + path);
    } else {
      for (const HeaderEntry& entry : mEntries) mMaxPackFileId = std::max(mMaxPackFileId, entry.mPackFileId);
      ok = true;
      for (std::uint64_t k = 0; k <= mMaxPackFileId && ok; ++k) {
        const std::string part = getPackFilePathUtf8(std::uint32_t(k));
        if (!qz::qzDirUtils::FileExistsUtf8(part)) {
          log(qz::WARNING, "Pack file is missing " + part);
          ok = false;
        }
      }
    }
  }
  ::close(handle);
  if (!ok) clear();
  else mPrefix = prefix;
  return ok;
}

bool GeometryPackHeader::erasePackFromHdd() const {
  bool all = true;
  for (std::int64_t k = mMaxPackFileId; k >= 0; --k)
    if (!qz::qzDirUtils::RemoveFileUtf8(getPackFilePathUtf8(std::uint32_t(k)))) all = false;
  return all;
}

GeometryPackReader::GeometryPackReader() = default;

GeometryPackReader::~GeometryPackReader() { clear(); }

void GeometryPackReader::clear() {
  for (int handle : mHandles)
    if (handle >= 0) ::close(handle);
  mHandles.clear();
  mSizes.clear();
  mHeader = nullptr;
}

void GeometryPackReader::init(const GeometryPackHeader* header) {
  clear();
  mHeader = header;
  if (!header) return;
  for (std::uint64_t k = 0; k <= header->getMaxPackFileId(); ++k) {
    const int handle = ::open(header->getPackFilePathUtf8(std::uint32_t(k)).c_str(), O_RDONLY | O_CLOEXEC);
    mHandles.push_back(handle);
    mSizes.push_back(fileSize(handle));
  }
}

bool GeometryPackReader::getGeometryData(std::uint32_t sourceModelBuildId, std::vector<char>& data) const {
  if (!mHeader || mHeader->empty() || sourceModelBuildId > mHeader->getMaxSourceModelBuildId()) return false;
  const GeometryPackHeader::HeaderEntry& entry = (*mHeader)[sourceModelBuildId];
  if (entry.mLength == 0 || entry.mPackFileId >= mHandles.size() || mHandles[entry.mPackFileId] < 0) return false;
  // A damaged entry must not size the vector beyond what the file holds.
  if (std::uint64_t(entry.mOffset) + entry.mLength > mSizes[entry.mPackFileId]) return false;
  data.resize(entry.mLength);
  return preadAll(mHandles[entry.mPackFileId], data.data(), entry.mLength, entry.mOffset);
}

} // namespace of
