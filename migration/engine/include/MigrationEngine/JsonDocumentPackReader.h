#pragma once

#include <MigrationEngine/MigrationEngineExport.h>
#include <MigrationEngine/Version.h>

#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

// The pack layout is described beside JsonDocumentPackWriter.

/// Reads a pack, either pulled record by record (initJsonDocumentPack,
/// readNextDocument, getReadBuffer) or pushed through the callbacks by
/// readJsonDocumentPack. Pack files are outside input: every length is
/// checked and the record buffer only grows with bytes actually read.
/// One thread at a time.
class MIGRATIONENGINE_EXPORT JsonDocumentPackReader {
public:
  /// The default cap on one record.
  static constexpr std::uint32_t kDefaultMaxDocumentSize = 256u << 20;
  static constexpr std::uint64_t kDefaultDecompressorMemory = 4u << 20;

  JsonDocumentPackReader();
  virtual ~JsonDocumentPackReader();
  JsonDocumentPackReader(const JsonDocumentPackReader&) = delete;
  JsonDocumentPackReader& operator=(const JsonDocumentPackReader&) = delete;

  /// Opens a pack and reads its header; false (CRITICAL line) when one is
  /// already open or the file or header cannot be read.
  bool initJsonDocumentPack(const std::string& pathUtf8);
  /// The next record into the read buffer, or `end` set at the end of the
  /// pack; false (and the pack closed) on a read error or a bad record.
  bool readNextDocument(bool& end);
  const std::vector<char>& getReadBuffer() const { return mReadBuffer; }
  void closeJsonDocumentPack();
  bool isOpen() const;

  std::uint32_t getPackVersion() const { return mPackVersion; }
  qz::qzIoDeviceDelegable::DelegableType getCompressionType() const { return mCompressionType; }
  /// "KV_PROJECT_DB" of a version 3 pack; nameless for version 2.
  const migration::Version& getProjectDbVersion() const { return mProjectDbVersion; }

  /// Records longer than this are refused ("Invalid document size").
  void setMaxDocumentSize(std::uint32_t bytes) { mMaxDocumentSize = bytes; }
  std::uint32_t getMaxDocumentSize() const { return mMaxDocumentSize; }
  /// The decompressor's buffer, for the packs opened afterwards.
  void setDecompressorMemory(std::uint64_t bytes) { mDecompressorMemory = bytes; }

  /// Reads a whole pack through the callbacks below; false when it cannot
  /// be opened, a record is bad or onDocument answers false.
  bool readJsonDocumentPack(const std::string& pathUtf8);

protected:
  virtual void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType compressionType) = 0;
  /// False stops the reading.
  virtual bool onDocument(const char* bytes, std::uint64_t count) = 0;
  virtual void onEndReadPack() = 0;

private:
  struct Private;
  bool fail(const char* message);
  /// readNextDocument's work: the record where it lies, in place in the
  /// decompressed data when it is whole there (valid until the next read),
  /// else in the read buffer.
  bool nextDocument(bool& end, const char*& bytes, std::uint64_t& count);
  std::unique_ptr<Private> mPrivate;
  std::vector<char> mReadBuffer;
  std::uint32_t mPackVersion = 0;
  qz::qzIoDeviceDelegable::DelegableType mCompressionType = 0;
  migration::Version mProjectDbVersion;
  std::uint32_t mMaxDocumentSize = kDefaultMaxDocumentSize;
  std::uint64_t mDecompressorMemory = kDefaultDecompressorMemory;
};

} // namespace kv
