// A package's low-definition geometry from the pack "low_0.bin" (container
// streams of meshes, one entry per source model) to "ld.ofgeom": plain
// positions, normals and 32-bit indices, grouped by pack entry, compressed.
//
// The pack, little-endian: u32 version 3, u32 entry count n, n entries of
// u32 pack file, offset and size, then the entries' data in increasing
// offset order. "ld.ofgeom" before compression: u32 version 2, u32 group
// count, then per group u32 entry index and u32 mesh count, and per mesh
// i32 id, u32 vertex count v, v x (position, normal) float32, u32 index
// count i, i x u32 indices.

#include "MigrationStep_2_2_to_3_0.h"

#include "CompressedOutputFile.h"
#include "StepLog.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzCompress/LzmaIoDeviceDeCompressor.h>
#include <qzCompress/ZipIoDeviceDeCompressor.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzUniversalStreamMeshDriver.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzTimer.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>

using kv::migration::steps::Log;

namespace {

constexpr int kLevel = 5;
constexpr std::uint64_t kCompressorMemory = 0x300000;
constexpr std::uint32_t kPackVersion = 3;
constexpr std::uint32_t kOutputVersion = 2;
constexpr std::uint64_t kEntryBytes = 12;
// A position and a normal of three floats each.
constexpr std::uint64_t kVertexBytes = 24;
constexpr std::uint64_t kChannelBytes = 12;

std::uint32_t GetU32(const char* bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

bool PutU32(qz::qzIoDevice& out, std::uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out.writeBytes(bytes, 4) == 4;
}

bool PutBytes(qz::qzIoDevice& out, const void* bytes, std::uint64_t count) {
  return count == 0 || out.writeBytes(static_cast<const char*>(bytes), count) == count;
}

/// The number that starts a mesh's name, before its first "_", read as C's
/// strtoll reads it in base 0 ("0x" hexadecimal, a leading "0" octal); -1
/// when the name has no "_", or the text before it is no whole number or
/// does not fit 32 bits. An empty text ("_x") is 0.
std::int32_t MeshId(const std::string& name) {
  const std::size_t cut = name.find('_');
  if (cut == std::string::npos) return -1;
  const std::string prefix = name.substr(0, cut);
  char* end = nullptr;
  errno = 0;
  const long long value = strtoll_l(prefix.c_str(), &end, 0, qz::qzStringUtils::GetCLocale());
  if (errno == ERANGE || end != prefix.c_str() + prefix.size() ||
      value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return -1;
  return static_cast<std::int32_t>(value);
}

/// What a mesh must hold before any of it is written: both buffers, 32-bit
/// indices, three position and three normal channels that lie inside the
/// vertex record, and arrays as long as the counts say.
bool IsSuitable(const qz::qzVertexBuffer* vertices, const qz::qzIndexBuffer* indices) {
  if (!vertices || !indices || indices->GetIndexType() != qz::qzIndexBuffer::IBT_32) return false;
  const qz::qzAttributes& layout = vertices->GetAttributes();
  if (layout.GetPositionChannels() != 3 || layout.GetNormalChannels() != 3) return false;
  const std::int64_t stride = vertices->GetVertexSizeByte();
  const std::int64_t position = layout.GetPositionOffsetByte();
  const std::int64_t normal = layout.GetNormalOffsetByte();
  if (position < 0 || normal < 0 || stride < position + std::int64_t(kChannelBytes) ||
      stride < normal + std::int64_t(kChannelBytes))
    return false;
  const std::int64_t count = vertices->GetVertexQuantity();
  if (count < 0 || count * stride > vertices->GetChannelQuantityByte() ||
      (count > 0 && !vertices->getDataByte()))
    return false;
  return indices->GetIndexQuantity() >= 0 && (indices->GetIndexQuantity() == 0 || indices->getData());
}

/// The decompressing filters a pack's container streams may need,
/// registered in the driver's stream for as long as the object lives.
class PackFilters {
public:
  explicit PackFilters(qz::qzUniversalStream& stream)
      : mStream(stream), mLzma(0x100000, 0x500000),
        mZip(qz::zip::ZipIoDeviceDeCompressor::ZLIB_CONTAINER, 0x100000, 0x400000) {
    mLzma.setRecycleMemory(true);
    mStream.registerIoDeviceDelegable(&mLzma);
    mStream.registerIoDeviceDelegable(&mZip);
  }
  ~PackFilters() {
    mStream.unregisterIoDeviceDelegable(&mZip);
    mStream.unregisterIoDeviceDelegable(&mLzma);
  }
  PackFilters(const PackFilters&) = delete;
  PackFilters& operator=(const PackFilters&) = delete;

private:
  qz::qzUniversalStream& mStream;
  qz::lzma::LzmaIoDeviceDeCompressor mLzma;
  qz::zip::ZipIoDeviceDeCompressor mZip;
};

} // namespace

bool MigrationStep_2_2_to_3_0::createLowDefinitionFile(
    const kv::migration::MigrationContext& context,
    qz::qzIoDeviceDelegable::DelegableType compressionKind) const {
  const std::string& folder = context.getParameters().mDataFolder;
  const std::string packPath = folder + "/low_0.bin";
  const std::string outputPath = folder + "/ld.ofgeom";
  if (writeLowDefinitionFile(context, packPath, outputPath, compressionKind))
    return qz::qzDirUtils::RemoveFileUtf8(packPath);
  // The pack stays, so that the migration can run again.
  qz::qzDirUtils::RemoveFileUtf8(outputPath);
  return false;
}

bool MigrationStep_2_2_to_3_0::writeLowDefinitionFile(
    const kv::migration::MigrationContext& context, const std::string& packPath,
    const std::string& outputPath, qz::qzIoDeviceDelegable::DelegableType compressionKind) const {
  kv::migration::steps::Progress() << "Starting Low def geometry file creation";
  const qz::qzTimer timer(true);
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(),
                                           context.getParameters().mPgParameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  unsigned count = 0;
  if (!locker.isConnectionValid() || !countLowDefinitionSourceModels(*locker.getConnection(), count))
    return false;

  kv::migration::steps::CompressedOutputFile output;
  if (!output.open(outputPath, compressionKind, kLevel, kCompressorMemory)) return false;
  const bool ok = output.finish(convertLowDefinitionPack(context, packPath, count, output.device()));
  if (ok)
    kv::migration::steps::Progress()
        << "Low def geometry file created in " << timer.getElapsedMs() << " ms";
  return ok;
}

bool MigrationStep_2_2_to_3_0::countLowDefinitionSourceModels(
    qz::pg::qzPostgreConnection& connection, unsigned& count) {
  qz::pg::qzPostgreSynchronousBinaryQuery query(connection, 1);
  if (!query.execSynchronous("SELECT count(source_model_build_id) FROM \"ZeRirAro\".\"SourceModels\" "
                             "AS sources WHERE (sources.lowdef_trlcount > 0);")) {
    Log(qz::CRITICAL) << "Fail to retrieve conf documents " << query.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& result = query.getResult();
  if (result.getRowCount() != 1 || result.getColumnCount() != 1) return false;
  count = static_cast<unsigned>(result.getValueAsInt64(0, 0));
  return true;
}

bool MigrationStep_2_2_to_3_0::convertLowDefinitionPack(
    const kv::migration::MigrationContext& context, const std::string& packPath,
    unsigned expectedCount, qz::qzIoDevice& output) const {
  if (!PutU32(output, kOutputVersion) || !PutU32(output, expectedCount)) return false;
  qz::qzUniversalStreamMeshDriver driver;
  const PackFilters filters(driver.editStream());

  std::ifstream pack(packPath, std::ios::binary);
  std::uint64_t packSize = 0;
  if (pack && pack.seekg(0, std::ios::end)) {
    packSize = static_cast<std::uint64_t>(pack.tellg());
    pack.seekg(0);
  }
  if (!pack) {
    Log(qz::CRITICAL) << "Fail to open " << packPath;
    return false;
  }
  char word[4];
  if (!pack.read(word, 4) || GetU32(word) != kPackVersion) {
    Log(qz::WARNING) << "Invalid pack file version " << packPath;
    return false;
  }
  if (!pack.read(word, 4)) {
    Log(qz::WARNING) << "Fail to read entry count " << packPath;
    return false;
  }
  // The table is checked against the file before it is allocated.
  const std::uint64_t entries = GetU32(word);
  std::vector<char> table;
  bool haveTable = packSize >= 8 + kEntryBytes * entries;
  if (haveTable) {
    table.resize(kEntryBytes * entries);
    haveTable = static_cast<bool>(pack.read(table.data(), std::streamsize(table.size())));
  }
  if (!haveTable) {
    Log(qz::WARNING) << "Fail to read header entries " << packPath;
    return false;
  }

  const bool& cancel = context.getCancelMigrationBoolRef();
  std::uint64_t position = 8 + kEntryBytes * entries;
  std::uint32_t written = 0;
  std::vector<char> entry;
  std::vector<char> scratch;
  qz::qzCoreMeshDriver::tObjects objects;
  for (std::uint64_t index = 0; index < entries; ++index) {
    const std::uint64_t offset = GetU32(table.data() + kEntryBytes * index + 4);
    const std::uint64_t size = GetU32(table.data() + kEntryBytes * index + 8);
    if (size != 0) {
      // Entries lie in increasing order without overlap, inside the file.
      if (offset < position || offset + size > packSize) return false;
      entry.resize(size);
      if (!pack.seekg(static_cast<std::streamoff>(offset)) ||
          !pack.read(entry.data(), static_cast<std::streamsize>(size)))
        return false;
      position = offset + size;

      objects.clear();
      qz::qzIoDeviceByteContainer<std::vector<char>> device(entry);
      qz::qzCatalog<qz::qzImage> images("images");
      if (!driver.loadMeshes(objects, device, nullptr, {}, images)) return false;
      std::vector<qz::qzTriMesh*> meshes;
      for (const auto& object : objects)
        if (object && object->IsDerived(qz::qzSpatial::TYPE))
          qz::qzMeshUtils::GetMeshes(meshes, static_cast<qz::qzSpatial*>(object.get()), false);
      if (!meshes.empty()) {
        ++written;
        if (!PutU32(output, static_cast<std::uint32_t>(index)) ||
            !PutU32(output, static_cast<std::uint32_t>(meshes.size())))
          return false;
        for (const qz::qzTriMesh* mesh : meshes)
          if (!writeLowDefinitionMesh(output, *mesh, scratch)) return false;
      }
    }
    if (cancel) return false;
  }
  return written == expectedCount;
}

bool MigrationStep_2_2_to_3_0::writeLowDefinitionMesh(qz::qzIoDevice& output,
                                                      const qz::qzTriMesh& mesh,
                                                      std::vector<char>& scratch) {
  const qz::qzVertexBuffer* vertices = mesh.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  if (!IsSuitable(vertices, indices)) return false;
  const qz::qzAttributes& layout = vertices->GetAttributes();
  const std::uint64_t count = static_cast<std::uint64_t>(vertices->GetVertexQuantity());
  const std::uint64_t stride = static_cast<std::uint64_t>(vertices->GetVertexSizeByte());
  const std::uint64_t position = static_cast<std::uint64_t>(layout.GetPositionOffsetByte());
  const std::uint64_t normal = static_cast<std::uint64_t>(layout.GetNormalOffsetByte());
  const char* data = reinterpret_cast<const char*>(vertices->getDataByte());
  if (!PutU32(output, static_cast<std::uint32_t>(MeshId(mesh.GetName()))) ||
      !PutU32(output, static_cast<std::uint32_t>(count)))
    return false;
  if (stride == kVertexBytes && position == 0 && normal == kChannelBytes) {
    if (!PutBytes(output, data, kVertexBytes * count)) return false;
  } else {
    scratch.resize(kVertexBytes * count);
    for (std::uint64_t k = 0; k < count; ++k) {
      std::copy_n(data + k * stride + position, kChannelBytes, scratch.data() + kVertexBytes * k);
      std::copy_n(data + k * stride + normal, kChannelBytes,
                  scratch.data() + kVertexBytes * k + kChannelBytes);
    }
    if (!PutBytes(output, scratch.data(), scratch.size())) return false;
  }
  const std::uint64_t indexCount = static_cast<std::uint64_t>(indices->GetIndexQuantity());
  return PutU32(output, static_cast<std::uint32_t>(indexCount)) &&
         PutBytes(output, indices->getData(), 4 * indexCount);
}
