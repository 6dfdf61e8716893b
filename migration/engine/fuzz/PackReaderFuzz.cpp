// Feeds arbitrary bytes to the pack reader as a pack file: it must fail
// cleanly, never read out of bounds nor allocate what the input does not hold.

#include <MigrationEngine/JsonDocumentPackReader.h>

#include <qzCompress/qzCompressInit.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

class Reader : public kv::JsonDocumentPackReader {
protected:
  void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType) override {}
  bool onDocument(const char* bytes, std::uint64_t count) override {
    volatile char sink = count ? bytes[count - 1] : 0;
    (void)sink;
    return true;
  }
  void onEndReadPack() override {}
};

void Discard(const std::string&, qz::qzLogType, const std::string&, void*) {}

struct Setup {
  int mFile = -1;
  std::string mPath;
  Setup() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeCompress();
    qz::qzLog::edit().installCustomHandler(&Discard, nullptr);
    mFile = memfd_create("pack", 0);
    mPath = "/proc/self/fd/" + std::to_string(mFile);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  if (ftruncate(setup.mFile, 0) != 0 || pwrite(setup.mFile, data, size, 0) != static_cast<ssize_t>(size))
    return 0;
  Reader reader;
  reader.setMaxDocumentSize(1 << 20);
  reader.setDecompressorMemory(256 << 10);
  reader.readJsonDocumentPack(setup.mPath);
  return 0;
}
