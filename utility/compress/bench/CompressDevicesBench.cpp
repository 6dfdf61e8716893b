// Each compression device beside raw calls of the same codec on the same
// buffers: the vertex and index buffers of a dense grid mesh (positions and
// normals as floats, 32-bit triangle indices), 100 MB by default
// (QZ_BENCH_MB sets the size). The figure that counts is the ratio of the
// device's throughput to the raw codec's. Both sides stream the same way:
// plain bytes in 1 MiB pieces, compressed bytes in the pieces of the
// factory's buffers (3 MiB of memory), through the codecs' streaming calls.
// Brotli runs at quality 5 and LZMA at level 1 on both sides, so that a run
// stays within minutes.

#include <qzCompress/qzCompressInit.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <zlib.h>

#include <LzmaDec.h>
#include <LzmaEnc.h>

#include "RawLzmaSdk.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The budget handed to the factory for each device. The raw decoders split the same figure by
// hand, 786,432 bytes (a quarter) of input per piece and 2,359,296 bytes (three quarters) of
// output, so changing it moves both sides together.
constexpr std::uint64_t kMemory = 3 * 1024 * 1024;
constexpr std::size_t kChunk = 1 << 20;

using MemoryDevice = qz::qzIoDeviceByteContainer<std::string>;

// Built on the first call and kept for the whole run, so every benchmark works on identical bytes
// and QZ_BENCH_MB is read only once. Callers get a reference to the one shared string.
const std::string& meshBuffers() {
  static const std::string bytes = [] {
    const char* text = std::getenv("QZ_BENCH_MB");
    // Megabytes are decimal here. By default total is 100,000,000, which over 48 gives a side of
    // 1443; the border has no cells, so the result is 99,878,712 bytes, slightly under the
    // request. Compare against meshBuffers().size(), not against the requested size.
    const std::size_t total = (text ? std::strtoull(text, nullptr, 10) : 100) * 1000 * 1000;
    // Per grid vertex: 6 floats (24 bytes) and 6 indices (24 bytes).
    const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(total) / 48.0));
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    vertices.reserve(side * side * 6);
    indices.reserve(side * side * 6);
    for (std::size_t y = 0; y < side; ++y)
      for (std::size_t x = 0; x < side; ++x) {
        const float fx = static_cast<float>(x) * 0.01f;
        const float fy = static_cast<float>(y) * 0.01f;
        const float z = 0.3f * std::sin(fx * 3.0f) * std::cos(fy * 2.0f);
        // The z and the normal vary smoothly, while the normal's x repeats in every row and its y
        // and z are constant. This mix decides how well the codecs compress, so changing the
        // formula makes figures incomparable with earlier runs.
        vertices.insert(vertices.end(), {fx, fy, z, -0.9f * std::cos(fx * 3.0f), 0.2f, 1.0f});
        // The last column and the last row start no cell, since their right or lower neighbour
        // would lie outside the grid.
        if (x + 1 < side && y + 1 < side) {
          const auto i = static_cast<std::uint32_t>(y * side + x);
          const auto s = static_cast<std::uint32_t>(side);
          // Two triangles share the diagonal from i + 1 to i + s. With a side of 1443 the first
          // cell gives 0, 1, 1443 and 1, 1444, 1443.
          indices.insert(indices.end(), {i, i + 1, i + s, i + 1, i + s + 1, i + s});
        }
      }
    // Floats and indices are both 4 bytes wide. All vertices come before all indices, so the
    // codecs meet two different kinds of data, each about half of the buffer.
    std::string all(reinterpret_cast<const char*>(vertices.data()), vertices.size() * 4);
    all.append(reinterpret_cast<const char*>(indices.data()), indices.size() * 4);
    return all;
  }();
  return bytes;
}

// The benchmark library may call a benchmark function several times; the static makes the set-up
// run once per process.
void initialise() {
  static const bool done = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeCompress();
    return true;
  }();
  (void)done;
}

