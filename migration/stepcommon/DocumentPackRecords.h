#pragma once

#include <MigrationEngine/JsonDocumentPackReader.h>
#include <MigrationEngine/VersionMultiContainer.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <array>
#include <cstdint>
#include <string>

namespace kv::migration::steps {

/// How a step reads and writes packs: its devices' buffer size (25 MiB, what
/// packs were written with) and its output's compression level (9). The fuzz
/// harnesses ask for cheaper ones; what a pack holds does not depend on them.
struct DocumentPackDevices {
  std::uint64_t mMemory = 26214400;
  int mCompressionLevel = 9;
};

/// The records of a JSON document pack of version 2, pulled one at a time
/// from the engine's reader (which caps a record at 256 MiB and fails a
/// short record instead of handing it out), and what the steps read of a
/// package's pack before they migrate it.
class DocumentPackRecords final : public kv::JsonDocumentPackReader {
public:
  /// Ids of the project documents, which carry the project's version.
  static const std::array<const char*, 6> kProjectDocumentIds;

  enum class Header { Unreadable, OtherVersion, Version2 };

  /// Looks at the 8-byte header alone: Unreadable when the file cannot be
  /// opened or is shorter, OtherVersion for any pack version but 2.
  static Header ReadHeader(const std::string& pathUtf8, std::uint32_t& compression);

  /// The first `count` little-endian u32 words of the file (at most what it
  /// holds, read into `words`); 0 when it cannot be opened.
  static int ReadHeaderWords(const std::string& pathUtf8, std::uint32_t* words, int count);

  static bool IsProjectDocument(const std::string& id);
  /// The document's "_id" when it is a string; false otherwise.
  static bool GetDocumentId(const qz::qzVariant::qzVariantMapImpl& document, std::string& id);

  /// Appends "KV_PROJECT_DB" of a package's pack to `candidates`: the
  /// "version" text of the first project document of a version 2 pack, or,
  /// when `headerVersion3`, the major and minor that the header of a version
  /// 3 pack holds (its records are not read). False when the file cannot be
  /// read, is of another version, ends before a project document, or holds
  /// a record whose "_id" or project "version" is not a string; records that
  /// are no JSON object are passed over. `deviceMemory`: the decompressor's
  /// buffer size.
  static bool ReadProjectVersion(const std::string& pathUtf8, VersionMultiContainer& candidates,
                                 bool headerVersion3,
                                 std::uint64_t deviceMemory = DocumentPackDevices().mMemory);

  /// `deviceMemory`: the decompressor's buffer size.
  explicit DocumentPackRecords(std::uint64_t deviceMemory = DocumentPackDevices().mMemory);
  /// Opens a pack of `version` (2 or 3); false (and nothing open) otherwise.
  bool open(const std::string& pathUtf8, std::uint32_t version = 2);

protected:
  void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType) override {}
  bool onDocument(const char*, std::uint64_t) override { return true; }
  void onEndReadPack() override {}
};

} // namespace kv::migration::steps
