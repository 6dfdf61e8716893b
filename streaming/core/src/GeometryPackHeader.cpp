/*
 * Loads the table of contents of a pack, a set of numbered files with a common prefix, and can
 * remove that set from disk. File 0 starts with a version, an entry count and the entries; the
 * highest file number found in them tells how many files belong to the pack. Entries, prefix and
 * that number belong together: a failed load clears all three, so paths and removal need a
 * successful load first.
 */
#include <LiveGenCore/GeometryPackHeader.h>

#include "GeometryPackFileIo.h"

#include <qzSystem/SystemError.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace of {

using impl::fileSize;
using impl::preadAll;

namespace {

constexpr std::uint32_t kPackVersion = 3;

void log(qz::qzLogType type, const std::string& text) { qz::qzLogObject(type, "", qz::qzLog::editPtr()) << text; }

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
  // Needed before the next line, which builds its path from it: folder "/a" and name "b" give
  // "/a/b_0.bin".
  mPrefix = prefix;
  const std::string path = getPackFilePathUtf8(0);
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) {
    log(qz::CRITICAL, "Fail to open " + path);
    clear();
    return false;
  }
  std::uint64_t size = 0;
  bool ok = false;
  std::uint32_t version = 0;
  std::uint32_t count = 0;
  if (!fileSize(handle, size)) {
    log(qz::WARNING, "Fail to read the size of " + path + ": " + qz::SystemError(errno).toString());
  } else if (!preadAll(handle, reinterpret_cast<char*>(&version), 4, 0) || version != kPackVersion) {
    log(qz::WARNING, "Invalid pack file version " + path);
  } else if (!preadAll(handle, reinterpret_cast<char*>(&count), 4, 4)) {
    log(qz::WARNING, "Fail to read entry count " + path);
  } else if (8 + 12ull * count > size) {
    log(qz::WARNING, "Fail to read header entries " + path);
  } else {
    // The count was checked against the file size first, so it cannot force a huge allocation: 10
    // entries need 8 + 120 = 128 bytes. Entries are read straight into the structs, so HeaderEntry
    // must stay 12 bytes in file order.
    mEntries.resize(count);
    if (!preadAll(handle, reinterpret_cast<char*>(mEntries.data()), 12ull * count, 8)) {
      log(qz::WARNING, "Fail to read header entries " + path);
    } else {
      for (const HeaderEntry& entry : mEntries) mMaxPackFileId = std::max(mMaxPackFileId, entry.mPackFileId);
      ok = true;
      // The counter has 64 bits because a 32-bit one would wrap and never pass a maximum of
      // 0xFFFFFFFF.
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
  // Counts down so that file 0, which holds the table, goes last. One failed removal does not stop
  // the others.
  for (std::int64_t k = mMaxPackFileId; k >= 0; --k)
    if (!qz::qzDirUtils::RemoveFileUtf8(getPackFilePathUtf8(std::uint32_t(k)))) all = false;
  return all;
}

} // namespace of