/// Every decoder, device or raw, must end its stream cleanly with every byte
/// back, or its figure is not a decompression's.
void checkDecoded(benchmark::State& state, bool ended, std::uint64_t total) {
  // An unclean end is reported ahead of a wrong count. Only the number of bytes is compared, not
  // their contents, so the check costs next to nothing inside the timed loop.
  if (!ended)
    state.SkipWithError("decoder: stream did not end cleanly");
  else if (total != meshBuffers().size())
    state.SkipWithError("decoder: wrong number of bytes");
  benchmark::DoNotOptimize(total);
}

// The raw benchmarks repeat these levels as literals: 5 for zlib and Brotli, 1 for LZMA. Change
// both places together, or the ratios compare different settings.
int levelOf(int type) { return type == 260 ? 5 : (type == 259 ? 1 : 5); }

// Serves as the timed work of DeviceCompress and as the untimed set-up of all the decompression
// benchmarks, so a device and its raw codec decode streams made in the same way.
std::string compressWithDevice(int type) {
  // A new device per call puts its creation inside the timing, as the raw loops also create their
  // encoder in each iteration.
  auto device = qz::qzIoDeviceCompressFactory::CreateCompressor(type, levelOf(type), kMemory);
  std::string compressed;
  compressed.reserve(meshBuffers().size() / 2);
  MemoryDevice sink(compressed);
  device->beginDelegation(&sink);
  const std::string& plain = meshBuffers();
  for (std::size_t at = 0; at < plain.size(); at += kChunk)
    device->writeBytes(plain.data() + at, std::min(kChunk, plain.size() - at));
  // The stream is complete only after this call, so the string must not be used before it.
  device->endDelegation();
  return compressed;
}

void DeviceCompress(benchmark::State& state, int type) {
  initialise();
  for (auto _ : state) benchmark::DoNotOptimize(compressWithDevice(type).size());
  // Throughput counts plain bytes, not compressed ones, so compression and decompression figures
  // share one unit.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * meshBuffers().size()));
}

void DeviceDecompress(benchmark::State& state, int type) {
  initialise();
  std::string compressed = compressWithDevice(type);
  MemoryDevice stream(compressed);
  std::string plain(kChunk, '\0');
  // One device serves all iterations, opened and closed again by each delegation, whereas the raw
  // decoders build their state anew each time.
  auto device = qz::qzIoDeviceCompressFactory::CreateDeCompressor(type, kMemory);
  for (auto _ : state) {
    // The previous iteration left the stream read to its end, so it has to be rewound before the
    // device attaches to it.
    stream.seekg(0, qz::qzIoDevice::FROM_BEGIN);
    device->beginDelegation(&stream);
    std::uint64_t total = 0;
    while (total < meshBuffers().size()) {
      const std::uint64_t got = device->readBytes(plain.data(), kChunk);
      // A read of nothing before the expected total would otherwise repeat forever; the short
      // total is then reported by checkDecoded.
      if (got == 0) break;
      total += got;
    }
    const bool ended = device->endDelegation();
    checkDecoded(state, ended, total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * meshBuffers().size()));
}

// ---- raw zlib ---------------------------------------------------------------

