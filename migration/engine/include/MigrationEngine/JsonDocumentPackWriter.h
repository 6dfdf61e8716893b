#pragma once

#include <MigrationEngine/MigrationEngineExport.h>

#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kv {

// A JSON document pack (".cdb"): a plain header of little-endian u32 values
// (pack version 3, the compression kind, the project database version major
// and minor; version 2 packs stop after the kind), then, through a
// compressor of that kind, records of a u32 length and that many bytes,
// until the compressed stream ends.

/// Writes a pack. One thread at a time; the destructor closes an open pack.
class MIGRATIONENGINE_EXPORT JsonDocumentPackWriter {
public:
  static constexpr std::uint32_t kPackVersion = 3;
  /// The compressor's buffer.
  static constexpr std::uint64_t kCompressorMemory = 26214400;

  JsonDocumentPackWriter();
  virtual ~JsonDocumentPackWriter();
  JsonDocumentPackWriter(const JsonDocumentPackWriter&) = delete;
  JsonDocumentPackWriter& operator=(const JsonDocumentPackWriter&) = delete;

  /// The project database version a pack is stamped with when none is given.
  static constexpr std::uint32_t kProjectDbMajor = 8;
  static constexpr std::uint32_t kProjectDbMinor = 0;

  /// Creates the file and writes the header, stamped with the project
  /// database version 8.0; false (CRITICAL line) when a pack is open, or the
  /// file or the compressor cannot be made.
  bool initJsonDocumentPack(const std::string& pathUtf8, qz::qzIoDeviceDelegable::DelegableType kind,
                            int level);
  /// The same, stamped with the version the documents are written in (the
  /// migration steps write packs of older project versions).
  bool initJsonDocumentPack(const std::string& pathUtf8, qz::qzIoDeviceDelegable::DelegableType kind,
                            int level, std::uint32_t projectDbMajor, std::uint32_t projectDbMinor);
  /// One record; false when no pack is open, the document is empty, the
  /// length does not fit 32 bits or the stream fails.
  bool addDocument(const char* bytes, std::uint64_t length);
  /// Finishes the compressed stream and closes the file.
  bool closeJsonDocumentPack();
  bool isOpen() const;

private:
  struct Private;
  std::unique_ptr<Private> mPrivate;
};

} // namespace kv
