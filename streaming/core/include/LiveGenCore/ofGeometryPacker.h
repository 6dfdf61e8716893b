#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/GeometryPackHeader.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace of {

/// Writes a geometry pack: one opaque block per source-model build id in
/// numbered files "<folder>/<name>_<k>.<extension>", each block on a 4096
/// boundary and below the 2^31 - 1 byte mark of its file, with the index of
/// every id in file 0 (written by endPacking).
///
/// Order: startPackingUtf8, addGeometryFile any number of times,
/// endPacking; then the packer may start another pack. Every write and the
/// closing of each file are checked: a full disk or a size limit makes the
/// call that met it, and endPacking, return false, and an index never names
/// bytes that were not written. One thread; destroying it closes its file.
class LIVEGENCORE_EXPORT ofGeometryPacker {
public:
  ofGeometryPacker();
  ~ofGeometryPacker();
  ofGeometryPacker(const ofGeometryPacker&) = delete;
  ofGeometryPacker& operator=(const ofGeometryPacker&) = delete;

  /// A pack of highest + 1 entries in an existing folder; file 0 is created
  /// (truncated when it exists). False with a CRITICAL line when it cannot be.
  bool startPackingUtf8(std::uint32_t maxSourceModelBuildId, const std::string& folderUtf8,
                        const std::string& nameUtf8, const std::string& extensionUtf8);
  /// False for an id beyond the index, an empty block, no open file or a
  /// failed write. A later block of the same id replaces the entry.
  bool addGeometryFile(const char* data, std::uint32_t length, std::uint32_t sourceModelBuildId);
  /// Closes the pack and writes the index; the highest file number used goes
  /// to maxPackFileId when given. False when any write of the pack failed.
  bool endPacking(std::uint32_t* maxPackFileId = nullptr);

protected:
  /// No block reaches this byte mark of its file (tests lower it: files of
  /// two gigabytes cannot be written in a test run).
  std::uint64_t mPackFileLimit = 0x7FFFFFFF;

private:
  std::string packFilePath(std::uint32_t number) const;
  bool openNextFile();
  bool closeFile();

  std::uint64_t mIndexOffset = 0;
  std::uint64_t mWriteOffset = 0;
  std::uint64_t mIndexSize = 0;
  std::FILE* mFile = nullptr;
  std::uint32_t mPackFileId = 0;
  bool mWriteFailed = false;
  std::vector<GeometryPackHeader::HeaderEntry> mEntries;
  std::string mFolder;
  std::string mName;
  std::string mExtension;
};

} // namespace of
