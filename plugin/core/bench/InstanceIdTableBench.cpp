// The instance-id table of a build of 2M leaves through the table writer's
// compressor (LZMA, level 5, 3 MiB buffer) beside liblzma's
// lzma_easy_encoder at level 5 on the same bytes. Both sides compress the
// whole table in memory, once per iteration; the figure is input MB/s of
// wall time (our encoder runs on its device thread). Our
// output is checked to decode to the table with liblzma's reader of the
// .lzma container before the timing starts.
#include <LumerisPlugin/LocalBuildCacheBuilderWorker.h>

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <benchmark/benchmark.h>

#include <lzma.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kLeaves = 2000000;
constexpr qz::qzIoDeviceDelegable::DelegableType kLzmaDevice = 259;

/// Version 1, the largest geometry id, N, then N geometry ids: leaves of a
/// build share geometries in runs, as instances of one part do.
const std::vector<char>& table() {
  static const std::vector<char> bytes = [] {
    std::vector<std::int32_t> words{1, 0, std::int32_t(kLeaves)};
    std::uint32_t state = 12345;
    std::int32_t geometry = 1;
    std::int32_t largest = 0;
    for (std::uint32_t i = 0; i < kLeaves; ++i) {
      state = state * 1664525u + 1013904223u;
      if ((state >> 28) < 3) geometry += 1 + std::int32_t((state >> 8) % 40);
      largest = std::max(largest, geometry);
      words.push_back(geometry);
    }
    words[1] = largest;
    std::vector<char> out(words.size() * 4);
    std::memcpy(out.data(), words.data(), out.size());
    return out;
  }();
  return bytes;
}

bool ours(const std::vector<char>& input, std::vector<char>& output) {
  output.clear();
  qz::qzIoDeviceByteContainer<std::vector<char>> target(output);
  auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(
      kLzmaDevice, kv::LocalBuildCacheBuilderWorker::kInstanceIdTableLevel,
      kv::LocalBuildCacheBuilderWorker::kInstanceIdTableBuffer);
  if (!compressor || !compressor->beginDelegation(&target)) return false;
  const bool written = compressor->writeBytes(input.data(), input.size()) == input.size();
  return compressor->endDelegation() && written;
}

bool theirs(const std::vector<char>& input, std::vector<char>& output) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_easy_encoder(&stream, 5, LZMA_CHECK_CRC64) != LZMA_OK) return false;
  output.resize(lzma_stream_buffer_bound(input.size()));
  stream.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
  stream.avail_in = input.size();
  stream.next_out = reinterpret_cast<std::uint8_t*>(output.data());
  stream.avail_out = output.size();
  const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
  output.resize(output.size() - stream.avail_out);
  lzma_end(&stream);
  return ret == LZMA_STREAM_END;
}

/// What liblzma's reader of the .lzma container gives back: the stream is
/// that container without its size field, which "unknown" (all ones) fills.
bool decodesTo(const std::vector<char>& compressed, const std::vector<char>& expected) {
  if (compressed.size() < 5) return false;
  std::vector<char> container(compressed.begin(), compressed.begin() + 5);
  container.insert(container.end(), 8, char(0xFF));
  container.insert(container.end(), compressed.begin() + 5, compressed.end());
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) return false;
  std::vector<char> plain(expected.size() + 1);
  stream.next_in = reinterpret_cast<const std::uint8_t*>(container.data());
  stream.avail_in = container.size();
  stream.next_out = reinterpret_cast<std::uint8_t*>(plain.data());
  stream.avail_out = plain.size();
  const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
  plain.resize(plain.size() - stream.avail_out);
  lzma_end(&stream);
  return (ret == LZMA_STREAM_END || ret == LZMA_OK) && plain == expected;
}

void BM_InstanceIdTableOurLzma(benchmark::State& state) {
  const std::vector<char>& input = table();
  std::vector<char> output;
  if (!ours(input, output) || !decodesTo(output, input)) {
    state.SkipWithError("the compressed table does not decode to the table");
    return;
  }
  for (auto _ : state) {
    if (!ours(input, output)) state.SkipWithError("compression failed");
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
  state.counters["ratio"] = double(input.size()) / double(output.size());
}

void BM_InstanceIdTableLiblzmaEasy(benchmark::State& state) {
  const std::vector<char>& input = table();
  std::vector<char> output;
  for (auto _ : state) {
    if (!theirs(input, output)) state.SkipWithError("compression failed");
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
  state.counters["ratio"] = double(input.size()) / double(output.size());
}

} // namespace

BENCHMARK(BM_InstanceIdTableOurLzma)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_InstanceIdTableLiblzmaEasy)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
