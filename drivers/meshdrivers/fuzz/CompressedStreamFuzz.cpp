// A compressed object-stream file from the fuzzer's bytes, loaded as the
// "qez" driver loads one. The first byte chooses: bit 0, the rest is the
// object data, compressed here into a file (so that mutations reach the
// object reader behind inflate); otherwise the rest is the file itself
// (header, zlib wrapper and deflate data as they come); bit 1, 64-byte
// buffers instead of the driver's 1 MiB. Whatever the bytes, the load ends
// with an answer and without touching memory it does not own.
#include <qzMeshDrivers/qzCompressedFileStream.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

namespace {

void setUp() {
  static const bool done = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    for (qz::qzLogType type : {qz::DEBUG, qz::INFO, qz::WARNING, qz::CRITICAL})
      qz::qzLog::edit().setLogTypeEnabled(type, false);
    std::cout.setstate(std::ios::failbit);
    std::cerr.setstate(std::ios::failbit);
    return true;
  }();
  (void)done;
}

std::string compressedFile(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string file(4 + size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&file[4]), &size, reinterpret_cast<const Bytef*>(data.data()),
                uLong(data.size()), 6) != Z_OK)
    return std::string();
  file.resize(4 + size);
  return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setUp();
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string file = selector & 1 ? compressedFile(rest) : rest;
  qz::qzIoDeviceByteContainer<std::string> device(file);
  qz::qzCompressedFileStream stream(selector & 2 ? 64 : 1048576, -1);
  stream.Load(device, "fuzz.qez");
  return 0;
}