void RawZlibCompress(benchmark::State& state) {
  const std::string& plain = meshBuffers();
  std::string out(kMemory, '\0');
  for (auto _ : state) {
    std::string sink;
    sink.reserve(plain.size() / 2);
    z_stream z{};
    // A window of 15 bits with positive sign selects the zlib wrapper, which inflateInit2 below
    // also expects.
    deflateInit2(&z, 5, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    for (std::size_t at = 0; at <= plain.size(); at += kChunk) {
      // The last piece is recognised by where it ends, so an input of exactly 2 MiB finishes with
      // its second piece. The <= in the loop lets an empty input still make one Z_FINISH round.
      const bool last = at + kChunk >= plain.size();
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data() + at));
      z.avail_in = static_cast<uInt>(std::min(kChunk, plain.size() - at));
      int result;
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        // Under Z_FINISH output can still be pending after all input is taken, so only
        // Z_STREAM_END ends the last piece. For earlier pieces it is enough that the input is used
        // up; pending output comes with later calls.
        sink.append(out.data(), out.size() - z.avail_out);
      } while (last ? result != Z_STREAM_END : z.avail_in > 0);
      if (last) break;
    }
    deflateEnd(&z);
    benchmark::DoNotOptimize(sink.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void RawZlibDecompress(benchmark::State& state) {
  const std::string stream = compressWithDevice(258);
  std::string out(kMemory * 3 / 4, '\0');
  for (auto _ : state) {
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK) {
      state.SkipWithError("inflateInit2 failed");
      return;
    }
    std::uint64_t total = 0;
    int result = Z_OK;
    // The result also steers this loop: Z_STREAM_END or an error stops the feeding, and a stream
    // that runs out early leaves Z_OK, which checkDecoded then sees as not ended.
    for (std::size_t at = 0; at < stream.size() && result == Z_OK; at += kMemory / 4) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + at));
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(kMemory / 4, stream.size() - at));
      // Until the piece is used up and the output drained, the stream ends
      // or an error stops it; Z_BUF_ERROR with the piece used up only asks
      // for the next piece.
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        result = inflate(&z, Z_NO_FLUSH);
        total += out.size() - z.avail_out;
      } while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
      // Happens when a piece ends just as the output buffer fills: the extra call made to drain it
      // finds neither input nor output to handle.
      if (result == Z_BUF_ERROR && z.avail_in == 0) result = Z_OK;
    }
    inflateEnd(&z);
    checkDecoded(state, result == Z_STREAM_END, total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * meshBuffers().size()));
}

// ---- raw Brotli ---------------------------------------------------------------

