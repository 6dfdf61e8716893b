// Task archives: the magic "◊File" in UTF-8, a 32-bit little-endian version
// (1), a flag byte (non-zero: the body is the LZMA device's stream) and the
// container's JSON document with its resources. Archives come from other
// machines: the body read is bounded, since a small compressed file can
// unpack to gigabytes.

#include <TaskCore/AssetDriver.h>

#include "AssetDriverArchiveFormat.h"
#include "AssetDriverDocumentJson.h"
#include "AssetDriverExportFile.h"
#include "AssetDriverTasks.h"

#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <QVariantMap>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>

namespace kv::asset {

namespace {

using tStatus = AssetDriver::RequestResultStatus;

constexpr std::uint64_t kCompressorInput = 0x200000;
constexpr std::uint64_t kCompressorOutput = 0x100000;
constexpr int kCompressionLevel = 9;
constexpr std::uint64_t kDecompressorInput = 0x100000;
constexpr std::uint64_t kDecompressorOutput = 0x200000;
constexpr std::size_t kImportReserve = 0x80000;
constexpr std::size_t kImportStep = 0x40000;

std::string LocalPath(const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

/// Reads the whole body from the device into `body`, which keeps its
/// capacity between files. False when the body would pass the bound or
/// memory runs out.
bool ReadBody(qz::qzIoDevice& device, std::string& body, std::uint64_t bound) {
  body.clear();
  while (!device.atEnd() && device.good()) {
    const std::size_t size = body.size();
    if (size + kImportStep > bound) return false;
    try {
      if (size + kImportStep > body.capacity())
        body.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(bound, std::max<std::uint64_t>(2 * body.capacity(),
                                                                   size + kImportStep))));
      body.resize(size + kImportStep);
    } catch (const std::bad_alloc&) {
      body.resize(size);
      return false;
    }
    const std::uint64_t read = device.readBytes(body.data() + size, kImportStep);
    body.resize(size + static_cast<std::size_t>(read));
    // A device that gives nothing without reporting its end or an error
    // would loop for ever: what follows judges the state it is in.
    if (read == 0) break;
  }
  return true;
}

} // namespace

void AssetDriver::ProcessExportTask(ThreadTask& base, ThreadCtx& context) {
  auto& task = static_cast<ExportTask&>(base);
  for (tExportRequest& request : task.mRequests) {
    tExportResult& result = task.mResults.emplace_back();
    const auto fail = [&result](const char* message) {
      result.mStatus = tStatus(RRST_CriticalError, std::string(message));
    };
    if (!UpdateRevisionInformationsBeforeSave(context.mSession, request.mContainer, false)) {
      fail("Fail to update revision informations");
      continue;
    }
    if (!ExtractRevisionInformations(request.mContainer, result.mRevisions)) {
      fail("Fail to extract new revision informations");
      continue;
    }
    result.mFilePath = request.mFilePath;
    // The text is made before the file is opened: a document that cannot be
    // stored leaves an earlier archive of that name as it was.
    std::string json;
    std::string error;
    {
      QVariantMap map;
      request.mContainer.toVariantMap(map, false);
      if (!DocumentJson(map, request.mPrettyJson, request.mContainer.getRevisionInfo().mContainerId,
                        kMaxArchivedDepth, json, error)) {
        result.mStatus = tStatus(RRST_CriticalError, error);
        continue;
      }
    }
    ExportFile file(LocalPath(request.mFilePath));
    if (!file.isOpen()) {
      fail("Fail to open export file");
      continue;
    }
    qz::qzIoDeviceStdStreamProxy fileDevice(nullptr, &file.stream());
    const ArchiveHeader header = ArchiveHeader::Make(request.mCompress);
    fileDevice.writeBytes(header.mBytes, sizeof(header.mBytes));
    qz::qzIoDevice* device = &fileDevice;
    qz::lzma::LzmaIoDeviceCompressor* compressor = nullptr;
    if (request.mCompress) {
      if (!context.mCompressor) {
        context.mCompressor = std::make_unique<qz::lzma::LzmaIoDeviceCompressor>(
            kCompressorInput, kCompressorOutput, false);
        context.mCompressor->setCompressionLevel(kCompressionLevel);
      }
      compressor = context.mCompressor.get();
      if (!compressor->beginDelegation(&fileDevice)) {
        compressor->clearDelegation();
        fail("Fail to initialize compressor");
        continue;
      }
      device = compressor;
    }
    if (device->writeBytes(json.data(), json.size()) != json.size()) {
      if (compressor != nullptr) compressor->clearDelegation();
      fail("Fail to write json");
      continue;
    }
    if (compressor != nullptr && !compressor->endDelegation()) {
      compressor->clearDelegation();
      fail("Fail to finalize compressor");
      continue;
    }
    // The stream buffers: a disk that fills at the last block is only seen
    // once the bytes are pushed out.
    file.stream().flush();
    if (!device->good() || !fileDevice.good()) {
      fail("Write error");
      continue;
    }
    if (!file.commit()) {
      fail("Write error");
      continue;
    }
    result.mStatus = tStatus(RRST_Ok, QString());
  }
}

