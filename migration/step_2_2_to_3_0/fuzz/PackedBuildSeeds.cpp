// Writes the seeds of the package harnesses (see PackedBuildFuzz.cpp) into
// the three corpus folders below the given one: version 2 "data.cdb" packs
// (stored and zlib), ".vis" files, and "low_0.bin" packs of container
// streams (plain and zlib-filtered) with a mesh each. Run by hand when a
// format changes:
//   Step_2_2_to_3_0FuzzSeeds migration/step_2_2_to_3_0/fuzz

#include <qzCompress/ZipIoDeviceCompressor.h>
#include <qzCompress/qzCompressInit.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzUniversalStreamMeshDriver.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzSystemInit.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Four bytes, least significant first: 258 becomes 02 01 00 00.
std::string U32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The folder must already exist, since an ofstream creates no directories; otherwise the result is
// false.
bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

std::string Compressed(std::uint32_t kind, const std::string& plain) {
  std::vector<char> bytes;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(bytes);
  auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(kind, 6, 1u << 20);
  if (!compressor || !compressor->beginDelegation(&device)) return {};
  compressor->writeBytes(plain.data(), plain.size());
  // Ending the delegation pushes out what the compressor still holds, so bytes is complete only
  // after it.
  if (!compressor->endDelegation()) return {};
  return std::string(bytes.begin(), bytes.end());
}

// The version and the kind stay uncompressed in front; all the records, each a length and its
// text, form one compressed stream behind them.
std::string CouchPack(std::uint32_t kind, const std::vector<std::string>& documents) {
  std::string records;
  for (const std::string& document : documents)
    records += U32(static_cast<std::uint32_t>(document.size())) + document;
  return U32(2) + U32(kind) + Compressed(kind, records);
}

// Builds the version, n, n + 1 increasing values, n pairs and 60 filler bytes per item. For n = 3
// the values are 0, 2, 4 and a closing 6, the pairs (1, 7), (1, 8) and (1, 9), and the whole takes
// 8 + 16 + 24 + 180 = 228 bytes. For n = 0 only three words remain.
std::string Visibility(std::uint32_t n) {
  std::string bytes = U32(2) + U32(n);
  for (std::uint32_t v = 0; v < n; ++v) bytes += U32(2 * v);
  bytes += U32(2 * n);
  for (std::uint32_t v = 0; v < n; ++v) bytes += U32(1) + U32(v + 7);
  return bytes + std::string(60 * n, '\x01');
}

// Saves one triangle under the given name; an empty string means the save failed, which main
// checks.
std::string Qub(const std::string& name, bool zlib) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  auto* vertices = new qz::qzVertexBuffer(layout, 3);
  // Sets x of the first vertex, y of the second and z of the third to 1.
  for (int k = 0; k < 3; ++k) vertices->PositionTuple(k)[k] = 1.0f;
  auto* indices = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < 3; ++i) indices->getData()[i] = i;
  auto* mesh = new qz::qzTriMesh(vertices, indices);
  mesh->SetName(name);
  qz::qzPointer<qz::qzNode> node = new qz::qzNode();
  node->attachChild(mesh);

  qz::qzUniversalStreamMeshDriver driver;
  qz::zip::ZipIoDeviceCompressor filter(qz::zip::ZipIoDeviceCompressor::ZLIB_CONTAINER, 1u << 20);
  if (zlib) {
    driver.editStream().registerIoDeviceDelegable(&filter);
    driver.editStream().setSaveDelegableChain({258});
  }
  std::vector<char> bytes;
  qz::qzIoDeviceByteContainer<std::vector<char>> device(bytes);
  qz::qzCatalog<qz::qzImage> images("images");
  const bool saved = driver.saveMeshes({node.get()}, device, nullptr, {}, false);
  // The filter is declared after the driver and so destroyed before it; unregistering keeps the
  // driver from holding a dangling pointer.
  if (zlib) driver.editStream().unregisterIoDeviceDelegable(&filter);
  return saved ? std::string(bytes.begin(), bytes.end()) : std::string();
}

/// The expected group count, then the pack: entries back to back after the table.
std::string LowPack(std::uint8_t groups, const std::vector<std::string>& entries) {
  std::string table;
  std::string data;
  // Offsets count from the version word, not from the leading group byte, which the harness
  // strips. Two header words and three words per entry put the data of three entries at 8 + 36 =
  // 44.
  const std::uint32_t start = 8 + 12 * static_cast<std::uint32_t>(entries.size());
  for (const std::string& entry : entries) {
    // An empty entry gets offset 0 and size 0. With a first entry of 100 bytes, an empty one and a
    // third, the offsets are 44, 0 and 144.
    table += U32(0) + U32(entry.empty() ? 0 : start + static_cast<std::uint32_t>(data.size())) +
             U32(static_cast<std::uint32_t>(entry.size()));
    data += entry;
  }
  return std::string(1, static_cast<char>(groups)) + U32(3) +
         U32(static_cast<std::uint32_t>(entries.size())) + table + data;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <fuzz folder>\n", argv[0]);
    return 2;
  }
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::initializeCompress();
  qz::initializeQzSceneGraph();
  const std::string folder = argv[1];
  // The third document has "id" in place of "_id", and the last repeats its name c1 under "_id".
  const std::vector<std::string> documents = {
      R"({"_id":"com.3davavi:scripts","_rev":"2-a","type":"conf","version":"5.0"})",
      R"({"_id":"l1","type":"linkmetadata","ts":5})",
      R"({"id":"c1","type":"conf","ts":3})",
      R"({"_id":"com.3davavi:projectstatus","type":"projectdocument"})",
      R"({"_id":"c1","type":"conf"})"};
  const std::string plainQub = Qub("12_a", false);
  const std::string zlibQub = Qub("0x10_b", true);
  bool ok = !plainQub.empty() && !zlibQub.empty();
  // Write stands before "&& ok" so that each seed is still attempted after an earlier one failed.
  ok = Write(folder + "/corpus-couchdump/stored", CouchPack(257, documents)) && ok;
  ok = Write(folder + "/corpus-couchdump/zlib", CouchPack(258, documents)) && ok;
  // The harness takes the lowest bit of the first byte as its choice of compression: 1 here
  // selects 258, the zero byte below 257.
  ok = Write(folder + "/corpus-visibility/three", "\x01" + Visibility(3)) && ok;
  // The zero byte needs the counted constructor, as a "\0" literal would convert to an empty
  // string.
  ok = Write(folder + "/corpus-visibility/empty", std::string(1, '\0') + Visibility(0)) && ok;
  ok = Write(folder + "/corpus-lowpack/two-entries", LowPack(2, {plainQub, "", zlibQub})) && ok;
  ok = Write(folder + "/corpus-lowpack/no-data", LowPack(0, {"", ""})) && ok;
  // Shut down in the reverse order of the initialization, once no mesh or compressor is in use.
  qz::terminateQzSceneGraph();
  qz::terminateCompress();
  qz::terminateQzSystem();
  if (!ok) std::fprintf(stderr, "a seed could not be written\n");
  return ok ? 0 : 1;
}