void RawBrotliCompress(benchmark::State& state) {
  const std::string& plain = meshBuffers();
  std::string out(1 << 20, '\0');
  for (auto _ : state) {
    std::string sink;
    sink.reserve(plain.size() / 2);
    BrotliEncoderState* encoder = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(encoder, BROTLI_PARAM_QUALITY, 5);
    // Feeds one piece and collects what the encoder gives out. The body runs at least once, so a
    // finish without data still reaches the encoder, and it repeats until input, pending output
    // and, for a finish, the stream itself are done.
    const auto pump = [&](BrotliEncoderOperation operation, const char* data, std::size_t size) {
      std::size_t availableIn = size;
      const auto* nextIn = reinterpret_cast<const std::uint8_t*>(data);
      do {
        std::size_t availableOut = out.size();
        auto* nextOut = reinterpret_cast<std::uint8_t*>(out.data());
        BrotliEncoderCompressStream(encoder, operation, &availableIn, &nextIn, &availableOut,
                                    &nextOut, nullptr);
        sink.append(out.data(), out.size() - availableOut);
      } while (availableIn > 0 || BrotliEncoderHasMoreOutput(encoder) ||
               (operation == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(encoder)));
    };
    for (std::size_t at = 0; at < plain.size(); at += kChunk)
      pump(BROTLI_OPERATION_PROCESS, plain.data() + at, std::min(kChunk, plain.size() - at));
    // Ends the stream in a call of its own, where the zlib loop finishes together with its last
    // piece.
    pump(BROTLI_OPERATION_FINISH, nullptr, 0);
    BrotliEncoderDestroyInstance(encoder);
    benchmark::DoNotOptimize(sink.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void RawBrotliDecompress(benchmark::State& state) {
  const std::string stream = compressWithDevice(260);
  std::string out(kMemory * 3 / 4, '\0');
  for (auto _ : state) {
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::uint64_t total = 0;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    for (std::size_t at = 0; at < stream.size() && result != BROTLI_DECODER_RESULT_SUCCESS;
         at += kMemory / 4) {
      std::size_t availableIn = std::min<std::size_t>(kMemory / 4, stream.size() - at);
      const auto* nextIn = reinterpret_cast<const std::uint8_t*>(stream.data() + at);
      do {
        std::size_t availableOut = out.size();
        auto* nextOut = reinterpret_cast<std::uint8_t*>(out.data());
        // Asking for more input means the piece is fully consumed, which is why the outer loop can
        // advance by a whole piece.
        result = BrotliDecoderDecompressStream(decoder, &availableIn, &nextIn, &availableOut,
                                               &nextOut, nullptr);
        total += out.size() - availableOut;
      } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    }
    BrotliDecoderDestroyInstance(decoder);
    checkDecoded(state, result == BROTLI_DECODER_RESULT_SUCCESS, total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * meshBuffers().size()));
}

// ---- raw LZMA SDK -------------------------------------------------------------

using qzbench::gRawLzmaHeap;

void RawLzmaCompress(benchmark::State& state) {
  const std::string& plain = meshBuffers();
  for (auto _ : state) {
    std::string sink;
    sink.reserve(plain.size() / 2);
    // Input in the devices' read size, output appended to a string.
    qzbench::MemoryInStream in{{&qzbench::ReadMemory}, &plain, 0, kChunk};
    qzbench::MemoryOutStream out{{&qzbench::WriteMemory}, &sink};
    qzbench::RawLzmaEncode(&in.mFace, &out.mFace, 1, &gRawLzmaHeap);
    benchmark::DoNotOptimize(sink.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void RawLzmaDecompress(benchmark::State& state) {
  const std::string stream = compressWithDevice(259);
  std::string out(kMemory * 3 / 4, '\0');
  for (auto _ : state) {
    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    // The stream opens with the five property bytes, which size the decoder's memory; the
    // compressed data starts right after them.
    LzmaDec_Allocate(&decoder, reinterpret_cast<const Byte*>(stream.data()), LZMA_PROPS_SIZE,
                     &gRawLzmaHeap);
    LzmaDec_Init(&decoder);
    std::size_t at = LZMA_PROPS_SIZE;
    std::uint64_t total = 0;
    ELzmaStatus status = LZMA_STATUS_NOT_FINISHED;
    // The properties carry no plain size, so the end mark is what tells that the stream is
    // complete.
    while (status != LZMA_STATUS_FINISHED_WITH_MARK) {
      // Both sizes go in as capacities and come back as the amounts used. The decoder may stop at
      // a full output buffer with input left over, so the position advances by what was consumed.
      // A step that moves neither ends the loop, as on a truncated stream.
      SizeT inSize = std::min<std::size_t>(kMemory / 4, stream.size() - at);
      SizeT outSize = out.size();
      if (LzmaDec_DecodeToBuf(&decoder, reinterpret_cast<Byte*>(out.data()), &outSize,
                              reinterpret_cast<const Byte*>(stream.data() + at), &inSize,
                              LZMA_FINISH_ANY, &status) != SZ_OK ||
          (inSize == 0 && outSize == 0))
        break;
      at += inSize;
      total += outSize;
    }
    LzmaDec_Free(&decoder, &gRawLzmaHeap);
    checkDecoded(state, status == LZMA_STATUS_FINISHED_WITH_MARK, total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * meshBuffers().size()));
}

// Each device is registered just before its raw counterpart, so the two lines to divide stand
// together in the report. Rates are taken from wall-clock time.
BENCHMARK_CAPTURE(DeviceCompress, Deflate, 258)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawZlibCompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DeviceDecompress, Deflate, 258)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawZlibDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DeviceCompress, Brotli, 260)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawBrotliCompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DeviceDecompress, Brotli, 260)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawBrotliDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DeviceCompress, Lzma, 259)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawLzmaCompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DeviceDecompress, Lzma, 259)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawLzmaDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
