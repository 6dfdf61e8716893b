#pragma once

#include <cstdint>
#include <string>

namespace qz {

/// What qzDirUtils::GetFileInfoUtf8 learnt about one path. A plain value;
/// times are seconds since 1970-01-01 00:00 UTC.
struct qzFileInfoUtf8 {
  qzFileInfoUtf8() : mExists(0), mHasFileType(0), mIsFolder(0) {}

  void clearInfos() { *this = qzFileInfoUtf8(); }

  bool operator==(const qzFileInfoUtf8& other) const {
    return mAccessTime == other.mAccessTime && mCreationTime == other.mCreationTime &&
           mModificationTime == other.mModificationTime && mSize == other.mSize &&
           mExists == other.mExists && mHasFileType == other.mHasFileType &&
           mIsFolder == other.mIsFolder && mPath == other.mPath;
  }
  bool operator!=(const qzFileInfoUtf8& other) const { return !(*this == other); }

  /// The path exactly as it was asked for.
  std::string mPath;
  std::int64_t mAccessTime = 0;
  /// The status-change time of the entry (this platform keeps no creation
  /// time that every file system fills).
  std::int64_t mCreationTime = 0;
  std::int64_t mModificationTime = 0;
  std::int64_t mSize = 0;
  /// The entry could be queried.
  std::uint32_t mExists : 1;
  /// The entry's mode carries a file type; set for folders too.
  std::uint32_t mHasFileType : 1;
  std::uint32_t mIsFolder : 1;
};

} // namespace qz
