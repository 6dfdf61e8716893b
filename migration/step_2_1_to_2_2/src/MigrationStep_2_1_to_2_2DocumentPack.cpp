// The JSON document pack of an unpacked package: which project version it
// holds, and its rewrite at the step's produced version.

#include "DocumentPackRecords.h"
#include "MigrationStep_2_1_to_2_2.h"
#include "StepHelpers.h"
#include "StepLog.h"

#include <JsonKit/Json2Variant.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <fstream>
#include <limits>

using kv::migration::steps::DocumentPackRecords;
using kv::migration::steps::Log;

namespace {

// Stores the least significant byte first whatever the host's byte order, so 259 becomes the bytes
// 03 01 00 00. The caller provides room for four bytes.
void PutU32(char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

bool MigrationStep_2_1_to_2_2::readDocumentPackVersion(const std::string& pathUtf8,
                                                       kv::migration::VersionMultiContainer& versions,
                                                       const DocumentPackDevices& devices) {
  return DocumentPackRecords::ReadProjectVersion(pathUtf8, versions, false, devices.mMemory);
}

// Returns true only when every record was copied and the output was flushed. A failure past the
// opening of the output leaves a partial destination file behind. On a failure before the record
// loop ids stays empty; on one inside it, ids holds what was read so far, in pack order, including
// a document that could be parsed but not written.
bool MigrationStep_2_1_to_2_2::migrateDocumentPack(const std::string& sourceUtf8,
                                                   const std::string& destinationUtf8,
                                                   std::vector<std::string>& ids,
                                                   const DocumentPackDevices& devices) const {
  ids.clear();
  std::vector<std::string> read;
  // Tested before the output is opened, so a missing source neither creates nor truncates the
  // destination.
  std::ifstream probe(sourceUtf8, std::ios::binary);
  if (!probe) return false;
  probe.close();
  // Has to precede the truncating open below, which would empty the source if both paths led to
  // the same file.
  if (kv::migration::steps::isDestinationTheSource(sourceUtf8, destinationUtf8)) return false;
  std::ofstream out(destinationUtf8, std::ios::binary | std::ios::trunc);
  if (!out) return false;

  std::uint32_t compression = 0;
  switch (DocumentPackRecords::ReadHeader(sourceUtf8, compression)) {
  case DocumentPackRecords::Header::OtherVersion:
    Log(qz::CRITICAL) << "Invalid dump version";
    return false;
  case DocumentPackRecords::Header::Unreadable:
    return false;
  case DocumentPackRecords::Header::Version2:
    break;
  }
  // These eight bytes stay outside the compressed stream: version 2, then the source's own
  // compression kind, so the copy is packed the same way and a reader can choose its decoder
  // before decoding.
  char header[8];
  PutU32(header, 2);
  PutU32(header + 4, compression);
  out.write(header, sizeof header);

  const auto kind = static_cast<qz::qzIoDeviceDelegable::DelegableType>(compression);
  auto compressor =
      qz::qzIoDeviceCompressFactory::CreateCompressor(kind, devices.mCompressionLevel, devices.mMemory);
  DocumentPackRecords records(devices.mMemory);
  if (!records.open(sourceUtf8)) return false;
  if (!compressor) {
    Log(qz::CRITICAL) << "DumpCouchDb : Fail to create compressor device";
    return false;
  }
  qz::qzIoDeviceStdStreamProxy outDevice(nullptr, &out);
  if (!compressor->beginDelegation(&outDevice)) {
    Log(qz::CRITICAL) << "DumpCouchDb : Fail to initialize compressor device";
    return false;
  }

  const std::string target = mTargetVersions.getVersion("KV_PROJECT_DB").toSignedVersionString();
  bool ok = true;
  for (;;) {
    bool end = false;
    // The reader has said why it failed: a bad length or a cut record.
    if (!records.readNextDocument(end)) {
      ok = false;
      break;
    }
    // A clean end is a successful read with end set; a failed read has already left the loop
    // above.
    if (end) break;
    const std::vector<char>& text = records.getReadBuffer();
    qz::qzVariant::qzVariantMapImpl document;
    std::string id;
    if (!qz::json::Json2Variant::Convert(text.data(), text.size(), document) ||
        !DocumentPackRecords::GetDocumentId(document, id)) {
      ok = false;
      break;
    }
    read.push_back(id);
    // Only a project document that already has a version gets the target one; none is added where
    // the field is absent.
    if (DocumentPackRecords::IsProjectDocument(id)) {
      const auto version = document.find("version");
      if (version != document.end()) version->second = qz::qzVariant(target);
    }
    if (!document.contains("ts")) document["ts"] = qz::qzVariant(std::int64_t(0));
    std::string written;
    // The length prefix has 32 bits, so a longer text could not be described by its record and is
    // refused.
    if (!qz::json::Json2Variant::Convert(document, written, false) ||
        written.size() > std::numeric_limits<std::uint32_t>::max()) {
      ok = false;
      break;
    }
    char length[4];
    PutU32(length, static_cast<std::uint32_t>(written.size()));
    compressor->writeBytes(length, 4);
    compressor->writeBytes(written.data(), written.size());
    if (compressor->hasError()) {
      Log(qz::CRITICAL) << "Failed to write document in output stream " << id;
      ok = false;
      break;
    }
  }
  // The last bytes reach the disk only here: a full disk must fail the copy.
  const bool finished = compressor->endDelegation() && out.flush().good();
  // The stream is ended even after a failed record, but this message is logged only if the loop
  // itself succeeded, so that one failure is not reported twice.
  if (!finished && ok) {
    Log(qz::CRITICAL) << "DumpCouchDb : Fail to finalize compressor device";
    ok = false;
  }
  records.closeJsonDocumentPack();
  out.close();
  ids = std::move(read);
  return ok;
}
