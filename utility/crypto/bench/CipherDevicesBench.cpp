// The AES cipher devices beside raw EVP AES-256-CBC calls on the same
// buffers (vertex-like float data, 100 MB by default, QZ_BENCH_MB sets the
// size), both sides in the devices' default pieces: 5120-byte enciphering
// steps into a growing string, 2 MiB deciphering steps. The figure that
// counts is the ratio of the device's throughput to the raw calls'.

#include <qzOpenSSL/qzIoDeviceAesCipherer.h>
#include <qzOpenSSL/qzIoDeviceAesDeCipherer.h>
#include <qzOpenSSL/qzOpenSSLLibrary.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 32 bytes make the device choose AES-256, matching the EVP_aes_256_cbc of the raw calls, which
// read 32 key bytes and 16 vector bytes through bare pointers without seeing the vectors' lengths.
const std::vector<std::uint8_t> kKey(32, 0x5A);
const std::vector<std::uint8_t> kIv(16, 0xA5);
// A multiple of the 16-byte AES block, which the in-place deciphering at the end depends on.
constexpr std::size_t kWritePiece = 1 << 20;

using MemoryDevice = qz::qzIoDeviceByteContainer<std::string>;

// Built once, on the first call, and then shared by reference, so every benchmark works on
// identical bytes.
const std::string& plain() {
  static const std::string bytes = [] {
    const char* text = std::getenv("QZ_BENCH_MB");
    // The size is in decimal megabytes: 100 gives 25,000,000 floats, that is 100,000,000 bytes.
    // Text that is no number parses as 0 and leaves the data empty.
    const std::size_t count = (text ? std::strtoull(text, nullptr, 10) : 100) * 1000 * 1000 / 4;
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = std::sin(static_cast<float>(i) * 0.001f);
    return std::string(reinterpret_cast<const char*>(values.data()), count * 4);
  }();
  return bytes;
}

// Each benchmark calls this, and the benchmark library may run a function several times while it
// settles the iteration count; the static keeps the set-up to one run per process.
void initialise() {
  static const bool done = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qzOpenSSL::initializeLibrary(false);
    return true;
  }();
  (void)done;
}

std::string encipherWithDevice() {
  qz::qzIoDeviceAesCipherer device;
  device.setCredentials(kKey, kIv);
  std::string enciphered;
  // The stream outgrows the data by 12 header bytes, the 8-byte check constant and 1 to 16 bytes
  // of padding, 36 at most, so 64 is enough.
  enciphered.reserve(plain().size() + 64);
  MemoryDevice sink(enciphered);
  device.beginDelegation(&sink);
  for (std::size_t at = 0; at < plain().size(); at += kWritePiece)
    device.writeBytes(plain().data() + at, std::min(kWritePiece, plain().size() - at));
  // Writes the last padded block, so the string is a complete stream only after this call.
  device.endDelegation();
  return enciphered;
}

void DeviceEncipher(benchmark::State& state) {
  initialise();
  for (auto _ : state) benchmark::DoNotOptimize(encipherWithDevice().size());
  // Counts plain bytes, not ciphertext, as all the benchmarks do, so their throughputs compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain().size()));
}

void RawEncipher(benchmark::State& state) {
  initialise();
  std::vector<unsigned char> out(5120);
  // An update may write up to one block more than it is given, so the input stays below the output
  // buffer: 5088 bytes, or 318 whole blocks. 100,000,000 bytes take 19,654 such pieces and a last
  // one of 448.
  const std::size_t piece = out.size() - 32;
  for (auto _ : state) {
    std::string sink;
    sink.reserve(plain().size() + 64);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, kKey.data(), kIv.data());
    int produced = 0;
    for (std::size_t at = 0; at < plain().size(); at += piece) {
      EVP_EncryptUpdate(context, out.data(), &produced,
                        reinterpret_cast<const unsigned char*>(plain().data() + at),
                        static_cast<int>(std::min(piece, plain().size() - at)));
      sink.append(reinterpret_cast<const char*>(out.data()), produced);
    }
    // Emits the padding block; data that fills its last block still gets 16 more bytes here.
    EVP_EncryptFinal_ex(context, out.data(), &produced);
    sink.append(reinterpret_cast<const char*>(out.data()), produced);
    EVP_CIPHER_CTX_free(context);
    benchmark::DoNotOptimize(sink.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain().size()));
}

