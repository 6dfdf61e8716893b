#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace of {

/// The index of a geometry pack "<folder>/<name>_<k>.bin": file 0 begins
/// with u32 3, u32 N and N entries of 12 bytes {file, offset, length}, entry
/// i describing the block of source-model build id i (length 0: no block).
///
/// Loaded once and read-only afterwards, so any number of readers on any
/// threads may share it; it must outlive them and not be reloaded while they
/// read. Copyable.
class LIVEGENCORE_EXPORT GeometryPackHeader {
public:
  struct HeaderEntry {
    std::uint32_t mPackFileId = 0;
    std::uint32_t mOffset = 0;
    std::uint32_t mLength = 0;
  };
  static_assert(sizeof(HeaderEntry) == 12, "the entry is read as stored");

  /// Reads the index of "<folder>/<name>_0.bin" and checks that every file it
  /// names exists. False, cleared, with a CRITICAL or WARNING line naming the
  /// file otherwise. The entry count is checked against the file's length
  /// before anything is allocated.
  bool loadPackHeader(const std::string& folderUtf8, const std::string& nameUtf8);
  void clear();
  bool empty() const { return mEntries.empty(); }
  /// Entry count - 1; 0 without entries.
  std::uint32_t getMaxSourceModelBuildId() const {
    return mEntries.empty() ? 0 : std::uint32_t(mEntries.size() - 1);
  }
  std::uint32_t getMaxPackFileId() const { return mMaxPackFileId; }
  std::string getPackFilePathUtf8(std::uint32_t packFileId) const;
  /// id must be at most getMaxSourceModelBuildId() (and the header not empty).
  const HeaderEntry& operator[](std::uint32_t id) const { return mEntries[id]; }
  /// Deletes files highest first down to 0; true when every deletion worked
  /// (it goes on after a failure).
  bool erasePackFromHdd() const;

private:
  std::vector<HeaderEntry> mEntries;
  std::string mPrefix;
  std::uint32_t mMaxPackFileId = 0;
};

} // namespace of
