#pragma once

#include <fstream>
#include <string>

namespace kv::asset {

/// The file an archive export writes. A new file is made beside the target
/// and takes the target's place only once every byte reached it, so that a
/// save cut short (a full disk, a failed compressor) leaves the earlier
/// archive of that name as it was. A target that exists and is no regular
/// file (a device, a pipe) is written into; so is a writable target in a
/// folder that takes no new file. A link as target stays a link: the file it
/// names is replaced. The replacing file keeps the old one's permission bits.
/// One export at a time: used on the driver's worker thread only.
class ExportFile {
public:
  explicit ExportFile(const std::string& target);
  ~ExportFile();
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  bool isOpen() const { return mStream.is_open(); }
  std::ofstream& stream() { return mStream; }
  /// Closes the stream; true when it was written whole and stands at the
  /// target's path. On false the target is as it was before (or, written
  /// into, holds what could be written).
  bool commit();

private:
  std::ofstream mStream;
  std::string mTarget;
  std::string mTemporary;
};

} // namespace kv::asset