void AssetDriver::ProcessImportTask(ThreadTask& base, ThreadCtx& context) {
  auto& task = static_cast<ImportTask&>(base);
  std::string body;
  body.reserve(kImportReserve);
  for (const QString& path : task.mRequests) {
    tImportResult& result = task.mResults.emplace_back();
    result.mFilePath = path;
    const auto fail = [&result](const char* message) {
      result.mStatus = tStatus(RRST_CriticalError, std::string(message));
    };
    std::ifstream file(LocalPath(path), std::ios::in | std::ios::binary);
    if (!file.is_open()) {
      fail("Fail to open import file");
      continue;
    }
    qz::qzIoDeviceStdStreamProxy fileDevice(&file, nullptr);
    char magic[sizeof(ArchiveHeader::kMagic)];
    if (fileDevice.readBytes(magic, sizeof(magic)) != sizeof(magic) ||
        std::memcmp(magic, ArchiveHeader::kMagic, sizeof(magic)) != 0) {
      fail("Invalid file header");
      continue;
    }
    unsigned char version[4];
    if (fileDevice.readBytes(reinterpret_cast<char*>(version), sizeof(version)) !=
            sizeof(version) ||
        ArchiveHeader::ReadVersion(version) != ArchiveHeader::kVersion) {
      fail("Invalid file version");
      continue;
    }
    char flag = 0;
    if (fileDevice.readBytes(&flag, 1) != 1) flag = 0;
    qz::qzIoDevice* device = &fileDevice;
    qz::lzma::LzmaIoDeviceDeCompressor* decompressor = nullptr;
    if (flag != 0) {
      if (!context.mDecompressor)
        context.mDecompressor = std::make_unique<qz::lzma::LzmaIoDeviceDeCompressor>(
            kDecompressorInput, kDecompressorOutput);
      decompressor = context.mDecompressor.get();
      if (!decompressor->beginDelegation(&fileDevice)) {
        decompressor->clearDelegation();
        fail("Fail to initialize decompressor");
        continue;
      }
      device = decompressor;
    }
    if (!ReadBody(*device, body, ArchiveHeader::kMaxBody)) {
      if (decompressor != nullptr) decompressor->clearDelegation();
      std::string().swap(body);
      body.reserve(kImportReserve);
      fail("Out of memory");
      continue;
    }
    if (decompressor != nullptr && !decompressor->endDelegation()) {
      decompressor->clearDelegation();
      fail("Fail to finalize decompressor");
      continue;
    }
    if (!device->good()) {
      fail("Read error");
      continue;
    }
    QVariantMap map;
    if (!qz::json::Json2Qt::Convert(body.data(), body.size(), map)) {
      fail("Invalid json");
      continue;
    }
    body.clear();
    if (!result.mContainer.readAndPatchVariantMap(map, task.mDictionary)) {
      result.mContainer = PrivateContainer();
      fail("Invalid folder content");
      continue;
    }
    result.mStatus = tStatus(RRST_Ok, QString());
  }
}

} // namespace kv::asset
