// JSON document packs with LZMA beside raw LZMA SDK calls on the same bytes:
// QZ_BENCH_DOCUMENTS documents of 1 KiB (default 1,000,000), as many runs
// as fill the minimum time, so that repetitions can be compared; any case
// can run alone (a read case makes its input first, outside the timing).
// The pack writes to and reads from a file in $TMPDIR; the raw calls work in
// memory, so the ratio also carries the file's cost.

#include <MigrationEngine/JsonDocumentPackReader.h>
#include <MigrationEngine/JsonDocumentPackWriter.h>

#include <qzCompress/qzCompressInit.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>

#include <LzmaDec.h>
#include <LzmaEnc.h>

#include "RawLzmaSdk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// The level the compression benchmarks of qzCompress use.
constexpr int kLevel = 1;
constexpr std::size_t kDocumentSize = 1024;

std::size_t DocumentCount() {
  const char* text = std::getenv("QZ_BENCH_DOCUMENTS");
  return text ? std::strtoull(text, nullptr, 10) : 1000000;
}

// Documents that compress like real ones: the same field names in every
// document, values drawn from small vocabularies and counters.
std::string Document(std::size_t index) {
  static const char* const kinds[] = {"annotation", "camera", "layer", "legend", "slide"};
  static const char* const users[] = {"alice", "bob", "carol", "dave"};
  std::string document = "{\"_id\":\"" + std::to_string(1000000 + index) + "\",\"type\":\"" +
                         kinds[index % 5] + "\",\"owner\":\"" + users[index % 4] +
                         "\",\"items\":[";
  for (std::size_t item = 0; document.size() < kDocumentSize - 64; ++item)
    document += "{\"pid\":" + std::to_string((index * 31 + item * 7) % 50000) +
                ",\"visible\":" + ((index + item) % 3 ? "true" : "false") + "},";
  document += "{}]}";
  document.resize(kDocumentSize, ' ');
  return document;
}

const std::string& PlainRecords() {
  static const std::string plain = [] {
    std::string bytes;
    const std::size_t count = DocumentCount();
    bytes.reserve(count * (kDocumentSize + 4));
    for (std::size_t i = 0; i < count; ++i) {
      const std::string document = Document(i);
      const std::uint32_t length = static_cast<std::uint32_t>(document.size());
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((length >> (8 * b)) & 0xFF));
      bytes += document;
    }
    return bytes;
  }();
  return plain;
}

std::string PackPath() {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder ? folder : "/tmp") + "/qz-pack-bench-" + std::to_string(getpid()) + ".cdb";
}

// The pack that the read cases decode; PackWrite leaves one behind, and a
// read case run without it (a filtered run) writes it first, untimed.
bool gPackWritten = false;

bool WritePack() {
  const std::string& plain = PlainRecords();
  kv::JsonDocumentPackWriter writer;
  writer.initJsonDocumentPack(PackPath(), 259, kLevel);
  for (std::size_t at = 0; at < plain.size(); at += kDocumentSize + 4)
    writer.addDocument(plain.data() + at + 4, kDocumentSize);
  gPackWritten = writer.closeJsonDocumentPack();
  return gPackWritten;
}

bool HavePack(benchmark::State& state) {
  if (gPackWritten || WritePack()) return true;
  state.SkipWithError("pack not written");
  return false;
}

void PackWrite(benchmark::State& state) {
  for (auto _ : state)
    if (!WritePack()) state.SkipWithError("pack not written");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlainRecords().size()));
}

class CountingReader : public kv::JsonDocumentPackReader {
public:
  std::uint64_t mBytes = 0;

protected:
  void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType) override {}
  bool onDocument(const char*, std::uint64_t count) override {
    mBytes += count;
    return true;
  }
  void onEndReadPack() override {}
};

void PackRead(benchmark::State& state) {
  if (!HavePack(state)) return;
  for (auto _ : state) {
    CountingReader reader;
    if (!reader.readJsonDocumentPack(PackPath())) state.SkipWithError("pack not read");
    benchmark::DoNotOptimize(reader.mBytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlainRecords().size()));
}

// The decompressor device alone over the same pack, no records parsed: what
// qzCompress costs beside the raw calls, so that the pack's own share shows.
void DeviceRead(benchmark::State& state) {
  if (!HavePack(state)) return;
  for (auto _ : state) {
    std::ifstream file(PackPath(), std::ios::binary);
    file.seekg(16);
    qz::qzIoDeviceStdStreamProxy device(&file, nullptr);
    auto decompressor = qz::qzIoDeviceCompressFactory::CreateDeCompressor(
        259, kv::JsonDocumentPackReader::kDefaultDecompressorMemory);
    decompressor->beginDelegation(&device);
    std::vector<char> buffer(256 << 10);
    std::uint64_t total = 0;
    while (const std::uint64_t got = decompressor->readBytes(buffer.data(), buffer.size()))
      total += got;
    decompressor->endDelegation();
    if (total != PlainRecords().size()) state.SkipWithError("pack stream not decoded");
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlainRecords().size()));
}

// The raw stream that RawLzmaDecode decodes; RawLzmaEncode leaves one
// behind, and RawLzmaDecode run without it encodes it first, untimed.
std::string& RawStream() {
  static std::string stream;
  return stream;
}

void EncodeRawStream() {
  std::string& sink = RawStream();
  sink.clear();
  qzbench::MemoryInStream in{{&qzbench::ReadMemory}, &PlainRecords()};
  qzbench::MemoryOutStream out{{&qzbench::WriteMemory}, &sink};
  qzbench::RawLzmaEncode(&in.mFace, &out.mFace, kLevel, &qzbench::gRawLzmaHeap);
}

void RawLzmaEncode(benchmark::State& state) {
  for (auto _ : state) EncodeRawStream();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlainRecords().size()));
}

void RawLzmaDecode(benchmark::State& state) {
  if (RawStream().size() <= LZMA_PROPS_SIZE) EncodeRawStream();
  const std::string& stream = RawStream();
  if (stream.size() <= LZMA_PROPS_SIZE) {
    state.SkipWithError("raw stream not encoded");
    return;
  }
  std::string out(1 << 20, '\0');
  for (auto _ : state) {
    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    LzmaDec_Allocate(&decoder, reinterpret_cast<const Byte*>(stream.data()), LZMA_PROPS_SIZE,
                     &qzbench::gRawLzmaHeap);
    LzmaDec_Init(&decoder);
    std::size_t at = LZMA_PROPS_SIZE;
    std::uint64_t total = 0;
    ELzmaStatus status = LZMA_STATUS_NOT_FINISHED;
    while (status != LZMA_STATUS_FINISHED_WITH_MARK) {
      SizeT inSize = stream.size() - at;
      SizeT outSize = out.size();
      if (LzmaDec_DecodeToBuf(&decoder, reinterpret_cast<Byte*>(out.data()), &outSize,
                              reinterpret_cast<const Byte*>(stream.data() + at), &inSize,
                              LZMA_FINISH_ANY, &status) != SZ_OK ||
          (inSize == 0 && outSize == 0))
        break;
      at += inSize;
      total += outSize;
    }
    LzmaDec_Free(&decoder, &qzbench::gRawLzmaHeap);
    if (total != PlainRecords().size()) state.SkipWithError("raw stream not decoded");
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PlainRecords().size()));
}

struct Libraries {
  Libraries() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeCompress();
  }
  ~Libraries() {
    unlink(PackPath().c_str());
    qz::terminateCompress();
    qz::terminateQzSystem();
  }
} gLibraries;

BENCHMARK(PackWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawLzmaEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PackRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeviceRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawLzmaDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
