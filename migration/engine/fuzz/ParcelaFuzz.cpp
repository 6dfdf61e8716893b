// Feeds arbitrary bytes to the packed-build readers: as a plain header
// (PARCELA_FUZZ_HEADER) or as a decrypted entry stream. They must fail
// cleanly, never read out of bounds nor allocate what the input does not
// hold.

#include <MigrationEngine/BuildPacker.h>

#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void Discard(const std::string&, qz::qzLogType, const std::string&, void*) {}

struct Setup {
  Setup() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::qzLog::edit().installCustomHandler(&Discard, nullptr);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  std::vector<char> bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  qz::qzIoDeviceByteContainer<std::vector<char>> device(bytes);
#ifdef PARCELA_FUZZ_HEADER
  kv::migration::buildpacker::ParcelaHeader header;
  std::string error;
  kv::migration::buildpacker::ReadParcelaHeader(device, size, header, error);
#else
  kv::migration::buildpacker::ParcelaEntryReader entries(device);
  std::vector<char> sink(4096);
  std::string name;
  std::uint64_t length = 0;
  while (entries.next(name, length) == kv::migration::buildpacker::ParcelaEntryReader::ES_Entry) {
    if (!kv::migration::buildpacker::IsSafeEntryName(name)) __builtin_trap();
    while (entries.getRemaining() != 0)
      if (entries.readData(sink.data(), sink.size()) == 0) return 0;
  }
#endif
  return 0;
}