void DeviceDecipher(benchmark::State& state) {
  initialise();
  std::string enciphered = encipherWithDevice();
  MemoryDevice stream(enciphered);
  std::string out(kWritePiece, '\0');
  qz::qzIoDeviceAesDeCipherer device;
  device.setCredentials(kKey, kIv);
  for (auto _ : state) {
    // The previous pass left the source at its end; the rewind must come before beginDelegation,
    // which reads the header.
    stream.seekg(0, qz::qzIoDevice::FROM_BEGIN);
    device.beginDelegation(&stream);
    std::uint64_t total = 0;
    // Asks for exactly the data and no more, since endDelegation then checks the padding that
    // follows it.
    while (total < plain().size())
      total += device.readBytes(out.data(), std::min(kWritePiece, plain().size() - total));
    if (!device.endDelegation()) state.SkipWithError("bad stream");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain().size()));
}

void RawDecipher(benchmark::State& state) {
  initialise();
  // Drops the 12 plain header bytes, because EVP must start at the first ciphertext block. The
  // enciphered check constant stays in and is deciphered along with the data.
  const std::string stream = encipherWithDevice().substr(qz::qzAesStreamFormat::sHeaderSize);
  const std::size_t piece = 2 * 1024 * 1024;
  // The spare 32 bytes take the block that EVP holds back from one update and writes with the
  // next.
  std::vector<unsigned char> out(piece + 32);
  for (auto _ : state) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, kKey.data(), kIv.data());
    int produced = 0;
    std::uint64_t total = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      EVP_DecryptUpdate(context, out.data(), &produced,
                        reinterpret_cast<const unsigned char*>(stream.data() + at),
                        static_cast<int>(std::min(piece, stream.size() - at)));
      total += static_cast<std::uint64_t>(produced);
    }
    EVP_DecryptFinal_ex(context, out.data(), &produced);
    EVP_CIPHER_CTX_free(context);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain().size()));
}

// The raw calls again, with the ciphertext taken from the same source
// through its reads: each read copies the bytes out of memory, a cost that
// the raw calls above do not pay and that the device saves by having the
// source lend its bytes. Reads of the caller's step size, deciphered in
// place.
void RawDecipherFromReads(benchmark::State& state) {
  initialise();
  std::string enciphered = encipherWithDevice().substr(qz::qzAesStreamFormat::sHeaderSize);
  MemoryDevice stream(enciphered);
  std::vector<unsigned char> piece(kWritePiece);
  for (auto _ : state) {
    stream.seekg(0, qz::qzIoDevice::FROM_BEGIN);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, kKey.data(), kIv.data());
    // With padding on, EVP holds back a block and its output no longer lines up with its input,
    // which rules out sharing one buffer. With it off, whole blocks in give the same number of
    // bytes out.
    EVP_CIPHER_CTX_set_padding(context, 0);
    int produced = 0;
    std::uint64_t total = 0;
    // A read of 0 bytes ends the loop; the ciphertext is whole blocks, so a short last read is
    // too.
    while (const std::uint64_t got =
               stream.readBytes(reinterpret_cast<char*>(piece.data()), piece.size())) {
      EVP_DecryptUpdate(context, piece.data(), &produced, piece.data(), static_cast<int>(got));
      total += static_cast<std::uint64_t>(produced);
    }
    // Without padding this writes no bytes.
    EVP_DecryptFinal_ex(context, piece.data(), &produced);
    EVP_CIPHER_CTX_free(context);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain().size()));
}

// Wall-clock time, not CPU time, is the base of the reported throughput.
BENCHMARK(DeviceEncipher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawEncipher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeviceDecipher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawDecipher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawDecipherFromReads)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
