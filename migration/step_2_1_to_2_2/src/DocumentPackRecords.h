#pragma once

#include <MigrationEngine/JsonDocumentPackReader.h>

#include <cstdint>
#include <string>

namespace kv::migration::steps {

/// How the step reads and writes packs: its devices' buffer size (25 MiB)
/// and its output's compression level (9). The fuzz harness asks for cheaper
/// ones; what a pack holds does not depend on them.
struct DocumentPackDevices {
  std::uint64_t mMemory = 26214400;
  int mCompressionLevel = 9;
};

/// The records of a JSON document pack of version 2, pulled one at a time
/// from the engine's reader (which caps a record at 256 MiB and fails a
/// short record instead of handing it out).
class DocumentPackRecords final : public kv::JsonDocumentPackReader {
public:
  enum class Header { Unreadable, OtherVersion, Version2 };

  /// Looks at the 8-byte header alone: Unreadable when the file cannot be
  /// opened or is shorter, OtherVersion for any pack version but 2.
  static Header ReadHeader(const std::string& pathUtf8, std::uint32_t& compression);

  /// `deviceMemory`: the decompressor's buffer size.
  explicit DocumentPackRecords(std::uint64_t deviceMemory = DocumentPackDevices().mMemory);
  /// Opens a version 2 pack; false (and nothing open) otherwise.
  bool open(const std::string& pathUtf8);

protected:
  void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType) override {}
  bool onDocument(const char*, std::uint64_t) override { return true; }
  void onEndReadPack() override {}
};

} // namespace kv::migration::steps
